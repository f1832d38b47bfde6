// The fusion settings window driven by posted input on the null driver, and the sensor setup choosing the
// fusion sensor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Application.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "fusion/FlightStateIMU.h"
#include "fusion/dialogs/FusionSettingsDialog.h"
#include "sensors/SensorManager.h"
#include "sensors/SensorSetupDialog.h"
#include "tests/support/ScriptedDevice.h"

namespace altivue {
namespace {

using FusionDialog = FusionSettingsDialog;

constexpr irr::u32 kWidth = 800;
constexpr irr::u32 kHeight = 600;

// The tests queue script steps first and then call settingsDialog, which runs the queue while the
// window is open and returns true for OK or false for Cancel. Expectations after that call see the
// state once the window has closed.
class FusionSettingsDialogTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests can use the script and
    // the dialog without null checks.
    void SetUp() override {
        ASSERT_NE(app.script, nullptr);
        factory = std::make_unique<FlightStateIMUFactory>(app.context.get());
        ASSERT_NE(factory->getSettingsDialog(), nullptr);
    }
    FusionDialog& dialog() { return *factory->getSettingsDialog(); }
    // Only the pointer to the text is captured, and it is read when the step runs, so pass a
    // string literal or something else that outlives the script. The text is set on the box
    // directly, without key events.
    void type(FusionDialog::Box box, const wchar_t* text) {
        app.script->then([this, box, text] { dialog().getBox(box)->setText(text); });
    }
    void click(irr::gui::IGUIElement* element) {
        app.script->then([this, element] { app.script->click(element); });
    }

