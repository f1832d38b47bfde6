// Runs the built program as a user would, each run bounded by --frames or by a signal.

#include "core/FolderLock.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <irrlicht.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace altivue {
namespace {

using testing_files::readFile;
using testing_files::TempFolder;

// A run may take minutes on a loaded machine under the sanitizers; the bound is for a hung run only and stays
// below ctest's timeout of the suite (1,200 s), so that a run past it fails with its message instead of being
// cut off. Under ThreadSanitizer a run of 30 drawn frames took 41 to 256 s on a loaded machine.
#if defined(__SANITIZE_THREAD__)
constexpr int kTimeoutMs = 600000;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kTimeoutMs = 600000;
#else
constexpr int kTimeoutMs = 240000;
#endif
#else
constexpr int kTimeoutMs = 240000;
#endif

struct ProgramResult {
    int exitCode = -1;  // -1: did not exit normally
    bool timedOut = false;
    std::string output;
    std::string errors;
};

std::string lastLines(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t lines = 0; start > 0 && lines <= count;)
        if (text[--start] == '\n') ++lines;
    return text.substr(start);
}

// Starts the program with the arguments and the environment changed as given (an empty value removes a
// variable), in startFolder (empty: the test's folder). onStarted, when given, runs while the program runs (with
// its process id).
ProgramResult runProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const TempFolder& folder,
                         void (*onStarted)(pid_t, const TempFolder&) = nullptr, int timeoutMs = kTimeoutMs,
                         const std::string& startFolder = "") {
    const std::string program = std::string(ALTIVUE_BUNDLE_DIR) + "/altivue";
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : variables) environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    const std::string outputPath = folder.file("stdout.txt");
    const std::string errorPath = folder.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!startFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, startFolder.c_str());
    pid_t pid = 0;
    ProgramResult run;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    if (onStarted) onStarted(pid, folder);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && !run.timedOut) run.exitCode = WEXITSTATUS(status);
    run.output = readFile(outputPath);
    run.errors = readFile(errorPath);
    if (run.timedOut) {
        const std::string log = readFile(folder.file("logs/log.txt"));
        ADD_FAILURE() << "the program did not end within " << timeoutMs / 1000.0 << " s and was killed\n"
                      << "its error output ends with:\n"
                      << lastLines(run.errors, 10) << "\nits log ends with:\n"
                      << lastLines(log, 10);
    }
    return run;
}

struct DeviceDrop {
    void operator()(irr::IReferenceCounted* object) const {
        if (object) object->drop();
    }
};

// The image at path read by the engine: 1024 x 768 with more than two colours. Failures leave nothing held.
void expectScreenshot(const std::string& path) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    const std::unique_ptr<irr::IrrlichtDevice, DeviceDrop> device(irr::createDeviceEx(parameters));
    ASSERT_NE(device, nullptr);
    const std::unique_ptr<irr::video::IImage, DeviceDrop> image(
        device->getVideoDriver()->createImageFromFile(path.c_str()));
    ASSERT_NE(image, nullptr) << "no image " << path;
    EXPECT_EQ(image->getDimension(), irr::core::dimension2du(1024, 768));
    std::set<irr::u32> colours;
    for (irr::u32 y = 0; y < 768; y += 8)
        for (irr::u32 x = 0; x < 1024; x += 8) colours.insert(image->getPixel(x, y).color);
    EXPECT_GT(colours.size(), 2u);
}

void expectFirstStartFiles(const TempFolder& folder) {
    const std::string home = folder.file("home/com.TarvekAero.Altivue/");
    for (const char* file : {"data/config.ini", "data/calibration.ini", "data/extSensorConfig.ini", "data/hotspot.ini",
                             "data/aircrafts.ini", "data/data.ini", "data/2.4_data_created"})
        EXPECT_EQ(access((home + file).c_str(), F_OK), 0) << file;
    EXPECT_EQ(readFile(folder.file("logs/log.txt")).rfind(folder.file("logs/"), 0), 0u);
}

