#pragma once
// What the UI kit and every layer above it use of the running program: the engine device, the skin, the
// screen's services, the drawing helper, the event queue, the input system and the logger. Each layer above
// adds its own members in a context of its own; the application's AppContext is the last of them and creates
// and deletes every member in the program's fixed order.

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <string>

namespace altivue {

class EventReceiver;
class IScreen;
class InputSystem;
class Logger;
class Renderer2D;
class Skin;

class UiContext {
public:
    UiContext();
    virtual ~UiContext();
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    // A resource or data path: "media/..." in the bundle, "Images/", "Terrain/", "ChartData/", "Logs/" in
    // the data folders, anything else under the data home folder.
    virtual std::string getFullPath(const std::string& relativePath) const = 0;
    // Waits while the application is in the background, discarding events.
    virtual void waitWhileInactive() = 0;
    // Shows that a required file is missing and ends the program.
    virtual void fatalFileMissing(const std::string& path) = 0;
    virtual void showInMaps(double longitude, double latitude) = 0;
    // The one-frame screen with a text that long operations show.
    virtual void showMessageScreen(const wchar_t* text) = 0;
    // The per-frame update of the sensors that modal loops run while they wait.
    virtual void updateSensors() {}
    // A digest of what the screen shows from outside the GUI (sensor data, flags, timed messages): a frame loop
    // draws again when it changes.
    virtual std::uint64_t digestShownState() { return 0; }

    bool getQuitFlag() const { return quit; }
    void setQuitFlag(bool value) { quit = value; }

    irr::IrrlichtDevice* device = nullptr;  // not owned
    Skin* skin = nullptr;                   // not owned
    IScreen* screen = nullptr;              // not owned: the application's screen manager
    std::unique_ptr<Renderer2D> renderer2D;
    std::unique_ptr<EventReceiver> eventReceiver;
    std::unique_ptr<InputSystem> inputSystem;
    std::unique_ptr<Logger> logger;
    bool quit = false;
};

}  // namespace altivue
