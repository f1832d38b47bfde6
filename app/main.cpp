// The program's entry: reads the options, creates the engine device with its window, mounts the bundle
// folder and hands over to runApplication.

#include "app/Application.h"
#include "app/DataLocation.h"
#include "app/StartupFailure.h"
#include "core/FolderLock.h"
#include "platform/Options.h"
#include "platform/Platform.h"
#include "platform/PlatformDevice.h"

#include <irrlicht.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The folder that holds the program, which is the bundle folder with media/.
std::string getBundleFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == 0 ? "/" : program.substr(0, slash);
}

const char* readEnvironment(const char* name) {
    return std::getenv(name);
}

// Until the program's log exists the engine's lines go to standard error, so that standard output carries
// the log alone.
class StartupLog : public irr::IEventReceiver {
public:
    bool OnEvent(const irr::SEvent& event) override {
        if (event.EventType != irr::EET_LOG_TEXT_EVENT) return false;
        if (event.LogEvent.Text) std::fprintf(stderr, "%s\n", event.LogEvent.Text);
        return true;
    }
};

// Closes the start-up failure's window on a click or a key.
class DismissOnInput : public irr::IEventReceiver {
public:
    bool OnEvent(const irr::SEvent& event) override {
        if (event.EventType == irr::EET_LOG_TEXT_EVENT) {
            if (event.LogEvent.Text) std::fprintf(stderr, "%s\n", event.LogEvent.Text);
            return true;
        }
        if ((event.EventType == irr::EET_MOUSE_INPUT_EVENT && event.MouseInput.Event == irr::EMIE_LMOUSE_LEFT_UP) ||
            (event.EventType == irr::EET_KEY_INPUT_EVENT && !event.KeyInput.PressedDown))
            dismissed = true;
        return false;
    }
    bool dismissed = false;
};

irr::SIrrlichtCreationParameters makeParameters(const altivue::Options& options, irr::IEventReceiver* receiver) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = options.driver;
    parameters.WindowSize = irr::core::dimension2du(options.width, options.height);
    parameters.Fullscreen = options.fullscreen;
    parameters.Bits = 32;
    parameters.ZBufferBits = 32;
    parameters.AntiAlias = 0;
    parameters.LoggingLevel = irr::ELL_WARNING;
    parameters.EventReceiver = receiver;
    return parameters;
}

// Start-up cannot go on: the reason goes to standard error and, where a window can be opened, into a window
// that stays until it is clicked, a key is pressed or it is closed (a program started from a desktop
// launcher has no terminal).
int stopAtStart(const altivue::Options& options, const std::string& reason, int status) {
    std::fprintf(stderr, "altivue: %s\n", reason.c_str());
    if (options.driver == irr::video::EDT_NULL) return status;
    DismissOnInput receiver;
    altivue::Options windowed = options;
    windowed.fullscreen = false;
    irr::IrrlichtDevice* engine = irr::createDeviceEx(makeParameters(windowed, &receiver));
    if (!engine) return status;
    altivue::DeviceRunReport report;
    auto* device = new altivue::PlatformDevice(engine, options.frames, options.screenshot, &report);
    engine->drop();
    device->setWindowCaption(L"Altivue");
    altivue::showStartupFailure(device, reason, [&receiver] { return receiver.dismissed; });
    device->drop();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace altivue;
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, readEnvironment, options, error)) {
        std::fprintf(stderr, "altivue: %s\n\n%s", error.c_str(), getUsageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(getUsageText().c_str(), stdout);
        return 0;
    }
    char startFolder[PATH_MAX];
    if (getcwd(startFolder, sizeof startFolder)) resolveRelativePaths(startFolder, options);
    setApplicationSupportFolder(options.home);
    setDocumentsFolder(options.logs);
    setAlwaysActive(options.alwaysActive);
    installStopSignals();
    keepFreedHeapMemory();
    // One program per data folder: two would download and install into the same files at once.
    const FolderLock dataLock(getApplicationSupportFolder() + "/" + DataLocation::kHomeFolderName);
    if (!dataLock.isHeld()) return stopAtStart(options, dataLock.getError(), 4);

    // "media/..." paths resolve in the bundle folder: the program runs there, and the folder is also mounted
    // in the engine's file system, because folder walks move the engine's working directory.
    const std::string bundle = getBundleFolder();
    if (chdir(bundle.c_str()) != 0)
        std::fprintf(stderr, "altivue: cannot change to the program's folder %s\n", bundle.c_str());

    if (options.fullscreen && options.driver != irr::video::EDT_NULL) takeDisplaySize(options, getDisplaySize());
    StartupLog startupLog;
    irr::IrrlichtDevice* engine = irr::createDeviceEx(makeParameters(options, &startupLog));
    if (!engine) {
        std::fprintf(stderr,
                     "altivue: the %s window of %ux%u could not be created. Is a display available "
                     "(DISPLAY) with OpenGL? --driver null runs without a window.\n",
                     options.fullscreen ? "full-screen" : "", options.width, options.height);
        return 1;
    }
    engine->getFileSystem()->addFileArchive(bundle.c_str(), false, false, irr::io::EFAT_FOLDER);

    DeviceRunReport report;
    auto* device = new PlatformDevice(engine, options.frames, options.screenshot, &report);
    // Without a way to switch the display's mode the engine opens a window of the same size instead.
    const std::string notice = options.fullscreen && !engine->isFullscreen() ? getWindowedFullScreenNotice() : "";
    engine->drop();
    const int status = runApplication(device, notice);
    if (report.screenshotRequested && !report.screenshotWritten) return 3;
    return status;
}
