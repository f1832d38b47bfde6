/*
 * Lays out five rows of keys over the lower half of the screen and turns touches on them into key
 * events for the device. The keys are built once, from the screen size at construction. Both
 * drawing and mouse input can make a key fire, and both then go through press, which posts the
 * event and updates the shift state that all keys share.
 */
#include "ui/TouchKeyboard.h"

#include "ui/InputContext.h"

#include <algorithm>

namespace altivue {

using namespace irr;

namespace {

struct KeyDef {
    wchar_t normal;
    wchar_t shifted;
    EKEY_CODE code;
};

const KeyDef kDigitRow[] = {{L'1', L'!', KEY_KEY_1}, {L'2', L'@', KEY_KEY_2}, {L'3', L'#', KEY_KEY_3},
                            {L'4', L'$', KEY_KEY_4}, {L'5', L'/', KEY_KEY_5}, {L'6', L'^', KEY_KEY_6},
                            {L'7', L'&', KEY_KEY_7}, {L'8', L'*', KEY_KEY_8}, {L'9', L'(', KEY_KEY_9},
                            {L'0', L')', KEY_KEY_0}};
const char* const kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Keys appended to the letter rows, indexed like kLetterRows. They fill each row to ten columns:
// 10 + 0, 9 + 1 and 7 + 3. Shorter entries are padded with zeros, so the counts below must match.
const KeyDef kRowEnds[][3] = {
    {}, {{L'=', L'+', KEY_ADD}}, {{L',', L';', KEY_COMMA}, {L'.', L':', KEY_PERIOD}, {L'-', L'_', KEY_MINUS}}};
const int kRowEndCounts[] = {0, 1, 3};

// Needs c from 'a' to 'z' and relies on consecutive key codes: 'c' gives KEY_KEY_A + 2.
EKEY_CODE letterCode(char c) {
    return static_cast<EKEY_CODE>(KEY_KEY_A + (c - 'a'));
}

}  // namespace

// The context is kept as a pointer and used on every draw, so it must outlive the keyboard.
TouchKeyboard::TouchKeyboard(const InputContext* context, video::SColor color) : context_(context), color_(color) {
    const core::dimension2du screen = context_->device->getVideoDriver()->getScreenSize();
    W_ = static_cast<s32>(screen.Width);
    H_ = static_cast<s32>(screen.Height);
    // Whole pixels: a width of 1024 gives columns of 102, which end at 1020.
    const s32 u = W_ / 10;
    const s32 v = H_ / 10;
    top_ = H_ / 2;
    auto cell = [&](s32 column, s32 row) {
        return core::recti(column * u, top_ + row * v, (column + 1) * u, top_ + (row + 1) * v);
    };

    rows_.resize(5);
    for (s32 c = 0; c < 10; ++c)
        rows_[0].emplace_back(context_, kDigitRow[c].normal, kDigitRow[c].shifted, kDigitRow[c].code, cell(c, 0),
                              nullptr);
    for (int r = 0; r < 3; ++r) {
        s32 column = 0;
        for (const char* p = kLetterRows[r]; *p; ++p, ++column) {
            const wchar_t lower = static_cast<wchar_t>(*p);
            rows_[r + 1].emplace_back(context_, lower, static_cast<wchar_t>(lower - L'a' + L'A'), letterCode(*p),
                                      cell(column, r + 1), nullptr);
        }
        for (int k = 0; k < kRowEndCounts[r]; ++k, ++column) {
            const KeyDef& def = kRowEnds[r][k];
            rows_[r + 1].emplace_back(context_, def.normal, def.shifted, def.code, cell(column, r + 1), nullptr);
        }
    }

    const s32 y1 = top_ + 4 * v;
    // Measured from the full width rather than in columns, so rounding can shift these keys
    // slightly. For a width of 1024, e is 306 + 409 = 715 and b is 715 + 204 = 919.
    const s32 e = 3 * u + (4 * W_) / 10;
    const s32 b = e + W_ / 5;
    struct SpecialKey {
        s32 x1, x2;
        wchar_t ch;
        EKEY_CODE code;
        const char* icon;
    };
    const SpecialKey specials[] = {
        {0, u, 0, KEY_SHIFT, "media/shift.png"},
        {u, 2 * u, 0, KEY_LEFT, "media/arrow_left.png"},
        {2 * u, 3 * u, 0, KEY_RIGHT, "media/arrow_right.png"},
        {3 * u, 7 * u, L' ', KEY_SPACE, "media/alpha_dot.png"},
        {e, e + 2 * u, kEnterChar, KEY_RETURN, "media/enter.png"},
        {b, b + u, kBackspaceChar, KEY_BACK, "media/backspace.png"},
    };
    // Shift does not change these characters, so both are the same. The row runs down to H_ and
    // takes up the rounding: at a height of 768 the other rows are 76 high and this one 80.
    for (const SpecialKey& k : specials)
        rows_[4].emplace_back(context_, k.ch, k.ch, k.code, core::recti(k.x1, y1, k.x2, H_),
                              context_->loadTexture(k.icon));
}

// Leaves shift_ as it is.
void TouchKeyboard::resetKeys() {
    for (auto& row : rows_)
        for (KeyButton& key : row) key.reset();
}

void TouchKeyboard::applyShift() {
    for (auto& row : rows_)
        for (KeyButton& key : row) key.setShift(shift_);
}

void TouchKeyboard::draw() {
    for (auto& row : rows_) {
        for (KeyButton& key : row) {
            key.setShift(shift_);
            if (key.draw(true, color_)) press(key);
        }
    }
    if (gui::IGUIElement* element = getPreviewElement(context_->device)) {
        gui::IGUIFont* font = context_->getPreviewFont();
        // One capital letter stands for the line height; without a font the strip is just 4 pixels
        // high.
        const s32 h = font ? static_cast<s32>(font->getDimension(L"O").Height) : 0;
        video::SColor fill = color_;
        fill.setAlpha(std::min(fill.getAlpha(), 200u));
        drawTextPreview(context_->device, font, element, core::recti(0, top_ - 4 - h, W_, top_), fill);
    }
}

// Returns false for mouse input at or below the keyboard's top edge, true for everything else.
// Each key is offered the event, without stopping at the first that fires.
bool TouchKeyboard::onEvent(const SEvent& event) {
    if (event.EventType != EET_MOUSE_INPUT_EVENT) return true;
    for (auto& row : rows_)
        for (KeyButton& key : row)
            if (key.handleTouch(event.MouseInput, nullptr)) press(key);
    return event.MouseInput.Y < top_;
}

void TouchKeyboard::press(KeyButton& key) {
    const SEvent::SKeyInput k = key.getKeyInput();
    const bool editingKey =
        k.Key == KEY_BACK || k.Key == KEY_RETURN || k.Key == KEY_SHIFT || k.Key == KEY_LEFT || k.Key == KEY_RIGHT;
    // A held character key sends a backspace first, so its character replaces the one before the
    // cursor. The editing keys are exempt, as the extra backspace would delete text.
    if (k.PressedDown && key.isHeld() && !editingKey) postKey(context_->device, KEY_BACK, 0);
    postKeyInput(context_->device, k);
    // Shift toggles on release, so a second tap turns it off again. An event from another key
    // clears it, which makes it last for one character.
    if (k.Key == KEY_SHIFT) {
        if (!k.PressedDown) shift_ = !shift_;
    } else {
        shift_ = false;
    }
    // The captions and the next key follow the shift state at once, not only from the next frame.
    applyShift();
}

// Borrowed pointer to the first match from the top row down, or null.
const KeyButton* TouchKeyboard::findKey(EKEY_CODE keyCode) const {
    for (const auto& row : rows_)
        for (const KeyButton& key : row)
            if (key.getKeyInput().Key == keyCode) return &key;
    return nullptr;
}

}  // namespace altivue
