/*
 * Turns the environment and the command line into an Options value, then adjusts it in separate
 * steps. parseOptions() must run first, since resolveRelativePaths() and takeDisplaySize() work on
 * the paths and flags it has set. Numbers pass through one strict reader, so partly numeric text
 * is refused and not cut short.
 */
#include "platform/Options.h"

#include <cerrno>
#include <cstdlib>

namespace altivue {

namespace {

// A whole decimal number from min to max, nothing else.
bool readNumber(const std::string& text, long long min, long long max, long long& value) {
    // strtoll itself would accept a sign or a leading space, so these are refused beforehand.
    if (text.empty() || text[0] == '+' || text[0] == '-' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    // errno reports a number too large for long long, and *end catches trailing text such as the
    // "a" in "12a". On failure value keeps what it had.
    if (errno != 0 || *end != '\0' || read < min || read > max) return false;
    value = read;
    return true;
}

bool readSize(const std::string& text, irr::u32& width, irr::u32& height) {
    const std::size_t x = text.find('x');
    long long w = 0, h = 0;
    // Splits at the first x: "1024x768" gives 1024 and 768, while "1024x768x2" leaves "768x2" for
    // the height and fails. A missing side is empty text, which fails too.
    if (x == std::string::npos || !readNumber(text.substr(0, x), 1, 16384, w) ||
        !readNumber(text.substr(x + 1), 1, 16384, h))
        return false;
    // Written only once both sides are valid, so a bad size leaves the previous one whole.
    width = static_cast<irr::u32>(w);
    height = static_cast<irr::u32>(h);
    return true;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, const char* (*getEnv)(const char*), Options& options,
                  std::string& error) {
    // The environment is read before the arguments so that these can overwrite it. A variable that
    // is not set leaves the option as the caller passed it.
    if (const char* home = getEnv("ALTIVUE_HOME")) options.home = home;
    if (const char* logs = getEnv("ALTIVUE_LOGS")) options.logs = logs;
    // Any value other than "1" switches the flag off, while --always-active further down can only
    // switch it on.
    if (const char* active = getEnv("ALTIVUE_ALWAYS_ACTIVE")) options.alwaysActive = std::string(active) == "1";

    // Parsing stops at the first error, and what was read before it stays in options. --help does
    // not end the loop, so a wrong option after it still makes the call fail.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        // Looked up ahead for every option, but used up only by the branches that take a value and
        // step i once more.
        const std::string value = hasValue ? argv[i + 1] : "";
        // Whatever argument comes next counts as the value, even one that starts with dashes.
        const auto needsValue = [&]() {
            if (!hasValue) error = "the option " + option + " needs a value";
            return hasValue;
        };
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--fullscreen") {
            options.fullscreen = true;
        } else if (option == "--always-active") {
            options.alwaysActive = true;
        } else if (option == "--home" || option == "--logs") {
            if (!needsValue()) return false;
            if (value.empty()) {
                error = "the option " + option + " needs a folder";
                return false;
            }
            (option == "--home" ? options.home : options.logs) = value;
            // Steps over the value; otherwise the next round would read it as an option.
            ++i;
        } else if (option == "--size") {
            if (!needsValue()) return false;
            if (!readSize(value, options.width, options.height)) {
                error = "the window size must be WIDTHxHEIGHT, for example 1024x768";
                return false;
            }
            // Lets takeDisplaySize() tell a requested 1024x768 from the default of the same size.
            options.sizeGiven = true;
            ++i;
        } else if (option == "--driver") {
            if (!needsValue()) return false;
            if (value == "opengl") {
                options.driver = irr::video::EDT_OPENGL;
            } else if (value == "null") {
                options.driver = irr::video::EDT_NULL;
            } else {
                error = "the driver must be opengl or null";
                return false;
            }
            ++i;
        } else if (option == "--frames") {
            if (!needsValue()) return false;
            long long frames = 0;
            if (!readNumber(value, 1, 1000000000000LL, frames)) {
                error = "the number of frames must be a whole number of at least 1";
                return false;
            }
            options.frames = frames;
            ++i;
        } else if (option == "--screenshot") {
            if (!needsValue()) return false;
            if (value.empty()) {
                error = "the option --screenshot needs a file name";
                return false;
            }
            options.screenshot = value;
            ++i;
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    return true;
}

void resolveRelativePaths(const std::string& startFolder, Options& options) {
    if (startFolder.empty()) return;
    const std::string prefix = startFolder.back() == '/' ? startFolder : startFolder + "/";
    // Empty paths stay empty because that stands for the default or for no screenshot. Started in
    // "/start", "logs" becomes "/start/logs", and "/logs" stays as it is.
    for (std::string* path : {&options.home, &options.logs, &options.screenshot})
        if (!path->empty() && (*path)[0] != '/') *path = prefix + *path;
}

void takeDisplaySize(Options& options, irr::core::dimension2du display) {
    // A size from the command line wins over the display's, and a display of unknown size leaves
    // the default in place.
    if (!options.fullscreen || options.sizeGiven || display.Width == 0 || display.Height == 0) return;
    options.width = display.Width;
    options.height = display.Height;
}

std::string getWindowedFullScreenNotice() {
    return "Full screen is not available on this display (it cannot change its mode): Altivue runs in a window of "
           "the same size instead.";
}

// This text is not tied to the parser or to the defaults in Options, so a change to either has to
// be repeated here.
std::string getUsageText() {
    return "Usage: altivue [options]\n"
           "Altivue, an electronic flight display.\n"
           "\n"
           "  --home DIR        folder that holds the data folder com.TarvekAero.Altivue\n"
           "                    (default $XDG_DATA_HOME, else ~/.local/share; also ALTIVUE_HOME)\n"
           "  --logs DIR        folder of log.txt and the sensor logs\n"
           "                    (default $XDG_DOCUMENTS_DIR, else ~/Documents; also ALTIVUE_LOGS)\n"
           "  --size WxH        window size in pixels (default 1024x768; with --fullscreen the\n"
           "                    display's size)\n"
           "  --fullscreen      full screen instead of a window\n"
           "  --driver NAME     opengl (default) or null (no window, nothing drawn)\n"
           "  --frames N        close after N frames, whatever dialog is open\n"
           "  --screenshot FILE write the last frame shown to FILE (PNG) when the program stops\n"
           "  --always-active   count the window as active without the focus (displays without a\n"
           "                    window manager never focus it; also ALTIVUE_ALWAYS_ACTIVE=1)\n"
           "  --help            show this text\n";
}

}  // namespace altivue