    // Declared before the factory so that it is destroyed after it, because the factory is built
    // on this app's context.
    test::ScriptedApp app{irr::video::EDT_NULL, kWidth, kHeight, 300};
    std::unique_ptr<FlightStateIMUFactory> factory;
};

// The 21 names are one automatic mode, nine gyro combinations at 1 to 9, the same nine estimators
// alone at 10 to 18, and two further modes. Estimator i is therefore found at 1 + i and at 10 + i;
// the last one, i = 8, is at 9 and 18.
TEST_F(FusionSettingsDialogTest, ModeListHoldsTheTwentyOneModesInOrder) {
    const std::vector<std::wstring> names = factory->getModeNames();
    ASSERT_EQ(names.size(), 21u);
    ASSERT_EQ(factory->getRotationEstimationFactoryCount(), 9u);
    const std::wstring first = toWide(factory->getRotationEstimationFactory(0)->getName());
    const std::wstring last = toWide(factory->getRotationEstimationFactory(8)->getName());
    EXPECT_EQ(names[0], L"automatic");
    EXPECT_EQ(names[1], L"gyro+(" + first + L")");
    EXPECT_EQ(names[9], L"gyro+(" + last + L")");
    EXPECT_EQ(names[10], first);
    EXPECT_EQ(names[18], last);
    EXPECT_EQ(names[19], L"Particle-like filter");
    EXPECT_EQ(names[20], L"GPS, Gyro DeltaRotations combi.");
    EXPECT_EQ(dialog().getModeChoice()->getItemCount(), 21u);
    for (irr::u32 i = 0; i < 9; ++i) EXPECT_EQ(factory->getRotationEstimationFactory(i)->getIndex(), int(i));
}

TEST_F(FusionSettingsDialogTest, EmptySectionShowsDialogDefaultsAndOkWritesAllFifteenKeys) {
    IniFile ini;
    ini.parseText("[S1]\nFactoryIndex = 0\n");
    std::vector<std::wstring> shown;
    // Both flags start at the value that fails the test, so a step that never ran cannot pass
    // unnoticed.
    bool maxAccEnabledAfterUncheck = true;
    bool restLabelSpelt = false;
    app.script->wait(1);
    // Reads the boxes before any typing step, so the texts are the ones the dialog filled in
    // itself.
    app.script->then([&] {
        for (int i = 0; i < FusionDialog::kBoxCount; ++i)
            shown.emplace_back(dialog().getBox(FusionDialog::Box(i))->getText());
        restLabelSpelt = test::findByText(app.context->device->getGUIEnvironment()->getRootGUIElement(),
                                          L"Rest thresholds:", true) != nullptr;
    });
    type(FusionDialog::kTimeout, L"1500");
    type(FusionDialog::kAccSigma, L"0.5");
    click(dialog().getGpsFilterCheck());
    // Checked in a step of its own after the click, since unticking the GPS filter is what
    // disables this box.
    app.script->then([&] { maxAccEnabledAfterUncheck = dialog().getBox(FusionDialog::kMaxAcc)->isEnabled(); });
    app.script->then([&] { dialog().getModeChoice()->setSelected(20); });
    click(dialog().getOkButton());
    EXPECT_TRUE(factory->settingsDialog(ini, "S1"));
    // Shows that the window did not close before the queued steps were used up.
    EXPECT_TRUE(app.script->isScriptDone());

    // In the order of the Box enumeration. Comparing whole vectors also fixes the number of boxes
    // at 13; the check box and the mode list bring the written keys to fifteen.
    const std::vector<std::wstring> defaults = {L"2000", L"0.7", L"0.25", L"120", L"0.33", L"0.33", L"1.5",
                                                L"1.0",  L"1.0", L"0.4",  L"1.0", L"2.5",  L"36000"};
    EXPECT_EQ(shown, defaults);
    EXPECT_FALSE(maxAccEnabledAfterUncheck);
    EXPECT_TRUE(restLabelSpelt) << "the rest thresholds' caption, spelt right";
    // Values are written as numbers, not as the box text: a box showing 1.0 is stored as 1.
    const struct {
        const char* key;
        const char* value;
    } written[] = {{"timeout", "1500"},
                   {"slerpPerSecond", "0.7"},
                   {"RollContribution", "0.25"},
                   {"FallbackSpeed", "120"},
                   {"AccSigma", "0.5"},
                   {"MagSigma", "0.33"},
                   {"AngularSigma", "1.5"},
                   {"UseGPSFilter", "0"},
                   {"MaxAcc", "1"},
                   {"gpsK", "1"},
                   {"lmodeSelected", "20"},
                   {"autoCalibFactor", "0.4"},
                   {"restAccThreshhold", "1"},
                   {"restGyrThreshhold", "2.5"},
                   {"autoCalibRecoveryTime", "36000"}};
    for (const auto& w : written) EXPECT_EQ(ini.peekValue("S1", w.key), w.value) << w.key;
    EXPECT_EQ(ini.getKeyCount("S1"), 16u);  // FactoryIndex and the fifteen
    EXPECT_EQ(factory->getSettings().timeout, 1500);
    EXPECT_EQ(factory->getSettings().lmodeSelected, 20);
    EXPECT_FALSE(dialog().getWindow()->isVisible());
}

TEST_F(FusionSettingsDialogTest, CancelLeavesTheSectionButKeepsTheFilterValuesReadAtOpening) {
    IniFile ini;
    // Each value differs from the dialog's default, so a match proves it was read from the
    // section.
    ini.parseText("[S1]\nUseGPSFilter = 0\nMaxAcc = 3\ngpsK = 2\ntimeout = 900\nlmodeSelected = 7\n");
    const std::string before = ini.toString();
    std::wstring maxAcc, timeout;
    irr::s32 mode = -1;
    app.script->wait(1);
    app.script->then([&] {
        maxAcc = dialog().getBox(FusionDialog::kMaxAcc)->getText();
        timeout = dialog().getBox(FusionDialog::kTimeout)->getText();
        mode = dialog().getModeChoice()->getSelected();
    });
    type(FusionDialog::kTimeout, L"1");
    click(dialog().getCancelButton());
    EXPECT_FALSE(factory->settingsDialog(ini, "S1"));
    EXPECT_EQ(ini.toString(), before);
    EXPECT_EQ(maxAcc, L"3");
    EXPECT_EQ(timeout, L"900");
    EXPECT_EQ(mode, 7);
    // These three are taken over when the dialog opens, so cancelling does not undo them.
    EXPECT_FALSE(factory->getSettings().useGpsFilter);
    EXPECT_EQ(factory->getSettings().maxAcc, 3.0);
    EXPECT_EQ(factory->getSettings().gpsK, 2.0);
    // Rules out only the typed value; which timeout the settings hold after Cancel is left open.
    EXPECT_NE(factory->getSettings().timeout, 1);
}

TEST_F(FusionSettingsDialogTest, BackKeyCancels) {
    IniFile ini;
    app.script->wait(1);
    app.script->then([&] { app.script->pressKey(irr::KEY_ESCAPE); });
    EXPECT_FALSE(factory->settingsDialog(ini, "S1"));
    EXPECT_FALSE(ini.hasKey("S1", "timeout"));
}

TEST(FusionSensorSetup, UseChoosesTheFusionSensorForItsTypes) {
    test::ScriptedApp app{irr::video::EDT_NULL, kWidth, kHeight, 300};
    ASSERT_NE(app.script, nullptr);
    registerFactories(*app.context);
    SensorManager& sensors = *app.context->sensorManager;
    // Must be fatal, because the static_cast below is unchecked and relies on factory 0 being the
    // fusion one.
    ASSERT_EQ(sensors.getSensorFactory(0)->getName(), "Official SensorFusion");
    SensorSetupDialog& setup = *sensors.getSetupDialog();
    auto* fusion = static_cast<FlightStateIMUFactory*>(sensors.getSensorFactory(0));

    app.script->wait(1);
    app.script->then([&] { app.script->clickRow(setup.getElement(SensorSetupDialog::kSourceList), 0, 37); });
    app.script->then([&] { app.script->click(setup.getElement(SensorSetupDialog::kUseButton)); });
    // The settings window opens from within the setup dialog, so its OK button is clicked only
    // after it is visible; the setup window is checked likewise before its own OK.
    app.script->step([&] { return fusion->getSettingsDialog()->getWindow()->isVisible(); });
    app.script->then([&] { app.script->click(fusion->getSettingsDialog()->getOkButton()); });
    app.script->step([&] { return setup.getWindow()->isVisible(); });
    app.script->then([&] { app.script->click(setup.getElement(SensorSetupDialog::kOkButton)); });
    EXPECT_TRUE(sensors.runSetupDialog());
    EXPECT_TRUE(app.script->isScriptDone());

    // Read back from the file on disk, so the test covers saving as well as the choice.
    IniFile saved(app.context->getFullPath("data/config.ini"));
    EXPECT_EQ(saved.getValue("S1", "FactoryName"), "Official SensorFusion");
    EXPECT_EQ(saved.getValue("S1", "autoCalibRecoveryTime"), "36000");
    // Together with the three types below this covers all of 0 to 15, each having one D key
    // outside any named section.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 15})
        EXPECT_EQ(saved.getValue("", "D" + std::to_string(type)), "1") << type;
    for (int type : {9, 11, 13}) EXPECT_EQ(saved.getValue("", "D" + std::to_string(type)), "0") << type;
    // Fatal because the next line reads index 1, which exists only with two or more sensors.
    ASSERT_GE(sensors.getSensorCount(), 2);
    EXPECT_EQ(sensors.getSensorAt(1)->getName(), "Official SensorFusion");
}

}  // namespace
}  // namespace altivue