TEST(ProgramRun, HelpListsTheOptions) {
    TempFolder folder;
    const ProgramResult run = runProgram({"--help"}, {}, folder);
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--home", "--logs", "--size", "--fullscreen", "--driver", "--frames", "--screenshot"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
}

TEST(ProgramRun, WrongOptionEndsWithAMessage) {
    TempFolder folder;
    const ProgramResult run = runProgram({"--frames", "none"}, {}, folder);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("frames"), std::string::npos);
}

TEST(ProgramRun, RunsOnTheNullDriverUntilItsFramesAreDone) {
    TempFolder folder;
    const ProgramResult run =
        runProgram({"--driver", "null", "--frames", "40", "--home", folder.file("home"), "--logs", folder.file("logs")},
                   {}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectFirstStartFiles(folder);
}

TEST(ProgramRun, FolderVariablesWorkLikeTheOptions) {
    TempFolder folder;
    const ProgramResult run =
        runProgram({"--driver", "null", "--frames", "20"},
                   {{"ALTIVUE_HOME", folder.file("home")}, {"ALTIVUE_LOGS", folder.file("logs")}}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectFirstStartFiles(folder);
}

TEST(ProgramRun, RelativeFoldersAreTakenFromTheStartingFolder) {
    TempFolder folder;
    // A chart data file waiting for its rename at start, as an update leaves it.
    const std::string chartSet = folder.file("home/com.TarvekAero.Altivue/Altivue/ChartData/V_D/");
    ASSERT_EQ(
        std::system(("mkdir -p '" + chartSet + "' '" + folder.file("home/com.TarvekAero.Altivue/data") + "'").c_str()),
        0);
    testing_files::writeFile(chartSet + "Elements.dat.000", "new elements");
    testing_files::writeFile(folder.file("home/com.TarvekAero.Altivue/data/datRenames"),
                             chartSet + "Elements.dat.000\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    const ProgramResult run =
        runProgram({"--driver", "null", "--frames", "20", "--home", "home", "--logs", "logs"}, {}, folder);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectFirstStartFiles(folder);
    EXPECT_EQ(readFile(chartSet + "Elements.dat"), "new elements");
}

TEST(ProgramRun, OneFrameEndsTheRunBeforeAnythingLoads) {
    TempFolder folder;
    const ProgramResult run =
        runProgram({"--driver", "null", "--frames", "1", "--home", folder.file("home"), "--logs", folder.file("logs")},
                   {}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Nothing of the data folder or the log was made: the run ended with its one frame.
    EXPECT_NE(access(folder.file("home/com.TarvekAero.Altivue/data/config.ini").c_str(), F_OK), 0);
    EXPECT_NE(access(folder.file("logs/log.txt").c_str(), F_OK), 0);
}

// Every line the program printed on standard output is a line of its log, the engine's own lines too.
void expectOutputOnlyFromTheLog(const ProgramResult& run, const TempFolder& folder) {
    const std::string log = readFile(folder.file("logs/log.txt"));
    std::size_t start = 0;
    int lines = 0;
    while (start < run.output.size()) {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        const std::string line = run.output.substr(start, end - start);
        start = end + 1;
        ++lines;
        if (line.empty() || line.rfind("... ", 0) == 0) continue;
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << "printed outside the log: " << line;
    }
    EXPECT_GT(lines, 0);
}

TEST(ProgramRun, StandardOutputCarriesNothingButTheLog) {
    TempFolder folder;
    const ProgramResult run =
        runProgram({"--driver", "null", "--frames", "40", "--home", folder.file("home"), "--logs", folder.file("logs")},
                   {}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectOutputOnlyFromTheLog(run, folder);
    // The log's first line is the folder alone.
    EXPECT_EQ(readFile(folder.file("logs/log.txt")).rfind(folder.file("logs/") + "\n", 0), 0u);
}

void terminateOnceLogging(pid_t pid, const TempFolder& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs / 2);
    while (access(folder.file("logs/log.txt").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGTERM);
}

TEST(ProgramRun, TerminationSignalTakesTheShutdownPath) {
    TempFolder folder;
    const ProgramResult run =
        runProgram({"--driver", "null", "--home", folder.file("home"), "--logs", folder.file("logs")}, {}, folder,
                   terminateOnceLogging);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST(ProgramRun, WithoutADisplayItSaysSoInsteadOfCrashing) {
    TempFolder folder;
    const ProgramResult run =
        runProgram({"--frames", "5", "--home", folder.file("home")}, {{"DISPLAY", ":9999"}}, folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("could not be created"), std::string::npos) << run.errors;
}

TEST(ProgramRun, OpensItsWindowAndLeavesAScreenshot) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    TempFolder folder;
    // The OpenGL driver leaves allocations behind when Mesa unloads it, which the leak checker cannot name.
    // A relative screenshot lands in the folder the program was started from.
    const ProgramResult run = runProgram(
        {"--home", folder.file("home"), "--logs", folder.file("logs"), "--frames", "30", "--screenshot", "shot.png"},
        {{"ASAN_OPTIONS", "detect_leaks=0"}}, folder, nullptr, kTimeoutMs, folder.file(""));
    if (run.timedOut) return;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectFirstStartFiles(folder);
    expectScreenshot(folder.file("shot.png"));
    expectOutputOnlyFromTheLog(run, folder);
}

// White pixels of the image at path (text on the black message screen); -1 when it cannot be read.
int countWhitePixels(const std::string& path) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    const std::unique_ptr<irr::IrrlichtDevice, DeviceDrop> device(irr::createDeviceEx(parameters));
    if (!device) return -1;
    const std::unique_ptr<irr::video::IImage, DeviceDrop> image(
        device->getVideoDriver()->createImageFromFile(path.c_str()));
    if (!image) return -1;
    int white = 0;
    const irr::core::dimension2du size = image->getDimension();
    for (irr::u32 y = 0; y < size.Height; ++y)
        for (irr::u32 x = 0; x < size.Width; ++x)
            if ((image->getPixel(x, y).color & 0xffffff) == 0xffffff) ++white;
    return white;
}

// A copy started from a desktop launcher has no terminal: the reason it stops is shown in its window.
TEST(ProgramRun, ASecondCopyOnTheSameDataSaysWhyInAWindowAndEndsWithStatus4) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    TempFolder folder;
    const FolderLock firstCopy(folder.file("home/com.TarvekAero.Altivue"));
    ASSERT_TRUE(firstCopy.isHeld());
    const ProgramResult run = runProgram({"--home", folder.file("home"), "--logs", folder.file("logs"), "--frames", "5",
                                          "--screenshot", folder.file("shot.png")},
                                         {{"ASAN_OPTIONS", "detect_leaks=0"}}, folder);
    if (run.timedOut) return;
    EXPECT_EQ(run.exitCode, 4) << run.errors;
    EXPECT_NE(run.errors.find("Another copy"), std::string::npos) << run.errors;
    // A few lines of text in the built-in font: hundreds of white pixels.
    EXPECT_GT(countWhitePixels(folder.file("shot.png")), 500);
}

// A run past its bound is killed and fails the test with what the program last said; a missing screenshot
// fails the check without leaving the engine's device behind (the leak checker would abort the test).
TEST(ProgramRun, ABoundRunFailsWithAMessageInsteadOfHanging) {
    TempFolder folder;
    testing::TestPartResultArray failures;
    ProgramResult run;
    const auto start = std::chrono::steady_clock::now();
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        run = runProgram({"--driver", "null", "--home", folder.file("home"), "--logs", folder.file("logs")}, {}, folder,
                         nullptr, 1500);
        expectScreenshot(folder.file("shot.png"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitCode, -1);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("did not end within 1.5 s"), std::string::npos)
        << failures.GetTestPartResult(0).message();
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find("no image"), std::string::npos);
}

}  // namespace
}  // namespace altivue
