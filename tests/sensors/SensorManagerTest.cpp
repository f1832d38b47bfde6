/*
 * Drives the sensor manager on its own, without an application context, by feeding it
 * configuration text and fake sensors and then checking what it built and routed. Loading creates
 * the sensors and the routing from data type to sensor; an update then polls the sensors, hands
 * new data to the forwarders, and settles the warning level, the battery state and the own-ship
 * readings. Tests that depend on time install a manual clock before the update that reads it.
 * Fakes are reached through the factories that made them, so a test must load a configuration
 * before it touches a fake sensor.
 */
#include "sensors/SensorManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../platform/FakePowerSupply.h"
#include "FakeSensors.h"
#include "app/DefaultConfig.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "sensors/NullSensor.h"
#include "sensors/SensorDataFactory.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// The valid data types run from 0 to 17; the tests use 18 as the first value out of range.
const std::vector<std::int32_t> kAllTypes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// A manager without an application context, with the record factories registered as start-up does, and two
// sensor factories: 0 "A" serves every type, 1 "B" GPS, Position and Altitude.
class SensorManagerTest : public ::testing::Test {
protected:
    SensorManagerTest() {
        registerRecordFactories(manager);
        // A directory that does not exist keeps the host machine's battery out of the results. The
        // battery test sets a root of its own.
        manager.getBattery().setRoot("/nonexistent/power_supply");
        factoryA = new FakeSensorFactory(manager, "A", kAllTypes);
        factoryB = new FakeSensorFactory(manager, "B",
                                         {SensorDataType::GPS, SensorDataType::Position, SensorDataType::Altitude});
        manager.addSensorFactory(factoryA);
        manager.addSensorFactory(factoryB);
    }

    // Adds to whatever the manager holds, so a test that loads a second time calls clearSensors()
    // first.
    void load(const char* text) {
        IniFile ini;
        ini.parseText(text);
        manager.loadConfiguration(ini);
    }

    // Turns the sensor that serves a type into its place in the sensor list, which can be compared
    // with the D values of the configuration. Gives -1 for a sensor outside the list, such as the
    // simulator.
    std::int32_t routedIndex(std::int32_t type) {
        ISensor* sensor = manager.getSensor(type);
        for (std::int32_t i = 0; i < manager.getSensorCount(); ++i) {
            if (manager.getSensorAt(i) == sensor) return i;
        }
        return -1;
    }

    std::vector<std::string> log;  // what the fake forwarders did; outlives the manager that owns them
    SensorManager manager{nullptr};
    // Both factories are handed to the manager in the constructor and not deleted here. The
    // pointers serve to reach the sensors they created and the sections they loaded.
    FakeSensorFactory* factoryA;
    FakeSensorFactory* factoryB;
};

}  // namespace

