#include "ui/InputSystem.h"

#include "InputTestFixture.h"
#include "core/IniFile.h"
#include "ui/EditKind.h"
#include "ui/NumberBox.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

using InputSystemTest = InputTest;

TEST_F(InputSystemTest, CharacterFiltersOfEveryEditKind) {
    struct Case {
        s32 id;
        const char* typed;
        const wchar_t* text;
    };
    const Case cases[] = {
        // Each key filters the whole text again, so a sign typed after a rejected letter is first.
        {INT_EDIT, "-12-3", L"-123"},
        {INT_EDIT, "x-5", L"-5"},
        {INT_EDIT, "1.5e3", L"153"},
        {DOUBLE_EDIT, "-1.2.3", L"-1.23"},
        {DOUBLE_EDIT, ".5", L".5"},
        {DOUBLE_EDIT, "x-5", L"-5"},
        {DOUBLE_EDIT, "1,5-", L"15"},
        {STRING_EDIT, "x-1.2.3", L"x-1.2.3"},
        {NO_EDIT, "-1.2.3a", L"-1.2.3a"},
        {MULTILINE_STRING_EDIT, "a-1.2.", L"a-1.2."},
        {DESTINATION_EDIT, "EDDF-1.", L"EDDF-1."},
        {42, "-1-.x.", L"-1-.x."},
    };
    for (const Case& c : cases) {
        gui::IGUIEditBox* box = addEditBox(c.id);
        device.gui()->setFocus(box);
        frame();
        type(c.typed);
        EXPECT_STREQ(box->getText(), c.text) << "id " << c.id << " typed " << c.typed;
        box->remove();
    }
}

// Typing into a number box: a key that leaves no number in the box's range (nor the start of one) is refused,
// the text before it stays and a message says why.
TEST_F(InputSystemTest, NumberBoxesRefuseWhatTheyCannotTake) {
    struct Case {
        s32 id;
        NumberRange range;
        const char* typed;
        const wchar_t* text;
        bool refused;
    };
    const NumberRange course{0.0, 360.0, 0};
    const NumberRange leg{0.001, 99.9, 3};
    const NumberRange offset{-90.0, 90.0, 1};
    const std::string fortyDigits(40, '7');
    const Case cases[] = {
        {INT_EDIT, course, "270", L"270", false},
        {INT_EDIT, course, "-", L"", true},  // nothing negative in this box
        {INT_EDIT, course, "400", L"40", true},
        {INT_EDIT, course, "12abc", L"12", true},
        {INT_EDIT, course, "1e999", L"199", true},  // "e" refused, then the last 9 (1999 > 360)
        {INT_EDIT, course, "2.5", L"25", true},
        {DOUBLE_EDIT, leg, "2,5", L"25", true},
        {DOUBLE_EDIT, leg, "0.5", L"0.5", false},  // "0" may become 0.5
        {DOUBLE_EDIT, leg, "1.2345", L"1.234", true},
        {DOUBLE_EDIT, leg, "1e999", L"19", true},
        {DOUBLE_EDIT, offset, "-45.5", L"-45.5", false},
        {DOUBLE_EDIT, offset, "-.5-", L"-.5", true},
        {INT_EDIT, NumberRange{}, fortyDigits.c_str(), L"777777777", true},
    };
    for (const Case& c : cases) {
        gui::IGUIEditBox* box = addEditBox(c.id);
        setNumberRange(box, c.range);
        device.gui()->setFocus(box);
        frame();
        type(c.typed);
        EXPECT_STREQ(box->getText(), c.text) << "typed " << c.typed;
        EXPECT_EQ(input.getRefusal().empty(), !c.refused) << "typed " << c.typed;
        clock.advance(InputSystem::kRefusalMs);
        box->remove();
    }
}

