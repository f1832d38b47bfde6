/*
 * Drives the wait indicator with a hand-moved clock and a real event receiver, and checks two GUI
 * helpers, the message window and the tree search. Tests put events into the receiver, directly or
 * through the device, advance the clock and call update, which reads the queue only if enough time
 * has passed since it last drew. What update returns, what it leaves queued and what lands in
 * messages is then compared. The clock must therefore be advanced before each update that is meant
 * to do work.
 */
#include "ui/WaitIndicator.h"

#include "core/Clock.h"
#include "tests/support/UiTestSupport.h"
#include "ui/CMBox.h"
#include "ui/EventReceiver.h"
#include "ui/Keys.h"
#include "ui/MessageWindow.h"

#include <gtest/gtest.h>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

class WaitIndicatorTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list. The indicator comes
    // last, as its context needs the device and the receiver, and the manual clock is in force by
    // then. Registering the receiver lets events posted to the device reach it.
    WaitIndicatorTest()
        : receiver(device.get(), EventReceiver::kDefaultQueueLimit), clockScope(clock), wait(makeContext()) {
        device->setEventReceiver(&receiver);
    }

    // Each call gives a context that shares this fixture's device, receiver and messages. The text
    // is copied into messages, so the pointer need not outlive the callback. The lambda keeps
    // this, so no indicator may outlive the fixture.
    InputContext makeContext() {
        InputContext c;
        c.device = device.get();
        c.eventReceiver = &receiver;
        c.messageScreen = [this](const wchar_t* text) { messages.push_back(text); };
        return c;
    }

    NullDevice device;
    EventReceiver receiver;
    ManualClock clock{10000};
    ScopedManualClock clockScope;
    std::vector<core::stringw> messages;
    WaitIndicator wait;
};

// The clock goes from 10000 to 10060, enough to draw and empty the queue. At 10090 only 30 ms have
// passed since then, so the second event has to stay.
TEST_F(WaitIndicatorTest, DrawsAtMostEvery50Ms) {
    clock.advance(60);
    receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, 1, 1));
    EXPECT_EQ(wait.update(L"Working", 0.5f), 0);
    EXPECT_FALSE(receiver.hasEvents());  // read and dropped
    clock.advance(30);
    receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, 2, 2));
    EXPECT_EQ(wait.update(L"Working", 0.6f), 0);
    EXPECT_TRUE(receiver.hasEvents());  // too soon: nothing read
}

TEST_F(WaitIndicatorTest, CancelReportsOnceAndLeavesLaterEventsQueued) {
    wait.setVisible(true);
    clock.advance(60);
    ASSERT_EQ(wait.update(L"Working", 0.1f), 0);  // places the button
    gui::IGUIButton* cancel = wait.getCancelButton();
    EXPECT_EQ(cancel->getAbsolutePosition(), core::recti(280, 450, 520, 487));
    // The centre is (400, 468) in whole pixels. Press and release go through the device, so that
    // the GUI itself turns them into a click of the button; the key goes straight to the receiver,
    // behind them.
    const core::position2di p = cancel->getAbsolutePosition().getCenter();
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, p.X, p.Y));
    device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, p.X, p.Y));
    receiver.OnEvent(keyEvent(KEY_KEY_A, L'a', true));
    clock.advance(60);
    EXPECT_EQ(wait.update(L"Working", 0.2f), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], core::stringw(L"Please wait..."));
    ASSERT_TRUE(receiver.hasEvents());
    bool keyLeft = false;
    while (receiver.hasEvents()) {
        const SEvent e = receiver.popEvent();
        // Keeps the result true once a key was seen, whatever events follow. The click itself must
        // be used up, or it would be reported to the next reader.
        keyLeft |= e.EventType == EET_KEY_INPUT_EVENT;
        EXPECT_FALSE(e.EventType == EET_GUI_EVENT && e.GUIEvent.Caller == cancel &&
                     e.GUIEvent.EventType == gui::EGET_BUTTON_CLICKED);
    }
    EXPECT_TRUE(keyLeft);
    clock.advance(60);
    EXPECT_EQ(wait.update(L"Working", 0.3f), 0);
}

