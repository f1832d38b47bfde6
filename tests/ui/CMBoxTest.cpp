/*
 * Opens message boxes on a null device and checks their answers, layout, text measuring and
 * dragging. Input is posted to the device, passes through the fixture's EventReceiver and is read
 * back from its queue as GUI events whose Caller is the box. Boxes are created with new and not
 * deleted here: an answer, or the back key on a box without buttons, takes them out of the GUI.
 * Tests that open a box therefore answer it before they end, and afterwards use its pointer as an
 * address to compare.
 */
#include "ui/CMBox.h"

#include "tests/support/UiTestSupport.h"
#include "ui/EventReceiver.h"
#include "ui/Keys.h"
#include "ui/MessageWindow.h"

#include <gtest/gtest.h>

#include <vector>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

class CMBoxTest : public ::testing::Test {
protected:
    CMBoxTest() : receiver(device.get(), EventReceiver::kDefaultQueueLimit) { device->setEventReceiver(&receiver); }

    gui::IGUIFont* font() const { return device.gui()->getSkin()->getFont(gui::EGDF_DEFAULT); }
    s32 width(const wchar_t* text) const { return static_cast<s32>(font()->getDimension(text).Width); }
    // An empty string still measures one line high, so the result depends on no particular letter.
    s32 lineHeight() const { return static_cast<s32>(font()->getDimension(L"").Height); }

    void click(gui::IGUIElement* element) {
        // The point is worked out before anything is posted, because the click may destroy the
        // element.
        const core::position2di p = element->getAbsolutePosition().getCenter();
        // A button reports its click on the release that follows a press inside it, so both events
        // go to the same point.
        device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, p.X, p.Y));
        device->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, p.X, p.Y));
    }

    // The answers of box found in the queue; everything else is dropped.
    std::vector<SEvent> answersOf(const CMBox* box) {
        // The queue is drained past the first match, so a later call sees just what was posted
        // after this one. The box may already be destroyed, so nothing is read through its
        // pointer.
        std::vector<SEvent> answers;
        while (receiver.hasEvents()) {
            const SEvent e = receiver.popEvent();
            if (e.EventType == EET_GUI_EVENT && e.GUIEvent.Caller == box) answers.push_back(e);
        }
        return answers;
    }

    bool inGui(const CMBox* box) const { return containsElement(device.gui()->getRootGUIElement(), box); }

    // Must stay declared before receiver, whose constructor is given this device; members are
    // built in declaration order.
    NullDevice device;
    EventReceiver receiver;
};

// The other tests compute their expected sizes from this font. With zero widths the loop that
// grows the overlong word would not end.
TEST_F(CMBoxTest, FontMeasuresOnTheNullDriver) {
    ASSERT_NE(font(), nullptr);
    ASSERT_GT(width(L"Yes"), 0);
    ASSERT_GT(lineHeight(), 0);
}

