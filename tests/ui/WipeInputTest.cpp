#include "ui/WipeInput.h"

#include "InputTestFixture.h"
#include "ui/EditKind.h"

#include <gtest/gtest.h>

#include <vector>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

// 800 x 800: the strip runs from (640, 100) to (800, 800), so a tenth of its height is 70 pixels.
class WipeInputTest : public InputTest {
protected:
    static constexpr s32 kStripX = 720;
    static constexpr s32 kStartY = 450;
    static constexpr s32 kTenth = 70;

    WipeInputTest() : InputTest(800, 800) {}

    // Focuses a new box and switches from the keyboard to the wipe input.
    gui::IGUIEditBox* focusBox(s32 id, const wchar_t* text) {
        gui::IGUIEditBox* box = addEditBox(id, text);
        device.gui()->setFocus(box);
        frame();
        if (input.getCurrentMethod() != InputSystem::kWipeInput) tap(input.getChangeButton().getRect());
        frame();
        return box;
    }

    void press(s32 y) { device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, kStripX, y)); }
    void moveTo(s32 y) { device->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, kStripX, y)); }
    void release(s32 y) { device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, kStripX, y)); }
};

TEST_F(WipeInputTest, SlidingRollsTheLastCharacter) {
    struct Case {
        s32 id;
        const wchar_t* text;
        std::vector<s32> slides;  // pixels up from the touch-down, in order
        const wchar_t* result;
    };
    const Case cases[] = {
        {STRING_EDIT, L"AB", {2 * kTenth}, L"AD"},
        {STRING_EDIT, L"A", {-kTenth}, L"A"},         // -0.5 truncates to 0
        {STRING_EDIT, L"A", {-2 * kTenth}, L"9"},     // -1.5 truncates to -1 and wraps to the end
        {STRING_EDIT, L"A", {-2 * kTenth, 0}, L"A"},  // back at the start
        {STRING_EDIT, L"AB", {-kTenth}, L"AA"},       // away from index 0 half a step is enough
        {STRING_EDIT, L"x", {1}, L"X"},               // lower case starts at its capital
        {STRING_EDIT, L"ok?", {kTenth}, L"okB"},      // not in the set: starts at A
        {DOUBLE_EDIT, L"5", {3 * kTenth}, L"8"},
        {DOUBLE_EDIT, L"5", {3 * kTenth, 5 * kTenth}, L"."},
        {DOUBLE_EDIT, L"5", {7 * kTenth}, L"0"},  // wrapped through . and -
        {INT_EDIT, L"", {kTenth}, L"1"},
        {INT_EDIT, L"1", {9 * kTenth}, L"-"},
    };
    for (const Case& c : cases) {
        gui::IGUIEditBox* box = focusBox(c.id, c.text);
        const s32 start = c.slides.back() > 4 * kTenth ? 790 : kStartY;  // room for long slides
        press(start);
        EXPECT_STREQ(box->getText(), c.text) << "a touch-down types nothing";
        for (s32 slide : c.slides) moveTo(start - slide);
        release(start - c.slides.back());
        EXPECT_STREQ(box->getText(), c.result) << "id " << c.id << " from " << core::stringc(c.text).c_str();
        box->remove();
    }
}

TEST_F(WipeInputTest, ButtonsAddDeleteAndConfirm) {
    gui::IGUIEditBox* box = focusBox(STRING_EDIT, L"BC");
    tap(720, 50);  // add: an A at the cursor
    EXPECT_STREQ(box->getText(), L"ABC");
    tap(560, 50);  // back: deletes before the cursor
    EXPECT_STREQ(box->getText(), L"BC");
    tap(400, 50);  // enter
    EXPECT_EQ(device.gui()->getFocus(), nullptr);

    // In a number box the filter removes the added letter again.
    gui::IGUIEditBox* number = focusBox(INT_EDIT, L"12");
    tap(720, 50);
    EXPECT_STREQ(number->getText(), L"12");
}

TEST_F(WipeInputTest, StripDimsWhileTouchedAndFadesBetweenCharacters) {
    WipeInput wipe(&context, video::SColor(0xffffffff), 10);
    gui::IGUIEditBox* box = addEditBox(STRING_EDIT, L"A");
    device.gui()->setFocus(box);
    EXPECT_FLOAT_EQ(wipe.getBrightness(), 1.0f);
    EXPECT_FALSE(wipe.onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, kStripX, kStartY)));
    EXPECT_FLOAT_EQ(wipe.getBrightness(), 0.5f);
    EXPECT_FALSE(wipe.onEvent(mouseEvent(EMIE_MOUSE_MOVED, kStripX, kStartY - 14)));  // x = 0.7
    EXPECT_NEAR(wipe.getBrightness(), 0.3f, 1e-5);
    EXPECT_FALSE(wipe.onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, kStripX, kStartY - 14)));
    EXPECT_FLOAT_EQ(wipe.getBrightness(), 1.0f);
    // Outside the strip and the buttons everything passes on.
    EXPECT_TRUE(wipe.onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 100, 400)));
    EXPECT_TRUE(wipe.onEvent(keyEvent(KEY_KEY_A, L'a', true)));
}

}  // namespace
