/*
 * Records fake sensors on a hand-moved clock and reads the resulting file back byte by byte,
 * without going through the log code. Constructing a recorder creates the file and writes the
 * first records, forward() adds more as the clock moves, and destroying it writes the index, which
 * is why recorders sit in inner scopes before a file is read. Further tests cover paths that
 * cannot or must not be opened, the factory's name prompt and routing snapshot, and a recording
 * process killed before it could write an index.
 */
#include "sensors/LogFileForwarder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "FakeSensors.h"
#include "LogBytes.h"
#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/Logger.h"
#include "sensors/LogFileSensor.h"
#include "sensors/SensorData.h"
#include "tests/support/AppTestSupport.h"

using namespace altivue;
using namespace altivue::test;
using altivue::testing_files::TempFolder;

namespace {

// The member order matters: useClock needs clock, and path calls folder.file(), so folder has to
// be built first.
class LogFileForwarderTest : public ::testing::Test {
protected:
    LogFileForwarderTest() { registerRecordFactories(manager); }

    // The cast is unchecked and its result is dereferenced, so the sensor must have been created
    // with Heading among its types.
    void setHeading(FakeSensor& sensor, double value) {
        static_cast<Heading_Data*>(sensor.getData(SensorDataType::Heading))->heading = value;
    }

    ManualClock clock{100000};
    ScopedManualClock useClock{clock};
    SensorManager manager{nullptr};
    TempFolder folder;
    std::string path = folder.file("flight.dat");
};

}  // namespace

TEST_F(LogFileForwarderTest, WritesTheRoutedNewRecordsOfEachSensorAtMostOncePerInterval) {
    FakeSensor a(manager, "A", {SensorDataType::Heading, SensorDataType::Altitude, SensorDataType::Position});
    FakeSensor b(manager, "B", {SensorDataType::Position});
    FakeSensor stranger(manager, "C", {SensorDataType::Heading});
    a.reportsNewData = b.reportsNewData = stranger.reportsNewData = true;
    setHeading(a, 10.0);
    // Position is served by A as well, but routed to B: A's position is never written.
    const SensorRouting routing = {{SensorDataType::Heading, &a},
                                   {SensorDataType::Altitude, &a},
                                   {SensorDataType::Position, &b},
                                   {SensorDataType::GPS, nullptr}};

    {
        // b is never passed to forward(), so its one position at t0 can only come from this
        // constructor, which writes the routed records at once. The heading of 10 has to be set
        // before this line for the same reason.
        LogFileForwarder recorder(path, routing);
        EXPECT_EQ(recorder.getName(), "LogFileForwarder: " + path);
        EXPECT_TRUE(recorder.isRecording());
        // Step n, counted from 0, sets the heading to 11 + n, so a payload names its step. Step 1
        // at 21 ms is written with 12. Step 3 comes at 41 ms, exactly 20 after that write, and is
        // dropped. Step 5 at 42 ms is written with 16, because the paused step 4 did not use up
        // the interval.
        const struct {
            std::int64_t advanceMs;
            ISensor* sensor;
            bool paused;
        } steps[] = {
            {10, &a, false},        // within the interval after the first write
            {11, &a, false},        // 21 ms: written
            {0, &stranger, false},  // routes nothing
            {20, &a, false},        // exactly the interval: not yet
            {1, &a, true},          // paused
            {0, &a, false},         // resumed
        };
        for (const auto& step : steps) {
            clock.advance(step.advanceMs);
            recorder.setPaused(step.paused);
            setHeading(a, a.updates++ + 11.0);
            recorder.forward(step.sensor);
        }
    }

    // The header, the records in order, then the index: read without the log code.
    const HandLog log = readLogFileByHand(path);
    EXPECT_EQ(log.version, 1);
    EXPECT_EQ(log.types, allTypeIds());
    const std::uint32_t t0 = 100000;
    const struct {
        std::uint32_t time;
        std::int32_t type;
        Bytes payload;
    } expected[] = {
        {t0, SensorDataType::Heading, headingPayload(10.0)},
        {t0, SensorDataType::Altitude, concat({leF64(400.0), le32(0)})},
        {t0, SensorDataType::Position, concat({leF64(8.3582), leF64(49.3046), le32(0)})},
        {t0 + 21, SensorDataType::Heading, headingPayload(12.0)},
        {t0 + 21, SensorDataType::Altitude, concat({leF64(400.0), le32(0)})},
        {t0 + 42, SensorDataType::Heading, headingPayload(16.0)},
        {t0 + 42, SensorDataType::Altitude, concat({leF64(400.0), le32(0)})},
    };
    // A wrong count has to stop the test here, because the loop indexes expected by record number.
    ASSERT_EQ(log.records.size(), std::size(expected));
    for (std::size_t i = 0; i < log.records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.records[i].time, expected[i].time);
        EXPECT_EQ(log.records[i].type, expected[i].type);
        EXPECT_EQ(log.records[i].payload, expected[i].payload);
        // An index entry holds the time since the first record and the record's file offset; the
        // fourth entry, for example, pairs 21 with the offset of the heading 12.
        EXPECT_EQ(log.index[i], std::make_pair(expected[i].time - t0, log.records[i].offset));
    }
    // The header takes 84 bytes: version, index offset and type count at four bytes each, then 18
    // type ids of four bytes.
    EXPECT_EQ(log.records.front().offset, 84u);
    EXPECT_EQ(log.indexOffset, log.recordsEnd);
    EXPECT_EQ(log.index.size(), log.records.size());
}

