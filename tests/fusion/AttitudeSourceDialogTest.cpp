// The attitude source question of the fusion sensor's first update, driven by posted input on the null
// driver: the probe's result, the choices, and frames that keep coming while the probe starts.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "fusion/FlightStateIMU.h"
#include "fusion/dialogs/AttitudeSourceDialog.h"
#include "tests/fusion/ScriptedRawSource.h"
#include "tests/support/ScriptedDevice.h"
#include "ui/CMBox.h"

namespace altivue {
namespace {

using Dialog = AttitudeSourceDialog;

CMBox* findMessageBox(irr::gui::IGUIElement* root) {
    for (irr::gui::IGUIElement* child : root->getChildren())
        if (auto* box = dynamic_cast<CMBox*>(child); box && box->isVisible()) return box;
    return nullptr;
}

class AttitudeSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(app.script, nullptr); }

    // A sensor over a device with the given sensors, whose worker thread comes up only when `release` is set.
    // `fixAfterS`: the source's first fix comes this long after it is made.
    std::unique_ptr<FlightStateIMU> makeSensor(std::array<bool, 4> available,
                                               std::shared_ptr<FusionSessionChoices> session = nullptr,
                                               double fixAfterS = 0.0) {
        FlightStateIMUServices services;
        services.context = app.context.get();
        services.session = std::move(session);
        services.environment.createSource = [this, available, fixAfterS]() -> std::unique_ptr<IRawSource> {
            ++sourcesMade;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto source = std::make_unique<test::ScriptedRawSource>();
            source->available = available;
            source->fixFrom = getSeconds() + fixAfterS;
            return source;
        };
        return std::make_unique<FlightStateIMU>(services, FusionSettings());
    }
    // A script step that clicks a button of the running dialog.
    void click(const char* id) {
        app.script->then([this, id] { app.script->click(findByText(id)); });
    }
    // The running dialog is reached through the GUI: its buttons carry their captions.
    irr::gui::IGUIElement* findByText(const char* id) {
        static const std::map<std::string, const wchar_t*> captions = {
            {"butInternal", L"Use Internal Sensors for Attitude"},
            {"butGPS", L"Use GPS/GNSS only (no Attitude)"},
            {"butHelp", L"Read Me: How to get an Accurate Attitude"}};
        return test::findByText(app.script->getGUIEnvironment()->getRootGUIElement(), captions.at(id), true);
    }
    // Waits until the probe has answered and notes the result text and its colour.
    void readResult() {
        app.script->step([this] { return readResultNow(); });
    }
    // Notes the result text and its colour when the probe has answered.
    bool readResultNow() {
        irr::gui::IGUIElement* butInternal = findByText("butInternal");
        if (!butInternal) return false;
        for (irr::gui::IGUIElement* child : butInternal->getParent()->getChildren()) {
            if (child->getType() != irr::gui::EGUIET_STATIC_TEXT) continue;
            const std::wstring text = child->getText();
            if (text.rfind(L"Gyroscope:", 0) != 0) continue;
            result = text;
            color = static_cast<irr::gui::IGUIStaticText*>(child)->getOverrideColor();
            return true;
        }
        return false;
    }

    // Passes enough for a probe that waits its whole bound for a missing sensor.
    test::ScriptedApp app{irr::video::EDT_NULL, 800, 600, 3000};
    std::atomic<bool> release{false};
    std::atomic<int> sourcesMade{0};
    std::wstring result;
    irr::video::SColor color;
};

TEST(AttitudeSourceText, NamesEachSensorWithWhatTheSourceReports) {
    const std::wstring prefix = L"Gyroscope:" + std::wstring(9, L' ') +
                                L"available\nAccelerometer: not available\nMagnetometer:" + std::wstring(6, L' ') +
                                L"available\n";
    EXPECT_EQ(Dialog::describeSensors({true, false, true, true}),
              prefix + L"GPS / GNSS:" + std::wstring(8, L' ') + L"available");
    EXPECT_EQ(Dialog::describeSensors({true, false, true, false}), prefix + L"GPS / GNSS:    not available");
}

TEST_F(AttitudeSourceTest, FramesKeepComingWhileTheProbeStartsAndATapMadeMeanwhileChoosesWhenItAnswers) {
    auto sensor = makeSensor({true, true, true, true});
    int framesWhileTesting = 0;
    int framesAfterTap = 0;
    app.script->step([&] {
        irr::gui::IGUIElement* root = app.script->getGUIEnvironment()->getRootGUIElement();
        if (test::findByText(root, Dialog::kTestingText, true)) ++framesWhileTesting;
        if (framesWhileTesting < 20) return false;
        app.script->click(findByText("butInternal"));
        return true;
    });
    // The dialog stays while the probe has not answered.
    app.script->step([&] { return ++framesAfterTap >= 20 && findByText("butInternal") != nullptr; });
    app.script->then([&] { release = true; });
    EXPECT_FALSE(sensor->update());
    EXPECT_TRUE(app.script->isScriptDone());
    EXPECT_GE(framesWhileTesting, 20);
    ASSERT_NE(sensor->getEngine(), nullptr);
    EXPECT_FALSE(sensor->getEngine()->isStarted()) << "the sensor's next update starts it";
    EXPECT_TRUE(sensor->isAttitudeEnabled());
    EXPECT_EQ(sourcesMade, 1) << "only the probe ran";
    EXPECT_EQ(
        test::findByText(app.script->getGUIEnvironment()->getRootGUIElement(), L"Use Internal Sensors for Attitude"),
        nullptr)
        << "the dialog is gone";
}