TEST_F(InputSystemTest, ARefusedKeyKeepsTheOldValueAndSaysWhy) {
    gui::IGUIEditBox* box = addEditBox(INT_EDIT, L"270");
    setNumberRange(box, NumberRange{0.0, 360.0, 0});
    tap(box->getAbsolutePosition());
    frame();
    type("x");  // would replace the selected text
    EXPECT_STREQ(box->getText(), L"270");
    EXPECT_EQ(input.getRefusal(), L"Whole numbers only.");
    type("9");
    EXPECT_STREQ(box->getText(), L"9");  // the selection survived the refused key
    type("00");
    EXPECT_STREQ(box->getText(), L"90");
    EXPECT_EQ(input.getRefusal(), L"Allowed: 0 to 360.");
    // The message goes after a while; an accepted key does not bring it back.
    clock.advance(InputSystem::kRefusalMs);
    frame();
    EXPECT_EQ(input.getRefusal(), L"");
    typeKey(device.get(), KEY_BACK, 0);
    EXPECT_STREQ(box->getText(), L"9");
    EXPECT_EQ(input.getRefusal(), L"");
    // A refused key in the middle leaves the cursor where it was: "9" then "2" before it would be 29.
    type("5");
    typeKey(device.get(), KEY_LEFT, 0);
    typeKey(device.get(), KEY_LEFT, 0);
    type("4");  // 495
    EXPECT_STREQ(box->getText(), L"95");
    type("2");
    EXPECT_STREQ(box->getText(), L"295");
}

// A change not typed into the focused box has no text before it that the input system knows: the dialog that
// reads the box judges it (GeneralProcedureFactory puts its last value back).
TEST_F(InputSystemTest, AChangeNotTypedIsLeftToTheDialog) {
    for (s32 id : {INT_EDIT, DOUBLE_EDIT, STRING_EDIT}) {
        gui::IGUIEditBox* box = addEditBox(id, L"x-5");
        receiver.OnEvent(guiEvent(box, gui::EGET_EDITBOX_CHANGED));
        EXPECT_STREQ(box->getText(), L"x-5") << id;
        EXPECT_EQ(input.getRefusal(), L"") << id;
        box->remove();
    }
}

TEST_F(InputSystemTest, EnterLeavesEveryBoxButAMultiLineOne) {
    for (s32 id : {INT_EDIT, DOUBLE_EDIT, STRING_EDIT, NO_EDIT, MULTILINE_STRING_EDIT, DESTINATION_EDIT, 42}) {
        gui::IGUIEditBox* box = addEditBox(id);
        device.gui()->setFocus(box);
        typeKey(device.get(), KEY_RETURN, L'\r');
        EXPECT_EQ(device.gui()->getFocus() == box, id == MULTILINE_STRING_EDIT) << id;
        box->remove();
    }
}

TEST_F(InputSystemTest, MethodComesUpAfterTheFocusingTouchIsLifted) {
    gui::IGUIEditBox* plain = addEditBox(STRING_EDIT);
    const core::position2di p = plain->getAbsolutePosition().getCenter();
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, p.X, p.Y));
    ASSERT_EQ(device.gui()->getFocus(), plain);
    frame();
    EXPECT_FALSE(input.isShown());
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, p.X, p.Y));
    frame();
    EXPECT_TRUE(input.isShown());

    device.gui()->setFocus(nullptr);
    frame();
    EXPECT_FALSE(input.isShown());

    gui::IGUIEditBox* noInput = addEditBox(NO_EDIT, L"", core::recti(100, 100, 500, 130));
    tap(noInput->getAbsolutePosition());
    ASSERT_EQ(device.gui()->getFocus(), noInput);
    frame();
    EXPECT_FALSE(input.isShown());
}

