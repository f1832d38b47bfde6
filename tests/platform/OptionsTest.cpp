/*
 * Feeds command lines to parseOptions and checks the resulting Options or the error text. The
 * parser gets its environment through a function pointer, so the tests put a map in place of the
 * real one. That map is shared by the tests, and each sets or clears it before parsing.
 */
#include "platform/Options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace altivue {
namespace {

std::map<std::string, std::string> environment;

// Behaves like getenv: null for a name that is not set. The returned pointer belongs to the map
// entry and holds only until that entry is changed or removed.
const char* fakeEnvironment(const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// Takes the arguments by value because it puts the program's name in front, where argv[0] is
// expected; {"--help"} thus becomes a count of 2. No null pointer closes the array, so the parser
// has to go by the count.
bool parse(std::vector<const char*> arguments, Options& options, std::string& error) {
    arguments.insert(arguments.begin(), "altivue");
    return parseOptions(static_cast<int>(arguments.size()), arguments.data(), fakeEnvironment, options, error);
}

TEST(Options, DefaultsWithoutArguments) {
    environment.clear();
    Options options;
    std::string error;
    ASSERT_TRUE(parse({}, options, error));
    EXPECT_EQ(options.width, 1024u);
    EXPECT_EQ(options.height, 768u);
    EXPECT_EQ(options.driver, irr::video::EDT_OPENGL);
    // -1 stands for no frame limit, as the device tests use it.
    EXPECT_EQ(options.frames, -1);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_FALSE(options.alwaysActive);
    EXPECT_TRUE(options.home.empty());
    EXPECT_TRUE(options.screenshot.empty());
}

TEST(Options, ReadsEveryOption) {
    environment.clear();
    Options options;
    std::string error;
    // Options with a value are mixed with flags that take none, so a parser that skipped one
    // argument too many or too few would go wrong here.
    ASSERT_TRUE(parse({"--home", "/h", "--logs", "/l", "--size", "800x480", "--fullscreen", "--driver", "null",
                       "--frames", "30", "--screenshot", "s.png", "--always-active"},
                      options, error))
        << error;
    EXPECT_EQ(options.home, "/h");
    EXPECT_EQ(options.logs, "/l");
    EXPECT_EQ(options.width, 800u);
    EXPECT_EQ(options.height, 480u);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.driver, irr::video::EDT_NULL);
    EXPECT_EQ(options.frames, 30);
    EXPECT_EQ(options.screenshot, "s.png");
    EXPECT_TRUE(options.alwaysActive);
}

TEST(Options, FullScreenTakesTheDisplaysSizeUnlessASizeIsGiven) {
    struct Case {
        std::vector<const char*> arguments;
        irr::core::dimension2du display;
        irr::core::dimension2du expected;
    };
    // A size equal to the default cannot tell whether --size was given, so the cases use 800x480
    // for a given size and 1280x800 for the display.
    const Case cases[] = {
        {{"--fullscreen"}, {1280, 800}, {1280, 800}},
        {{"--fullscreen", "--size", "800x480"}, {1280, 800}, {800, 480}},
        {{}, {1280, 800}, {1024, 768}},
        {{"--fullscreen"}, {0, 0}, {1024, 768}},  // no display to ask
    };
    environment.clear();
    for (const Case& c : cases) {
        Options options;
        std::string error;
        ASSERT_TRUE(parse(c.arguments, options, error)) << error;
        takeDisplaySize(options, c.display);
        EXPECT_EQ(irr::core::dimension2du(options.width, options.height), c.expected) << c.arguments.size();
    }
}

TEST(Options, EnvironmentGivesDefaultsThatOptionsOverride) {
    environment = {{"ALTIVUE_HOME", "/env/home"}, {"ALTIVUE_LOGS", "/env/logs"}, {"ALTIVUE_ALWAYS_ACTIVE", "1"}};
    Options fromEnvironment;
    std::string error;
    ASSERT_TRUE(parse({}, fromEnvironment, error));
    EXPECT_EQ(fromEnvironment.home, "/env/home");
    EXPECT_EQ(fromEnvironment.logs, "/env/logs");
    EXPECT_TRUE(fromEnvironment.alwaysActive);

    // A fresh object, so the home and logs checked below come from this parse alone: only home is
    // given on the command line, and logs must still come from the environment.
    Options overridden;
    ASSERT_TRUE(parse({"--home", "/cli/home"}, overridden, error));
    EXPECT_EQ(overridden.home, "/cli/home");
    EXPECT_EQ(overridden.logs, "/env/logs");
    environment.clear();
}

TEST(Options, RejectsWrongCommandLines) {
    environment.clear();
    // Values must be used up whole: "12abc" may not pass as 12, nor "10x10x10" as 10x10. Options
    // without their value, empty paths and words that are no option fail too.
    const std::vector<std::vector<const char*>> wrong = {
        {"--size", "1024"},   {"--size", "0x768"}, {"--size", "1024x-768"}, {"--size", "10x10x10"},
        {"--frames", "0"},    {"--frames", "-3"},  {"--frames", "12abc"},   {"--frames"},
        {"--driver", "gles"}, {"--home"},          {"--home", ""},          {"--screenshot", ""},
        {"--unknown"},        {"frames"},
    };
    for (const auto& arguments : wrong) {
        Options options;
        // New for each command line, so a message left by the one before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(parse(arguments, options, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
    }
}

TEST(Options, HelpIsRecognisedAndListsTheOptions) {
    environment.clear();
    Options options;
    std::string error;
    // Asking for help is a successful parse, told apart from a normal start by the help flag.
    ASSERT_TRUE(parse({"--help"}, options, error));
    EXPECT_TRUE(options.help);
    const std::string usage = getUsageText();
    for (const char* option :
         {"--home", "--logs", "--size", "--fullscreen", "--driver", "--frames", "--screenshot", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace altivue
