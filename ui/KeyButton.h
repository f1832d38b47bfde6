#pragma once
// A light on-screen key: a rectangle with a character (and its shifted form) or an icon, a key code,
// press, release and auto-repeat, and drawing. Not an engine element: its owner passes it the mouse
// events and draws it.

#include <irrlicht.h>

namespace altivue {

// Enter posts the character 1, backspace 8: what the edit boxes expect with those key codes.
constexpr wchar_t kEnterChar = 1;
constexpr wchar_t kBackspaceChar = 8;

struct InputContext;

class KeyButton {
public:
    KeyButton(const InputContext* context, wchar_t normalChar, wchar_t shiftedChar, irr::EKEY_CODE keyCode,
              const irr::core::recti& rect, irr::video::ITexture* icon);

    void reset();
    // Feeds one mouse event. inside (when given) tells whether the point lies on the key, edges
    // included. true for a press or a release on the key, and once when a pressed key loses its touch.
    bool handleTouch(const irr::SEvent::SMouseInput& input, bool* inside);
    // Set while the left button is down outside the key.
    bool isHeld() const { return held_; }
    bool isPressed() const { return keyInput_.PressedDown; }
    // What the key posts: Char is the current character, Key the key code, PressedDown the pressed state.
    irr::SEvent::SKeyInput getKeyInput() const { return keyInput_; }
    void setShift(bool shift);
    // Draws the key; true on an auto-repeat tick of a pressed key.
    bool draw(bool withBackground, irr::video::SColor color);

    const irr::core::recti& getRect() const { return rect_; }

private:
    const InputContext* context_;  // not owned
    wchar_t normalChar_;
    irr::core::stringw normalCaption_;
    wchar_t shiftedChar_;
    irr::core::stringw shiftedCaption_;
    irr::core::recti rect_;
    irr::video::ITexture* icon_;  // not owned
    double pressTime_ = 0.0;      // program clock, seconds
    double lastRepeat_ = 0.0;     // seconds after pressTime_
    irr::SEvent::SKeyInput keyInput_;
    bool held_ = false;
};

}  // namespace altivue
