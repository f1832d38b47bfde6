// The sensor manager inside a whole application context on the null driver: pop-up warnings, timed messages
// and the forwarder sections of data/config.ini.

#include "sensors/SensorManager.h"

#include <gtest/gtest.h>

#include <irrlicht.h>

#include <memory>

#include "../platform/FakePowerSupply.h"
#include "FakeSensors.h"
#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "tests/support/AppTestSupport.h"

using namespace altivue;
using namespace altivue::test;
using altivue::testing_files::readFile;

namespace {

// A fixture for the manager as the application holds it: the context supplies the screen manager,
// the GUI and the configuration path, so pop-ups, messages and file changes can be read back from
// them. A test loads a configuration as text, sets the fake sensor or the fake battery, and calls
// update() by hand where it needs a frame.
class SensorManagerScreenTest : public ::testing::Test {
protected:
    // The configurations below name "A" as FactoryIndex 0, which holds as long as no other sensor
    // factory is added before it. The battery root is redirected so that the host's own battery
    // cannot post messages.
    SensorManagerScreenTest() {
        manager = app.context->sensorManager.get();
        registerRecordFactories(*manager);
        factory = new FakeSensorFactory(*manager, "A", {SensorDataType::GPS, SensorDataType::Attitude});
        manager->addSensorFactory(factory);
        manager->getBattery().setRoot(battery.root());
    }

    // Clearing first makes the text replace the previous setup, so a test may load several times.
    // The text is parsed in memory, not read from configPath().
    void load(const char* text) {
        manager->clearSensors();
        IniFile ini;
        ini.parseText(text);
        manager->loadConfiguration(ini);
    }

    // The texts of the message boxes in the GUI, oldest first; removes them.
    std::vector<std::wstring> takePopUps() {
        std::vector<std::wstring> texts;
        irr::gui::IGUIElement* root = app.device->getGUIEnvironment()->getRootGUIElement();
        // The boxes are collected first and removed after the walk, because remove() unlinks a
        // child from the very list being iterated.
        std::vector<irr::gui::IGUIElement*> boxes;
        for (irr::gui::IGUIElement* child : root->getChildren()) {
            if (child->getType() != irr::gui::EGUIET_MESSAGE_BOX) continue;
            boxes.push_back(child);
            for (irr::gui::IGUIElement* part : child->getChildren()) {
                if (part->getType() == irr::gui::EGUIET_STATIC_TEXT) texts.push_back(part->getText());
            }
        }
        for (irr::gui::IGUIElement* box : boxes) box->remove();
        return texts;
    }

    // Gives the first message whose text starts with the prefix, or null. The pointer leads into
    // the screen manager's own messages, so the tests look it up again after each update instead
    // of keeping it.
    const TimedMessage* findMessage(const std::string& prefix) const {
        for (const auto& entry : app.context->screenManager->getMessages()) {
            if (entry.second.text.compare(0, prefix.size(), prefix) == 0) return &entry.second;
        }
        return nullptr;
    }

    std::string configPath() const { return app.context->getFullPath("data/config.ini"); }

    // Declared before app and so destroyed after it: the manager's battery reader is pointed at
    // this object's directory for as long as the context lives.
    FakePowerSupply battery;
    std::vector<std::string> log;  // outlives the context whose manager owns the fake forwarders
    AppFixture app;
    SensorManager* manager = nullptr;
    FakeSensorFactory* factory = nullptr;
};

const wchar_t* const kMaybeWrong = L"Sensor Warning: Default SensorData possibly wrong.";
const wchar_t* const kWrong = L"Sensor Warning: Default SensorData wrong.";

}  // namespace

