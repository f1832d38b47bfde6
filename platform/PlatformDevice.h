#pragma once
// The engine device as the program sees it on this platform. It passes every call to the engine's own
// device and adds what the desktop needs at the level of running the device, so that every loop of the
// program (main loop, modal dialogs, message screens) obeys it alike:
// - a frame limit: after the given number of runs the device is closed, so every run can be bounded;
// - a screenshot of the window, written when the device stops;
// - SIGINT and SIGTERM close the device, which takes the program's normal shutdown path;
// - the application's own answer to "is the window active" (platform/Platform.h).

#include <irrlicht.h>

#include <cstdint>
#include <string>

namespace altivue {

// What a run of the device reports back to its creator after the device itself is gone.
struct DeviceRunReport {
    std::int64_t frames = 0;  // runs of the device
    bool screenshotRequested = false;
    bool screenshotWritten = false;
};

class PlatformDevice : public irr::IrrlichtDevice {
public:
    // Takes its own reference on the engine device. frameLimit < 0: no limit. An empty screenshot path takes
    // no screenshot. The report, when given, must outlive this device.
    PlatformDevice(irr::IrrlichtDevice* engine, std::int64_t frameLimit, const std::string& screenshotPath,
                   DeviceRunReport* report);
    ~PlatformDevice() override;

    irr::IrrlichtDevice* getEngineDevice() { return engine_; }
    // Closes the device after that many further runs (< 0: no limit).
    void limitFrames(std::int64_t frames) { frameLimit_ = frames < 0 ? -1 : frames_ + frames; }
    // Runs so far.
    std::int64_t getFrameCount() const { return frames_; }

    bool run() override;
    void yield() override { engine_->yield(); }
    void sleep(irr::u32 timeMs, bool pauseTimer = false) override { engine_->sleep(timeMs, pauseTimer); }
    irr::video::IVideoDriver* getVideoDriver() override { return engine_->getVideoDriver(); }
    irr::io::IFileSystem* getFileSystem() override { return engine_->getFileSystem(); }
    irr::gui::IGUIEnvironment* getGUIEnvironment() override { return engine_->getGUIEnvironment(); }
    irr::scene::ISceneManager* getSceneManager() override { return engine_->getSceneManager(); }
    irr::gui::ICursorControl* getCursorControl() override { return engine_->getCursorControl(); }
    irr::ILogger* getLogger() override { return engine_->getLogger(); }
    irr::video::IVideoModeList* getVideoModeList() override { return engine_->getVideoModeList(); }
    irr::IOSOperator* getOSOperator() override { return engine_->getOSOperator(); }
    irr::ITimer* getTimer() override { return engine_->getTimer(); }
    irr::IRandomizer* getRandomizer() const override { return engine_->getRandomizer(); }
    void setRandomizer(irr::IRandomizer* r) override { engine_->setRandomizer(r); }
    irr::IRandomizer* createDefaultRandomizer() const override { return engine_->createDefaultRandomizer(); }
    void setWindowCaption(const wchar_t* text) override { engine_->setWindowCaption(text); }
    bool isWindowActive() const override;
    bool isWindowFocused() const override { return engine_->isWindowFocused(); }
    bool isWindowMinimized() const override { return engine_->isWindowMinimized(); }
    bool isFullscreen() const override { return engine_->isFullscreen(); }
    irr::video::ECOLOR_FORMAT getColorFormat() const override { return engine_->getColorFormat(); }
    void closeDevice() override { engine_->closeDevice(); }
    const irr::c8* getVersion() const override { return engine_->getVersion(); }
    void setEventReceiver(irr::IEventReceiver* receiver) override { engine_->setEventReceiver(receiver); }
    irr::IEventReceiver* getEventReceiver() override { return engine_->getEventReceiver(); }
    bool postEventFromUser(const irr::SEvent& event) override { return engine_->postEventFromUser(event); }
    void setInputReceivingSceneManager(irr::scene::ISceneManager* sceneManager) override {
        engine_->setInputReceivingSceneManager(sceneManager);
    }
    void setResizable(bool resize = false) override { engine_->setResizable(resize); }
    void minimizeWindow() override { engine_->minimizeWindow(); }
    void maximizeWindow() override { engine_->maximizeWindow(); }
    void restoreWindow() override { engine_->restoreWindow(); }
    bool activateJoysticks(irr::core::array<irr::SJoystickInfo>& joystickInfo) override {
        return engine_->activateJoysticks(joystickInfo);
    }
    bool setGammaRamp(irr::f32 red, irr::f32 green, irr::f32 blue, irr::f32 relativebrightness,
                      irr::f32 relativecontrast) override {
        return engine_->setGammaRamp(red, green, blue, relativebrightness, relativecontrast);
    }
    bool getGammaRamp(irr::f32& red, irr::f32& green, irr::f32& blue, irr::f32& brightness,
                      irr::f32& contrast) override {
        return engine_->getGammaRamp(red, green, blue, brightness, contrast);
    }
    void clearSystemMessages() override { engine_->clearSystemMessages(); }
    irr::E_DEVICE_TYPE getType() const override { return engine_->getType(); }

private:
    void onStopped();

    irr::IrrlichtDevice* engine_;
    std::int64_t frameLimit_;
    std::string screenshotPath_;
    DeviceRunReport* report_;
    std::int64_t frames_ = 0;
    bool stopped_ = false;
};

// Makes SIGINT and SIGTERM ask every PlatformDevice to close (the shutdown path then runs as usual).
void installStopSignals();
// Asks every PlatformDevice to close at its next run (what the signals do).
void requestStop();
bool isStopRequested();

// Writes the window's current content as an image file (the format follows the file name, .png for PNG).
// Reads what the display shows, so it works after the frame was presented. False on the null driver, when
// the window cannot be read or the file cannot be written.
bool writeWindowImage(irr::IrrlichtDevice* device, const std::string& path);

// Waits until the device's window has input for the next run, or boundMs at most: a loop with nothing to draw
// sleeps without missing a tap. True when input is waiting. Without a window connection (the null driver), or on
// the thread of a manual clock, it sleeps the bound and says false.
bool waitForInput(irr::IrrlichtDevice* device, std::int32_t boundMs);

// The size of the X display's default screen (DISPLAY); 0x0 when no display can be opened. The engine's own
// answer needs a mode-switching extension that many displays lack.
irr::core::dimension2du getDisplaySize();

// Waits until the driver has carried out every drawing command it was given (on OpenGL, glFinish); returns at
// once on other drivers.
void finishDrawing(irr::video::IVideoDriver* driver);

}  // namespace altivue
