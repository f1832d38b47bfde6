/*
 * Feeds made-up input and GUI events to the event receiver on a null device and checks which are
 * absorbed, queued, dropped or turned into a button click. An event meets the listeners in the
 * order they were added, and one that a listener absorbs goes no further; joystick events stop
 * even before that. A true result tells the engine that the event is used up, while a false one
 * lets the GUI have it. Tests call the receiver directly to see that result, and post through the
 * device where the engine has to take part. GUI actions such as a focus change queue reports of
 * their own, so some tests empty the queue before the step they measure.
 */
#include "ui/EventReceiver.h"

#include "core/Logger.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UiTestSupport.h"
#include "ui/ComboBox.h"
#include "ui/Keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

// Counts what it sees and absorbs the events of one type.
class RecordingListener : public IEventReceiver {
public:
    // The type is held as an int so that -1, which matches no event type, makes a listener that
    // absorbs nothing.
    explicit RecordingListener(int absorbType) : absorbType_(absorbType) {}
    bool OnEvent(const SEvent& event) override {
        // Counted before the decision, so an absorbed event is counted too.
        ++seen;
        return static_cast<int>(event.EventType) == absorbType_;
    }
    int seen = 0;

private:
    int absorbType_;
};

class EventReceiverTest : public ::testing::Test {
protected:
    // Registering with the device is what brings posted events and the GUI's own reports to the
    // receiver; without it the tests that post through the device would find an empty queue.
    EventReceiverTest() : receiver(device.get(), EventReceiver::kDefaultQueueLimit) {
        device->setEventReceiver(&receiver);
    }

    // Takes the events oldest first and leaves the queue empty, so it serves both to read a result
    // and to clear leftovers before a step.
    std::vector<SEvent> drain() {
        std::vector<SEvent> events;
        while (receiver.hasEvents()) events.push_back(receiver.popEvent());
        return events;
    }

    // Must stay ahead of the receiver: members are built in this order, and the receiver is given
    // the device's pointer.
    NullDevice device;
    EventReceiver receiver;
};

TEST_F(EventReceiverTest, QueuesOldestFirstAndOverflowDropsOldestInputNotAnswers) {
    gui::IGUIElement* box = device.gui()->getRootGUIElement();
    // A message box's answer waits at the front; then the queue fills up with touches.
    receiver.OnEvent(guiEvent(box, gui::EGET_MESSAGEBOX_YES));
    // 199 moves and the waiting answer make 200 events, which fills the queue exactly. The x
    // values number the moves, so the one that gets lost can be told later.
    for (s32 i = 1; i < 200; ++i) receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, i, 0));
    ASSERT_EQ(receiver.getQueuedCount(), 200);
    // One event too many: the count stays at 200 because an older one has to go.
    receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, 1000, 0));
    EXPECT_EQ(receiver.getQueuedCount(), 200);

    const std::vector<SEvent> events = drain();
    ASSERT_EQ(events.size(), 200u);
    // The answer is older than every move and still survives, since losing it would leave the
    // message box unanswered.
    EXPECT_EQ(events[0].EventType, EET_GUI_EVENT);
    EXPECT_EQ(events[0].GUIEvent.EventType, gui::EGET_MESSAGEBOX_YES);
    EXPECT_EQ(events[1].MouseInput.X, 2);  // the touch at x 1 was the oldest input and made room
    EXPECT_EQ(events[199].MouseInput.X, 1000);
    EXPECT_FALSE(receiver.hasEvents());
}

// With no input event to give up, the limit still holds and the oldest GUI event goes. Four events
// enter a queue of three, so the button click is lost and the other three keep their order.
TEST_F(EventReceiverTest, FullQueueOfGuiEventsDropsTheOldest) {
    EventReceiver small(device.get(), 3);
    gui::IGUIElement* root = device.gui()->getRootGUIElement();
    const gui::EGUI_EVENT_TYPE kinds[] = {gui::EGET_BUTTON_CLICKED, gui::EGET_CHECKBOX_CHANGED, gui::EGET_EDITBOX_ENTER,
                                          gui::EGET_MESSAGEBOX_NO};
    for (gui::EGUI_EVENT_TYPE kind : kinds) small.OnEvent(guiEvent(root, kind));
    ASSERT_EQ(small.getQueuedCount(), 3);
    EXPECT_EQ(small.popEvent().GUIEvent.EventType, gui::EGET_CHECKBOX_CHANGED);
    EXPECT_EQ(small.popEvent().GUIEvent.EventType, gui::EGET_EDITBOX_ENTER);
    EXPECT_EQ(small.popEvent().GUIEvent.EventType, gui::EGET_MESSAGEBOX_NO);
}