// A box appears when the level rises, not while it stays or falls. WRONG, GOOD, WRONG, MAYBE_WRONG
// therefore gives two boxes, for the first and third steps; the last step is a fall. With
// showPopups = 0 the level still changes but no box is made.
TEST_F(SensorManagerScreenTest, PopUpWhenTheWarningLevelRises) {
    const struct {
        const char* config;
        std::vector<SensorWarningLevel> levels;
        std::vector<std::wstring> popUps;
    } cases[] = {
        {"showPopups = 1\nSensorCount = 2\nD0 = 1\n[S1]\nFactoryIndex = 0\n",
         {MAYBE_WRONG, MAYBE_WRONG, WRONG},
         {kMaybeWrong, kWrong}},
        {"showPopups = 1\nSensorCount = 2\nD1 = 1\n[S1]\nFactoryIndex = 0\n",
         {WRONG, GOOD, WRONG, MAYBE_WRONG},
         {kWrong, kWrong}},
        {"showPopups = 0\nSensorCount = 2\nD1 = 1\n[S1]\nFactoryIndex = 0\n", {MAYBE_WRONG, WRONG}, {}},
    };
    for (const auto& c : cases) {
        load(c.config);
        manager->update();  // settles at GOOD
        // Throws away whatever loading and settling may have raised, so that the comparison at the
        // end sees just the boxes caused by the levels below.
        takePopUps();
        for (SensorWarningLevel level : c.levels) {
            // back() is the sensor made by the latest load; earlier entries belong to
            // configurations that clearSensors() has already dropped.
            factory->created.back()->warningLevel = level;
            manager->update();
            EXPECT_EQ(manager->getWarningLevel(), level);
        }
        EXPECT_EQ(takePopUps(), c.popUps) << c.config;
    }
}

// The message is posted by an update that follows a lookup of simulated data. The lookup alone
// posts nothing, and neither does an update before the simulation starts.
TEST_F(SensorManagerScreenTest, SimulationPopsUpAndKeepsItsMessageWhileAsked) {
    ManualClock clock(5000);
    ScopedManualClock useClock(clock);
    load("showPopups = 1\nSensorCount = 2\nD0 = 1\n[S1]\nFactoryIndex = 0\n");
    manager->update();
    EXPECT_EQ(findMessage("Warning: Simulation active"), nullptr);

    manager->setSimulationData(Vector2d(8.5, 47.25), 90, 500);
    ASSERT_NE(manager->getSensor(SensorDataType::Heading), nullptr);
    EXPECT_EQ(findMessage("Warning: Simulation active"), nullptr) << "a lookup posts nothing";
    manager->update();
    // Starting the simulation lifts the level from GOOD to WRONG, so the ordinary rise rule raises
    // this box; MAYBE_WRONG is skipped and gets no box of its own.
    EXPECT_EQ(takePopUps(), std::vector<std::wstring>{kWrong});
    const TimedMessage* message = findMessage("Warning: Simulation active");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->level, 3);
    EXPECT_EQ(message->duration, 1000);
}

// The steps build on each other, so their order matters. The power message needs a discharging
// battery and goes away on charging. The low-battery message starts at 15 percent, not at 16, and
// once posted it survives plugging in: the fifth step charges at 14 percent and still finds it.
TEST_F(SensorManagerScreenTest, BatteryMessagesFollowPowerAndLevel) {
    ManualClock clock(0);
    ScopedManualClock useClock(clock);
    battery.write("BAT0", "type", "Battery");
    const struct {
        int percent;
        const char* status;
        bool powerLost;
        const char* lowBattery;  // null: none posted
    } steps[] = {
        {16, "Charging", false, nullptr},
        {16, "Discharging", true, nullptr},
        {15, "Discharging", true, "\nLow Battery: 15%\n"},
        {14, "Discharging", true, "\nLow Battery: 14%\n"},
        {14, "Charging", false, "\nLow Battery: 14%\n"},  // plugging in leaves the low-battery message
        {14, "Discharging", true, "\nLow Battery: 14%\n"},
    };
    for (const auto& step : steps) {
        battery.write("BAT0", "capacity", std::to_string(step.percent));
        battery.write("BAT0", "status", step.status);
        // The battery files are read at most once a second, so a smaller advance would leave the
        // manager with the values of the previous step.
        clock.advance(1000);
        manager->update();
        const TimedMessage* power = findMessage("\nExternal power lost.\n");
        EXPECT_EQ(power != nullptr, step.powerLost) << step.percent << " " << step.status;
        if (power) {
            EXPECT_EQ(power->level, 3);
            EXPECT_EQ(power->duration, -1);
        }
        const TimedMessage* low = findMessage("\nLow Battery: ");
        if (!step.lowBattery) {
            EXPECT_EQ(low, nullptr) << step.percent;
        } else {
            ASSERT_NE(low, nullptr) << step.percent;
            EXPECT_EQ(low->text, step.lowBattery);
            EXPECT_EQ(low->level, 3);
            EXPECT_EQ(low->duration, -1);
        }
    }
}

