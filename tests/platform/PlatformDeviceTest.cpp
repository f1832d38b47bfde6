/*
 * Checks the wrapper around the Irrlicht device: how run() ends by frame limit, closing or signal,
 * how events and input waits pass through it, and what it reports about frames and screenshots.
 * Most of this works on the null driver, which needs no window. The parts that need an OpenGL
 * window are skipped when none can be made. WrappedDevice holds the wrapper and the report it
 * fills, so a test can read the report after run() has returned false.
 */
#include "platform/PlatformDevice.h"

#include "core/Clock.h"
#include "tests/support/GlDriverSupport.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

// After GoogleTest: Xlib defines None, which GoogleTest declares as a type.
#include <X11/Xlib.h>

#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace altivue {
namespace {

// Returns null when the engine cannot make a device, for example OpenGL without a display. The
// screenshot test relies on the 160 x 120 size.
irr::IrrlichtDevice* createEngine(irr::video::E_DRIVER_TYPE driver) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = driver;
    parameters.WindowSize = irr::core::dimension2du(160, 120);
    parameters.LoggingLevel = irr::ELL_NONE;
    return irr::createDeviceEx(parameters);
}

// The engine device wrapped as the program wraps it; the engine reference is handed over.
struct WrappedDevice {
    WrappedDevice(irr::video::E_DRIVER_TYPE driver, std::int64_t frames, const std::string& screenshot = "") {
        irr::IrrlichtDevice* engine = createEngine(driver);
        // Leaves device null, so a test must check it before use; those on the null driver fail
        // then, and those on OpenGL skip.
        if (!engine) return;
        device = new PlatformDevice(engine, frames, screenshot, &report);
        engine->drop();
    }
    // The members outlive this body, so the report still exists while the device that was given
    // its address is dropped.
    ~WrappedDevice() {
        if (device) device->drop();
    }
    DeviceRunReport report;
    PlatformDevice* device = nullptr;
};

// The run that reaches the limit is the one that returns false: with 3, two runs say true and the
// third says false. A further run also says false and must not raise the count.
TEST(PlatformDevice, FrameLimitClosesTheDeviceAfterThatManyRuns) {
    WrappedDevice wrapped(irr::video::EDT_NULL, 3);
    ASSERT_NE(wrapped.device, nullptr);
    EXPECT_TRUE(wrapped.device->run());
    EXPECT_TRUE(wrapped.device->run());
    EXPECT_FALSE(wrapped.device->run());
    EXPECT_FALSE(wrapped.device->run());
    EXPECT_EQ(wrapped.report.frames, 3);
}

TEST(PlatformDevice, WithoutLimitItRunsUntilClosed) {
    WrappedDevice wrapped(irr::video::EDT_NULL, -1);
    ASSERT_NE(wrapped.device, nullptr);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(wrapped.device->run());
    wrapped.device->closeDevice();
    EXPECT_FALSE(wrapped.device->run());
}

TEST(PlatformDevice, NullDriverCountsAsActiveAndHandsOnTheEventReceiver) {
    WrappedDevice wrapped(irr::video::EDT_NULL, -1);
    ASSERT_NE(wrapped.device, nullptr);
    EXPECT_TRUE(wrapped.device->isWindowActive());

    struct Counter : irr::IEventReceiver {
        bool OnEvent(const irr::SEvent&) override {
            ++events;
            return true;
        }
        int events = 0;
    } counter;
    wrapped.device->setEventReceiver(&counter);
    EXPECT_EQ(wrapped.device->getEngineDevice()->getEventReceiver(), &counter);
    irr::SEvent event{};
    event.EventType = irr::EET_USER_EVENT;
    wrapped.device->postEventFromUser(event);
    EXPECT_EQ(counter.events, 1);
    // The counter is declared after the wrapped device and so is destroyed before it; the device
    // must not keep a pointer to it.
    wrapped.device->setEventReceiver(nullptr);
}

