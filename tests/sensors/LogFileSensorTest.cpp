/*
 * Plays hand-built recordings on a manual clock and checks which record an update() brings, at
 * which replay time and with which warning level. A test typically chains a LogBuilder, saves and
 * opens it through replay(), then moves the clock; update() turns the elapsed time into replay
 * time under the play state, speed and loop flag held by the shared SensorManager. Damaged and
 * foreign files show how much can still be played, and one test records live sensors and replays
 * the result. The factory tests cover which files are offered, how settings are read and which
 * sensor becomes the primary one.
 */
#include "sensors/LogFileSensor.h"
#include "tests/support/NullScreen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "FakeSensors.h"
#include "LogBytes.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "sensors/LogFileForwarder.h"
#include "sensors/SensorData.h"

using namespace altivue;
using namespace altivue::test;
using altivue::testing_files::TempFolder;

namespace {

constexpr std::uint32_t kStart = 50000;  // the recording's first time stamp

// Headings 0, 1, 2, ... every 100 ms.
LogBuilder headings(int count) {
    // No index is added, so these are the bytes of an unfinished recording until a caller chains
    // indexAll() or index(). With an 84-byte header and 24 bytes per record, heading i lies at 84
    // + 24 * i, that is 84, 108, 132 and so on.
    LogBuilder log;
    for (int i = 0; i < count; ++i)
        log.record(kStart + 100 * std::uint32_t(i), SensorDataType::Heading, headingPayload(i));
    return log;
}

class LogFileSensorTest : public ::testing::Test {
protected:
    LogFileSensorTest() {
        registerRecordFactories(manager);
        // Points the battery at a folder that should not exist, which keeps the power state of the
        // machine running the tests out of them.
        manager.getBattery().setRoot("/nonexistent/power_supply");
    }

    // Each call rewrites the same path and then opens it. The constructor already reads the first
    // records, so the clock steps of a test count from this call.
    std::unique_ptr<LogFileSensor> replay(const LogBuilder& log) {
        log.save(path);
        return std::make_unique<LogFileSensor>(path, &manager, GOOD);
    }

    // NAN compares unequal to everything, itself included, so a missing record fails the caller's
    // comparison instead of crashing on a null pointer.
    static double heading(LogFileSensor& sensor) {
        ISensorData* record = sensor.getData(SensorDataType::Heading);
        return record ? static_cast<Heading_Data*>(record)->heading : NAN;
    }
    // Dereferences the record without a null check, so the sensor must be serving attitudes at the
    // time of the call.
    static Attitude_Data& attitude(LogFileSensor& sensor) {
        return *static_cast<Attitude_Data*>(sensor.getData(SensorDataType::Attitude));
    }

    // Far from kStart, so a replay time that mixed up clock time and recorded time would show at
    // once.
    ManualClock clock{1000000};
    ScopedManualClock useClock{clock};
    SensorManager manager{nullptr};
    TempFolder folder;
    std::string path = folder.file("replay.dat");
};

}  // namespace