// Both first records are written at the same time, so only their order in the file is in question:
// it goes by type id, as in the routing.
TEST_F(LogFileForwarderTest, FirstRecordsFollowTheRoutingNotWhereTheSensorsLieInMemory) {
    // Members lie in memory in their declared order: the sensor of the higher type id lies lower.
    struct Pair {
        FakeSensor low;
        FakeSensor high;
    } sensors{FakeSensor(manager, "low", {SensorDataType::Position}),
              FakeSensor(manager, "high", {SensorDataType::Heading})};
    // Checks the premise: with the addresses the other way round, an order taken from memory would
    // give the expected result too.
    ASSERT_LT(static_cast<void*>(&sensors.low), static_cast<void*>(&sensors.high));
    sensors.low.reportsNewData = sensors.high.reportsNewData = true;
    const SensorRouting routing = {{SensorDataType::Position, &sensors.low}, {SensorDataType::Heading, &sensors.high}};
    { LogFileForwarder recorder(path, routing); }

    const HandLog log = readLogFileByHand(path);
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0].type, SensorDataType::Heading);
    EXPECT_EQ(log.records[1].type, SensorDataType::Position);
}

TEST_F(LogFileForwarderTest, SaysAtOnceWhenItCannotCreateItsFile) {
    // Declared before the recorder, so the screen handed to it is still alive when the recorder is
    // destroyed.
    test::AppFixture app;
    ScreenManager& screen = *app.context->screenManager;
    const std::string missing = folder.file("no/such/folder/flight.dat");

    FakeSensor a(manager, "A", {SensorDataType::Heading});
    a.reportsNewData = true;
    LogFileForwarder recorder(missing, {{SensorDataType::Heading, &a}}, &screen);

    // A failed open does not throw. It leaves an object that is not recording, puts one message on
    // the screen and logs the path.
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(screen.getMessages().size(), 1u);
    const auto& message = screen.getMessages().begin()->second;
    EXPECT_NE(message.text.find(missing), std::string::npos);
    EXPECT_EQ(message.level, 3);
    EXPECT_GT(message.duration, 0);
    EXPECT_NE(testing_files::readFile(app.context->getFullPath("Logs/") + "log.txt")
                  .find("Unable to create LogFile: " + missing),
              std::string::npos);
    // Passes if the call simply returns with no file behind the recorder.
    recorder.forward(&a);
}

TEST_F(LogFileForwarderTest, ReplacesOnlyARegularFileAndNeverWritesThroughALinkOrIntoAFifo) {
    TempFolder outside;
    const std::string victim = outside.file("precious.txt");
    testing_files::writeFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), folder.file("link.dat").c_str()), 0);
    // A hard link is a regular file to stat(), so a check of the file type alone would let the
    // recorder overwrite precious.txt. The call needs both temporary folders on one file system.
    ASSERT_EQ(::link(victim.c_str(), folder.file("hard.dat").c_str()), 0);
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so a
    // recorder that did so would hang the test.
    ASSERT_EQ(::mkfifo(folder.file("pipe.dat").c_str(), 0600), 0);
    FakeSensor a(manager, "A", {SensorDataType::Heading});
    for (const char* name : {"link.dat", "hard.dat", "pipe.dat"}) {
        LogFileForwarder recorder(folder.file(name), {{SensorDataType::Heading, &a}});
        EXPECT_FALSE(recorder.isRecording()) << name;
    }
    EXPECT_EQ(testing_files::readFile(victim), "precious");

    // An ordinary file with a single name is replaced. The new-data flag of a is left alone in
    // this test, and the new file holds no records.
    testing_files::writeFile(path, std::string(1000, 'x'));
    {
        LogFileForwarder recorder(path, {{SensorDataType::Heading, &a}});
        EXPECT_TRUE(recorder.isRecording());
    }
    EXPECT_EQ(readLogFileByHand(path).records.size(), 0u);
}

