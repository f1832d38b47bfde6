#pragma once
// The program's command line.

#include <irrlicht.h>

#include <cstdint>
#include <string>

namespace altivue {

struct Options {
    std::string home;  // application-support folder; empty: the platform's
    std::string logs;  // logs folder; empty: the platform's documents folder
    irr::u32 width = 1024;
    irr::u32 height = 768;
    bool fullscreen = false;
    bool sizeGiven = false;  // --size was on the command line
    irr::video::E_DRIVER_TYPE driver = irr::video::EDT_OPENGL;
    std::int64_t frames = -1;   // runs of the device before it closes; -1: no limit
    std::string screenshot;     // image file written when the device stops; empty: none
    bool alwaysActive = false;  // the window counts as active without the focus
    bool help = false;
};

// Reads the options. The environment gives the defaults of the folders and of the active flag
// (ALTIVUE_HOME, ALTIVUE_LOGS, ALTIVUE_ALWAYS_ACTIVE); options given on the command line win.
// getEnv is getenv or a stand-in for tests. False with a message in error when the command line is wrong.
bool parseOptions(int argc, const char* const* argv, const char* (*getEnv)(const char*), Options& options,
                  std::string& error);

// Makes the relative folders and files of the options (home, logs, screenshot) relative to startFolder, the
// folder the program was started from, since the program itself runs in its bundle folder.
void resolveRelativePaths(const std::string& startFolder, Options& options);

// Full screen without --size takes the display's size (when known, not 0x0).
void takeDisplaySize(Options& options, irr::core::dimension2du display);

// What the screen says when full screen was asked for but the display could not switch its mode.
std::string getWindowedFullScreenNotice();

// The text that --help prints.
std::string getUsageText();

}  // namespace altivue