TEST_F(WaitIndicatorTest, AMessageBoxAnswerOutlivesTheWait) {
    auto* box = new CMBox(device.get(), L"Stop the rebuild?", L"Yes", L"No", -1, -1, true, 0.75f, 0.75f);
    typeKey(device.get(), KEY_ESCAPE, 27);  // answered while the work runs
    receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, 5, 5));
    // Several updates, each 60 ms apart so that each one reads the queue: the answer has to
    // survive all of them, not just the first.
    for (int i = 0; i < 3; ++i) {
        clock.advance(60);
        EXPECT_EQ(wait.update(L"Working", 0.5f), 0);
    }
    int answers = 0;
    while (receiver.hasEvents()) {
        const SEvent e = receiver.popEvent();
        EXPECT_EQ(e.EventType, EET_GUI_EVENT);  // touches and keys are gone
        // The box may be gone after its answer, so the pointer is only compared here, not
        // followed.
        if (e.EventType == EET_GUI_EVENT && e.GUIEvent.Caller == box) {
            EXPECT_EQ(e.GUIEvent.EventType, gui::EGET_MESSAGEBOX_NO);
            ++answers;
        }
    }
    EXPECT_EQ(answers, 1);
}

TEST_F(WaitIndicatorTest, CancelButtonLivesWithTheIndicator) {
    gui::IGUIElement* root = device.gui()->getRootGUIElement();
    auto second = std::make_unique<WaitIndicator>(makeContext());
    gui::IGUIButton* cancel = second->getCancelButton();
    EXPECT_TRUE(containsElement(root, cancel));
    EXPECT_FALSE(cancel->isVisible());
    second->setVisible(true);
    EXPECT_TRUE(cancel->isVisible());
    // After this the button may no longer exist, and its pointer serves only as an address to look
    // for in the tree.
    second.reset();
    EXPECT_FALSE(containsElement(root, cancel));
}

TEST(WaitIndicatorSpinner, TurnsClockwiseInWholeDegrees) {
    struct Case {
        double seconds;
        f32 angle;
    };
    // The cases fit 36 degrees a second, negative, rounded and taken modulo a full turn: 10.5 s
    // give 378, less 360 is 18, so -18; 0.02 s give 0.72, so -1; 0.01 s give 0.36, so 0.
    const Case cases[] = {{10.5, -18.0f}, {0.0, 0.0f}, {1.0, -36.0f}, {10.0, 0.0f}, {0.02, -1.0f}, {0.01, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(WaitIndicator::spinnerAngle(c.seconds), c.angle) << c.seconds;
}

TEST(MessageWindow, PromptWithOrWithoutCancel) {
    NullDevice device;
    for (bool withCancel : {true, false}) {
        gui::IGUIWindow* window =
            addMessageWindow(device.gui(), L"", L"File name:", L"flight", true, withCancel, 1000, 1001, 1002);
        EXPECT_EQ(window->getAbsolutePosition(), core::recti(100, 150, 700, 450));
        gui::IGUIElement* root = device.gui()->getRootGUIElement();
        gui::IGUIElement* edit = root->getElementFromId(1000, true);
        gui::IGUIElement* ok = root->getElementFromId(1001, true);
        gui::IGUIElement* cancel = root->getElementFromId(1002, true);
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_STREQ(edit->getText(), L"flight");
        EXPECT_STREQ(ok->getText(), L"Ok");
        // Relative to the window, which is 600 wide, so 300 is its middle.
        EXPECT_GE(ok->getRelativePosition().UpperLeftCorner.X, 300);  // right half
        EXPECT_EQ(cancel != nullptr, withCancel);
        if (cancel) EXPECT_LE(cancel->getRelativePosition().LowerRightCorner.X, 300);
        // Takes the ids out of the tree again. Otherwise the second round would find the first
        // window's Cancel under 1002 and fail.
        window->remove();
    }
}

TEST(ContainsElement, FindsMembersOfTheTreeOnly) {
    NullDevice device;
    gui::IGUIElement* root = device.gui()->getRootGUIElement();
    gui::IGUIWindow* window = device.gui()->addWindow(core::recti(0, 0, 100, 100));
    gui::IGUIButton* button = device.gui()->addButton(core::recti(0, 0, 10, 10), window);
    gui::IGUIButton* loose = device.gui()->addButton(core::recti(0, 0, 10, 10));
    // An element counts as part of its own tree; the search goes downwards only, so a button does
    // not contain its window.
    EXPECT_TRUE(containsElement(root, root));
    EXPECT_TRUE(containsElement(root, button));
    EXPECT_TRUE(containsElement(window, button));
    EXPECT_FALSE(containsElement(window, loose));
    EXPECT_FALSE(containsElement(button, window));
    // Removing the button drops the tree's reference. This extra one keeps it alive for the check
    // and is given back at the end.
    button->grab();
    button->remove();
    EXPECT_FALSE(containsElement(root, button));
    button->drop();
}

}  // namespace