TEST_F(LogFileSensorTest, ReplayControlsMoveThroughTheRecording) {
    auto sensor = replay(headings(11).indexAll());
    ASSERT_TRUE(sensor->hasIndex());
    EXPECT_EQ(sensor->getName(), "LogFile: " + path);
    EXPECT_EQ(heading(*sensor), 0.0) << "the first record is read when the replay opens";
    // The record read on opening does not count as new data; that takes an update() which reads
    // one.
    EXPECT_FALSE(sensor->hasNewData(SensorDataType::Heading));
    EXPECT_EQ(sensor->getPosition(), 0.0f);

    // Lies outside the position range of 0 to 1, so it can mean that setPosition() is not called
    // in a step.
    constexpr float kNoMove = -1.0f;
    // Each step starts from the replay time the one before left. Speed 2 turns 100 ms into 200,
    // from 100 to 300, and passes heading 2 by. The 500 ms spent paused are not made up: playing
    // goes on from 300 and reaches 450. With the loop on, 250 ms from the end at 1000 wrap round
    // to 250, where heading 2 is the latest.
    const struct {
        const char* what;
        std::uint32_t state;
        float speed;
        bool loop;
        float position;
        std::int64_t advanceMs;
        bool delivered;
        double heading;
        std::uint32_t replayTime;
    } steps[] = {
        {"next record not due yet", SensorManager::kPlaying, 1.0f, true, kNoMove, 99, false, 0, 99},
        {"next record due", SensorManager::kPlaying, 1.0f, true, kNoMove, 1, true, 1, 100},
        {"speed 2 moves twice as fast", SensorManager::kPlaying, 2.0f, true, kNoMove, 100, true, 3, 300},
        {"paused", SensorManager::kPaused, 1.0f, true, kNoMove, 500, false, 3, 300},
        {"playing again", SensorManager::kPlaying, 1.0f, true, kNoMove, 150, true, 4, 450},
        {"rewind", SensorManager::kRewind, 1.0f, true, kNoMove, 100, true, 0, 0},
        {"rewind holds the start", SensorManager::kRewind, 1.0f, true, kNoMove, 100, false, 0, 0},
        {"no loop: stops at the end", SensorManager::kPlaying, 1.0f, false, kNoMove, 5000, true, 10, 1000},
        {"no loop: stays at the end", SensorManager::kPlaying, 1.0f, false, kNoMove, 100, false, 10, 1000},
        {"loop wraps", SensorManager::kPlaying, 1.0f, true, kNoMove, 250, true, 2, 250},
        {"position set to the middle", SensorManager::kPlaying, 1.0f, true, 0.5f, 0, true, 5, 500},
        {"position set to the end", SensorManager::kPaused, 1.0f, true, 1.0f, 0, true, 10, 1000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        manager.setPlayState(step.state);
        manager.setPlaySpeed(step.speed);
        manager.setPlayLoop(step.loop);
        // The next update() delivers the record at the new position even when no time has passed
        // or the replay is paused. These steps advance by 0, so the replay time is exactly the one
        // asked for.
        if (step.position != kNoMove) sensor->setPosition(step.position);
        clock.advance(step.advanceMs);
        EXPECT_EQ(sensor->update(), step.delivered);
        EXPECT_EQ(sensor->hasNewData(SensorDataType::Heading), step.delivered);
        EXPECT_EQ(heading(*sensor), step.heading);
        EXPECT_EQ(sensor->getReplayTime(), step.replayTime);
        // The position is the replay time divided by the length of the recording, here 1000 ms.
        EXPECT_FLOAT_EQ(sensor->getPosition(), float(step.replayTime) / 1000.0f);
    }
}

TEST_F(LogFileSensorTest, RecordsWrittenTogetherAreDeliveredTogether) {
    // headingPayload() serves for altitude and ground speed as well, since both records are read
    // from the same layout.
    auto sensor = replay(LogBuilder()
                             .record(kStart, SensorDataType::Heading, headingPayload(0))
                             .record(kStart + 100, SensorDataType::Heading, headingPayload(1))
                             .record(kStart + 100, SensorDataType::Altitude, headingPayload(250))
                             .record(kStart + 100, SensorDataType::GroundSpeed, headingPayload(80))
                             .record(kStart + 200, SensorDataType::Heading, headingPayload(2))
                             .indexAll());
    // This one update has to bring all three records stamped kStart + 100 and leave the heading at
    // kStart + 200 for later.
    clock.advance(100);
    EXPECT_TRUE(sensor->update());
    for (std::int32_t type : {SensorDataType::Heading, SensorDataType::Altitude, SensorDataType::GroundSpeed}) {
        EXPECT_TRUE(sensor->hasNewData(type)) << type;
    }
    EXPECT_EQ(static_cast<Altitude_Data*>(sensor->getData(SensorDataType::Altitude))->altitude, 250.0);
    EXPECT_EQ(static_cast<GroundSpeed_Data*>(sensor->getData(SensorDataType::GroundSpeed))->groundSpeed, 80.0);
    EXPECT_EQ(heading(*sensor), 1.0);
}

// The recording has a length of zero, which leaves nothing to wrap around and nothing to divide a
// position by, with the loop on or off.
TEST_F(LogFileSensorTest, ALogWhoseRecordsShareOneTimeIsDeliveredOnceWithoutHanging) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        manager.setPlayLoop(loop);
        auto sensor = replay(LogBuilder()
                                 .record(kStart, SensorDataType::Heading, headingPayload(7))
                                 .record(kStart, SensorDataType::Altitude, headingPayload(300))
                                 .record(kStart, SensorDataType::Heading, headingPayload(8))
                                 .indexAll());
        // All three records are read on opening, and of the two headings the one later in the
        // file, 8, is kept.
        EXPECT_EQ(heading(*sensor), 8.0);
        EXPECT_EQ(static_cast<Altitude_Data*>(sensor->getData(SensorDataType::Altitude))->altitude, 300.0);
        for (int frame = 0; frame < 20; ++frame) {
            clock.advance(1000);
            // The middle of a recording without length is still its start, so moving there
            // delivers nothing again.
            if (frame == 10) sensor->setPosition(0.5f);
            EXPECT_FALSE(sensor->update());
            EXPECT_EQ(sensor->getPosition(), 0.0f);
        }
    }
}