TEST_F(EventReceiverTest, ListenersSeeEventsFirstInOrder) {
    RecordingListener keys(EET_KEY_INPUT_EVENT);
    RecordingListener mouse(EET_MOUSE_INPUT_EVENT);
    RecordingListener stranger(EET_KEY_INPUT_EVENT);
    receiver.addListener(&keys);
    receiver.addListener(&mouse);
    receiver.removeListener(&stranger);  // never added: changes nothing

    // A true result means the event was used up, so it reaches neither the later listener nor the
    // queue.
    EXPECT_TRUE(receiver.OnEvent(keyEvent(KEY_KEY_A, L'a', true)));
    EXPECT_EQ(keys.seen, 1);
    EXPECT_EQ(mouse.seen, 0);  // the first listener absorbed it
    EXPECT_FALSE(receiver.hasEvents());

    // The key listener lets this one pass, so both listeners count it before the second absorbs
    // it.
    EXPECT_TRUE(receiver.OnEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 5, 5)));
    EXPECT_EQ(mouse.seen, 1);
    EXPECT_FALSE(receiver.hasEvents());

    // Neither listener absorbs GUI events: both see it, it is queued, and the false result lets it
    // go on.
    EXPECT_FALSE(receiver.OnEvent(guiEvent(nullptr, gui::EGET_BUTTON_CLICKED)));
    EXPECT_EQ(keys.seen, 3);
    EXPECT_EQ(mouse.seen, 2);
    EXPECT_EQ(receiver.getQueuedCount(), 1);

    // The listeners are locals, while the receiver belongs to the fixture and outlives them, so
    // they are taken out before the test ends.
    receiver.removeListener(&keys);
    receiver.removeListener(&mouse);
    EXPECT_FALSE(receiver.OnEvent(keyEvent(KEY_KEY_A, L'a', true)));
    EXPECT_EQ(keys.seen, 3);
    EXPECT_EQ(receiver.getQueuedCount(), 2);
}

TEST_F(EventReceiverTest, JoystickEventsAreNeverQueued) {
    // This listener absorbs nothing, so the true result below must come from the receiver itself.
    RecordingListener listener(-1);
    receiver.addListener(&listener);
    EXPECT_TRUE(receiver.OnEvent(blankEvent(EET_JOYSTICK_INPUT_EVENT)));
    // The event is stopped before the listeners are asked, not merely kept out of the queue.
    EXPECT_EQ(listener.seen, 0);
    EXPECT_FALSE(receiver.hasEvents());
    receiver.removeListener(&listener);
}

TEST_F(EventReceiverTest, BackKeyLeavesAFocusedEditBoxOnly) {
    gui::IGUIButton* cancel = device.gui()->addButton(core::recti(0, 0, 50, 20), nullptr, -1, L"Cancel");
    gui::IGUIEditBox* edit = device.gui()->addEditBox(L"", core::recti(0, 30, 100, 50));
    receiver.setBackTarget(cancel);
    device.gui()->setFocus(edit);
    // Clears what building and focusing the elements may have queued, so that the check below sees
    // the back key's effects alone.
    drain();

    // The last argument makes this a release, the half of the key stroke that triggers the back
    // action. It is used up by taking the focus from the edit box.
    EXPECT_TRUE(receiver.OnEvent(keyEvent(KEY_BROWSER_BACK, 0, false)));
    EXPECT_EQ(device.gui()->getFocus(), nullptr);
    for (const SEvent& e : drain())  // only the GUI's own focus-lost report
        EXPECT_EQ(e.EventType, EET_GUI_EVENT);
    // Leaving the edit box was the whole step back, so the target still waits for the next one.
    EXPECT_EQ(receiver.getBackTarget(), cancel);
}