// Routing values count places in the finished list, not section numbers. In the skipped-factory
// case S1 cannot be made, so "B" from S2 lands at index 1: D0 = 1 now reaches B, while D4 = 2
// points past the end and falls to the null sensor. In the last case -3, abc and 2 fail in the
// same way, and D2 = 1 alone holds.
TEST_F(SensorManagerTest, BuildsSensorsAndRoutingFromTheConfiguration) {
    const struct {
        const char* what;
        const char* config;
        std::vector<std::string> sensors;
        std::vector<std::string> loadedSections;
        std::map<std::int32_t, std::int32_t> routes;  // types not listed go to the null sensor
    } cases[] = {
        {"nothing configured", "", {"NullSensor"}, {}, {}},
        {"only the null sensor", "SensorCount = 1\nD0 = 1\nD3 = 0\n", {"NullSensor"}, {}, {}},
        {"two sensors",
         "SensorCount = 3\nD0 = 2\nD1 = 1\nD4 = 2\nD5 = 1\n[S1]\nFactoryIndex = 0\n[S2]\nFactoryIndex = 1\n",
         {"NullSensor", "A", "B"},
         {"S1", "S2"},
         {{0, 2}, {1, 1}, {4, 2}, {5, 1}}},
        {"unknown factory skipped, later sensors move down",
         "SensorCount = 3\nD0 = 1\nD4 = 2\n[S1]\nFactoryIndex = 7\n[S2]\nFactoryIndex = 1\n",
         {"NullSensor", "B"},
         {"S2"},
         {{0, 1}}},
        {"negative factory index skipped",
         "SensorCount = 2\nD0 = 1\n[S1]\nFactoryIndex = -1\n",
         {"NullSensor"},
         {},
         {}},
        {"bad routing values go to the null sensor",
         "SensorCount = 2\nD2 = 1\nD5 = -3\nD1 = abc\nD6 = 2\n[S1]\nFactoryIndex = 0\n",
         {"NullSensor", "A"},
         {"S1"},
         {{2, 1}}},
    };
    for (const auto& c : cases) {
        manager.clearSensors();
        // The fake factories keep their record across loads, so it is emptied for each case.
        factoryA->loadedSections.clear();
        factoryB->loadedSections.clear();
        load(c.config);
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < manager.getSensorCount(); ++i) names.push_back(manager.getSensorAt(i)->getName());
        EXPECT_EQ(names, c.sensors) << c.what;
        // The sections are joined factory by factory, A's before B's, so the expected lists follow
        // that order and not the order of the sections in the file.
        std::vector<std::string> loaded = factoryA->loadedSections;
        loaded.insert(loaded.end(), factoryB->loadedSections.begin(), factoryB->loadedSections.end());
        EXPECT_EQ(loaded, c.loadedSections) << c.what;
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            const auto route = c.routes.find(type);
            EXPECT_EQ(routedIndex(type), route == c.routes.end() ? 0 : route->second) << c.what << ", type " << type;
        }
    }
}

// The counts come from a file and may be absurd. Looping up to 2147483647 would stall the start,
// and a lookup that creates sections would swell the configuration. Sections that exist are still
// used when an earlier one is absent: with S2 alone the list is the null sensor and then A.
TEST_F(SensorManagerTest, HugeCountsAreHeldToTheSectionsThatExistAndCreateNoSections) {
    const struct {
        const char* what;
        const char* config;
        std::vector<std::string> sensors;
    } cases[] = {
        {"huge counts",
         "SensorCount = 2147483647\nForwarderCount = 2147483647\n[S1]\nFactoryIndex = 1\n"
         "[S2]\nFactoryIndex = 0\n",
         {"NullSensor", "B", "A"}},
        // Not made from factory 0 with empty settings, as a lookup that creates the section would.
        {"a missing section is skipped",
         "SensorCount = 3\nForwarderCount = 1\n[S2]\nFactoryIndex = 0\n",
         {"NullSensor", "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager.clearSensors();
        IniFile ini;
        ini.parseText(c.config);
        // Counted after parsing and before loading, so that a section added by a lookup during
        // loading shows up as a difference.
        const std::size_t sections = ini.getSectionCount();
        manager.loadConfiguration(ini);
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < manager.getSensorCount(); ++i) names.push_back(manager.getSensorAt(i)->getName());
        EXPECT_EQ(names, c.sensors);
        EXPECT_EQ(manager.getForwarderCount(), 0);
        EXPECT_EQ(ini.getSectionCount(), sections);
    }
}

// The first-start configuration: the fusion sensor (factory 0) serves everything but airspeed, outside
// pressure and outside temperature; no forwarders; no pop-ups.
TEST_F(SensorManagerTest, FirstStartConfiguration) {
    load(kDefaultConfigIni);
    ASSERT_EQ(manager.getSensorCount(), 2);
    EXPECT_EQ(manager.getSensorAt(1)->getName(), "A");
    EXPECT_EQ(factoryA->loadedSections, std::vector<std::string>{"S1"});
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        // These three types must end at index 0, the null sensor; the other fifteen end at index
        // 1, the one configured sensor.
        const bool unserved = type == SensorDataType::AirSpeed || type == SensorDataType::OutsidePressure ||
                              type == SensorDataType::OutsideTemperature;
        EXPECT_EQ(routedIndex(type), unserved ? 0 : 1) << type;
    }
    EXPECT_EQ(manager.getForwarderCount(), 0);
}