TEST_F(CMBoxTest, AnswersThroughTheQueueAndDestroysItself) {
    enum class Action { ClickFirst, ClickSecond, BackKey };
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        Action action;
        int answers;
        gui::EGUI_EVENT_TYPE kind;
    };
    // A second label without a first gives no buttons at all. The back key then closes the box
    // with no answer, and the kind in those rows is not looked at.
    const Case cases[] = {
        {L"Yes", L"No", Action::ClickFirst, 1, gui::EGET_MESSAGEBOX_YES},
        {L"Yes", L"No", Action::ClickSecond, 1, gui::EGET_MESSAGEBOX_NO},
        {L"Yes", L"No", Action::BackKey, 1, gui::EGET_MESSAGEBOX_NO},
        {L"Ok", nullptr, Action::ClickFirst, 1, gui::EGET_MESSAGEBOX_YES},
        {L"Ok", nullptr, Action::BackKey, 1, gui::EGET_MESSAGEBOX_YES},
        {nullptr, nullptr, Action::BackKey, 0, gui::EGET_MESSAGEBOX_YES},
        {nullptr, L"No", Action::BackKey, 0, gui::EGET_MESSAGEBOX_YES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.first ? "first " : "no first ") << static_cast<int>(c.action));
        auto* box = new CMBox(device.get(), L"Do you really want to delete the selected aircraft?", c.first, c.second,
                              -1, -1, true, 0.75f, 0.75f);
        EXPECT_EQ(box->getFirstButton() != nullptr, c.first != nullptr);
        EXPECT_EQ(box->getSecondButton() != nullptr, c.first != nullptr && c.second != nullptr);
        // Fetched before the input is sent, since the box cannot be asked for its buttons once it
        // has answered.
        gui::IGUIButton* pressed = nullptr;
        switch (c.action) {
            case Action::ClickFirst:
                pressed = box->getFirstButton();
                click(pressed);
                break;
            case Action::ClickSecond:
                pressed = box->getSecondButton();
                click(pressed);
                break;
            case Action::BackKey:
                // The back key stands for the refusing button: No when there are two, otherwise
                // the single Ok, or null when the box has no buttons.
                pressed = box->getSecondButton() ? box->getSecondButton() : box->getFirstButton();
                typeKey(device.get(), KEY_ESCAPE, 27);
                break;
        }
        const std::vector<SEvent> answers = answersOf(box);
        // Stops the test on a wrong count, which also keeps answers[0] below from reading an empty
        // vector.
        ASSERT_EQ(static_cast<int>(answers.size()), c.answers);
        if (c.answers == 1) {
            // A lone Ok button answers with the YES kind, so callers can treat both forms of the
            // box alike.
            EXPECT_EQ(answers[0].GUIEvent.EventType, c.kind);
            EXPECT_EQ(answers[0].GUIEvent.Element, pressed);
        }
        EXPECT_FALSE(inGui(box));
        // The box is gone: another back key reaches nothing and answers nothing.
        typeKey(device.get(), KEY_ESCAPE, 27);
        EXPECT_TRUE(answersOf(box).empty());
    }
}

