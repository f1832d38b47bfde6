// The settings dialogs of the panel factories, driven from a scripted device on the null driver.

#include "InstrumentTestSupport.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "instruments/InstrumentFactory.h"
#include "tests/support/ScriptedDevice.h"

#include <gtest/gtest.h>

namespace altivue {
namespace {

// Runs the factories' settings dialogs without a user. Each test queues waits and steps on the
// scripted device and only then calls configure, during which the steps find elements by their
// text and click them. The steps capture locals by reference, so those must outlive the configure
// call. What the dialog stored is read from the IniFile afterwards.
class FactoryDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(app.context, nullptr);
        registerFactories(*app.context);
        root = app.context->device->getGUIEnvironment()->getRootGUIElement();
    }
    IPanelFactory* factory(int index) { return app.context->screenManager->getPanelFactory(index); }

    test::ScriptedApp app{irr::video::EDT_NULL, 800, 600, 600};
    // Set in SetUp; the steps search below it for the element with a given text.
    irr::gui::IGUIElement* root = nullptr;
};

TEST_F(FactoryDialogs, SpeedIndicatorRefusesAFallOffNotAboveZeroAndCancelStillWritesTheSlots) {
    test::ScriptedDevice& script = *app.script;
    IniFile ini;
    ini.setValue("P1", "deltaDesc", "10");
    bool refusalShown = false;
    // The lookup needs the dialog to exist, so the step is put off until the device has run for a
    // while.
    script.wait(2);
    script.then([&] {
        irr::gui::IGUIElement* fallOff = test::lastShown(root, L"1.0");
        // A failure here leaves only this lambda; the steps queued after it still run.
        ASSERT_NE(fallOff, nullptr);
        fallOff->setText(L"0");
        script.click(test::lastShown(root, L"Ok"));
    });
    script.wait(3);
    script.then([&] {
        irr::gui::IGUIElement* reason = test::lastShown(root, L"The dash density must be above 0.");
        // Only noted here and checked once configure has returned.
        refusalShown = reason != nullptr;
        // The box's own Ok is the one added last.
        script.click(test::lastShown(root, L"Ok"));
    });
    script.wait(3);
    // The refusal leaves the dialog open with nothing stored, so it still takes a Cancel to end
    // configure.
    script.then([&] { script.click(test::lastShown(root, L"Cancel")); });
    EXPECT_FALSE(factory(9)->configure(ini, "P1"));
    EXPECT_TRUE(refusalShown);
    EXPECT_FALSE(ini.hasKey("P1", "speedFallOff"));
    EXPECT_EQ(ini.getValue("P1", "deltaDesc"), "10");
    // SensorCount is written even though configure returned false, while the edited row is dropped
    // and deltaDesc keeps its earlier 10.
    EXPECT_EQ(ini.getValue("P1", "SensorCount"), "0");
}

TEST_F(FactoryDialogs, SpeedIndicatorOkWritesTheRows) {
    test::ScriptedDevice& script = *app.script;
    IniFile ini;
    script.wait(2);
    script.then([&] {
        // The field is found by its default text, 1.0, so a different default would break this
        // lookup.
        test::lastShown(root, L"1.0")->setText(L"0.5");
        script.click(test::lastShown(root, L"Ok"));
    });
    EXPECT_TRUE(factory(9)->configure(ini, "P1"));
    EXPECT_EQ(ini.getValue("P1", "speedFallOff"), "0.5");
    EXPECT_EQ(ini.getValue("P1", "deltaDesc"), "20");
    EXPECT_EQ(ini.getValue("P1", "useGroundSpeed"), "0");
    EXPECT_EQ(ini.getValue("P1", "SensorCount"), "0");
}

TEST_F(FactoryDialogs, TurnCoordinatorWritesItsSlotsOnOkOnly) {
    test::ScriptedDevice& script = *app.script;
    IniFile ini;
    script.wait(2);
    script.then([&] { script.click(test::lastShown(root, L"Cancel")); });
    EXPECT_FALSE(factory(1)->configure(ini, "P2"));
    EXPECT_FALSE(ini.hasKey("P2", "SensorCount"));
    EXPECT_FALSE(ini.hasKey("P2", "DrawText?"));

    // The first script is used up by the cancelled call, so the second configure needs its own
    // steps.
    script.wait(2);
    script.then([&] { script.click(test::lastShown(root, L"Ok")); });
    EXPECT_TRUE(factory(1)->configure(ini, "P2"));
    EXPECT_EQ(ini.getValue("P2", "DrawText?"), "1");
    EXPECT_EQ(ini.getValue("P2", "SensorCount"), "2");
    EXPECT_EQ(ini.getValue("P2", "Sensor0"), "-1");
    EXPECT_EQ(ini.getValue("P2", "Sensor1"), "-1");
}

}  // namespace
}  // namespace altivue