// Once a configuration is loaded, a lookup of a valid type gives a sensor, and that sensor gives a
// record of the type asked for, even where nothing real serves it. Before loading and after
// clearing there is no null sensor either, and the lookup gives null.
TEST_F(SensorManagerTest, NullSensorAnswersEveryTypeNothingElseServes) {
    EXPECT_EQ(manager.getSensor(SensorDataType::GPS), nullptr);  // before the configuration is loaded
    load("SensorCount = 2\nD4 = 1\nD5 = 1\n[S1]\nFactoryIndex = 1\n");
    ISensor* nullSensor = manager.getSensorAt(0);
    ASSERT_NE(nullSensor, nullptr);
    EXPECT_EQ(nullSensor->getName(), "NullSensor");
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        ISensor* sensor = manager.getSensor(type);
        ASSERT_NE(sensor, nullptr) << type;
        EXPECT_EQ(sensor == nullSensor, type != SensorDataType::Position && type != SensorDataType::Altitude) << type;
        ISensorData* record = sensor->getData(type);
        ASSERT_NE(record, nullptr) << type;
        EXPECT_EQ(record->getType(), type);
    }
    // The list holds indices 0 and 1 here, so -1 and 2 are the nearest invalid ones on either
    // side; 18 does the same for types.
    EXPECT_EQ(manager.getSensorAt(-1), nullptr);
    EXPECT_EQ(manager.getSensorAt(2), nullptr);
    EXPECT_EQ(manager.getSensor(18), nullptr);

    manager.clearSensors();
    EXPECT_EQ(manager.getSensorCount(), 0);
    EXPECT_EQ(manager.getSensor(SensorDataType::Position), nullptr);
}

// Forwarding depends on a sensor reporting new data and not on the routing: this configuration has
// no D lines, yet both sensors are passed on. For each reporting sensor the forwarders are called
// in the order they were added.
TEST_F(SensorManagerTest, NewDataOfConfiguredSensorsGoesToEveryForwarderInOrder) {
    load("SensorCount = 3\n[S1]\nFactoryIndex = 0\n[S2]\nFactoryIndex = 1\n");
    manager.addForwarderEntry(new FakeForwarder("first", &log), -1);
    manager.addForwarderEntry(new FakeForwarder("second", &log), -1);
    // at() throws if the factory made no sensor, which ends the test cleanly where an unchecked
    // index would read past the end.
    FakeSensor* a = factoryA->created.at(0);
    FakeSensor* b = factoryB->created.at(0);
    a->reportsNewData = true;

    manager.update();
    EXPECT_EQ(log, (std::vector<std::string>{"first <- A", "second <- A"}));
    EXPECT_EQ(a->updates, 1);
    // A sensor without new data is still updated; it merely causes no call to the forwarders.
    EXPECT_EQ(b->updates, 1);

    log.clear();
    a->reportsNewData = false;
    b->reportsNewData = true;
    manager.update();
    EXPECT_EQ(log, (std::vector<std::string>{"first <- B", "second <- B"}));

    log.clear();
    manager.clearSensors();  // deleting the forwarders finishes their output
    EXPECT_EQ(log, (std::vector<std::string>{"first closed", "second closed"}));
    EXPECT_EQ(manager.getForwarderCount(), 0);
}

// A section that names an unknown factory, or that its factory cannot load, is skipped and the
// rest close up: F0 and F3 become forwarders 0 and 1. The "Log" factory, created with the flag
// false, still loads its section, so that flag does not affect reading.
TEST_F(SensorManagerTest, StoredForwardersAreRebuiltFromTheirSections) {
    manager.addForwarderFactory(new FakeForwarderFactory("Log", false, &log));
    manager.addForwarderFactory(new FakeForwarderFactory("UDP", true, &log));
    load(
        "SensorCount = 1\nForwarderCount = 4\n"
        "[F0]\nForwarderFactory = 1\nTarget = here\n"
        "[F1]\nForwarderFactory = 5\nTarget = nowhere\n"  // no such factory
        "[F2]\nForwarderFactory = 1\n"                    // the factory cannot load it
        "[F3]\nForwarderFactory = 0\nTarget = there\n");
    ASSERT_EQ(manager.getForwarderCount(), 2);
    EXPECT_EQ(manager.getForwarder(0)->getName(), "UDP:here");
    EXPECT_EQ(manager.getForwarder(1)->getName(), "Log:there");
    EXPECT_EQ(manager.getForwarder(2), nullptr);
    EXPECT_EQ(manager.getForwarderFactory(2), nullptr);
}

