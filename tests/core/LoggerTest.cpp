/*
 * Runs a Logger against a fresh temporary folder and compares its file and the captured standard
 * output with exact text. Each test starts the capture before it builds a Logger, because the
 * constructor already writes the folder path both to the console and to the file. The fixture owns
 * the folder and reads the file back, either while the logger is alive or after its scope has
 * ended. Loggers are locals of the test bodies, so they are gone before TearDown removes anything.
 */
#include "core/Logger.h"

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

using namespace altivue;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class LoggerTest : public testing::Test {
protected:
    // Where a backslash is an ordinary filename character, the logger with the backslash folder
    // writes a file beside the folder, not in it, and deleting the folder would leave it behind.
    // For tests without such a file the remove fails and its result is ignored.
    void TearDown() override { std::remove((folder_ + "\\log.txt").c_str()); }
    // The whole file with its header line. loggedAfterHeader() cuts folder_.size() + 2 characters
    // off it: the path, the slash the logger adds and the newline.
    std::string logText() const { return testing_files::readFile(folder_ + "/log.txt"); }
    // The file's text after the folder path that the logger writes first, on a line of its own.
    std::string loggedAfterHeader() const { return logText().substr(folder_.size() + 2); }

    // Members are initialised in the order of declaration, so temp_ must stay above folder_, which
    // takes its path.
    testing_files::TempFolder temp_;
    const std::string folder_ = temp_.path();
};

}  // namespace

TEST_F(LoggerTest, FileGetsTextExactlyAndConsoleWholeLines) {
    CaptureStdout();
    Logger logger(folder_);
    EXPECT_EQ(logger.getFilePath(), folder_ + "/log.txt");
    EXPECT_EQ(GetCapturedStdout(), folder_ + "/\n");
    // Read while the logger is alive, so the text must reach the file without waiting for the
    // destructor.
    EXPECT_EQ(logText(), folder_ + "/\n");

    struct Case {
        const char* text;
        // Bit 1 selects the file and bit 2 the console, so 3 is both, while 0 and 4 select
        // neither.
        int flags;
        const char* file;
        const char* console;
    };
    const Case cases[] = {
        {"abc", 3, "abc", "abc\n"},
        {"abc\n", 3, "abc\n", "abc\n"},
        {"file only", 1, "file only", ""},
        {"console only", 2, "", "console only\n"},
        {"nowhere", 0, "", ""},
        {"unknown bit", 4, "", ""},
        {"", 3, "", ""},
        {"a\nb", 3, "a\nb", "a\nb\n"},
    };
    // The file grows from row to row while the console is captured anew for each, so the file's
    // expected text has to accumulate: after three rows it is "abcabc\nfile only".
    std::string expectedFile;
    for (const Case& c : cases) {
        CaptureStdout();
        logger.log(c.text, c.flags, 0);
        EXPECT_EQ(GetCapturedStdout(), c.console) << c.text;
        expectedFile += c.file;
        EXPECT_EQ(loggedAfterHeader(), expectedFile) << c.text;
    }
}

TEST_F(LoggerTest, TypedValues) {
    CaptureStdout();
    // A folder that already ends in a slash gets no second one, as the expected header below
    // shows.
    Logger logger(folder_ + "/");
    logger.logDouble(0.1, kLogToFile);
    logger.logString("|", kLogToFile);
    // Doubles come out with six significant digits, so 1234567 turns into 1.23457e+06.
    logger.logDouble(1234567.0, kLogToFile);
    logger.logString("|", kLogToFile);
    logger.logBool(false, kLogToFile);
    logger.logBool(true, kLogToFile);
    logger.logString("|", kLogToFile);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so its negation would
    // not be an int literal.
    logger.logInt(-2147483647 - 1, kLogToFile);
    logger.logInt(42, kLogToConsole);
    logger.log("x", kLogToBoth, 1);  // no such file: only the console
    EXPECT_EQ(GetCapturedStdout(), folder_ + "/\n42\nx\n");
    EXPECT_EQ(loggedAfterHeader(), "0.1|1.23457e+06|01|-2147483648");
}

