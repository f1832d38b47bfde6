/*
 * Checks how log file names are made and filtered, and how a recording gets the index it lacks.
 * The indexing tests put a recording together in memory with LogBuilder, save it in a temporary
 * folder, run buildLogFileIndex and compare the file with the bytes the builder held. The result
 * code tells whether the index went into the file, was kept in the LogFileIndex passed in, or was
 * not built. Outside the first of these cases the file must keep its bytes.
 */
#include "sensors/LogFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "LogBytes.h"

using namespace altivue;
using namespace altivue::test;
using altivue::testing_files::TempFolder;

// Each byte other than a letter, digit, "-" or "_" becomes one "_", so "../" gives three of them
// and a typed ".dat" turns into "_dat" before the ending is added. The length 3 in the last case
// makes the NUL part of the name instead of its end.
TEST(LogFileNames, TypedNamesBecomeSafeFileNames) {
    const struct {
        std::string typed;
        std::string file;
    } cases[] = {
        {"my log!", "my_log_.dat"},
        {"Logfile", "Logfile.dat"},
        {"A-z_09", "A-z_09.dat"},
        {"../etc/passwd", "___etc_passwd.dat"},
        {"a\\b.dat", "a_b_dat.dat"},
        {"\xe9t\xe9", "_t_.dat"},
        {std::string("a\0b", 3), "a_b.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(toLogFileName(c.typed), c.file) << c.typed;
}

// The dot belongs to the ending: "xdat" fails, while a bare ".dat" with nothing before it passes.
TEST(LogFileNames, OnlyNamesEndingInDatInAnyCaseAreRecordings) {
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"flight.dat", true}, {"FLIGHT.DAT", true}, {"f.Dat", true},      {".dat", true},  {"LOG", false},
        {"dat", false},       {"log.txt", false},   {"x.dat.txt", false}, {"xdat", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isLogFileName(c.name), c.listed) << c.name;
}

// The folder path takes the place of the "Logs/" prefix, with or without a slash at its end. The
// prefix must match in letter case, the ending need not. Length 19 keeps the bytes after the NUL
// in the last case; without it the string would stop at "Logs/a".
TEST(LogFileNames, ConfiguredReplayFilesMustLieInTheLogsFolder) {
    const struct {
        std::string folder;
        std::string configured;
        std::string path;  // empty: refused
    } cases[] = {
        {"/d/Logs/", "Logs/a.dat", "/d/Logs/a.dat"},
        {"/d/Logs", "Logs/B.DAT", "/d/Logs/B.DAT"},
        {"/d/Logs/", "Logs/my flight.dat", "/d/Logs/my flight.dat"},
        {"/d/Logs/", "Logs/../a.dat", ""},
        {"/d/Logs/", "Logs/sub/a.dat", ""},
        {"/d/Logs/", "Logs/..\\a.dat", ""},
        {"/d/Logs/", "/etc/a.dat", ""},
        {"/d/Logs/", "logs/a.dat", ""},
        {"/d/Logs/", "Logs/log.txt", ""},
        {"/d/Logs/", "Logs/", ""},
        {"/d/Logs/", "", ""},
        {"/d/Logs/", std::string("Logs/a\0/../../b.dat", 19), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveLogFilePath(c.folder, c.configured), c.path) << c.configured;
}

TEST(LogFileNames, ListsTheRecordingsOfTheLogsFolderSorted) {
    TempFolder folder;
    // "x;y.dat" has the right ending but must not be listed, because ";" separates the entries of
    // the result.
    for (const char* name : {"b.Dat", "a.dat", "LOG", "notes.txt", "x;y.dat"}) {
        testing_files::writeFile(folder.file(name), "x");
    }
    // A folder can have a fitting name too, so the ending alone does not make a recording.
    ASSERT_EQ(::mkdir(folder.file("folder.dat").c_str(), 0700), 0);
    // Links (even to a recording beside them), FIFOs and devices are no recordings.
    ASSERT_EQ(::symlink(folder.file("a.dat").c_str(), folder.file("link.dat").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/x.dat", folder.file("dangling.dat").c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.file("pipe.dat").c_str(), 0600), 0);
    // Entries start with "Logs/" whatever the folder is really called, which is the form
    // resolveLogFilePath takes.
    EXPECT_EQ(listLogFiles(folder.path()), "Logs/a.dat;Logs/b.Dat");
    EXPECT_EQ(listLogFiles(folder.file("missing")), "");
}

namespace {

// The index bytes a finished file must end with, computed from the builder's record list.
Bytes expectedIndex(const LogBuilder& log, std::size_t wholeRecords, const std::vector<std::int32_t>& resets) {
    // Layout: the record count, a pair of relative time and file offset for each record, the reset
    // count, then the record numbers of the resets.
    Bytes index = le32(std::uint32_t(wholeRecords));
    for (std::size_t i = 0; i < wholeRecords; ++i) {
        // Read inside the loop, so a log without records never touches times[0]. Times 5000, 5000
        // and 5020 become 0, 0 and 20.
        const std::uint32_t first = log.times[0];
        const std::uint32_t t = log.times[i];
        const std::uint32_t relative = t >= first ? t - first : (0xffffffffu - first) + t;
        index = concat({index, le32(relative), le32(log.offsets[i])});
    }
    index = concat({index, le32(std::uint32_t(resets.size()))});
    for (std::int32_t r : resets) index = concat({index, le32(std::uint32_t(r))});
    return index;
}

// Record 1 is the one reset in here: an attitude payload built with 1 counts as a reset, one built
// with 0 does not.
LogBuilder threeRecords() {
    return std::move(LogBuilder()
                         .record(5000, 2, headingPayload(90.0))
                         .record(5000, 1, attitudePayload(1))
                         .record(5020, 1, attitudePayload(0)));
}

}  // namespace

TEST(LogFileIndexing, AppendsTheIndexOfEveryWholeRecord) {
    // One byte short of a real attitude payload, so the record is indexed but must not be taken
    // for a reset.
    Bytes shortAttitude = attitudePayload(1);
    shortAttitude.pop_back();
    const struct {
        const char* what;
        LogBuilder log;
        // Counts the records that lie wholly in the file; a torn tail behind them is not included.
        std::size_t wholeRecords;
        // Record numbers counted from 0, not file offsets. In the first case the attitude records
        // 1 and 3 are resets and record 2 is not.
        std::vector<std::int32_t> resets;
    } cases[] = {
        {"records with attitude resets of every kind",
         std::move(threeRecords().record(5040, 1, attitudePayload(2)).record(5040, 3, Bytes(28, 0))),
         5,
         {1, 3}},
        {"version 0 is read too", std::move(LogBuilder(0).record(7, 2, headingPayload(1.0))), 1, {}},
        {"no records", LogBuilder(), 0, {}},
        {"the clock wrapped",
         std::move(LogBuilder().record(0xfffffff0u, 2, headingPayload(1.0)).record(5, 2, headingPayload(2.0))),
         2,
         {}},
        {"attitude records of a file that does not list the type are no resets",
         std::move(LogBuilder(1, {2}).record(1, 1, attitudePayload(1))),
         1,
         {}},
        {"an attitude record of the wrong length is no reset",
         std::move(LogBuilder().record(1, 1, shortAttitude)),
         1,
         {}},
        {"torn record header", std::move(threeRecords().raw({1, 2, 3, 4, 5, 6, 7})), 3, {1}},
        {"torn payload", std::move(threeRecords().raw(concat({le32(5040), le32(2), le32(12), Bytes(5, 9)}))), 3, {1}},
        {"length beyond the file ends the records",
         std::move(threeRecords().raw(concat({le32(5040), le32(2), le32(0x7ffffff0u), Bytes(40, 0)}))),
         3,
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.file("log.dat");
        c.log.save(path);
        EXPECT_EQ(buildLogFileIndex(path), LogIndexResult::Built);

        // Whole records stay as they were, the header points at the index right behind them, and nothing of a
        // torn record is left.
        std::uint32_t end = c.wholeRecords ? c.log.offsets[c.wholeRecords - 1] : 0;
        if (c.wholeRecords) {
            // A record starts with time, type and payload length, 4 bytes each, so the length
            // stands at byte 8 and the payload begins at byte 12.
            end += 12 + readLe32(c.log.bytes, end + 8);
        } else {
            // Without records the index follows the file header, which is 12 bytes and 4 more for
            // each listed type.
            end = 12 + 4 * readLe32(c.log.bytes, 8);
        }
        Bytes expected(c.log.bytes.begin(), c.log.bytes.begin() + end);
        const Bytes offset = le32(end);
        // Bytes 4 to 7 of the file header hold the offset of the index.
        std::copy(offset.begin(), offset.end(), expected.begin() + 4);
        expected = concat({expected, expectedIndex(c.log, c.wholeRecords, c.resets)});
        EXPECT_EQ(fromString(testing_files::readFile(path)), expected);
    }
}

// A count of 1000 types calls for 4000 bytes of list where only 4 follow, and 0x80000000 is
// negative as a signed 32-bit number. Neither file may be cut or extended.
TEST(LogFileIndexing, LeavesFilesItCannotIndexAsTheyAre) {
    const struct {
        const char* what;
        Bytes bytes;
        LogIndexResult result;
    } cases[] = {
        {"already indexed", LogBuilder().record(1, 2, headingPayload(1.0)).indexAll().bytes,
         LogIndexResult::AlreadyIndexed},
        {"unknown version", LogBuilder(2).record(1, 2, headingPayload(1.0)).bytes, LogIndexResult::UnsupportedVersion},
        {"type list longer than the file", concat({le32(1), le32(0), le32(1000), le32(2)}), LogIndexResult::Damaged},
        {"negative type count", concat({le32(1), le32(0), le32(0x80000000u)}), LogIndexResult::Damaged},
        {"no whole header", Bytes{1, 0, 0, 0, 0}, LogIndexResult::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.file("log.dat");
        testing_files::writeFile(path, toString(c.bytes));
        EXPECT_EQ(buildLogFileIndex(path), c.result);
        EXPECT_EQ(fromString(testing_files::readFile(path)), c.bytes);
    }
    EXPECT_EQ(buildLogFileIndex("/nonexistent/log.dat"), LogIndexResult::CannotOpen);
}

// A cut-off write explains a positive length that runs past the end, but not a length of -1 or an
// unlisted type. Such a file is not truncated, and its index exists in memory only.
TEST(LogFileIndexing, IndexesInMemoryAndLeavesAsTheyAreFilesThatAreNoUnfinishedRecording) {
    const struct {
        const char* what;
        LogBuilder log;
        // The whole record of type 99 still counts, which gives 4; the torn one of type 500 does
        // not.
        std::size_t wholeRecords;
    } cases[] = {
        {"a negative length before more bytes",
         std::move(threeRecords().raw(concat({le32(5040), le32(2), le32(0xffffffffu), Bytes(40, 0)}))), 3},
        {"a record of no data type", std::move(threeRecords().record(5060, 99, Bytes(4, 7))), 4},
        {"a torn record of no data type", std::move(threeRecords().raw(concat({le32(1), le32(500), le32(100)}))), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.file("foreign.dat");
        c.log.save(path);
        LogFileIndex built;
        EXPECT_EQ(buildLogFileIndex(path, &built), LogIndexResult::KeptInMemory);
        EXPECT_EQ(fromString(testing_files::readFile(path)), c.log.bytes);
        ASSERT_TRUE(built.hasIndex);
        EXPECT_EQ(built.offsets,
                  std::vector<std::uint32_t>(c.log.offsets.begin(), c.log.offsets.begin() + c.wholeRecords));
        EXPECT_EQ(built.resets, std::vector<std::int32_t>{1});
        const std::uint32_t last = c.log.offsets[c.wholeRecords - 1];
        // The offset is the end of the last whole record, although no index stands there in the
        // file.
        EXPECT_EQ(built.indexOffset, std::int32_t(last + 12 + readLe32(c.log.bytes, last + 8)));
    }
}

TEST(LogFileIndexing, NeverWritesThroughALinkOrIntoAFileWithAnotherName) {
    TempFolder outside;
    TempFolder logs;
    const std::string victim = outside.file("victim.dat");
    // Indexing this file in place would cut off the three torn bytes, so a write through either
    // link would show in the comparison below.
    const Bytes unfinished = threeRecords().raw({1, 2, 3}).bytes;
    testing_files::writeFile(victim, toString(unfinished));

    ASSERT_EQ(::symlink(victim.c_str(), logs.file("link.dat").c_str()), 0);
    LogFileIndex built;
    EXPECT_EQ(buildLogFileIndex(logs.file("link.dat"), &built), LogIndexResult::CannotOpen);
    EXPECT_FALSE(built.hasIndex);
    EXPECT_FALSE(openLogFile(logs.file("link.dat")));

    // The file now has two names, and a write under one would change it under the other.
    ASSERT_EQ(::link(victim.c_str(), logs.file("hard.dat").c_str()), 0);
    EXPECT_EQ(buildLogFileIndex(logs.file("hard.dat"), &built), LogIndexResult::KeptInMemory);
    EXPECT_EQ(built.offsets.size(), 3u);
    EXPECT_EQ(fromString(testing_files::readFile(victim)), unfinished);

    // Neither blocks: a FIFO without a writer would hold the start for good.
    ASSERT_EQ(::mkfifo(logs.file("pipe.dat").c_str(), 0600), 0);
    EXPECT_EQ(buildLogFileIndex(logs.file("pipe.dat")), LogIndexResult::CannotOpen);
    EXPECT_FALSE(openLogFile(logs.file("pipe.dat")));
    ASSERT_EQ(::mkdir(logs.file("folder.dat").c_str(), 0700), 0);
    EXPECT_EQ(buildLogFileIndex(logs.file("folder.dat")), LogIndexResult::CannotOpen);
    // A second name stops the writing, not the reading.
    EXPECT_TRUE(openLogFile(victim));
}