TEST_F(EventReceiverTest, BackKeyClicksAVisibleTargetOnce) {
    gui::IGUIWindow* window = device.gui()->addWindow(core::recti(0, 0, 200, 200));
    gui::IGUIButton* cancel = device.gui()->addButton(core::recti(0, 0, 50, 20), window, -1, L"Cancel");
    receiver.setBackTarget(cancel);

    // Escape on the desktop keyboard is the back key; the press gets no special treatment.
    device->postEventFromUser(keyEvent(KEY_ESCAPE, 27, true));
    // The release is replaced by a click on the target, so the two key events give one key event
    // and one GUI event.
    device->postEventFromUser(keyEvent(KEY_ESCAPE, 27, false));
    std::vector<SEvent> events = drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].EventType, EET_KEY_INPUT_EVENT);
    // The Escape that was posted arrives in the queue under the back key's code.
    EXPECT_EQ(events[0].KeyInput.Key, KEY_BROWSER_BACK);
    EXPECT_TRUE(events[0].KeyInput.PressedDown);
    EXPECT_EQ(events[1].EventType, EET_GUI_EVENT);
    EXPECT_EQ(events[1].GUIEvent.Caller, cancel);
    EXPECT_EQ(events[1].GUIEvent.EventType, gui::EGET_BUTTON_CLICKED);
    // The target is cleared once clicked, so a second back key cannot press the same button again.
    EXPECT_EQ(receiver.getBackTarget(), nullptr);

    // The target was used up: the next release is an ordinary key event.
    device->postEventFromUser(keyEvent(KEY_ESCAPE, 27, false));
    events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].EventType, EET_KEY_INPUT_EVENT);
    EXPECT_EQ(events[0].KeyInput.Key, KEY_BROWSER_BACK);
}

// An open drop-down list is one step back: the back key closes it and the dialog's Cancel stays for the next.
TEST_F(EventReceiverTest, BackKeyClosesAnOpenDropDownListOnly) {
    gui::IGUIWindow* window = device.gui()->addWindow(core::recti(0, 0, 400, 300));
    gui::IGUIButton* cancel = device.gui()->addButton(core::recti(0, 250, 50, 270), window, -1, L"Cancel");
    ComboBox* combo = addComboBox(device.gui(), core::recti(10, 40, 200, 60), window);
    combo->addItem(L"UDP");
    combo->addItem(L"Log file");
    receiver.setBackTarget(cancel);
    combo->openList();
    ASSERT_NE(combo->getListBox(), nullptr);
    // Drops the reports caused by opening the list, leaving those of the back key.
    drain();

    device->postEventFromUser(keyEvent(KEY_ESCAPE, 27, true));
    device->postEventFromUser(keyEvent(KEY_ESCAPE, 27, false));
    EXPECT_EQ(combo->getListBox(), nullptr);
    // Closing the list may queue GUI reports, so the test does not count them and rules out just a
    // click from Cancel.
    for (const SEvent& e : drain())
        EXPECT_FALSE(e.EventType == EET_GUI_EVENT && e.GUIEvent.Caller == cancel) << "the dialog was cancelled";
    EXPECT_EQ(receiver.getBackTarget(), cancel);

    // The next back key cancels the dialog.
    device->postEventFromUser(keyEvent(KEY_ESCAPE, 27, false));
    const std::vector<SEvent> events = drain();
    ASSERT_FALSE(events.empty());
    // The last event is examined, so others queued before the click do not matter.
    EXPECT_EQ(events.back().GUIEvent.Caller, cancel);
}

