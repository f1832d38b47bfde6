#pragma once
// Drives modal dialogs from inside their own loops. Every loop of the program runs the device once per
// frame; the scripted device runs one step of a test's script at each run, before the engine's own run. A
// step posts input (clicks at an element's place, keys) or looks at the screen, and says whether it is
// done; the next step waits for the next frame. A dialog opened from a dialog runs the device too, so one
// script reaches nested dialogs. The frame limit of PlatformDevice ends every loop should a script stall.

#include "app/AppContext.h"
#include "platform/PlatformDevice.h"
#include "tests/support/AppTestSupport.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace altivue::test {

class ScriptedDevice : public PlatformDevice {
public:
    // true: done, go on with the next step at the next run; false: run this step again then.
    using Step = std::function<bool()>;

    ScriptedDevice(irr::IrrlichtDevice* engine, std::int64_t frameLimit, const std::string& screenshot = "",
                   DeviceRunReport* report = nullptr)
        : PlatformDevice(engine, frameLimit, screenshot, report) {}

    void step(Step step) { steps_.push_back(std::move(step)); }
    // A step that is done at once.
    void then(std::function<void()> action) {
        steps_.push_back([action = std::move(action)] {
            action();
            return true;
        });
    }
    // Lets `frames` runs pass without doing anything.
    void wait(int frames) {
        for (int i = 0; i < frames; ++i) then([] {});
    }
    bool isScriptDone() const { return steps_.empty(); }
    std::size_t pendingSteps() const { return steps_.size(); }
    // Drops the steps that never ran and returns how many there were. Fixtures call it before their
    // context goes: its teardown runs the device, and a step must not meet a half-destroyed context.
    std::size_t abandonSteps() {
        const std::size_t pending = steps_.size();
        steps_.clear();
        return pending;
    }

    bool run() override {
        // A step that runs the device itself (a message frame) must not start the next step in between.
        if (!inStep_ && !steps_.empty()) {
            inStep_ = true;
            const bool done = steps_.front()();
            inStep_ = false;
            if (done) steps_.pop_front();
        }
        return PlatformDevice::run();
    }

    // Input as the desktop delivers it: through the device, so the event queue and the GUI see it.
    void postMouse(irr::EMOUSE_INPUT_EVENT kind, const irr::core::position2di& point) {
        irr::SEvent event{};
        event.EventType = irr::EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = kind;
        event.MouseInput.X = point.X;
        event.MouseInput.Y = point.Y;
        event.MouseInput.ButtonStates = kind == irr::EMIE_LMOUSE_PRESSED_DOWN ? irr::EMBSM_LEFT : 0;
        postEventFromUser(event);
    }
    void clickAt(const irr::core::position2di& point) {
        postMouse(irr::EMIE_MOUSE_MOVED, point);
        postMouse(irr::EMIE_LMOUSE_PRESSED_DOWN, point);
        postMouse(irr::EMIE_LMOUSE_LEFT_UP, point);
    }
    // A click in the middle of the element, where the user would touch it.
    void click(irr::gui::IGUIElement* element) { clickAt(element->getAbsolutePosition().getCenter()); }
    // A click on one row of a list box whose rows are rowHeight pixels high (no scrolling).
    void clickRow(irr::gui::IGUIElement* list, irr::s32 row, irr::s32 rowHeight) {
        const irr::core::recti area = list->getAbsolutePosition();
        clickAt({area.UpperLeftCorner.X + area.getWidth() / 3,
                 area.UpperLeftCorner.Y + 1 + row * rowHeight + rowHeight / 2});
    }
    void pressKey(irr::EKEY_CODE key) {
        irr::SEvent event{};
        event.EventType = irr::EET_KEY_INPUT_EVENT;
        event.KeyInput.Key = key;
        for (bool down : {true, false}) {
            event.KeyInput.PressedDown = down;
            postEventFromUser(event);
        }
    }

private:
    std::deque<Step> steps_;
    bool inStep_ = false;
};

inline ScriptedDevice* createScriptedDevice(irr::video::E_DRIVER_TYPE driverType, irr::u32 width, irr::u32 height,
                                            std::int64_t frameLimit) {
    return createTestDevice<ScriptedDevice>(driverType, width, height, frameLimit);
}

// Fresh data folders, a scripted device and a whole application context on it. With the OpenGL driver the
// device may be missing (no display): check `script` first.
struct ScriptedApp : AppFixture {
    ScriptedApp(irr::video::E_DRIVER_TYPE driverType, irr::u32 width, irr::u32 height, std::int64_t frameLimit)
        : AppFixture(createScriptedDevice(driverType, width, height, frameLimit)),
          script(static_cast<ScriptedDevice*>(device)) {}
    ~ScriptedApp() {
        if (const std::size_t pending = script ? script->abandonSteps() : 0) {
            ADD_FAILURE() << pending << " steps of the script never ran";
        }
    }
    ScriptedApp(const ScriptedApp&) = delete;
    ScriptedApp& operator=(const ScriptedApp&) = delete;

    ScriptedDevice* const script;  // the fixture's device
};

}  // namespace altivue::test
