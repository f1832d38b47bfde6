/*
 * Drives the on-screen keyboard through mouse events posted to the device, as a user's taps would
 * arrive. The fixture focuses an edit box and runs a frame, so the keyboard is up when a test
 * begins. A second, private keyboard serves to find where each key lies. Results are read in two
 * places: the text of the box, and the key events waiting in the receiver's queue. Time comes from
 * a manual clock that advances with the frames, which makes the key repeat test repeatable.
 */
#include "ui/TouchKeyboard.h"

#include "InputTestFixture.h"
#include "ui/EditKind.h"

#include <gtest/gtest.h>

#include <vector>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

// The keyboard is the input method shown first; these tests tap its keys with the mouse.
class TouchKeyboardTest : public InputTest {
protected:
    TouchKeyboardTest() : keyboard(&context, video::SColor(0xa000ff00)) {
        box = addEditBox(STRING_EDIT);
        // Focus comes before the frame, since the tests expect the keyboard to be ready for taps
        // as soon as the constructor is done.
        device.gui()->setFocus(box);
        frame();
    }

    // The key geometry is the same in every keyboard of one screen size: look keys up in a private one.
    core::recti keyRect(EKEY_CODE code) const {
        const KeyButton* key = keyboard.findKey(code);
        EXPECT_NE(key, nullptr) << code;
        // A code without a key has already failed the expectation; the empty rectangle lets the
        // test go on without dereferencing null.
        return key ? key->getRect() : core::recti();
    }
    void tapKey(EKEY_CODE code) { tap(keyRect(code)); }

    TouchKeyboard keyboard;
    gui::IGUIEditBox* box;
};

TEST_F(TouchKeyboardTest, LaysOutTheKeysOverTheLowerHalf) {
    // 800 x 600: keys 80 wide and 60 high from y 300; the bottom row reaches the screen's edge.
    struct Case {
        EKEY_CODE code;
        core::recti rect;
    };
    // Ten columns of 800 / 10 = 80 and five rows of 300 / 5 = 60. In the bottom row Space spans
    // four columns and Return two, so 3 x 80 + 320 + 160 + 80 = 800 fills the width.
    const Case cases[] = {
        {KEY_KEY_1, core::recti(0, 300, 80, 360)},     {KEY_KEY_0, core::recti(720, 300, 800, 360)},
        {KEY_KEY_Q, core::recti(0, 360, 80, 420)},     {KEY_ADD, core::recti(720, 420, 800, 480)},
        {KEY_KEY_Z, core::recti(0, 480, 80, 540)},     {KEY_MINUS, core::recti(720, 480, 800, 540)},
        {KEY_SHIFT, core::recti(0, 540, 80, 600)},     {KEY_LEFT, core::recti(80, 540, 160, 600)},
        {KEY_RIGHT, core::recti(160, 540, 240, 600)},  {KEY_SPACE, core::recti(240, 540, 560, 600)},
        {KEY_RETURN, core::recti(560, 540, 720, 600)}, {KEY_BACK, core::recti(720, 540, 800, 600)},
    };
    for (const Case& c : cases) EXPECT_EQ(keyRect(c.code), c.rect) << c.code;
}

TEST_F(TouchKeyboardTest, EachKeyPostsItsCharacterAndCode) {
    struct Case {
        EKEY_CODE code;
        wchar_t ch;
    };
    const Case cases[] = {{KEY_KEY_5, L'5'}, {KEY_KEY_1, L'1'}, {KEY_KEY_Q, L'q'},  {KEY_KEY_M, L'm'},
                          {KEY_ADD, L'='},   {KEY_COMMA, L','}, {KEY_PERIOD, L'.'}, {KEY_MINUS, L'-'},
                          {KEY_SPACE, L' '}, {KEY_LEFT, 0},     {KEY_BACK, 8},      {KEY_RETURN, 1}};
    for (const Case& c : cases) {
        // Return ends the editing and takes the focus away, so the box is focused again for each
        // case and the table may stand in any order.
        device.gui()->setFocus(box);
        frame();
        receiver.retainEvents([](const SEvent&) { return false; });
        tapKey(c.code);
        const std::vector<SEvent::SKeyInput> keys = queuedKeys();
        // One tap gives exactly a press and a release. The assertion also protects the indexing
        // below.
        ASSERT_EQ(keys.size(), 2u) << c.code;
        EXPECT_EQ(keys[0].Key, c.code);
        EXPECT_EQ(keys[0].Char, c.ch) << c.code;
        EXPECT_TRUE(keys[0].PressedDown);
        EXPECT_FALSE(keys[0].Shift);
        EXPECT_EQ(keys[1].Key, c.code);
        EXPECT_FALSE(keys[1].PressedDown);
    }
}