TEST_F(LogFileSensorTest, StopsOnEveryAttitudeResetItWouldPass) {
    LogBuilder log;
    for (int i = 0; i <= 10; ++i) {
        // Records 0, 3 and 6 get reset kind 1 in their payload, and indexAll() below lists the
        // same record numbers in the index, so the two agree.
        const bool reset = i == 0 || i == 3 || i == 6;
        log.record(kStart + 100 * std::uint32_t(i), SensorDataType::Attitude, attitudePayload(reset ? 1 : 0, i / 10.0));
    }
    auto sensor = replay(log.indexAll({0, 3, 6}));
    manager.setPlayLoop(false);

    // Each frame asks for 1000 ms, but the first ends at 300 and the second at 600. Without the
    // stop, a long frame would jump over a reset and its record would not be seen. The time left
    // over is dropped, so the third frame starts from 600 and is held at the end, 1000.
    const struct {
        const char* what;
        std::int64_t advanceMs;
        double record;  // the attitude record delivered, told by its first matrix element
        std::int32_t resetKind;
        std::uint32_t replayTime;
    } steps[] = {
        {"stops on the first reset on the way", 1000, 3 / 10.0, 1, 300},
        {"then on the next", 1000, 6 / 10.0, 1, 600},
        {"then plays on to the end", 1000, 10 / 10.0, 0, 1000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        clock.advance(step.advanceMs);
        EXPECT_TRUE(sensor->update());
        // An exact comparison works because the log stores the double itself, not a rounded text
        // form.
        EXPECT_EQ(attitude(*sensor).rotation.m[0], step.record);
        EXPECT_EQ(attitude(*sensor).resetKind, step.resetKind);
        EXPECT_EQ(sensor->getReplayTime(), step.replayTime);
    }

    // Wrapping to the start is a reset for attitude consumers, though the record read carries none.
    manager.setPlayLoop(true);
    // 1000 + 150 wraps to 150, so record 1 is the latest. It was written with reset kind 0 and is
    // handed out with 1. The reset in record 0, passed on the way, does not stop the replay here.
    clock.advance(150);
    EXPECT_TRUE(sensor->update());
    EXPECT_EQ(attitude(*sensor).rotation.m[0], 1 / 10.0);
    EXPECT_EQ(attitude(*sensor).resetKind, 1);
}

TEST_F(LogFileSensorTest, ServesOnlyItsTypesAndOnlyWhileTheyAreFresh) {
    // The first argument is the format version and the second the type list of the header, which
    // is what getTypes() returns.
    auto sensor = replay(LogBuilder(1, {SensorDataType::Heading, SensorDataType::Altitude})
                             .record(kStart, SensorDataType::Heading, headingPayload(0))
                             .record(kStart, SensorDataType::Altitude, headingPayload(100))
                             .record(kStart + 100, SensorDataType::Heading, headingPayload(1))
                             .indexAll());
    EXPECT_EQ(sensor->getTypes(), (std::vector<std::int32_t>{SensorDataType::Heading, SensorDataType::Altitude}));
    EXPECT_FALSE(sensor->supportsType(SensorDataType::GPS));
    EXPECT_EQ(sensor->getData(SensorDataType::GPS), nullptr);
    // -1 and 18 lie just outside the valid ids 0 to 17 and must be refused rather than used for a
    // lookup.
    EXPECT_FALSE(sensor->hasNewData(-1));
    EXPECT_FALSE(sensor->hasNewData(18));
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Heading), GOOD);

    manager.setPlayState(SensorManager::kPaused);
    // Ten seconds is twice the 5000 ms limit that the steps below measure, so updates made while
    // paused must keep renewing the data.
    for (int second = 0; second < 10; ++second) {
        clock.advance(1000);
        sensor->update();
        EXPECT_TRUE(sensor->supportsType(SensorDataType::Altitude)) << "paused data stays served";
    }

    manager.setPlayState(SensorManager::kPlaying);
    manager.setPlayLoop(false);
    clock.advance(100);
    EXPECT_TRUE(sensor->update());  // the last heading; altitude is not read again
    // A type is served for up to 5000 ms after its data was last renewed. For altitude that was
    // the end of the pause: 100 + 4900 is exactly 5000 and still served, 1 ms more is not. The
    // heading was read 100 ms later, so it is at 4901, then at 4999, and drops out at 5001.
    const struct {
        std::int64_t advanceMs;
        bool altitude;
        bool heading;
    } steps[] = {{4900, true, true}, {1, false, true}, {98, false, true}, {2, false, false}};
    for (const auto& step : steps) {
        clock.advance(step.advanceMs);
        sensor->update();
        EXPECT_EQ(sensor->supportsType(SensorDataType::Altitude), step.altitude);
        EXPECT_EQ(sensor->getData(SensorDataType::Altitude) != nullptr, step.altitude);
        EXPECT_EQ(sensor->supportsType(SensorDataType::Heading), step.heading);
    }
}