// The level is worked out afresh at each update rather than held at its highest value: the
// sequence ends with WRONG followed by GOOD, and the manager follows it down.
TEST_F(SensorManagerTest, WarningLevelIsTheWorstOverTypesNotLeftToTheNullSensor) {
    load("SensorCount = 2\nD0 = 1\nD4 = 1\n[S1]\nFactoryIndex = 1\n");
    FakeSensor* b = factoryB->created.at(0);
    for (SensorWarningLevel level : {GOOD, MAYBE_WRONG, MAYBE_WRONG, WRONG, GOOD}) {
        b->warningLevel = level;
        manager.update();
        EXPECT_EQ(manager.getWarningLevel(), level);
    }

    // The null sensor reports WRONG for everything, yet a configuration that leaves every type to it reports 0.
    manager.clearSensors();
    load("SensorCount = 2\n[S1]\nFactoryIndex = 1\n");
    // The sensor of the second load. It is updated like the others, but as no type is routed to
    // it, its WRONG must not count.
    factoryB->created.back()->warningLevel = WRONG;
    manager.update();
    EXPECT_EQ(manager.getWarningLevel(), GOOD);
}

// While the simulation runs, one simulator stands in for the whole routing without touching it, so
// stopping brings back the same sensor object as before.
TEST_F(SensorManagerTest, SimulationAnswersEveryTypeAtLevelTwo) {
    load("SensorCount = 2\nD0 = 1\nD4 = 1\n[S1]\nFactoryIndex = 1\n");
    manager.addForwarderEntry(new FakeForwarder("fwd", &log), -1);
    manager.update();
    EXPECT_EQ(manager.getWarningLevel(), GOOD);

    manager.setSimulationData(Vector2d(8.5, 47.25), 90, 500);
    ISensor* simulator = manager.getSensor(SensorDataType::GPS);
    ASSERT_NE(simulator, nullptr);
    // The simulator is not part of the sensor list; code that walks the list by index will not
    // meet it.
    for (std::int32_t i = 0; i < manager.getSensorCount(); ++i) EXPECT_NE(manager.getSensorAt(i), simulator);
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        EXPECT_EQ(manager.getSensor(type), simulator) << type;
        EXPECT_NE(simulator->getData(type), nullptr) << type;
    }
    // The cast checks that the record really is of the position class, not just that it carries
    // the right type number.
    auto* position = dynamic_cast<Position_Data*>(simulator->getData(SensorDataType::Position));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->longitude, 8.5);
    manager.update();
    EXPECT_EQ(manager.getWarningLevel(), WRONG);
    EXPECT_TRUE(log.empty());  // simulated data is never forwarded

    manager.stopSimulation();
    EXPECT_EQ(manager.getSensor(SensorDataType::GPS), factoryB->created.at(0));
    manager.update();
    EXPECT_EQ(manager.getWarningLevel(), GOOD);
}

// D1 is the attitude type, so the request goes to sensor 1. A sensor already calibrated answers
// true and nothing is started. Otherwise one calibration is started and the call returns false.
TEST_F(SensorManagerTest, CalibrationIsAskedOfTheAttitudeSensor) {
    load("SensorCount = 2\nD1 = 1\n[S1]\nFactoryIndex = 0\n");
    FakeSensor* a = factoryA->created.at(0);
    EXPECT_TRUE(manager.calibrateAttitudeSensor());
    EXPECT_EQ(a->calibrations, 0);
    a->calibrated = false;
    EXPECT_FALSE(manager.calibrateAttitudeSensor());
    EXPECT_EQ(a->calibrations, 1);
}