// The engine's own lines go into the program's log and are not printed beside it.
TEST_F(EventReceiverTest, EngineLogLinesGoToTheLog) {
    testing_files::TempFolder folder;
    testing::internal::CaptureStdout();
    {
        // The inner block ends the logger before its file is read.
        Logger logger(folder.path());
        // At this level the engine itself holds back the information line, while the warning
        // passes.
        device->getLogger()->setLogLevel(ELL_WARNING);
        device->getLogger()->log("engine warning", ELL_WARNING);
        device->getLogger()->log("engine chatter", ELL_INFORMATION);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string log = testing_files::readFile(folder.path() + "/log.txt");
    EXPECT_NE(log.find("engine warning\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("engine chatter"), std::string::npos);
    // The first and last positions are equal when the text occurs at most once. A second print by
    // the engine would make them differ.
    EXPECT_EQ(output.find("engine warning"), output.rfind("engine warning")) << "printed twice: " << output;
    // The engine also reports its log lines as events, and those must not fill the queue.
    EXPECT_FALSE(receiver.hasEvents());
}

TEST_F(EventReceiverTest, BackKeyDropsATargetThatIsHiddenOrGone) {
    enum class Fault { TargetHidden, AncestorHidden, Removed };
    // Each round sets a new target, because the one before was dropped. Hiding the window leaves
    // the button's own visible flag set, so that round shows that the ancestors count too.
    for (Fault fault : {Fault::TargetHidden, Fault::AncestorHidden, Fault::Removed}) {
        gui::IGUIWindow* window = device.gui()->addWindow(core::recti(0, 0, 200, 200));
        gui::IGUIButton* cancel = device.gui()->addButton(core::recti(0, 0, 50, 20), window, -1, L"Cancel");
        receiver.setBackTarget(cancel);
        if (fault == Fault::TargetHidden) cancel->setVisible(false);
        if (fault == Fault::AncestorHidden) window->setVisible(false);
        if (fault == Fault::Removed) window->remove();  // deletes the button too

        // With no usable target the release is treated as an ordinary key: it is passed on and
        // queued, and no click is made.
        EXPECT_FALSE(receiver.OnEvent(keyEvent(KEY_BROWSER_BACK, 0, false)));
        EXPECT_EQ(receiver.getBackTarget(), nullptr);
        const std::vector<SEvent> events = drain();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].EventType, EET_KEY_INPUT_EVENT);
        // Clears the window for the next round. In the last case it is already deleted and must
        // not be touched again.
        if (fault != Fault::Removed) window->remove();
    }
}

TEST_F(EventReceiverTest, SwallowRectangleHidesMouseEventsFromTheGuiButQueuesThem) {
    const core::recti rect(100, 50, 200, 80);
    receiver.setSwallowRect(&rect);
    struct Case {
        s32 x, y;
        bool swallowed;
    };
    // The edges belong to the rectangle on all four sides: both corner points are inside, and a
    // point one pixel beyond each side is outside.
    const Case cases[] = {{100, 50, true},  {200, 80, true},  {150, 65, true}, {99, 60, false},
                          {201, 60, false}, {150, 49, false}, {150, 81, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, c.x, c.y)), c.swallowed) << c.x << "," << c.y;
        EXPECT_EQ(receiver.OnEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, c.x, c.y)), c.swallowed) << c.x << "," << c.y;
    }
    // Seven points with two events each make 14, so swallowed and passed events are queued alike.
    EXPECT_EQ(receiver.getQueuedCount(), 14);
    EXPECT_FALSE(receiver.OnEvent(keyEvent(KEY_KEY_A, L'a', true)));  // only mouse events are swallowed

    // A null pointer switches the rectangle off, and a point that was swallowed before now passes.
    receiver.setSwallowRect(nullptr);
    EXPECT_FALSE(receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, 150, 65)));
}

TEST_F(EventReceiverTest, RetainEventsKeepsTheChosenOnesInOrder) {
    for (s32 i = 0; i < 6; ++i) receiver.OnEvent(mouseEvent(EMIE_MOUSE_MOVED, i, 0));
    // The test reads the mouse fields without looking at the event type, which holds because
    // nothing but mouse moves was queued. Of x 0 to 5 it keeps 1, 3 and 5.
    receiver.retainEvents([](const SEvent& e) { return e.MouseInput.X % 2 == 1; });
    const std::vector<SEvent> events = drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].MouseInput.X, 1);
    EXPECT_EQ(events[2].MouseInput.X, 5);
}

}  // namespace