// A type carries the chosen level only while its last record is at most two seconds of recording time old:
// not before its first record, not through a gap in the recording, not at a position before the record.
TEST_F(LogFileSensorTest, ALevelFollowsTheAgeOfTheData) {
    LogBuilder log(1, {SensorDataType::Heading, SensorDataType::Altitude});
    // Altitude appears once, at 500, while the headings run on to 1000, so the two types grow too
    // old at different steps.
    for (std::uint32_t ms = 0; ms <= 1000; ms += 100) {
        log.record(kStart + ms, SensorDataType::Heading, headingPayload(int(ms / 100)));
        if (ms == 500) log.record(kStart + ms, SensorDataType::Altitude, headingPayload(100));
    }
    log.record(kStart + 11000, SensorDataType::Heading, headingPayload(110));  // after a 10 s gap
    // Moves the end of the recording to 11100, so the last step at 11000 still lands inside it.
    log.record(kStart + 11100, SensorDataType::Heading, headingPayload(111));
    auto sensor = replay(log.indexAll());
    manager.setPlayState(SensorManager::kPlaying);
    manager.setPlayLoop(false);
    // The steps reach the replay times 0, 500, 1000, 2500, 2501, 3001, 10001 and 11000. The
    // altitude of 500 is exactly 2000 ms old at 2500 and still GOOD, but 2001 ms old one step
    // later. The heading of 1000 passes the limit in the same way at 3001.
    const struct {
        const char* what;
        std::int64_t advanceMs;
        SensorWarningLevel heading;
        SensorWarningLevel altitude;
    } steps[] = {
        {"start: no altitude yet", 0, GOOD, WRONG},
        {"first altitude", 500, GOOD, GOOD},
        {"last heading before the gap", 500, GOOD, GOOD},
        {"altitude 2 s old", 1500, GOOD, GOOD},
        {"altitude older", 1, GOOD, WRONG},
        {"heading older than 2 s in the gap", 500, WRONG, WRONG},
        {"late in the gap", 7000, WRONG, WRONG},
        {"heading after the gap", 999, GOOD, WRONG},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        clock.advance(step.advanceMs);
        sensor->update();
        EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Heading), step.heading);
        EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Altitude), step.altitude);
    }
    EXPECT_EQ(heading(*sensor), 110.0);
    // Back to the start: the heading there is read again; the altitude read is from later.
    sensor->setPosition(0.0f);
    sensor->update();
    EXPECT_EQ(heading(*sensor), 0.0);
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Heading), GOOD);
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Altitude), WRONG);
}