TEST_F(CMBoxTest, YesSitsRightOfNoAndOkIsCentred) {
    auto* question = new CMBox(device.get(), L"Delete it?", L"Yes", L"No", -1, -1, true, 0.75f, 0.75f);
    // The rectangles are copies, so they stay valid after the back key has destroyed the box.
    const core::recti yes = question->getFirstButton()->getAbsolutePosition();
    const core::recti no = question->getSecondButton()->getAbsolutePosition();
    const core::recti window = question->getWindow()->getAbsolutePosition();
    EXPECT_LT(no.LowerRightCorner.X, yes.UpperLeftCorner.X);
    EXPECT_EQ(no.UpperLeftCorner.X - window.UpperLeftCorner.X, 10);
    EXPECT_EQ(yes.UpperLeftCorner.Y, no.UpperLeftCorner.Y);
    EXPECT_LE(yes.LowerRightCorner.Y, window.LowerRightCorner.Y);
    EXPECT_EQ(window.getCenter().X, 400);
    // Halving an odd height truncates, so the centre may be one pixel off the 300 of a 600 pixel
    // high screen.
    EXPECT_NEAR(window.getCenter().Y, 300, 1);
    typeKey(device.get(), KEY_ESCAPE, 27);

    auto* message = new CMBox(device.get(), L"Error: No radio available.", L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
    const core::recti ok = message->getFirstButton()->getAbsolutePosition();
    const core::recti text = message->getTextElement()->getAbsolutePosition();
    EXPECT_NEAR(ok.getCenter().X, text.getCenter().X, 1);
    EXPECT_EQ(text.getWidth(), width(L"Error: No radio available."));
    EXPECT_EQ(text.getHeight(), lineHeight());
    typeKey(device.get(), KEY_ESCAPE, 27);
}

TEST_F(CMBoxTest, MeasuresWrappedLines) {
    const s32 h = lineHeight();
    const s32 wordA = width(L"aaaa");
    const s32 pair = width(L"aaaa aaaa");
    struct Case {
        const wchar_t* text;
        s32 maxWidth;
        s32 width;
        s32 height;
    };
    // Expected sizes are built from measured words, so they hold for any font metrics. With
    // maxWidth one pixel below pair, the second word moves down: the width falls back to wordA and
    // the height becomes 2 * h.
    const Case cases[] = {
        {L"aaaa", 1000, wordA, h},
        {L"aaaa\n\naaaa", 1000, wordA, 3 * h},   // the empty line counts
        {L"aaaa aaaa", pair, pair, h},           // fits exactly
        {L"aaaa aaaa", pair - 1, wordA, 2 * h},  // the last word wraps as well
        {L"aaaa aaaa aaaa", pair, pair, 2 * h},
        {L"aaaaaaaaaaaaaaaa", wordA, width(L"aaaaaaaaaaaaaaaa"), h},  // never broken inside a word
    };
    for (const Case& c : cases) {
        const core::dimension2du d = measureWrappedText(font(), c.text, c.maxWidth);
        EXPECT_EQ(static_cast<s32>(d.Width), c.width) << core::stringc(c.text).c_str();
        EXPECT_EQ(static_cast<s32>(d.Height), c.height) << core::stringc(c.text).c_str();
    }
}

TEST_F(CMBoxTest, AnOverlongWordIsCutToTheTextArea) {
    // 0.5 of 800 less the margins leaves 380 pixels for the text.
    core::stringw word;
    while (width(word.c_str()) <= 400) word += L"W";
    auto* box = new CMBox(device.get(), word, L"Ok", nullptr, -1, -1, true, 0.5f, 0.5f);
    EXPECT_EQ(box->getTextElement()->getRelativePosition().getWidth(), 380);
    EXPECT_EQ(box->getWindow()->getRelativePosition().getWidth(), 400);
    typeKey(device.get(), KEY_ESCAPE, 27);
}

TEST_F(CMBoxTest, DraggedWindowComesBackOnScreen) {
    auto* box = new CMBox(device.get(), L"Note", L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
    gui::IGUIWindow* window = box->getWindow();
    const core::recti before = window->getRelativePosition();
    // From the centre of an 800 x 600 screen this puts the window wholly past the right edge and
    // above the top, so both axes need correcting.
    window->setRelativePosition(before + core::position2di(900, -700));
    device->getVideoDriver()->beginScene(true, true, video::SColor(0xff000000));
    // Drawing is what brings the window back; the position set above stays as it is until then.
    device.gui()->drawAll();
    device->getVideoDriver()->endScene();
    const core::recti after = window->getRelativePosition();
    EXPECT_EQ(after.getSize(), before.getSize());
    EXPECT_EQ(after.LowerRightCorner.X, 800);
    EXPECT_EQ(after.UpperLeftCorner.Y, 0);
    typeKey(device.get(), KEY_ESCAPE, 27);
}

TEST_F(CMBoxTest, BackKeyAnswersTheBoxBeforeTheDialogBehindIt) {
    gui::IGUIWindow* dialog = device.gui()->addWindow(core::recti(0, 0, 400, 300), true);
    gui::IGUIButton* cancel = device.gui()->addButton(core::recti(10, 10, 100, 40), dialog, -1, L"Cancel");
    // With the box open there are two candidates for the back key: its own button and this target.
    receiver.setBackTarget(cancel);
    auto* box = new CMBox(device.get(), L"Invalid value.", L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
    typeKey(device.get(), KEY_ESCAPE, 27);
    EXPECT_EQ(answersOf(box).size(), 1u);
    EXPECT_EQ(receiver.getBackTarget(), cancel);  // the dialog still has its back key
    typeKey(device.get(), KEY_ESCAPE, 27);
    bool cancelled = false;
    // answersOf has emptied the queue, so a click on Cancel found here comes from the second back
    // key.
    while (receiver.hasEvents()) {
        const SEvent e = receiver.popEvent();
        cancelled |= e.EventType == EET_GUI_EVENT && e.GUIEvent.Caller == cancel &&
                     e.GUIEvent.EventType == gui::EGET_BUTTON_CLICKED;
    }
    EXPECT_TRUE(cancelled);
}

}  // namespace
