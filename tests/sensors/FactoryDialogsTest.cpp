// The settings dialogs of the UDP and log file factories, driven through their modal loops.

#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "sensors/LogFileForwarder.h"
#include "sensors/LogFileSensor.h"
#include "sensors/SensorManager.h"
#include "sensors/UDPForwarder.h"
#include "sensors/UDPSensor.h"
#include "tests/sensors/FakeSensors.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace altivue {
namespace {

using namespace irr;
using test::FakeSensorFactory;
using test::PlaybackApp;
using test::registerRecordFactories;

// Fixture with a running app and one fake heading sensor, whose update count shows whether sensors
// keep running behind a dialog. A test queues its user steps first and then calls
// settingsDialog(), which plays them in its modal loop and returns once a queued click or Enter
// has closed the dialog.
class FactoryDialogs : public ::testing::Test {
protected:
    FactoryDialogs() : manager(*app.context->sensorManager) {
        // Record factories come first because FakeSensor asks the manager for its records on
        // construction, and the fake factory must be known before the configuration selects it by
        // FactoryIndex = 0.
        registerRecordFactories(manager);
        sensors = new FakeSensorFactory(manager, "A", {SensorDataType::Heading});
        manager.addSensorFactory(sensors);
        IniFile config;
        config.parseText("SensorCount = 2\nD2 = 1\n[S1]\nFactoryIndex = 0\n");
        manager.loadConfiguration(config);
    }

    gui::IGUIElement* root() { return app.gui()->getRootGUIElement(); }
    // Returns the search rather than its result: the step is queued before the dialog exists, so
    // the element can only be looked up when the step runs. The text pointer is kept as it is and
    // must outlive the step, as literals do.
    std::function<gui::IGUIElement*()> visible(gui::EGUI_ELEMENT_TYPE type, const wchar_t* text) {
        return [this, type, text] { return test::findVisible(root(), type, text); };
    }
    std::function<gui::IGUIElement*()> beside(const wchar_t* label, gui::EGUI_ELEMENT_TYPE type) {
        return [this, label, type] { return test::findBeside(root(), label, type); };
    }
    // Replaces the whole text of a box as a user does: tap, select all, type, Enter.
    void scheduleReplacing(const std::function<gui::IGUIElement*()>& box, const std::wstring& text) {
        // box and text are captured by copy because the steps run after this method has returned.
        app.device->then([this, box] { app.click(box()); });
        app.device->wait(10);
        app.device->then([this] { test::typeKey(app.device, KEY_KEY_A, L'a', false, true); });
        app.device->then([this, text] { app.type(text); });
        app.device->then([this] { app.pressEnter(); });
    }
    int sensorUpdates() const { return sensors->created.at(0)->updates; }

    // app has to be declared before manager, which is bound during construction to the sensor
    // manager inside app's context.
    PlaybackApp app;
    SensorManager& manager;
    FakeSensorFactory* sensors;  // owned by the manager
};

TEST_F(FactoryDialogs, UdpSensorDialogEditsTheSection) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        UDPSensorFactory factory(manager);
        IniFile ini;
        ini.parseText("[S2]\nbindPort = 2000\n[S3]\nkept = 1\n");
        // Taken from toString() and not from the input text, so the Cancel comparison is free of
        // formatting differences.
        const std::string before = ini.toString();
        bool helpShown = false;
        scheduleReplacing(beside(L"Bind to port: ", gui::EGUIET_EDIT_BOX), L"2500");
        app.scheduleClick(visible(gui::EGUIET_CHECK_BOX, L"Use Ipv6"));
        app.scheduleClick(visible(gui::EGUIET_BUTTON, L"Help"));
        // Capturing by reference works because the step runs inside settingsDialog(), while these
        // locals exist.
        app.device->then([&] {
            ScreenManager& screen = *app.context->screenManager;
            helpShown = screen.isHelpWindowVisible();
            app.click(screen.getHelpOkButton());
        });
        app.device->wait(1);
        app.scheduleClick(visible(gui::EGUIET_BUTTON, ok ? L"Ok" : L"Cancel"));

        EXPECT_EQ(factory.settingsDialog(ini, "S2"), ok);
        // A step left in the queue would mean that the dialog closed before the whole script was
        // played.
        EXPECT_EQ(app.device->pendingSteps(), 0u);
        EXPECT_TRUE(helpShown);
        // Ok also writes settings that the section lacked: bufferSize and timeOut appear though no
        // step touched them, while the other section stays as it was.
        EXPECT_EQ(ini.toString(), ok ? "[S2]\nbindPort = 2500\nbufferSize = 1048576\nipv6 = 1\ntimeOut = 500\n\n"
                                       "[S3]\nkept = 1\n\n"
                                     : before);
        EXPECT_EQ(visible(gui::EGUIET_BUTTON, L"Ok")(), nullptr) << "the dialog is gone";
    }
}