TEST_F(InputSystemTest, ChangeButtonCyclesMethodsAndItsTouchesNeverReachTheQueue) {
    gui::IGUIEditBox* box = addEditBox(STRING_EDIT);
    device.gui()->setFocus(box);
    frame();
    ASSERT_TRUE(input.isShown());
    EXPECT_EQ(input.getCurrentMethod(), InputSystem::kTouchKeyboard);
    receiver.retainEvents([](const SEvent&) { return false; });

    const s32 expected[] = {InputSystem::kWipeInput, InputSystem::kKeyInput, InputSystem::kTouchKeyboard};
    for (s32 method : expected) {
        tap(input.getChangeButton().getRect());
        EXPECT_EQ(input.getCurrentMethod(), method);
        EXPECT_FALSE(receiver.hasEvents());
        EXPECT_EQ(device.gui()->getFocus(), box);  // the GUI never saw the touch
        frame();
    }
}

TEST_F(InputSystemTest, FocusByTapSelectsNumbersAndMovesTheCursorInText) {
    struct Case {
        s32 id;
        const wchar_t* before;
        const wchar_t* after;
    };
    // The tap lands on the left end of the box, which puts the cursor before the first character.
    const Case cases[] = {
        {DOUBLE_EDIT, L"12.5", L"7"},   {INT_EDIT, L"120", L"7"},   {DESTINATION_EDIT, L"EDDF", L"7"},
        {STRING_EDIT, L"abc", L"abc7"}, {NO_EDIT, L"abc", L"7abc"}, {MULTILINE_STRING_EDIT, L"abc", L"7abc"},
        {42, L"abc", L"7abc"},
    };
    for (const Case& c : cases) {
        gui::IGUIEditBox* box = addEditBox(c.id, c.before);
        const core::recti r = box->getAbsolutePosition();
        tap(r.UpperLeftCorner.X + 3, r.getCenter().Y);
        ASSERT_EQ(device.gui()->getFocus(), box);
        frame();
        clock.advance(200);
        frame();  // still within the 0.25 s
        clock.advance(100);
        frame();
        type("7");
        EXPECT_STREQ(box->getText(), c.after) << "id " << c.id;
        box->remove();
    }
}

// A tap on the box that already has the focus: numbers and destinations get their text selected, so the next key
// replaces it wherever the tap landed; in plain text the cursor goes where tapped.
TEST_F(InputSystemTest, ATapOnTheFocusedBoxNeverAppendsToANumber) {
    struct Case {
        s32 id;
        const char* first;  // typed after the focusing tap
        bool tapRight;      // second tap right of the text, else at the box's left end
        const wchar_t* after;
    };
    const Case cases[] = {
        {INT_EDIT, "12", true, L"7"},
        {INT_EDIT, "12", false, L"7"},
        {DOUBLE_EDIT, "2.5", true, L"7"},
        {DESTINATION_EDIT, "ED", true, L"7"},
        {STRING_EDIT, "ab", false, L"7ab"},
        {STRING_EDIT, "ab", true, L"ab7"},
        {MULTILINE_STRING_EDIT, "ab", false, L"7ab"},
    };
    for (const Case& c : cases) {
        gui::IGUIEditBox* box = addEditBox(c.id, L"");
        const core::recti r = box->getAbsolutePosition();
        tap(r);
        frame();
        type(c.first);
        frame();
        tap(c.tapRight ? r.LowerRightCorner.X - 5 : r.UpperLeftCorner.X + 3, r.getCenter().Y);
        ASSERT_EQ(device.gui()->getFocus(), box);
        frame();
        type("7");
        EXPECT_STREQ(box->getText(), c.after) << "id " << c.id << (c.tapRight ? " tapped right" : " tapped left");
        box->remove();
        frame();
    }
}

// Dragging across a focused number box marks what the drag covers, as the engine does; only a tap selects all.
TEST_F(InputSystemTest, ADragOnTheFocusedBoxIsNoTap) {
    gui::IGUIEditBox* box = addEditBox(INT_EDIT, L"");
    const core::recti r = box->getAbsolutePosition();
    tap(r);
    frame();
    type("123");
    frame();
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, r.LowerRightCorner.X - 5, r.getCenter().Y));
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, r.LowerRightCorner.X - 100, r.getCenter().Y));
    frame();
    type("4");
    EXPECT_STREQ(box->getText(), L"1234");
}