// The primary sensor is the one with the most types routed to it. A serves two (D0 and D1) and B
// one (D4): B is taken while there is none, A replaces it with 2 against 1, and offering B again
// changes nothing.
TEST_F(SensorManagerTest, PrimaryReplaySensorServesTheMostTypes) {
    load("SensorCount = 3\nD0 = 1\nD1 = 1\nD4 = 2\n[S1]\nFactoryIndex = 0\n[S2]\nFactoryIndex = 1\n");
    ISensor* a = manager.getSensorAt(1);
    ISensor* b = manager.getSensorAt(2);
    EXPECT_EQ(manager.getPrimarySensor(), nullptr);
    manager.updatePrimarySensor(b);
    EXPECT_EQ(manager.getPrimarySensor(), b);
    manager.updatePrimarySensor(a);
    EXPECT_EQ(manager.getPrimarySensor(), a);
    manager.updatePrimarySensor(b);
    EXPECT_EQ(manager.getPrimarySensor(), a);

    manager.clearSensors();
    load("SensorCount = 1\n");
    // Clearing must also forget the primary sensor, or the pointer would lead to a deleted object.
    EXPECT_EQ(manager.getPrimarySensor(), nullptr);
}

// Registering a factory for type 18 has no effect, since that is out of range: creating a record
// of that type still gives null. So does a valid type in a manager where no factories were
// registered.
TEST_F(SensorManagerTest, RecordsComeFromTheRegisteredFactories) {
    manager.setSensorDataFactory(18, createSensorDataFactory(SensorDataType::GPS));
    for (std::int32_t type : {-1, 18}) EXPECT_EQ(manager.createSensorData(type), nullptr);
    // The caller owns the new record, hence the unique_ptr.
    std::unique_ptr<ISensorData> record(manager.createSensorData(SensorDataType::OutsideTemperature));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getType(), SensorDataType::OutsideTemperature);
    SensorManager empty(nullptr);
    EXPECT_EQ(empty.createSensorData(SensorDataType::GPS), nullptr);
}

// A sample is stored when the level changes, and a rate needs two of them. The drop from 1.0 to
// 0.5 at 10 s is the first, the unchanged level at 15 s adds none, and 0.49 at 20 s makes the rate
// known.
TEST_F(SensorManagerTest, BatteryHistoryGivesTheDrainRate) {
    FakePowerSupply battery;
    battery.write("BAT0", "type", "Battery");
    manager.getBattery().setRoot(battery.root());
    auto set = [&](int percent, const char* status) {
        battery.write("BAT0", "capacity", std::to_string(percent));
        battery.write("BAT0", "status", status);
    };
    ManualClock clock(0);
    ScopedManualClock useClock(clock);
    double rate = 0.0;

    const struct {
        std::int64_t ms;
        int percent;
        bool rateKnown;
    } steps[] = {
        {10000, 50, false},  // first change from the initial 1.0
        {15000, 50, false},  // no change, no sample
        {20000, 49, true},
        {30000, 48, true},
    };
    for (const auto& step : steps) {
        // The clock moves before the files change and the update runs. Steps lie at least 5 s
        // apart, so the once-a-second limit does not hide any of them.
        clock.set(step.ms);
        set(step.percent, "Discharging");
        manager.update();
        EXPECT_EQ(manager.getBatteryState(), 1);
        EXPECT_NEAR(manager.getBatteryLevel(), step.percent / 100.0, 1e-6);
        EXPECT_EQ(manager.getBatteryDrainRate(rate), step.rateKnown) << step.ms;
    }
    // The sample time is in seconds while the clock counts milliseconds: 30000 becomes 30.0. The
    // rate is a fraction of full charge per second, so 0.01 lost in 10 s is -0.001.
    EXPECT_DOUBLE_EQ(manager.getLastBatterySampleTime(), 30.0);
    // One percent per ten seconds; the steep first step from the initial 1.0 lies 20 s back and weighs
    // only exp(-200/9).
    EXPECT_NEAR(rate, -0.001, 1e-5);

    // The battery files are read at most once a second.
    set(48, "Charging");
    // The last read was at 30000. At 30999 the state is still 1, discharging, although the file
    // says otherwise; at 31000 a full second has passed and it becomes 2, charging.
    clock.advance(999);
    manager.update();
    EXPECT_EQ(manager.getBatteryState(), 1);
    clock.advance(1);
    manager.update();
    EXPECT_EQ(manager.getBatteryState(), 2);
}