TEST_F(AttitudeSourceTest, QuestionWaitsUntilTheSensorSetupHasClosed) {
    release = true;
    auto sensor = makeSensor({true, true, true, true});
    sensor->beginSetup();
    EXPECT_FALSE(sensor->update());
    EXPECT_EQ(sensor->getEngine(), nullptr);
    EXPECT_EQ(sourcesMade, 0) << "no probe inside the setup";
    sensor->endSetup();
    readResult();
    click("butGPS");
    EXPECT_FALSE(sensor->update());
    EXPECT_EQ(result, Dialog::describeSensors({true, true, true, true}));
    EXPECT_EQ(color, irr::video::SColor(0xff00ff00));
    EXPECT_NE(sensor->getEngine(), nullptr);
    EXPECT_EQ(sourcesMade, 1);
}

TEST_F(AttitudeSourceTest, AFixThatComesSecondsAfterTheStartCountsTheReceiverAvailable) {
    release = true;
    auto sensor = makeSensor({true, true, true, true}, nullptr, 3.0);
    readResult();
    click("butInternal");
    EXPECT_FALSE(sensor->update());
    EXPECT_EQ(result, Dialog::describeSensors({true, true, true, true}));
    ASSERT_NE(sensor->getEngine(), nullptr);
    EXPECT_TRUE(sensor->isAttitudeEnabled());
}

// The question stays open after the probe has answered: a receiver whose first fix comes later (gpsd still
// searching) is then told available, and the internal sensors are taken without the missing-sensor box.
TEST_F(AttitudeSourceTest, AReceiverThatFindsItsFixWhileTheQuestionIsOpenIsToldAvailable) {
    release = true;
    auto sensor = makeSensor({true, true, true, true}, nullptr, 13.0);
    readResult();
    std::wstring first;
    app.script->then([&] { first = result; });
    app.script->step([&] {
        readResultNow();
        return result == Dialog::describeSensors({true, true, true, true});
    });
    click("butInternal");
    EXPECT_FALSE(sensor->update());
    EXPECT_EQ(first, Dialog::describeSensors({true, true, true, false}));
    EXPECT_EQ(color, irr::video::SColor(0xff00ff00));
    ASSERT_NE(sensor->getEngine(), nullptr);
    EXPECT_TRUE(sensor->isAttitudeEnabled());
}

TEST_F(AttitudeSourceTest, MissingSensorRefusesInternalSensorsButGpsWorks) {
    release = true;
    auto sensor = makeSensor({true, true, false, true});
    bool boxShown = false;
    readResult();
    app.script->then([&] { app.script->pressKey(irr::KEY_ESCAPE); });  // the back key means internal sensors
    app.script->step([&] {
        CMBox* box = findMessageBox(app.script->getGUIEnvironment()->getRootGUIElement());
        if (!box) return false;
        boxShown = std::wstring(box->getTextElement()->getText()) == Dialog::kMissingSensorsText;
        app.script->click(box->getFirstButton());
        return true;
    });
    app.script->wait(1);
    click("butGPS");
    EXPECT_FALSE(sensor->update());
    EXPECT_TRUE(app.script->isScriptDone());
    EXPECT_EQ(color, irr::video::SColor(0xffff0000));
    EXPECT_TRUE(boxShown);
    ASSERT_NE(sensor->getEngine(), nullptr);
    EXPECT_FALSE(sensor->isAttitudeEnabled());
}

TEST_F(AttitudeSourceTest, ASensorMadeAgainInTheSameRunTakesTheAnswerWithoutAsking) {
    release = true;
    const auto session = std::make_shared<FusionSessionChoices>();
    auto first = makeSensor({true, true, true, true}, session);
    readResult();
    click("butGPS");
    EXPECT_FALSE(first->update());
    ASSERT_NE(first->getEngine(), nullptr);
    first.reset();

    // No script answers now: a second question would run until the device's frames are done, without an engine.
    auto again = makeSensor({true, true, true, true}, session);
    EXPECT_FALSE(again->update());
    ASSERT_NE(again->getEngine(), nullptr);
    EXPECT_FALSE(again->isAttitudeEnabled());
    EXPECT_EQ(sourcesMade, 1) << "no second probe";
}

}  // namespace
}  // namespace altivue
