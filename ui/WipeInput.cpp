/*
 * Turns touches into posted key events in two ways. The three buttons go through press, called
 * from onEvent for touches and from draw when a button asks for it. The strip is handled in
 * onEvent alone: a press records the starting character and height, and each move computes a new
 * character from these two and replaces the last one in the text. The recorded start does not
 * change during a wipe, so sliding back returns to the earlier character.
 */
#include "ui/WipeInput.h"

#include "ui/EditKind.h"
#include "ui/InputContext.h"

#include <cmath>
#include <cwchar>

namespace altivue {

using namespace irr;

namespace {

// Each character string is read with the same index as its key code array below, so both need the
// same order and length, and the counts in chooseSet have to match them.
constexpr wchar_t kLettersAndDigits[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr wchar_t kIntegerChars[] = L"0123456789-";
constexpr wchar_t kDecimalChars[] = L"0123456789.-";

const EKEY_CODE kLetterAndDigitCodes[] = {
    KEY_KEY_A, KEY_KEY_B, KEY_KEY_C, KEY_KEY_D, KEY_KEY_E, KEY_KEY_F, KEY_KEY_G, KEY_KEY_H, KEY_KEY_I,
    KEY_KEY_J, KEY_KEY_K, KEY_KEY_L, KEY_KEY_M, KEY_KEY_N, KEY_KEY_O, KEY_KEY_P, KEY_KEY_Q, KEY_KEY_R,
    KEY_KEY_S, KEY_KEY_T, KEY_KEY_U, KEY_KEY_V, KEY_KEY_W, KEY_KEY_X, KEY_KEY_Y, KEY_KEY_Z, KEY_KEY_0,
    KEY_KEY_1, KEY_KEY_2, KEY_KEY_3, KEY_KEY_4, KEY_KEY_5, KEY_KEY_6, KEY_KEY_7, KEY_KEY_8, KEY_KEY_9};
const EKEY_CODE kIntegerCodes[] = {KEY_KEY_0, KEY_KEY_1, KEY_KEY_2, KEY_KEY_3, KEY_KEY_4, KEY_KEY_5,
                                   KEY_KEY_6, KEY_KEY_7, KEY_KEY_8, KEY_KEY_9, KEY_MINUS};
const EKEY_CODE kDecimalCodes[] = {KEY_KEY_0, KEY_KEY_1, KEY_KEY_2, KEY_KEY_3, KEY_KEY_4,  KEY_KEY_5,
                                   KEY_KEY_6, KEY_KEY_7, KEY_KEY_8, KEY_KEY_9, KEY_PERIOD, KEY_MINUS};

}  // namespace

// The button rectangles use W_ and H_, which works because the class declares these two before the
// buttons. On a 1000 by 800 screen the buttons are 200 wide and 100 high, and the strip covers x
// 800 to 1000 and y 100 to 800.
WipeInput::WipeInput(const InputContext* context, video::SColor color, s32 span)
    : context_(context),
      W_(static_cast<s32>(context->device->getVideoDriver()->getScreenSize().Width)),
      H_(static_cast<s32>(context->device->getVideoDriver()->getScreenSize().Height)),
      color_(color),
      appendButton_(context, 0, 0, KEY_RIGHT,
                    core::recti(static_cast<s32>(0.8 * W_), 0, W_, static_cast<s32>(0.125 * H_)),
                    context->loadTexture("media/arrow_right.png")),
      backButton_(context, kBackspaceChar, kBackspaceChar, KEY_BACK,
                  core::recti(static_cast<s32>(0.6 * W_), 0, static_cast<s32>(0.8 * W_), static_cast<s32>(0.125 * H_)),
                  context->loadTexture("media/backspace.png")),
      enterButton_(context, kEnterChar, kEnterChar, KEY_RETURN,
                   core::recti(static_cast<s32>(0.4 * W_), 0, static_cast<s32>(0.6 * W_), static_cast<s32>(0.125 * H_)),
                   context->loadTexture("media/enter.png")),
      area_(static_cast<s32>(0.8 * W_), static_cast<s32>(0.125 * H_), W_, H_),
      span_(span) {}

// Looks at the focus on each call, so the set follows the user from one edit box to another. Only
// the two numeric kinds of box offer a minus sign.
const WipeInput::CharSet& WipeInput::chooseSet() const {
    static const CharSet letters{kLettersAndDigits, kLetterAndDigitCodes, 36};
    static const CharSet integers{kIntegerChars, kIntegerCodes, 11};
    static const CharSet decimals{kDecimalChars, kDecimalCodes, 12};
    const gui::IGUIElement* focused = context_->device->getGUIEnvironment()->getFocus();
    const s32 id = focused ? focused->getID() : 0;
    if (id == INT_EDIT) return integers;
    if (id == DOUBLE_EDIT) return decimals;
    return letters;
}

void WipeInput::resetButtons() {
    appendButton_.reset();
    backButton_.reset();
    enterButton_.reset();
}

// The append button is built with character 0, so its input is completed here before posting.
void WipeInput::press(KeyButton& button, bool append) {
    if (button.isHeld()) return;
    SEvent::SKeyInput k = button.getKeyInput();
    if (append) {
        // Adds the set's first letter, to be rolled to the wanted character.
        k.Char = kLettersAndDigits[0];
        k.Key = KEY_KEY_0;
    }
    postKeyInput(context_->device, k);
}

void WipeInput::draw() {
    if (appendButton_.draw(true, color_)) press(appendButton_, true);
    if (backButton_.draw(true, color_)) press(backButton_, false);
    if (enterButton_.draw(true, color_)) press(enterButton_, false);

    // Brightness scales the colour channels only; the strip keeps its transparency.
    const video::SColor strip(color_.getAlpha(), static_cast<u32>(color_.getRed() * brightness_),
                              static_cast<u32>(color_.getGreen() * brightness_),
                              static_cast<u32>(color_.getBlue() * brightness_));
    context_->device->getVideoDriver()->draw2DRectangle(strip, area_);

    if (gui::IGUIElement* element = getPreviewElement(context_->device)) {
        gui::IGUIFont* font = context_->getPreviewFont();
        // The preview is one text line high and starts just below the buttons; without a font its
        // height is 0.
        const f32 h = font ? static_cast<f32>(font->getDimension(L"O").Height) : 0.0f;
        const core::recti rect(static_cast<s32>(0.4 * W_), static_cast<s32>(0.125 * H_), static_cast<s32>(0.8 * W_),
                               static_cast<s32>(h + 0.125f * H_));
        drawTextPreview(context_->device, font, element, rect, color_);
    }
}

// Returns false for a mouse event on a button or in the strip, and true for everything else.
bool WipeInput::onEvent(const SEvent& event) {
    const CharSet& set = chooseSet();
    if (event.EventType != EET_MOUSE_INPUT_EVENT) return true;
    const SEvent::SMouseInput& mouse = event.MouseInput;

    bool result = true;
    KeyButton* buttons[] = {&appendButton_, &backButton_, &enterButton_};
    // The loop does not stop at the first hit, so each button sees each mouse event.
    for (KeyButton* button : buttons) {
        bool inside = false;
        if (button->handleTouch(mouse, &inside)) press(*button, button == &appendButton_);
        if (inside) result = false;
    }

    const bool inArea = mouse.X >= area_.UpperLeftCorner.X && mouse.X <= area_.LowerRightCorner.X &&
                        mouse.Y >= area_.UpperLeftCorner.Y && mouse.Y <= area_.LowerRightCorner.Y;
    // Leaving the strip ends the wipe; sliding back in changes nothing until the finger is pressed
    // down again.
    if (!inArea) {
        wiping_ = false;
        brightness_ = 1.0f;
        return result;
    }

    switch (mouse.Event) {
        case EMIE_LMOUSE_PRESSED_DOWN: {
            wiping_ = true;
            brightness_ = 0.5f;
            const gui::IGUIElement* focused = context_->device->getGUIEnvironment()->getFocus();
            if (!focused) return false;
            const wchar_t* text = focused->getText();
            const size_t length = text ? std::wcslen(text) : 0;
            lastChar_ = length > 0 ? text[length - 1] : set.chars[0];
            // The sets hold capitals only, so a final "q" is looked up as "Q" and found at index
            // 16.
            if (lastChar_ >= L'a' && lastChar_ <= L'z') lastChar_ = static_cast<wchar_t>(lastChar_ - L'a' + L'A');
            startIndex_ = 0;
            // A character outside the set, such as a space, leaves the index at 0.
            for (s32 i = 0; i < set.count; ++i) {
                if (set.chars[i] == lastChar_) {
                    startIndex_ = i;
                    break;
                }
            }
            startY_ = mouse.Y;
            return false;
        }
        case EMIE_MOUSE_MOVED: {
            if (!wiping_) return false;
            // Upward movement counts as positive. With a span of 35 on a strip 700 high, sliding
            // up 100 gives 5.5, so a wipe that began at "A" shows "F". The added 0.5 puts the
            // starting point in the middle of a step.
            const f32 x = static_cast<f32>(span_) * static_cast<f32>(startY_ - mouse.Y) /
                              static_cast<f32>(area_.LowerRightCorner.Y - area_.UpperLeftCorner.Y) +
                          0.5f;
            // Sliding up darkens the strip within a step and brightens it again at the next
            // character. Without movement the value is 0.5, the same as on the press.
            brightness_ = 1.0f - (x - std::floor(x));
            // Truncating the sum toward zero makes the first step backward from index 0 a longer slide.
            s32 n = static_cast<s32>(static_cast<f32>(startIndex_) + x);
            while (n < 0) n += set.count;
            // After the loop n is not negative, so the remainder is a valid index. With 36
            // characters, -1 becomes 35, the "9".
            const s32 index = n % set.count;
            // The order matters: End puts the cursor behind the last character, Backspace deletes
            // it, and the new one takes its place. Without End, a cursor in the middle of the text
            // would lose a different character.
            postKey(context_->device, KEY_END, 0);
            postKey(context_->device, KEY_BACK, kBackspaceChar);
            postKey(context_->device, set.codes[index], set.chars[index]);
            return false;
        }
        case EMIE_LMOUSE_LEFT_UP:
            wiping_ = false;
            brightness_ = 1.0f;
            return false;
        default:
            return false;
    }
}

}  // namespace altivue