// A loop with nothing to draw waits for its window's input: an event sent to the window ends the wait at once;
// on the test's manual clock the wait is the bound, passed on that clock.
TEST(PlatformDevice, WaitingForInputEndsWithAnEventForTheWindow) {
    {
        WrappedDevice wrapped(irr::video::EDT_NULL, -1);
        ASSERT_NE(wrapped.device, nullptr);
        ManualClock clock(1000);
        // The enclosing block limits the manual clock to this part; the OpenGL waits below depend
        // on real time passing.
        ScopedManualClock scoped(clock);
        EXPECT_FALSE(waitForInput(wrapped.device, 50));
        EXPECT_EQ(clock.now(), 1050);
    }
    test::keepGlDriverLoaded();
    WrappedDevice wrapped(irr::video::EDT_OPENGL, -1);
    if (!wrapped.device) GTEST_SKIP() << "no OpenGL device (no display)";
    const irr::video::SExposedVideoData& video = wrapped.device->getVideoDriver()->getExposedVideoData();
    const auto window = static_cast<Window>(video.OpenGLLinux.X11Window);
    // A second connection, so that the event arrives from the server as from another program, and
    // the sending thread does not share the engine's connection.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const auto send = [&] {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        // The engine asks the server for the name of a message's type when it takes it.
        event.xclient.message_type = XInternAtom(other, "ALTIVUE_TEST", False);
        event.xclient.format = 32;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent(other, window, False, NoEventMask, &event);
        // Waits until the server has handled the request; otherwise the event could stay in this
        // connection's output buffer.
        XSync(other, False);
    };
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "sent while it waits" : "sent before the wait");
        // What came before is taken first.
        while (waitForInput(wrapped.device, 200)) wrapped.device->run();
        // The thread is started in both rounds, so that join is right in both. The 100 ms let the
        // main thread enter its wait before the event is sent.
        std::thread sender([&] {
            if (!during) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            send();
        });
        if (!during) send();
        // A wait that only slept would run into its bound and say false.
        EXPECT_TRUE(waitForInput(wrapped.device, 20000));
        // Reached even when the expectation fails, as EXPECT does not leave the test; destroying a
        // thread that was not joined would end the program.
        sender.join();
    }
    XCloseDisplay(other);
}

// Full screen takes this size: that of the display's root window, and none without a display.
TEST(PlatformDevice, DisplaySizeIsTheRootWindowsAndNoneWithoutADisplay) {
    const char* shown = std::getenv("DISPLAY");
    if (shown) {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        Window root;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
        XCloseDisplay(display);
        EXPECT_EQ(getDisplaySize(), irr::core::dimension2du(width, height));
    }
    // A copy, because setenv may make the pointer from getenv invalid. After that, shown is only
    // tested for null and no longer read.
    const std::string kept = shown ? shown : "";
    setenv("DISPLAY", ":9999", 1);
    EXPECT_EQ(getDisplaySize(), irr::core::dimension2du(0, 0));
    // The variable belongs to the whole process, so later tests need it back as it was, including
    // not being set at all.
    if (shown)
        setenv("DISPLAY", kept.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(PlatformDevice, NullDriverCannotTakeAScreenshotAndSaysSo) {
    const std::string path = "/tmp/altivue-null-shot-" + std::to_string(getpid()) + ".png";
    // With a limit of 1 the first run is also the last, the point at which a screenshot is due.
    WrappedDevice wrapped(irr::video::EDT_NULL, 1, path);
    ASSERT_NE(wrapped.device, nullptr);
    EXPECT_TRUE(wrapped.report.screenshotRequested);
    EXPECT_FALSE(wrapped.device->run());
    EXPECT_FALSE(wrapped.report.screenshotWritten);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// Runs in a child process, as the signal would otherwise hit the test program. Code 7 needs a run
// that said true before the signal and one that said false after it; a signal left unhandled would
// kill the child without that code. _Exit skips the destructors.
TEST(PlatformDeviceDeathTest, TerminationSignalClosesTheDevice) {
    EXPECT_EXIT(
        {
            irr::IrrlichtDevice* engine = createEngine(irr::video::EDT_NULL);
            PlatformDevice device(engine, -1, "", nullptr);
            installStopSignals();
            const bool runningBefore = device.run();
            std::raise(SIGTERM);
            const bool runningAfter = device.run();
            std::_Exit(runningBefore && !runningAfter ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(PlatformDevice, ScreenshotHoldsTheLastFrameShown) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    const std::string path = "/tmp/altivue-shot-" + std::to_string(getpid()) + ".png";
    test::keepGlDriverLoaded();
    WrappedDevice wrapped(irr::video::EDT_OPENGL, 2, path);
    if (!wrapped.device) GTEST_SKIP() << "no OpenGL window";
    irr::video::IVideoDriver* driver = wrapped.device->getVideoDriver();
    const irr::video::SColor colours[] = {irr::video::SColor(255, 10, 20, 30), irr::video::SColor(255, 200, 50, 90)};
    int frames = 0;
    // Frame 0 is drawn in colours[0] and frame 1 in colours[1]; the second run() then reaches the
    // limit and ends the loop. The bound of 10 stops a device that ignores its limit.
    do {
        driver->beginScene(true, true, colours[frames % 2]);
        driver->endScene();
        ++frames;
    } while (wrapped.device->run() && frames < 10);
    EXPECT_EQ(frames, 2);
    ASSERT_TRUE(wrapped.report.screenshotWritten);

    irr::video::IImage* image = driver->createImageFromFile(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getDimension(), irr::core::dimension2du(160, 120));
    // Two opposite corners and the middle must show the second colour; the first would mean that
    // the picture came from an earlier frame.
    for (const auto& point : {irr::core::vector2di(0, 0), irr::core::vector2di(159, 119), irr::core::vector2di(80, 60)})
        EXPECT_EQ(image->getPixel(point.X, point.Y).color, colours[1].color);
    image->drop();
    std::remove(path.c_str());
}

}  // namespace
}  // namespace altivue