TEST_F(LogFileSensorTest, SkipsRecordsThatDoNotFit) {
    const Bytes heading0 = headingPayload(0);
    const Bytes heading2 = headingPayload(2);
    // Each case puts something unusable at 100 ms and a good heading 2 at 200 ms. The index gives
    // the place of each record, so a false length does not cost the records after it. The length
    // 0x7ffffff0 fits a signed 32-bit number, but adding the record's offset would overflow one.
    // 84 and 108 are the true offsets of the two headings, while 3 falls inside the header. With
    // three records, the reset numbers -4 and 77 refer to nothing.
    const struct {
        const char* what;
        LogBuilder log;
    } cases[] = {
        {"type not in the header list", std::move(LogBuilder(1, {SensorDataType::Heading})
                                                      .record(kStart, 2, heading0)
                                                      .record(kStart + 100, 5, heading0)
                                                      .record(kStart + 200, 2, heading2)
                                                      .indexAll())},
        {"type outside the data types",
         std::move(headings(1).record(kStart + 100, 99, heading0).record(kStart + 200, 2, heading2).indexAll())},
        {"negative length",
         std::move(
             headings(1).recordWithLength(kStart + 100, 2, -5, heading0).record(kStart + 200, 2, heading2).indexAll())},
        {"length beyond the records", std::move(headings(1)
                                                    .recordWithLength(kStart + 100, 2, 0x7ffffff0, heading0)
                                                    .record(kStart + 200, 2, heading2)
                                                    .indexAll())},
        {"payload shorter than the record",
         std::move(headings(1).record(kStart + 100, 2, Bytes(4, 0)).record(kStart + 200, 2, heading2).indexAll())},
        {"offset outside the records",
         std::move(headings(1).record(kStart + 200, 2, heading2).index({{0, 84}, {100, 0x40000000}, {200, 108}}, {}))},
        {"offset inside the header",
         std::move(headings(1).record(kStart + 200, 2, heading2).index({{0, 84}, {100, 3}, {200, 108}}, {}))},
        {"reset numbers beyond the records",
         std::move(
             headings(1).record(kStart + 100, 99, heading0).record(kStart + 200, 2, heading2).indexAll({-4, 77}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sensor = replay(c.log);
        // A single bad record or entry does not make the whole index unusable.
        ASSERT_TRUE(sensor->hasIndex());
        clock.advance(100);
        // The bad record is passed over without being reported as new, and heading 0 stays
        // readable in the meantime.
        EXPECT_FALSE(sensor->update());
        EXPECT_EQ(heading(*sensor), 0.0);
        clock.advance(100);
        EXPECT_TRUE(sensor->update());
        EXPECT_EQ(heading(*sensor), 2.0);
    }
}

TEST_F(LogFileSensorTest, AFileWithoutAUsableIndexGivesNoData) {
    // The count cases reuse the true entries, so a false count is the only thing wrong with them.
    const auto entries = headings(3).entries();
    // As signed 32-bit numbers, 0xffffffff is -1 and 0xfffffff0 is -16. kCountOfList makes index()
    // write the real record count, which leaves the reset count as the false one. The headers
    // written out by hand hold version, index offset and type count: 1000 type ids of four bytes
    // cannot fit in front of an index at offset 16.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"negative record count", headings(3).index(entries, {}, 0xffffffff).bytes},
        {"record count beyond the file", headings(3).index(entries, {}, 0x10000000).bytes},
        {"negative reset count", headings(3).index(entries, {}, LogBuilder::kCountOfList, 0xfffffff0).bytes},
        {"reset count beyond the file", headings(3).index(entries, {}, LogBuilder::kCountOfList, 0x01000000).bytes},
        {"index offset beyond the file", concat({le32(1), le32(0x7fff0000), le32(0)})},
        {"type count beyond the records", concat({le32(1), le32(16), le32(1000), le32(0), le32(0)})},
        {"unknown version", LogBuilder(3).record(kStart, 2, headingPayload(1)).bytes},
        {"empty file", Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_files::writeFile(path, toString(c.bytes));
        // The sensor is created with MAYBE_WRONG and still has to report WRONG, because there is
        // no data the chosen level could apply to.
        LogFileSensor sensor(path, &manager, MAYBE_WRONG);
        EXPECT_FALSE(sensor.hasIndex());
        EXPECT_EQ(sensor.getRecordCount(), 0);
        // With no recording to go by, the sensor claims the full list of types.
        EXPECT_EQ(sensor.getTypes(), allTypeIds());
        EXPECT_EQ(sensor.getWarningLevel(SensorDataType::GPS), WRONG);
        clock.advance(100);
        EXPECT_FALSE(sensor.update());
        // There is no recording to move through, so the request must leave the position at the
        // start.
        sensor.setPosition(0.5f);
        EXPECT_EQ(sensor.getPosition(), 0.0f);
        // Just over the 5000 ms for which a type is served without new data; after that even the
        // claimed types are given up.
        clock.advance(5001);
        sensor.update();
        EXPECT_FALSE(sensor.supportsType(SensorDataType::Heading));
    }
}

TEST_F(LogFileSensorTest, ReplaysWhatItDidNotRecordFromAnIndexInMemoryAndLeavesTheFileAsItIs) {
    // Whole heading records, then bytes that are no torn record of ours.
    const Bytes foreign = headings(3).raw(concat({le32(kStart), le32(2), le32(0xffffffffu), Bytes(64, 0x55)})).bytes;
    // A length of 0xffffffff is negative, whereas a write cut short leaves a plausible length with
    // too few bytes behind it. That marks the tail as foreign, so the three whole records are
    // played and the file itself stays untouched.
    testing_files::writeFile(path, toString(foreign));
    LogFileSensor sensor(path, &manager, GOOD);
    ASSERT_TRUE(sensor.hasIndex());
    EXPECT_EQ(sensor.getRecordCount(), 3);
    EXPECT_EQ(heading(sensor), 0.0);
    // Passes the records at 100 and 200 in one frame, so the heading to read afterwards is the
    // later one, 2.
    clock.advance(200);
    EXPECT_TRUE(sensor.update());
    EXPECT_EQ(heading(sensor), 2.0);
    EXPECT_EQ(fromString(testing_files::readFile(path)), foreign);
}

TEST_F(LogFileSensorTest, NeitherFollowsALinkOutOfTheLogsFolderNorWaitsOnAFifo) {
    TempFolder outside;
    const std::string victim = outside.file("victim.dat");
    // Without an index this is a recording that opening would normally complete in place, so
    // following the link would change the victim.
    const Bytes unfinished = headings(3).bytes;
    testing_files::writeFile(victim, toString(unfinished));
    ASSERT_EQ(::symlink(victim.c_str(), folder.file("link.dat").c_str()), 0);
    // Opening a FIFO for reading normally waits for a writer, and none comes here.
    ASSERT_EQ(::mkfifo(folder.file("pipe.dat").c_str(), 0600), 0);
    LogFileSensorFactory factory(&manager, folder.path());
    // Neither name is offered for choice, but a configuration can still contain one, so loading
    // and creating are tried as well.
    EXPECT_EQ(factory.getRecordingList(), "");
    for (const char* name : {"Logs/link.dat", "Logs/pipe.dat"}) {
        SCOPED_TRACE(name);
        IniFile ini;
        ini.setValue("S1", "fileName", name);
        factory.loadSettings(ini, "S1");
        // createSensor() returns a sensor even when the file is refused; it merely has no index
        // and no records. The caller owns it.
        std::unique_ptr<ISensor> sensor(factory.createSensor());
        EXPECT_FALSE(static_cast<LogFileSensor&>(*sensor).hasIndex());
        EXPECT_EQ(static_cast<LogFileSensor&>(*sensor).getRecordCount(), 0);
    }
    EXPECT_EQ(fromString(testing_files::readFile(victim)), unfinished);
}

// Recorded from live sensors through the sensor manager, then replayed at the same pace: every frame brings
// the records the live sensor had at that time after the recording started.
TEST_F(LogFileSensorTest, ARecordingOfLiveSensorsReplaysTheSameRecordsAtTheSameTimes) {
    // The pointer is still needed after the factory goes to the manager, because factory->created
    // leads to the sensor built during loadConfiguration().
    auto* factory = new FakeSensorFactory(
        manager, "live", {SensorDataType::Heading, SensorDataType::Attitude, SensorDataType::Altitude});
    manager.addSensorFactory(factory);
    IniFile config;
    // D1, D2 and D5 route the types with these ids to sensor 1, which section S1 describes.
    config.parseText("SensorCount = 2\nD1 = 1\nD2 = 1\nD5 = 1\n[S1]\nFactoryIndex = 0\n");
    manager.loadConfiguration(config);
    FakeSensor& live = *factory->created.at(0);
    live.reportsNewData = true;

    struct Sample {
        double heading;
        double altitude;
        double attitude;
    };
    auto setLive = [&](const Sample& sample) {
        static_cast<Heading_Data*>(live.getData(SensorDataType::Heading))->heading = sample.heading;
        static_cast<Altitude_Data*>(live.getData(SensorDataType::Altitude))->altitude = sample.altitude;
        // A rotation about the vertical axis whose first element tells the samples apart.
        Matrix3x3& rotation = static_cast<Attitude_Data*>(live.getData(SensorDataType::Attitude))->rotation;
        // Supplies the sine that belongs to the given cosine, so the matrix remains a rotation.
        // The value must lie between -1 and 1, which std::cos() ensures for the samples.
        const double s = std::sqrt(1.0 - sample.attitude * sample.attitude);
        rotation.m[0] = rotation.m[8] = sample.attitude;
        rotation.m[2] = s;
        rotation.m[6] = -s;
    };
    constexpr int kFrames = 120;
    constexpr std::int64_t kFrameMs = 25;  // longer than the recorder's interval, so every frame is written
    std::vector<Sample> samples;
    // Gives 121 samples: number 0 for the moment the recorder is created and 1 to 120 for the
    // frames.
    for (int i = 0; i <= kFrames; ++i) samples.push_back({i * 1.5, 300.0 + i, std::cos(i * 0.1)});

    // Has to come before the recorder is created, because its constructor writes the values
    // current at that moment.
    setLive(samples[0]);
    SensorRouting routing;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) routing[type] = manager.getSensor(type);
    manager.addForwarderEntry(new LogFileForwarder(path, routing), -1);
    for (int i = 1; i <= kFrames; ++i) {
        clock.advance(kFrameMs);
        // The sample must be in place before manager.update(), which passes the sensor's current
        // data on to the recorder.
        setLive(samples[std::size_t(i)]);
        manager.update();
    }
    // Ends the recording, so that the file is finished before the replay below opens it.
    manager.removeForwarder(0);

    // A minute passes between recording and replay to show that replay time counts from the
    // opening of the sensor, not from the recorded clock.
    clock.advance(60000);
    LogFileSensor sensor(path, &manager, GOOD);
    // Three types times 121 samples gives 363 records, so no frame was dropped by the recorder's
    // interval.
    ASSERT_EQ(sensor.getRecordCount(), 3 * (kFrames + 1));
    auto expectSample = [&](const Sample& sample) {
        EXPECT_EQ(heading(sensor), sample.heading);
        EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(SensorDataType::Altitude))->altitude, sample.altitude);
        EXPECT_EQ(attitude(sensor).rotation.m[0], sample.attitude);
    };
    expectSample(samples[0]);
    // Each frame advances by the 25 ms of the recording, so a replay that ran one frame early or
    // late would fail at once. The last frame lands exactly on the end, 120 * 25 = 3000 ms, and
    // still has to deliver its records.
    for (int i = 1; i <= kFrames; ++i) {
        SCOPED_TRACE(i);
        clock.advance(kFrameMs);
        EXPECT_TRUE(sensor.update());
        for (std::int32_t type : {SensorDataType::Heading, SensorDataType::Altitude, SensorDataType::Attitude}) {
            EXPECT_TRUE(sensor.hasNewData(type));
        }
        expectSample(samples[std::size_t(i)]);
    }
}

