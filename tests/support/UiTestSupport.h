#pragma once
// Small helpers for GUI tests on the engine's null driver.

#include <irrlicht.h>

#include <cstring>

namespace altivue::test {

// A device on the null driver with a screen of the given size; logging off, so no log events reach
// the receivers under test.
class NullDevice {
public:
    explicit NullDevice(irr::u32 width = 800, irr::u32 height = 600) {
        irr::SIrrlichtCreationParameters p;
        p.DriverType = irr::video::EDT_NULL;
        p.WindowSize = irr::core::dimension2du(width, height);
        p.LoggingLevel = irr::ELL_NONE;
        device_ = irr::createDeviceEx(p);
    }
    ~NullDevice() {
        device_->setEventReceiver(nullptr);
        device_->closeDevice();
        device_->drop();
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;

    irr::IrrlichtDevice* get() const { return device_; }
    irr::IrrlichtDevice* operator->() const { return device_; }
    irr::gui::IGUIEnvironment* gui() const { return device_->getGUIEnvironment(); }

private:
    irr::IrrlichtDevice* device_;
};

inline irr::SEvent blankEvent(irr::EEVENT_TYPE type) {
    irr::SEvent e;
    std::memset(&e, 0, sizeof e);
    e.EventType = type;
    return e;
}

inline irr::SEvent mouseEvent(irr::EMOUSE_INPUT_EVENT kind, irr::s32 x, irr::s32 y) {
    irr::SEvent e = blankEvent(irr::EET_MOUSE_INPUT_EVENT);
    e.MouseInput.Event = kind;
    e.MouseInput.X = x;
    e.MouseInput.Y = y;
    const bool leftDown = kind == irr::EMIE_LMOUSE_PRESSED_DOWN || kind == irr::EMIE_MOUSE_MOVED;
    e.MouseInput.ButtonStates = leftDown ? irr::EMBSM_LEFT : 0;
    return e;
}

inline irr::SEvent keyEvent(irr::EKEY_CODE key, wchar_t ch, bool pressed, bool shift = false, bool control = false) {
    irr::SEvent e = blankEvent(irr::EET_KEY_INPUT_EVENT);
    e.KeyInput.Key = key;
    e.KeyInput.Char = ch;
    e.KeyInput.PressedDown = pressed;
    e.KeyInput.Shift = shift;
    e.KeyInput.Control = control;
    return e;
}

inline irr::SEvent guiEvent(irr::gui::IGUIElement* caller, irr::gui::EGUI_EVENT_TYPE kind,
                            irr::gui::IGUIElement* element = nullptr) {
    irr::SEvent e = blankEvent(irr::EET_GUI_EVENT);
    e.GUIEvent.Caller = caller;
    e.GUIEvent.Element = element;
    e.GUIEvent.EventType = kind;
    return e;
}

// Posts a press and a release of one key through the device, as a person typing would.
inline void typeKey(irr::IrrlichtDevice* device, irr::EKEY_CODE key, wchar_t ch, bool shift = false,
                    bool control = false) {
    device->postEventFromUser(keyEvent(key, ch, true, shift, control));
    device->postEventFromUser(keyEvent(key, ch, false, shift, control));
}

}  // namespace altivue::test
