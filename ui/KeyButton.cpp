/*
 * Turns mouse events into the pressed state of one key, and the time it stays pressed into repeat
 * ticks. handleTouch records the press and its time; draw paints the key from that state and
 * measures the holding time, so a key that is not drawn does not repeat. Both report through their
 * return value only: posting the key input is left to the caller.
 */
#include "ui/KeyButton.h"

#include "core/Clock.h"
#include "core/Geo.h"
#include "ui/InputContext.h"
#include "ui/Renderer2D.h"

#include <algorithm>

namespace altivue {

using namespace irr;

namespace {

// Auto-repeat: the interval shrinks from kRepeatMaxInterval after kRepeatRampStart seconds of holding
// down to kRepeatMinInterval.
constexpr double kRepeatMaxInterval = 1.0;
constexpr double kRepeatRampStart = 0.5;
constexpr double kRepeatMinInterval = 0.1;

core::stringw oneCharacter(wchar_t c) {
    const wchar_t text[2] = {c, 0};
    return core::stringw(text);
}

}  // namespace

KeyButton::KeyButton(const InputContext* context, wchar_t normalChar, wchar_t shiftedChar, EKEY_CODE keyCode,
                     const core::recti& rect, video::ITexture* icon)
    : context_(context),
      normalChar_(normalChar),
      normalCaption_(oneCharacter(normalChar)),
      shiftedChar_(shiftedChar),
      shiftedCaption_(oneCharacter(shiftedChar)),
      rect_(rect),
      icon_(icon) {
    keyInput_.Char = normalChar;
    keyInput_.Key = keyCode;
    keyInput_.PressedDown = false;
    keyInput_.Shift = false;
    keyInput_.Control = false;
}

// Clears the press and its timing; the shift state and the current character stay as they are.
void KeyButton::reset() {
    keyInput_.PressedDown = false;
    held_ = false;
    pressTime_ = 0.0;
    lastRepeat_ = 0.0;
}

bool KeyButton::handleTouch(const SEvent::SMouseInput& input, bool* inside) {
    const bool isInside = input.X >= rect_.UpperLeftCorner.X && input.X <= rect_.LowerRightCorner.X &&
                          input.Y >= rect_.UpperLeftCorner.Y && input.Y <= rect_.LowerRightCorner.Y;
    if (inside) *inside = isInside;
    if (isInside) {
        if (input.Event == EMIE_LMOUSE_LEFT_UP) {
            held_ = false;
            keyInput_.PressedDown = false;
            return true;
        }
        if (input.Event == EMIE_LMOUSE_PRESSED_DOWN) {
            keyInput_.PressedDown = true;
            lastRepeat_ = 0.0;
            pressTime_ = getSeconds();
            return true;
        }
        // A move on the key changes nothing, so a touch that slides onto it does not press it.
        return false;
    }
    // Read before it is cleared: later events outside the key then return false, so the loss is
    // told once.
    const bool wasPressed = keyInput_.PressedDown;
    keyInput_.PressedDown = false;
    held_ = (input.ButtonStates & EMBSM_LEFT) != 0;
    return wasPressed;
}

void KeyButton::setShift(bool shift) {
    keyInput_.Shift = shift;
    keyInput_.Char = shift ? shiftedChar_ : normalChar_;
}

bool KeyButton::draw(bool withBackground, video::SColor color) {
    video::IVideoDriver* driver = context_->device->getVideoDriver();
    video::SColor fill = color;
    if (keyInput_.PressedDown) {
        // A pressed key is opaque whatever the alpha of color: 0xa000ff00 becomes 0xff00bf00.
        fill = video::SColor(0xff, static_cast<u32>(color.getRed() * 0.75), static_cast<u32>(color.getGreen() * 0.75),
                             static_cast<u32>(color.getBlue() * 0.75));
    }
    if (withBackground) {
        driver->draw2DRectangle(fill, rect_);
        const core::recti inset(rect_.UpperLeftCorner.X + 1, rect_.UpperLeftCorner.Y + 1, rect_.LowerRightCorner.X - 1,
                                rect_.LowerRightCorner.Y - 1);
        // Halves each channel; the mask drops the bit shifted in from the channel above, so
        // 0x00ff00 gives 0x007f00.
        driver->draw2DRectangleOutline(inset, video::SColor(((fill.color >> 1) & 0x7f7f7f) | 0xff000000));
    }
    const core::dimension2du iconSize = icon_ ? icon_->getOriginalSize() : core::dimension2du(0, 0);
    // An icon of no height would divide by zero below; one without a size gives way to the
    // caption.
    if (icon_ && iconSize.Width > 0 && iconSize.Height > 0) {
        if (context_->renderer) {
            const Recti place =
                fitToAspectRatio(rect_, static_cast<float>(iconSize.Width) / static_cast<float>(iconSize.Height));
            context_->renderer->drawImage(icon_, place.UpperLeftCorner, place.getWidth(), place.getHeight(),
                                          core::vector2df(0.0f, 0.0f), 0.0f);
        }
    } else if (gui::IGUIFont* font = context_->device->getGUIEnvironment()->getSkin()->getFont()) {
        const core::stringw& caption = keyInput_.Shift ? shiftedCaption_ : normalCaption_;
        font->draw(caption, rect_, video::SColor(0xff000000), true, true, &rect_);
    }

    if (!keyInput_.PressedDown) return false;
    const double t = getSeconds() - pressTime_;
    // Falls by 0.9 per second of holding, from 1 s at t = 0.5 to 0.1 s at t = 1.5. The first tick
    // thus comes about 0.76 s after the press, the second at about 1.17 s.
    const double interval =
        std::clamp(kRepeatMaxInterval +
                       (t - kRepeatRampStart) * (kRepeatMaxInterval - kRepeatMinInterval) / (-2.0 * kRepeatRampStart),
                   kRepeatMinInterval, kRepeatMaxInterval);
    if (t - lastRepeat_ >= interval) {
        // The next interval counts from this draw, so a late frame gives one tick and not several.
        lastRepeat_ = t;
        return true;
    }
    return false;
}

}  // namespace altivue