TEST_F(TouchKeyboardTest, TypesIntoTheFocusedBoxWithAOneShotShift) {
    for (EKEY_CODE code : {KEY_KEY_H, KEY_KEY_E, KEY_KEY_L, KEY_KEY_L, KEY_KEY_O}) tapKey(code);
    tapKey(KEY_SHIFT);
    tapKey(KEY_KEY_Q);  // shifted once
    tapKey(KEY_KEY_Q);
    tapKey(KEY_SHIFT);
    tapKey(KEY_SHIFT);  // twice: off again
    tapKey(KEY_KEY_5);
    tapKey(KEY_SHIFT);
    tapKey(KEY_KEY_5);  // the shifted 5 is the slash
    tapKey(KEY_SPACE);
    tapKey(KEY_KEY_X);
    tapKey(KEY_BACK);
    // The x was removed by Back, so the text ends with the space. Shift applied to the first Q and
    // the second 5 and had gone out by itself before the next key.
    EXPECT_STREQ(box->getText(), L"helloQq5/ ");

    tapKey(KEY_SHIFT);
    // Called after the shift tap, so that the first key looked at below is the Q and not Shift.
    receiver.retainEvents([](const SEvent&) { return false; });
    tapKey(KEY_KEY_Q);
    const std::vector<SEvent::SKeyInput> keys = queuedKeys();
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys[0].Char, L'Q');
    EXPECT_EQ(keys[0].Key, KEY_KEY_Q);
    // Shift changes the character and sets the flag, but the key code stays that of the plain key.
    EXPECT_TRUE(keys[0].Shift);

    tapKey(KEY_RETURN);  // Enter ends the editing
    EXPECT_EQ(device.gui()->getFocus(), nullptr);
}

TEST_F(TouchKeyboardTest, SlidingOffAKeyTypesOnlyThatKey) {
    const core::position2di a = keyRect(KEY_KEY_A).getCenter();
    const core::position2di s = keyRect(KEY_KEY_S).getCenter();
    receiver.retainEvents([](const SEvent&) { return false; });
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, a.X, a.Y));
    device->postEventFromUser(mouseEvent(EMIE_MOUSE_MOVED, s.X, s.Y));
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, s.X, s.Y));
    EXPECT_STREQ(box->getText(), L"a");
    const std::vector<SEvent::SKeyInput> keys = queuedKeys();
    // Sliding from A to S releases A at once, and lifting the finger over S posts a release for S
    // that had no press before it. Releases type nothing, so the box holds just the "a" from the
    // first press.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].Key, KEY_KEY_A);
    EXPECT_TRUE(keys[0].PressedDown);
    EXPECT_EQ(keys[1].Key, KEY_KEY_A);
    EXPECT_FALSE(keys[1].PressedDown);
    EXPECT_EQ(keys[2].Key, KEY_KEY_S);
    EXPECT_FALSE(keys[2].PressedDown);
}

TEST_F(TouchKeyboardTest, TouchesInItsHalfAreConsumed) {
    receiver.retainEvents([](const SEvent&) { return false; });
    tapKey(KEY_KEY_G);
    for (const SEvent::SKeyInput& k : queuedKeys()) EXPECT_EQ(k.Key, KEY_KEY_G);
    tapKey(KEY_KEY_G);
    // The |= in the loop below pops an event on each round even when the flag is already true. A
    // short-circuiting || would stop popping after the first mouse event and never end.
    bool mouseQueued = false;
    while (receiver.hasEvents()) mouseQueued |= receiver.popEvent().EventType == EET_MOUSE_INPUT_EVENT;
    EXPECT_FALSE(mouseQueued);

    tap(400, 250);  // upper half, off the box: passed on
    mouseQueued = false;
    while (receiver.hasEvents()) mouseQueued |= receiver.popEvent().EventType == EET_MOUSE_INPUT_EVENT;
    EXPECT_TRUE(mouseQueued);
}

TEST_F(TouchKeyboardTest, AHeldKeyRepeatsFasterAndFaster) {
    const core::position2di k = keyRect(KEY_KEY_K).getCenter();
    const s64 pressedAt = clock.now();
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, k.X, k.Y));
    std::vector<double> typedAt{0.0};  // seconds after the press
    // The press types its character at once, before any frame runs, which is why typedAt starts
    // with 0.0 and length with 1.
    ASSERT_STREQ(box->getText(), L"k");
    size_t length = 1;
    while (clock.now() - pressedAt < 2500) {
        frame();  // each frame lasts 36 ms on the manual clock
        const size_t now = core::stringw(box->getText()).size();
        // Characters are seen only after a frame, so each time is that of the frame's end; several
        // typed in one frame would share it.
        for (; length < now; ++length) typedAt.push_back((clock.now() - pressedAt) / 1000.0);
    }
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, k.X, k.Y));

    ASSERT_GE(typedAt.size(), 6u);
    // The first repeat comes after about 0.76 s, checked once per 36 ms frame.
    EXPECT_GE(typedAt[1], 0.76);
    // Frames end at multiples of 36 ms after the press: 756 is too early for the lower bound,
    // while 792 and 828 fall inside both.
    EXPECT_LT(typedAt[1], 0.76 + 0.036 + 0.036);
    for (size_t i = 2; i < typedAt.size(); ++i) {
        const double gap = typedAt[i] - typedAt[i - 1];
        // Repeats land on frame ends, so a gap may look up to one frame longer than the one before
        // although the interval has not grown. The 1e-9 absorbs rounding in the subtraction.
        EXPECT_LT(gap, typedAt[i - 1] - typedAt[i - 2] + 0.036 + 1e-9) << i;  // never slower than before
        // From 1.5 s on the interval has settled at 0.1 s. With 36 ms frames just one gap fits the
        // bounds: three frames, 108 ms, as two make 72 and four make 144.
        if (typedAt[i - 1] >= 1.5) {
            EXPECT_GE(gap, 0.1 - 1e-9);
            EXPECT_LT(gap, 0.1 + 0.036 + 1e-9);
        }
    }
    const size_t typed = core::stringw(box->getText()).size();
    frame();
    frame();
    EXPECT_EQ(core::stringw(box->getText()).size(), typed);  // released: no more repeats
}

}  // namespace