TEST_F(LogFileSensorTest, FactoryTakesOnlyRecordingsOfTheLogsFolder) {
    for (const char* name : {"a.dat", "B.DAT", "notes.txt"}) testing_files::writeFile(folder.file(name), "");
    // Turns a.dat into a playable recording. B.DAT stays empty and is still listed below, since
    // the list does not depend on what a file contains.
    headings(3).indexAll().save(folder.file("a.dat"));
    LogFileSensorFactory factory(&manager, folder.path());
    // Keeps only the latest text and ignores the other arguments, so an empty string means that no
    // message is showing.
    struct : test::NullScreen {
        void setMessage(const void*, const std::string& text, irr::s32, irr::s32) override { message = text; }
        void clearMessage(const void*) override { message.clear(); }
        std::string message;
    } screen;
    factory.setScreen(&screen);
    EXPECT_EQ(factory.getName(), "LogFile");
    EXPECT_EQ(factory.getTypes(), allTypeIds());
    // The factory accepts even an id outside the data types; which types are really served is
    // settled by the sensor it creates.
    EXPECT_TRUE(factory.supportsType(99));
    // The extension matches in upper and lower case, and names are sorted by character code, which
    // puts B before a.
    EXPECT_EQ(factory.getRecordingList(), "Logs/B.DAT;Logs/a.dat");

    // An empty level falls back to WRONG. The missing file keeps its path because its name is
    // acceptable. A name with "..", an absolute path or another extension ends up as an empty
    // path, while the level is still taken from the settings.
    const struct {
        const char* fileName;
        const char* level;
        std::string path;
        SensorWarningLevel expectedLevel;
    } cases[] = {
        {"Logs/a.dat", "GOOD", folder.file("a.dat"), GOOD},
        {"Logs/a.dat", "MAYBE_WRONG", folder.file("a.dat"), MAYBE_WRONG},
        {"Logs/a.dat", "WRONG", folder.file("a.dat"), WRONG},
        {"Logs/a.dat", "", folder.file("a.dat"), WRONG},
        {"Logs/missing.dat", "GOOD", folder.file("missing.dat"), GOOD},
        {"Logs/../a.dat", "GOOD", "", GOOD},
        {"/tmp/a.dat", "GOOD", "", GOOD},
        {"Logs/notes.txt", "GOOD", "", GOOD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        IniFile ini;
        ini.setValue("S1", "fileName", c.fileName);
        ini.setValue("S1", "level", c.level);
        factory.loadSettings(ini, "S1");
        EXPECT_EQ(factory.getFileName(), c.path);
        EXPECT_EQ(factory.getLevel(), c.expectedLevel);
        std::unique_ptr<ISensor> sensor(factory.createSensor());
        EXPECT_EQ(sensor->getName(), "LogFile: " + c.path);
        // A sensor without a recording has no data to vouch for.
        const bool replays = c.path == folder.file("a.dat");
        EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Heading), replays ? c.expectedLevel : WRONG);
        EXPECT_EQ(static_cast<LogFileSensor&>(*sensor).hasIndex(), replays);
        // Every instrument is crossed out without a recording: the screen says why.
        EXPECT_EQ(screen.message.empty(), replays) << screen.message;
    }
}