TEST_F(LoggerTest, ProcessWideLoggerLifetime) {
    CaptureStdout();
    logMessage("before\n");  // nothing to log to: no effect, no failure
    EXPECT_EQ(Logger::getInstance(), nullptr);
    {
        Logger logger(folder_);
        EXPECT_EQ(Logger::getInstance(), &logger);
        logMessage("during\n", kLogToFile, 0);
        EXPECT_EQ(loggedAfterHeader(), "during\n");
    }
    EXPECT_EQ(Logger::getInstance(), nullptr);
    logMessage("after\n");
    // Only the header is here: the calls made without a logger did not fall back to the console.
    EXPECT_EQ(GetCapturedStdout(), folder_ + "/\n");
    EXPECT_EQ(loggedAfterHeader(), "during\n");
}

TEST_F(LoggerTest, NewStartTruncatesAndBackslashFolderKept) {
    CaptureStdout();
    { Logger(folder_).log("first run\n", kLogToFile, 0); }
    { Logger second(folder_); }
    EXPECT_EQ(logText(), folder_ + "/\n");

    Logger backslash(folder_ + "\\");
    EXPECT_EQ(backslash.getFilePath(), folder_ + "\\log.txt");
    // Ends the capture begun at the top; its text does not matter here.
    GetCapturedStdout();
}

TEST_F(LoggerTest, ConcurrentCallsStayWhole) {
    CaptureStdout();
    Logger logger(folder_);
    GetCapturedStdout();
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kLines; ++i) {
                // Every text is different, so the counting of repeated calls cannot swallow a
                // line.
                logger.logString("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n", kLogToFile, 0);
            }
        });
    }
    // All threads must end before the file is read and before the logger they hold by reference
    // goes away.
    for (std::thread& thread : threads) thread.join();

    std::istringstream lines(loggedAfterHeader());
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) seen.insert(line);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        // The count of 800 distinct lines alone could be met by garbled ones, so six lines per
        // thread (0, 37, ... 185) are looked up in full.
        for (int i = 0; i < kLines; i += 37) {
            EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i)), 1u);
        }
    }
}

TEST_F(LoggerTest, RepeatedCallsAreCountedAndSummarisedBeforeTheNextDifferentOne) {
    CaptureStdout();
    {
        Logger logger(folder_);
        for (int i = 0; i < 5000; ++i) logger.logString("bad packet\n", kLogToFile);
        EXPECT_EQ(loggedAfterHeader(), "bad packet\n");
        logger.logString("good packet\n", kLogToFile);
        EXPECT_EQ(loggedAfterHeader(), "bad packet\n... 4999 more like this\ngood packet\n");
        logger.logString("good packet\n", kLogToFile);
        logger.logString("good packet\n", kLogToConsole);  // other flags: a call of its own
    }
    // The end of the logger writes what is still counted.
    EXPECT_EQ(loggedAfterHeader(), "bad packet\n... 4999 more like this\ngood packet\n... 1 more like this\n");
    EXPECT_EQ(GetCapturedStdout(), folder_ + "/\ngood packet\n");
}

TEST_F(LoggerTest, AFilePastItsLimitMovesAsideAndStartsAfresh) {
    CaptureStdout();
    Logger logger(folder_);
    logger.setMaxFileBytes(1000);
    // About 4400 bytes in all, so the file is moved aside several times and the old file keeps
    // only the latest part.
    for (int i = 0; i < 500; ++i) logger.logString("line " + std::to_string(i) + "\n", kLogToFile);
    GetCapturedStdout();
    const std::string current = logText();
    const std::string old = testing_files::readFile(folder_ + "/log.old.txt");
    EXPECT_LE(current.size(), 1000u);
    EXPECT_LE(old.size(), 1000u);
    // The longest line has 9 bytes, so a file moved only when the next line would not fit is
    // nearly full.
    EXPECT_GT(old.size(), 900u);
    // Nothing of the newest lines is lost; the two files meet without a gap.
    EXPECT_NE(current.find("line 499\n"), std::string::npos);
    const std::string firstOfCurrent = current.substr(0, current.find('\n'));
    // The search starts at size - 2 to skip the final newline and so finds the one before the last
    // line.
    const std::string lastOfOld = old.substr(old.rfind('\n', old.size() - 2) + 1);
    EXPECT_EQ(std::stoi(firstOfCurrent.substr(5)), std::stoi(lastOfOld.substr(5)) + 1);
}