// A reading is usable when its sensor reports GOOD and its last new data is not too old. The age
// runs from the last update that brought data: exactly kStaleDataMs still passes, one millisecond
// more does not, and the next delivery sets it back to 0.
TEST_F(SensorManagerTest, OwnShipDecidesEachReadingOncePerUpdate) {
    ManualClock clock(10000);
    ScopedManualClock useClock(clock);
    // Altitude on B (served), heading on B (not served: B has a fix to fall back on), GPS on B.
    load("SensorCount = 3\nD0 = 2\nD2 = 2\nD5 = 2\n[S1]\nFactoryIndex = 0\n[S2]\nFactoryIndex = 1\n");
    FakeSensor* b = factoryB->created.at(0);
    const struct {
        const char* what;
        SensorWarningLevel level;
        bool delivering;
        std::int64_t advanceMs;
        bool usable;
        std::int64_t ageMs;
    } cases[] = {
        {"fresh and good", GOOD, true, 100, true, 0},
        {"maybe wrong", MAYBE_WRONG, true, 100, false, 0},
        {"wrong", WRONG, true, 100, false, 0},
        {"silent within the bound", GOOD, false, SensorManager::kStaleDataMs, true, SensorManager::kStaleDataMs},
        {"silent past the bound", GOOD, false, 1, false, SensorManager::kStaleDataMs + 1},
        {"delivering again", GOOD, true, 100, true, 0},
    };
    for (const auto& c : cases) {
        clock.advance(c.advanceMs);
        b->warningLevel = c.level;
        b->reportsNewData = c.delivering;
        manager.update();
        const Reading<Altitude_Data> altitude = manager.getOwnShip().altitude();
        EXPECT_EQ(altitude.usable() != nullptr, c.usable) << c.what;
        EXPECT_EQ(altitude.level(), c.level) << c.what;
        EXPECT_EQ(altitude.ageMs(), c.ageMs) << c.what;
        // The record stays reachable through served() even when usable() refuses it, so a caller
        // can still reach values it should not rely on.
        EXPECT_EQ(altitude.served(), b->getData(SensorDataType::Altitude)) << c.what;
        // Decided at the update: a later change of level waits for the next one.
        b->warningLevel = c.level == GOOD ? WRONG : GOOD;
        EXPECT_EQ(manager.getOwnShip().altitude().usable() != nullptr, c.usable) << c.what;
    }
    // B does not support headings although D2 names it. The reading counts as routed but not
    // served, has nothing usable, and offers B's GPS record in its place.
    const Reading<Heading_Data> heading = manager.getOwnShip().heading();
    EXPECT_TRUE(heading.routed());
    EXPECT_FALSE(heading.isServed());
    EXPECT_EQ(heading.usable(), nullptr);
    EXPECT_EQ(heading.gps(), b->getData(SensorDataType::GPS));

    // Clearing deletes the sensors, so the readings must let go of their records at once, without
    // waiting for an update.
    manager.clearSensors();
    EXPECT_FALSE(manager.getOwnShip().altitude().routed());
    EXPECT_EQ(manager.getOwnShip().altitude().record(), nullptr);
}

// Just the altitude is routed to a real sensor, yet the position is usable too, because the
// simulator answers for both.
TEST_F(SensorManagerTest, OwnShipWhileSimulatingShowsTheSimulatorsValues) {
    load("SensorCount = 2\nD5 = 1\n[S1]\nFactoryIndex = 1\n");
    manager.update();
    manager.setSimulationData(Vector2d(8.5, 47.25), 90, 500);
    // One reference is kept through the whole test: it shows the simulator's values right after
    // setSimulationData() and the real sensor again right after stopSimulation(), with no update
    // in between.
    const OwnShip& ship = manager.getOwnShip();
    EXPECT_TRUE(ship.simulated());
    ASSERT_NE(ship.altitude().usable(), nullptr) << "shown whatever the simulator's level";
    EXPECT_EQ(ship.altitude().usable()->altitude, 500);
    ASSERT_NE(ship.position().usable(), nullptr);
    EXPECT_EQ(ship.position().usable()->longitude, 8.5);
    manager.stopSimulation();
    EXPECT_FALSE(ship.simulated());
    EXPECT_EQ(ship.altitude().served(), factoryB->created.at(0)->getData(SensorDataType::Altitude));
}