TEST_F(LogFileForwarderTest, FactoryAsksForANameAndRecordsTheRoutingOfThatMoment) {
    manager.addSensorFactory(new FakeSensorFactory(manager, "A", {SensorDataType::Heading, SensorDataType::Attitude}));
    // D2 = 1 routes type 2, the heading, to sensor 1, which section S1 describes.
    IniFile config;
    config.parseText("SensorCount = 2\nD2 = 1\n[S1]\nFactoryIndex = 0\n");
    manager.loadConfiguration(config);

    LogFileForwarderFactory factory(&manager, nullptr, folder.path());
    EXPECT_EQ(factory.getName(), "LogFile");
    EXPECT_FALSE(factory.settingsDialog()) << "no way to ask for a name";

    std::string offered;
    // The prompt gets the suggested name by reference, may change it, and returns false to cancel.
    // The space and the exclamation mark each become an underscore, so "my log!" ends up as
    // my_log_.dat.
    factory.setNamePrompt([&](std::string& name) {
        offered = name;
        name = "my log!";
        return true;
    });
    ASSERT_TRUE(factory.settingsDialog());
    EXPECT_EQ(offered, "Logfile");
    EXPECT_EQ(factory.getFileName(), folder.path() + "/my_log_.dat");
    // at() throws on a missing key, so the snapshot needs an entry for each type id.
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        EXPECT_EQ(factory.getRouting().at(type), manager.getSensor(type)) << type;
    }
    EXPECT_EQ(factory.getRouting().at(SensorDataType::Heading), manager.getSensorAt(1));

    std::unique_ptr<ISensorForwarder> recorder(factory.createForwarder());
    EXPECT_EQ(recorder->getName(), "LogFileForwarder: " + folder.path() + "/my_log_.dat");
    // The file exists as soon as the forwarder does, before any call to forward().
    EXPECT_TRUE(fileExists(folder.path() + "/my_log_.dat"));

    factory.setNamePrompt([](std::string&) { return false; });
    EXPECT_FALSE(factory.settingsDialog());

    // Recorders are never stored in the configuration.
    IniFile ini;
    EXPECT_FALSE(factory.saveSettings(ini, "F0"));
    EXPECT_FALSE(factory.loadSettings(ini, "F0"));
    EXPECT_EQ(ini.toString(), "");
}

// A recording killed in the middle has no index and may end in a torn record; the next replay indexes the
// whole records and plays them.
TEST_F(LogFileForwarderTest, ARecordingKilledMidWayIsIndexedWhenReplayed) {
    // The child works on its own copies of the clock, the manager and the path. SIGKILL runs no
    // destructors, so its recorder never gets to write an index.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Records headings and attitudes until killed, at a bounded rate; gives up by itself after 30 s.
        FakeSensor sensor(manager, "A", {SensorDataType::Heading, SensorDataType::Attitude});
        sensor.reportsNewData = true;
        LogFileForwarder recorder(path, {{SensorDataType::Heading, &sensor}, {SensorDataType::Attitude, &sensor}});
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; std::chrono::steady_clock::now() < giveUp; ++i) {
            // 25 ms is longer than the recorder's 20 ms interval, so no pass is dropped for coming
            // too early.
            clock.advance(25);
            setHeading(sensor, i);
            recorder.forward(&sensor);
            if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::_exit(0);
    }
    // Shorter than the child's 30 s, so a child that writes slowly is still running when the kill
    // comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0 || info.st_size < 200000) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    // Once waitpid() returns, the child is gone and the file no longer grows. A child that gave up
    // by itself would have left through _exit(0), and WIFSIGNALED would be false.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended before it was killed";

    const HandLog killed = readLogFileByHand(path);
    // An index offset of 0 marks a recording that was not closed.
    ASSERT_EQ(killed.indexOffset, 0u);
    ASSERT_GT(killed.records.size(), 1000u);

    // Opening the replay completes the file: the index starts where the last whole record ended,
    // and the size check shows that nothing of a torn record is left behind it.
    LogFileSensor replay(path, &manager, GOOD);
    const HandLog indexed = readLogFileByHand(path);
    EXPECT_EQ(indexed.indexOffset, killed.recordsEnd);
    ASSERT_EQ(indexed.index.size(), killed.records.size());
    EXPECT_EQ(indexed.index.back().second, killed.records.back().offset);
    EXPECT_EQ(testing_files::readFile(path).size(), indexed.indexEnd);
    EXPECT_EQ(replay.getRecordCount(), std::int32_t(killed.records.size()));

    // The last whole record is what the replay delivers at the end.
    const HandRecord& last = killed.records.back();
    // The kill may fall between a heading and its attitude, so the type to expect is taken from
    // the last record found in the file.
    replay.setPosition(1.0f);
    EXPECT_TRUE(replay.update());
    EXPECT_TRUE(replay.hasNewData(last.type));
    EXPECT_EQ(serialized(*replay.getData(last.type)), last.payload);
}