TEST_F(LogFileSensorTest, FactorySettingsDialogEditsFileAndLevel) {
    testing_files::writeFile(folder.file("flight.dat"), "");
    LogFileSensorFactory factory(&manager, folder.path());
    IniFile ini;
    // Without an editor there is nothing to show, so the call reports false just as a cancelled
    // dialog would.
    EXPECT_FALSE(factory.settingsDialog(ini, "S1")) << "no dialog to run";

    std::vector<LogFileSensorFactory::ChoiceRow> shown;
    std::string help;
    // The editor receives the store, the section, one row per setting and the help page. It writes
    // the chosen values into the store itself and returns true to accept them. Rows and page are
    // copied out so they can be checked after the call.
    factory.setSettingsEditor([&](IniFile& store, const std::string& section,
                                  const std::vector<LogFileSensorFactory::ChoiceRow>& rows, const std::string& page) {
        shown = rows;
        help = page;
        store.setValue(section, "fileName", "Logs/flight.dat");
        store.setValue(section, "level", "GOOD");
        return true;
    });
    ASSERT_TRUE(factory.settingsDialog(ini, "S1"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].key, "fileName");
    EXPECT_EQ(shown[0].label, "Choose LogFile: ");
    EXPECT_EQ(shown[0].choices, "Logs/flight.dat");
    EXPECT_EQ(shown[1].key, "level");
    EXPECT_EQ(shown[1].label, "Warning level indication: ");
    // The choices form one string separated by semicolons, the same form that getRecordingList()
    // returns.
    EXPECT_EQ(shown[1].choices, "WRONG;MAYBE_WRONG;GOOD");
    EXPECT_EQ(help, "Forwarding.hti");
    EXPECT_EQ(ini.getValue("S1", "fileName"), "Logs/flight.dat");
}