// Five percent lies well below the low-battery limit of 15, so it is the unknown state alone that
// holds the messages back. Three updates a second apart give the manager three chances to read the
// files.
TEST_F(SensorManagerScreenTest, NoBatteryMessagesWhileTheStateIsUnknown) {
    ManualClock clock(0);
    ScopedManualClock useClock(clock);
    battery.write("BAT0", "type", "Battery");
    battery.write("BAT0", "capacity", "5");
    battery.write("BAT0", "status", "Unknown");
    for (int frame = 0; frame < 3; ++frame) {
        clock.advance(1000);
        manager->update();
    }
    EXPECT_TRUE(app.context->screenManager->getMessages().empty());
}

// Two numberings run side by side here: the manager's list counts every forwarder, the F sections
// just the stored ones. With the unstored recorder at index 0, list index 1 is F0, 2 is F1 and 3
// is F2.
TEST_F(SensorManagerScreenTest, AddingAndRemovingForwardersRewritesTheirSections) {
    manager->addForwarderFactory(new FakeForwarderFactory("LogFile", false, &log));
    // The flag true makes this factory store its forwarders, unlike "LogFile" before it. Being
    // added second, it has index 1, which is the ForwarderFactory value expected in the file.
    auto* udp = new FakeForwarderFactory("UDP", true, &log);
    manager->addForwarderFactory(udp);
    load("SensorCount = 1\n");
    const std::string path = configPath();

    // A forwarder that its factory does not store leaves the file alone.
    const std::string before = readFile(path);
    manager->addForwarder(0, new FakeForwarder("recorder", &log));
    EXPECT_EQ(readFile(path), before);

    for (const char* target : {"a", "b", "c"}) {
        udp->target = target;
        manager->addForwarder(1, udp->createForwarder());
    }
    IniFile stored(path);
    EXPECT_EQ(stored.getValue("", "ForwarderCount"), "3");
    for (int j = 0; j < 3; ++j) {
        const std::string section = "F" + std::to_string(j);
        EXPECT_EQ(stored.getValue(section, "ForwarderFactory"), "1");
        EXPECT_EQ(stored.getValue(section, "ForwarderFactoryName"), "UDP");
        EXPECT_EQ(stored.getValue(section, "Target"), std::string(1, char('a' + j)));
    }

    manager->removeForwarder(1);  // the one stored first: F1 and F2 move down
    IniFile afterFirst(path);
    EXPECT_EQ(afterFirst.getValue("", "ForwarderCount"), "2");
    EXPECT_EQ(afterFirst.getValue("F0", "Target"), "b");
    EXPECT_EQ(afterFirst.getValue("F1", "Target"), "c");
    EXPECT_FALSE(afterFirst.hasSection("F2"));

    // The list is now recorder, b, c, so index 2 is c, whose section moved from F2 to F1 with the
    // first removal.
    manager->removeForwarder(2);  // the one stored third, now in F1
    IniFile afterSecond(path);
    EXPECT_EQ(afterSecond.getValue("", "ForwarderCount"), "1");
    EXPECT_EQ(afterSecond.getValue("F0", "Target"), "b");
    EXPECT_FALSE(afterSecond.hasSection("F1"));

    const std::string kept = readFile(path);
    manager->removeForwarder(0);  // the unstored recorder
    EXPECT_EQ(readFile(path), kept);
    ASSERT_EQ(manager->getForwarderCount(), 1);
    EXPECT_EQ(manager->getForwarder(0)->getName(), "UDP:b");

    // The next start rebuilds what is stored.
    IniFile reloaded(path);
    // Without clearing, UDP:b would still be in the list and the count of 1 could not show that it
    // was rebuilt from the file.
    manager->clearSensors();
    manager->loadConfiguration(reloaded);
    ASSERT_EQ(manager->getForwarderCount(), 1);
    EXPECT_EQ(manager->getForwarder(0)->getName(), "UDP:b");
}
