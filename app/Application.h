#pragma once
// The program's main function and its parts: start-up with the loading screen, the registration of every
// factory family in its fixed order, the main loop and the shutdown. Also the small drawing and platform
// helpers that many dialogs use.

#include "core/IProgressCallback.h"
#include "ui/FramePacer.h"

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class AppContext;
class IniFile;
class ScreenManager;

// The loading screen: the logo with a progress bar that each step moves on by one twelfth.
class LoadingProgressCallback : public IProgressCallback {
public:
    static constexpr float kStepSize = 1.0f / 12.0f;

    // logo may be null (the screen then only runs the device).
    LoadingProgressCallback(irr::IrrlichtDevice* device, irr::video::ITexture* logo, float stepSize = kStepSize,
                            float progress = kStepSize);
    // Adds the step size to the progress and draws the loading screen.
    void step() override;
    // Draws the loading screen once without a step.
    void draw();
    float getProgress() const { return progress_; }
    // False once the device has stopped (closed, or its frames are done): loading further is of no use.
    bool isRunning() const { return running_; }

private:
    float stepSize_;
    float progress_;
    irr::video::ITexture* logo_;
    irr::IrrlichtDevice* device_;
    bool running_ = true;
};

// The main function: builds the context, registers the factories, reads data/config.ini, shows the user
// agreement, runs the main loop and shuts down. Drops the device and returns the exit status, 0. A notice,
// when not empty, is logged at once and shown on screen after the user agreement until tapped away.
int runApplication(irr::IrrlichtDevice* device, const std::string& notice = "");

// Registers every factory family with its manager in the fixed order whose positions data/config.ini
// stores: sensors, sensor data records, forwarders, panels, procedures.
void registerFactories(AppContext& context);
// Start-up's reading of data/config.ini: the store (empty when the file is missing) handed in turn to the
// input system, the sensor manager and the screen manager, with four progress steps of its own besides
// those of the screen manager. progress may be null.
std::unique_ptr<IniFile> loadConfiguration(AppContext& context, IProgressCallback* progress);
// The frame loop, pass by pass: each pass updates the sensors, the procedures and the data update, handles
// the queued events and carries out a requested rebuild; it draws a frame when the pacer says so (see
// FramePacer: every pass for a second after input, a few frames after a change of the shown data, then once a
// second) and otherwise sleeps briefly.
class MainLoop {
public:
    explicit MainLoop(AppContext& context);
    // One pass; false once the quit flag is set or the device stops.
    bool pass();
    // Whether the last pass drew a frame.
    bool drewFrame() const { return drewFrame_; }

private:
    AppContext& context_;
    irr::video::SColor background_;
    FramePacer pacer_;
    irr::s32 framesPerSecond_ = -1;
    bool drewFrame_ = false;
};

// The start-up problems a user must know: the notice handed in (full screen refused, say) and a logs folder
// whose log file could not be opened, in that order.
std::vector<std::string> collectStartNotices(const AppContext& context, const std::string& notice);
// Shows the notices on screen as one message that stays until tapped away; nothing for none.
void showStartNotices(ScreenManager& screen, const std::vector<std::string>& notices);
// The frame loop; returns when the quit flag is set or the device stops.
void runMainLoop(AppContext& context);
// The shutdown: the cleaning-up frame, the configuration store and the context deleted, the textures
// removed, the device closed, run until it stops, and dropped.
void shutDown(irr::IrrlichtDevice* device, std::unique_ptr<IniFile> configuration, std::unique_ptr<AppContext> context);

// What the platform does on a memory warning: when the process uses more than 45 % of the physical memory
// (usedFraction, see getMemoryUsedFraction), the context frees what it can. Nothing while no context exists.
// True when memory was freed.
bool handleMemoryWarning(AppContext* context, float usedFraction);

// The text of the frame-rate display for a rate (-1 before the first frame).
std::wstring makeFrameRateText(irr::s32 framesPerSecond);

// Draws one frame: the text in white with the skin's default font, centred on black.
void drawMessageFrame(irr::IrrlichtDevice* device, const std::wstring& text);
// Runs the device once and, while the application is active, draws the one-line message frame.
void showMessageScreen(irr::IrrlichtDevice* device, const wchar_t* text);
// Asks the desktop to open the URL; text that is no URL does nothing.
void openURL(const std::string& url);
// Sets the row height of a combo box's drop-down list (a height above 0 replaces the default). Only the
// program's own combo boxes have a row height; the engine's own are left as they are.
}  // namespace altivue