TEST_F(LogFileSensorTest, TheFirstReplaySensorOfAConfigurationDrivesTheReplayControls) {
    headings(3).indexAll().save(folder.file("a.dat"));
    headings(3).indexAll().save(folder.file("b.dat"));
    manager.addSensorFactory(new FakeSensorFactory(manager, "other", {SensorDataType::GPS}));
    // FactoryIndex counts factories in the order they are added, so this one has to come second to
    // be number 1 in the configuration below.
    manager.addSensorFactory(new LogFileSensorFactory(&manager, folder.path()));
    IniFile config;
    config.parseText(
        "SensorCount = 3\nD2 = 2\n[S1]\nFactoryIndex = 1\nfileName = Logs/a.dat\n"
        "[S2]\nFactoryIndex = 1\nfileName = Logs/b.dat\n");
    manager.loadConfiguration(config);
    // Sensor 0 has no section in this configuration; S1 and S2 become sensors 1 and 2.
    ASSERT_EQ(manager.getSensorCount(), 3);
    // D2 = 2 routes the heading to the second replay sensor, yet the first one is primary: the
    // order in the configuration decides, not the routing.
    EXPECT_EQ(manager.getPrimarySensor(), manager.getSensorAt(1));
    EXPECT_EQ(manager.getSensorAt(2)->getName(), "LogFile: " + folder.file("b.dat"));
}