TEST_F(FactoryDialogs, UdpForwarderDialogRefusesAnAddressOfTheWrongFamily) {
    UDPForwarderFactory factory(manager);
    const int updatesBefore = sensorUpdates();
    // Taken from the function that words the message, so a change of wording there does not break
    // the search below.
    const std::wstring refusal = toWide(invalidTargetAddressText("nowhere", false));
    bool refused = false;
    bool refusedEntryKept = false;
    // The box starts ticked, so this click turns broadcast off.
    app.scheduleClick(visible(gui::EGUIET_CHECK_BOX, L"Use broadcast address"));
    scheduleReplacing(beside(L"Target address (if no broadcast): ", gui::EGUIET_EDIT_BOX), L"nowhere");
    app.scheduleClick(visible(gui::EGUIET_BUTTON, L"Ok"));
    app.device->wait(1);
    // The message box stands over the dialog, which shows what was entered.
    app.device->then([&] {
        gui::IGUIElement* message = test::findVisible(root(), gui::EGUIET_STATIC_TEXT, refusal.c_str());
        refused = message != nullptr;
        gui::IGUIElement* address = beside(L"Target address (if no broadcast): ", gui::EGUIET_EDIT_BOX)();
        refusedEntryKept = address && std::wstring(address->getText()) == L"nowhere";
        // Searched below the message's parent because the dialog underneath has an Ok button of
        // its own.
        if (message) app.click(test::findVisible(message->getParent(), gui::EGUIET_BUTTON, L"Ok"));
    });
    scheduleReplacing(beside(L"Target address (if no broadcast): ", gui::EGUIET_EDIT_BOX), L"127.0.0.1");
    app.scheduleClick(visible(gui::EGUIET_BUTTON, L"Ok"));

    ASSERT_TRUE(factory.settingsDialog());
    EXPECT_EQ(app.device->pendingSteps(), 0u);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(refusedEntryKept);
    EXPECT_FALSE(factory.getSettings().broadcast);
    EXPECT_FALSE(factory.getSettings().ipv6);
    EXPECT_EQ(factory.getSettings().targetAddress, "127.0.0.1");
    EXPECT_EQ(factory.getSettings().targetPort, 1991);
    EXPECT_EQ(factory.getRouting().at(SensorDataType::Heading), manager.getSensorAt(1));
    // Sensors kept running while the dialog was open: once per frame.
    EXPECT_GE(sensorUpdates() - updatesBefore, 20);

    // Cancel keeps the settings taken before.
    app.scheduleClick(visible(gui::EGUIET_BUTTON, L"Cancel"));
    EXPECT_FALSE(factory.settingsDialog());
    EXPECT_EQ(factory.getSettings().targetAddress, "127.0.0.1");
}

TEST_F(FactoryDialogs, ReplayDialogChoosesARecordingAndKeepsAnUnknownLevel) {
    // Must exist before the dialog opens, as the scheduled choice takes entry 0 of the recordings
    // on offer.
    testing_files::writeFile(app.context->getFullPath("Logs/") + "flight.dat", "");
    LogFileSensorFactory factory(app.context.get());
    IniFile ini;
    ini.parseText("[S1]\nlevel = BOGUS\n");
    app.scheduleChoice(beside(L"Choose LogFile: ", gui::EGUIET_COMBO_BOX), 0);
    app.device->then([&] {
        auto* level = static_cast<gui::IGUIComboBox*>(beside(L"Warning level indication: ", gui::EGUIET_COMBO_BOX)());
        // A failed ASSERT inside the lambda returns only from this step; the Ok click queued next
        // still closes the dialog.
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->getItemCount(), 3u);
        EXPECT_EQ(level->getSelected(), -1) << "a stored level that is no choice shows none";
    });
    app.scheduleClick(visible(gui::EGUIET_BUTTON, L"Ok"));

    ASSERT_TRUE(factory.settingsDialog(ini, "S1"));
    EXPECT_EQ(app.device->pendingSteps(), 0u);
    // The path is stored relative to the app's folder, and BOGUS survives because no level was
    // chosen; loading then reads it as WRONG.
    EXPECT_EQ(ini.toString(), "[S1]\nfileName = Logs/flight.dat\nlevel = BOGUS\n\n");
    factory.loadSettings(ini, "S1");
    EXPECT_EQ(factory.getLevel(), WRONG);
}

TEST_F(FactoryDialogs, RecorderAsksForANameInAPromptWindow) {
    const wchar_t* prompt = L"Please enter the new Logfilename (Characters: 0-9,A-Z,a-z,-,_):";
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        LogFileForwarderFactory factory(app.context.get());
        const int updatesBefore = sensorUpdates();
        bool prompted = false;
        // Runs first, while the window is open: the steps queued next close it.
        app.device->then([&] { prompted = visible(gui::EGUIET_STATIC_TEXT, prompt)() != nullptr; });
        if (ok) {
            // The offered name is selected once the box is tapped, so typing replaces it; Enter confirms.
            app.scheduleTyping(visible(gui::EGUIET_EDIT_BOX, L"Logfile"), L"my log");
        } else {
            app.scheduleClick(visible(gui::EGUIET_BUTTON, L"Cancel"));
        }

        EXPECT_EQ(factory.settingsDialog(), ok);
        EXPECT_EQ(app.device->pendingSteps(), 0u);
        EXPECT_TRUE(prompted);
        EXPECT_EQ(visible(gui::EGUIET_STATIC_TEXT, prompt)(), nullptr) << "the window is gone";
        EXPECT_GT(sensorUpdates(), updatesBefore);
        if (ok) {
            // The space of "my log" becomes an underscore and .dat is appended, giving my_log.dat
            // in the Logs folder.
            EXPECT_EQ(factory.getFileName(), app.context->getFullPath("Logs/") + "my_log.dat");
        }
    }
}

}  // namespace
}  // namespace altivue