TEST_F(InputSystemTest, KeysTypedAfterAFocusingTapReplaceTheTextAtAnySpeed) {
    // However many frames pass between the tap and the keys, the same tap and keys give the same text.
    struct Case {
        int framesBetween;
        s32 msPerFrame;
    };
    const Case cases[] = {{0, 0}, {1, 36}, {1, 1500}, {3, 100}, {12, 36}};
    for (const Case& c : cases) {
        gui::IGUIEditBox* box = addEditBox(DESTINATION_EDIT, L"KHAF");
        const core::recti r = box->getAbsolutePosition();
        tap(r.UpperLeftCorner.X + 3, r.getCenter().Y);
        for (int i = 0; i < c.framesBetween; ++i) {
            clock.advance(c.msPerFrame);
            frame();
        }
        type("os");
        frame();
        type("i");
        EXPECT_STREQ(box->getText(), L"osi") << c.framesBetween << " frames of " << c.msPerFrame << " ms";
        box->remove();
        device.gui()->setFocus(nullptr);
        frame();
    }
}

TEST_F(InputSystemTest, FrameFloorSleepsTheRestOf36Ms) {
    struct Case {
        s64 workMs;
        s64 frameMs;
    };
    const Case cases[] = {{10, 36}, {0, 36}, {35, 36}, {36, 36}, {40, 40}, {200, 200}};
    frame();
    for (const Case& c : cases) {
        const s64 start = clock.now();
        clock.advance(c.workMs);
        const f32 rate = input.update();
        EXPECT_EQ(clock.now() - start, c.frameMs) << c.workMs;
        EXPECT_FLOAT_EQ(rate, 1000.0f / static_cast<f32>(c.frameMs)) << c.workMs;
    }
}

TEST(InputSystemFrameFloor, HoldsOverManyRealFrames) {
    NullDevice device;
    EventReceiver receiver(device.get(), EventReceiver::kDefaultQueueLimit);
    InputContext context;
    context.device = device.get();
    context.eventReceiver = &receiver;
    InputSystem input(context);
    input.update();
    constexpr int kFrames = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) input.update();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only a lower bound: a loaded machine may take longer, never less.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(),
              (kFrames - 1) * InputSystem::kMinFrameMs);
}

TEST_F(InputSystemTest, InputColorFromTheConfiguration) {
    struct Case {
        const char* text;
        u32 color;
    };
    const Case cases[] = {
        {"inputColor.A = 255\ninputColor.R = 200\ninputColor.G = 200\ninputColor.B = 200\n", 0xffc8c8c8},
        {"inputColor.A = 300\ninputColor.R = 1\ninputColor.G = 2\ninputColor.B = 3\n", 0x2c010203},
        {"inputColor.R = 255\n", 0x00ff0000},
        {"[other]\ninputColor.A = 255\n", 0x00000000},
    };
    EXPECT_EQ(input.getInputColor().color, InputSystem::kInitialColor);
    for (const Case& c : cases) {
        IniFile config;
        config.parseText(c.text);
        input.applyInputColor(config);
        EXPECT_EQ(input.getInputColor().color, c.color) << c.text;
    }
}

TEST_F(InputSystemTest, RemovesItselfFromTheQueueWhenDeleted) {
    {
        InputSystem second(context);
        gui::IGUIEditBox* box = addEditBox(INT_EDIT);
        device.gui()->setFocus(box);
        type("a1");
        EXPECT_STREQ(box->getText(), L"1");
        box->remove();
    }
    // Only the fixture's input system listens now; a deleted one would crash here.
    gui::IGUIEditBox* box = addEditBox(INT_EDIT);
    device.gui()->setFocus(box);
    type("b2");
    EXPECT_STREQ(box->getText(), L"2");
}

}  // namespace
