/*
 * Wraps the engine's device so that its run loop can be ended by a signal, by requestStop or by a
 * frame limit, and reads the X11 window back into an image file. The signal handler and
 * requestStop set one shared atomic flag, which run turns into a close of the engine device on the
 * thread that drives the loop. When the engine first reports that it has stopped, run calls
 * onStopped, which writes the screenshot and fills in the creator's report. The helpers that take
 * a device or driver first check for OpenGL, because the window handles they read are those of
 * that driver.
 */
#include "platform/PlatformDevice.h"

#include "core/Clock.h"
#include "platform/Platform.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace altivue {

namespace {

// Shared by the signal handler and the thread that runs the device. Once true it stays true, so a
// device created after a stop request closes at its first run.
std::atomic<bool> stopRequested{false};

// Can interrupt the program at any point, so it does nothing but the atomic store; closing the
// device here could hit the engine in mid-call.
extern "C" void onStopSignal(int) {
    stopRequested.store(true);
}

// Position of the lowest set bit of a colour mask, and the mask's width, to take a channel from an X pixel.
irr::u32 channel(unsigned long pixel, unsigned long mask) {
    // With a mask of 0 the search for its lowest bit would never end.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) ++shift;
    // A full channel maps to 255 whatever its width: for the five-bit mask 0xf800 the shift is 11
    // and bits is 31, so a value of 16 gives 16 * 255 / 31 = 131 and 31 gives 255.
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<irr::u32>(value * 255ul / bits);
}

// Asks the X server to keep the window's content while other windows cover it, so that the screenshot
// reads what the program drew and not what lies on top.
void keepWindowContent(irr::IrrlichtDevice* device) {
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    if (!driver || driver->getDriverType() != irr::video::EDT_OPENGL) return;
    const irr::video::SExposedVideoData& video = driver->getExposedVideoData();
    Display* display = static_cast<Display*>(video.OpenGLLinux.X11Display);
    const Window window = static_cast<Window>(video.OpenGLLinux.X11Window);
    if (!display || window == 0) return;
    XSetWindowAttributes attributes{};
    attributes.backing_store = Always;
    XChangeWindowAttributes(display, window, CWBackingStore, &attributes);
    XSync(display, False);
}

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void requestStop() {
    stopRequested.store(true);
}

bool isStopRequested() {
    return stopRequested.load();
}

PlatformDevice::PlatformDevice(irr::IrrlichtDevice* engine, std::int64_t frameLimit, const std::string& screenshotPath,
                               DeviceRunReport* report)
    : engine_(engine), frameLimit_(frameLimit), screenshotPath_(screenshotPath), report_(report) {
    engine_->grab();
    if (report_) report_->screenshotRequested = !screenshotPath_.empty();
    if (!screenshotPath_.empty()) keepWindowContent(engine_);
}

PlatformDevice::~PlatformDevice() {
    engine_->drop();
}

// Counts a run only when the engine goes on. With a frame limit of 3, the third counted run closes
// the device and returns false, so the caller sees true twice while the report says 3.
bool PlatformDevice::run() {
    if (isStopRequested()) engine_->closeDevice();
    bool running = engine_->run();
    if (running) {
        ++frames_;
        if (report_) report_->frames = frames_;
        if (frameLimit_ >= 0 && frames_ >= frameLimit_) {
            engine_->closeDevice();
            // The engine answers false once it has been told to close, so the loop ends with this
            // call and not one run later.
            running = engine_->run();
        }
    }
    // A caller may call run again after it returned false; stopped_ keeps the screenshot from
    // being written twice.
    if (!running && !stopped_) {
        stopped_ = true;
        onStopped();
    }
    return running;
}

void PlatformDevice::onStopped() {
    if (screenshotPath_.empty()) return;
    const bool written = writeWindowImage(engine_, screenshotPath_);
    if (!written) std::fprintf(stderr, "Altivue: the screenshot %s could not be written.\n", screenshotPath_.c_str());
    if (report_) report_->screenshotWritten = written;
}

bool PlatformDevice::isWindowActive() const {
    return isApplicationActive(engine_);
}

bool writeWindowImage(irr::IrrlichtDevice* device, const std::string& path) {
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    if (!driver || driver->getDriverType() != irr::video::EDT_OPENGL) return false;
    const irr::video::SExposedVideoData& video = driver->getExposedVideoData();
    Display* display = static_cast<Display*>(video.OpenGLLinux.X11Display);
    const Window window = static_cast<Window>(video.OpenGLLinux.X11Window);
    if (!display || window == 0) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    // An X error (window not viewable or partly off the screen) must not end the program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // Brings in any error of the request while the quiet handler is still set. The handler counts
    // for the whole process, so the previous one is put back right after.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image) return false;
    const irr::core::dimension2du size(static_cast<irr::u32>(attributes.width),
                                       static_cast<irr::u32>(attributes.height));
    irr::video::IImage* picture = driver->createImage(irr::video::ECF_A8R8G8B8, size);
    for (irr::u32 y = 0; y < size.Height; ++y)
        for (irr::u32 x = 0; x < size.Width; ++x) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            picture->setPixel(x, y,
                              irr::video::SColor(255, channel(pixel, image->red_mask),
                                                 channel(pixel, image->green_mask), channel(pixel, image->blue_mask)));
        }
    XDestroyImage(image);
    const bool written = driver->writeImageToFile(picture, path.c_str());
    picture->drop();
    return written;
}

irr::core::dimension2du getDisplaySize() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    const int screen = DefaultScreen(display);
    const irr::core::dimension2du size(static_cast<irr::u32>(DisplayWidth(display, screen)),
                                       static_cast<irr::u32>(DisplayHeight(display, screen)));
    XCloseDisplay(display);
    return size;
}

bool waitForInput(irr::IrrlichtDevice* device, std::int32_t boundMs) {
    irr::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    Display* display = driver && driver->getDriverType() == irr::video::EDT_OPENGL && !isManualClockThread()
                           ? static_cast<Display*>(driver->getExposedVideoData().OpenGLLinux.X11Display)
                           : nullptr;
    if (!display) {
        sleepMs(boundMs);
        return false;
    }
    // Events the library has already read off the connection (while it waited for a reply, or here) are not
    // seen by poll: it is asked first, after flushing what the program wrote and reading what has come.
    if (XEventsQueued(display, QueuedAfterFlush) > 0) return true;
    // A signal makes poll return -1, which counts as no input, so the loop reaches its next run
    // and sees the stop request early.
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    return poll(&connection, 1, boundMs) > 0;
}

void finishDrawing(irr::video::IVideoDriver* driver) {
    if (driver && driver->getDriverType() == irr::video::EDT_OPENGL) glFinish();
}

}  // namespace altivue
