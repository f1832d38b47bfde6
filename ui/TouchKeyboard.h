#pragma once
// The on-screen keyboard: 46 keys over the lower half of the screen and a strip above them that shows
// the text being edited. It types by posting engine key events through the device, so the focused edit
// box receives them like keys of a hardware keyboard.

#include "ui/IInput.h"
#include "ui/KeyButton.h"

#include <vector>

namespace altivue {

struct InputContext;

class TouchKeyboard : public IInput {
public:
    TouchKeyboard(const InputContext* context, irr::video::SColor color);

    void draw() override;
    // Consumes every mouse event in the keyboard's half of the screen.
    bool onEvent(const irr::SEvent& event) override;
    void show() override { resetKeys(); }
    void setColor(irr::video::SColor color) override { color_ = color; }
    void hide() override { resetKeys(); }

    // The key that posts this key code, or null (for tests and layout checks).
    const KeyButton* findKey(irr::EKEY_CODE keyCode) const;

private:
    void resetKeys();
    // Types the key's current key input; a key press ends the one-shot shift.
    void press(KeyButton& key);
    void applyShift();

    const InputContext* context_;  // not owned
    irr::video::SColor color_;
    irr::s32 W_;
    irr::s32 H_;
    irr::s32 top_;
    std::vector<std::vector<KeyButton>> rows_;  // top row first
    bool shift_ = false;
};

}  // namespace altivue
