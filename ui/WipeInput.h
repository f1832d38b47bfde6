#pragma once
// One-finger text input: a strip along the right edge rolls the last character of the edited text
// through a character set as the finger slides up or down; three buttons at the top right add a
// character, delete one and confirm. It types by posting engine key events through the device.

#include "ui/IInput.h"
#include "ui/KeyButton.h"

namespace altivue {

struct InputContext;

class WipeInput : public IInput {
public:
    // span: characters rolled over the full strip height.
    WipeInput(const InputContext* context, irr::video::SColor color, irr::s32 span);

    void draw() override;
    bool onEvent(const irr::SEvent& event) override;
    void show() override { resetButtons(); }
    void setColor(irr::video::SColor color) override { color_ = color; }
    void hide() override { resetButtons(); }

    const irr::core::recti& getArea() const { return area_; }
    const KeyButton& getBackButton() const { return backButton_; }
    irr::f32 getBrightness() const { return brightness_; }

private:
    struct CharSet {
        const wchar_t* chars;
        const irr::EKEY_CODE* codes;
        irr::s32 count;
    };

    const CharSet& chooseSet() const;
    void resetButtons();
    void press(KeyButton& button, bool append);

    const InputContext* context_;  // not owned
    irr::s32 W_;
    irr::s32 H_;
    irr::video::SColor color_;
    KeyButton appendButton_;
    KeyButton backButton_;
    KeyButton enterButton_;
    irr::core::recti area_;  // the wipe strip; all edges belong to it
    bool wiping_ = false;
    wchar_t lastChar_ = 0;
    irr::s32 startIndex_ = 0;
    irr::s32 startY_ = 0;
    irr::s32 span_;
    irr::f32 brightness_ = 1.0f;
};

}  // namespace altivue
