// The program's button and combo box driven by mouse events, on the null driver.

#include <vector>

#include "app/Application.h"
#include "tests/support/DrawingSupport.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"

using namespace irr;

namespace altivue {
namespace {

// Records the GUI events that reach the application.
struct GuiEvents : IEventReceiver {
    struct Seen {
        gui::EGUI_EVENT_TYPE type;
        gui::IGUIElement* caller;
    };
    std::vector<Seen> seen;
    // Returning false lets the event go on to the GUI; a true result for the mouse events that
    // also pass here would keep them from the elements under test.
    bool OnEvent(const SEvent& event) override {
        if (event.EventType == EET_GUI_EVENT) seen.push_back({event.GUIEvent.EventType, event.GUIEvent.Caller});
        return false;
    }
    // Each comparison adds 0 or 1. Callers are compared as pointers and not followed, so entries
    // of removed elements do no harm.
    int count(gui::EGUI_EVENT_TYPE type, gui::IGUIElement* caller) const {
        int n = 0;
        for (const Seen& s : seen) n += s.type == type && s.caller == caller;
        return n;
    }
};

class GuiInputTest : public ::testing::Test {
protected:
    // The receiver sees the events first and then the GUI handles them, so a posted press or
    // release still works the elements.
    void SetUp() override { device->setEventReceiver(&events); }
    // Fills the mouse fields one by one and posts through the device, so the event takes the path
    // of real input. The left button is reported as held for a press alone; with any other kind
    // the state is 0.
    void mouse(EMOUSE_INPUT_EVENT kind, s32 x, s32 y) {
        SEvent event;
        event.EventType = EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = kind;
        event.MouseInput.X = x;
        event.MouseInput.Y = y;
        event.MouseInput.Wheel = 0;
        event.MouseInput.ButtonStates = kind == EMIE_LMOUSE_PRESSED_DOWN ? EMBSM_LEFT : 0;
        event.MouseInput.Shift = event.MouseInput.Control = false;
        device->postEventFromUser(event);
    }
    // Press and release have places of their own, so a test can let go outside the element it
    // pressed.
    void click(s32 x, s32 y, s32 releaseX, s32 releaseY) {
        mouse(EMIE_LMOUSE_PRESSED_DOWN, x, y);
        mouse(EMIE_LMOUSE_LEFT_UP, releaseX, releaseY);
    }

    test::DeviceHolder device{test::createTestDevice(video::EDT_NULL, 1024, 768)};
    // Depends on the device above, which has to be built first.
    gui::IGUIEnvironment* environment = device->getGUIEnvironment();
    GuiEvents events;
};

TEST_F(GuiInputTest, ButtonClicksWhenPressedAndReleasedOnIt) {
    struct Case {
        const char* name;
        bool enabled, push;
        core::position2di release;
        int clicks;
        bool pressedAfter;
    };
    const Case cases[] = {
        {"released on it", true, false, {50, 30}, 1, false},
        {"released outside", true, false, {300, 300}, 0, false},
        {"disabled", false, false, {50, 30}, 0, false},
        {"push button", true, true, {50, 30}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button may be given the address of one removed earlier, so old entries could
        // otherwise count as its clicks.
        events.seen.clear();
        gui::IGUIButton* button = addButton(environment, core::recti(10, 10, 110, 50), nullptr, 21, L"Ok");
        button->setEnabled(c.enabled);
        // A push button keeps its pressed state after the click, which is what the last case
        // expects.
        button->setIsPushButton(c.push);
        // The press at (50,30) lies inside the button, which spans x 10 to 110 and y 10 to 50; the
        // case decides where the release falls.
        click(50, 30, c.release.X, c.release.Y);
        EXPECT_EQ(events.count(gui::EGET_BUTTON_CLICKED, button), c.clicks);
        EXPECT_EQ(button->isPressed(), c.pressedAfter);
        // The buttons share one place, so this one must go before the next round's clicks.
        button->remove();
    }
}

TEST_F(GuiInputTest, ButtonFactoryMatchesTheEnginesCall) {
    gui::IGUIElement* parent = environment->addTab(core::recti(0, 0, 500, 500));
    gui::IGUIButton* button = addButton(environment, core::recti(1, 2, 3, 4), parent, 7, L"Caption", L"Tip");
    EXPECT_EQ(button->getParent(), parent);
    EXPECT_EQ(button->getID(), 7);
    EXPECT_EQ(button->getType(), gui::EGUIET_BUTTON);
    EXPECT_EQ(core::stringw(button->getText()), L"Caption");
    EXPECT_EQ(core::stringw(button->getToolTipText()), L"Tip");
    // The factory has given up its own reference, so the caller owns nothing and removing the
    // button from its parent frees it.
    EXPECT_EQ(button->getReferenceCount(), 1);  // the parent's reference only
    // Without a parent the button goes to the root element.
    EXPECT_EQ(addButton(environment, core::recti(0, 0, 1, 1))->getParent(), environment->getRootGUIElement());
}

class ComboBoxTest : public GuiInputTest {
protected:
    // The data starts at 100 so that it cannot be mistaken for the row's index: item 2 has the
    // text "2" and the data 102.
    ComboBox* boxWith(int items, const core::recti& rect = core::recti(100, 100, 400, 140)) {
        ComboBox* box = addComboBox(environment, rect);
        for (int i = 0; i < items; ++i) box->addItem(core::stringw(i).c_str(), static_cast<u32>(100 + i));
        return box;
    }
};

TEST_F(ComboBoxTest, DropDownRowsTakeTheSetHeight) {
    // The default row height depends on the skin's font, so it is worked out here in place of a
    // fixed number.
    const s32 fontRow = static_cast<s32>(environment->getSkin()->getFont()->getDimension(L"A").Height) + 4;
    struct Case {
        int items;
        s32 itemHeight;
        s32 listHeight;
    };
    const Case cases[] = {
        {3, 30, 90},
        {8, 30, 150},         // at most five rows show
        {3, 0, 3 * fontRow},  // the default: the font's "A" plus 4
        {0, 30, 30},          // an empty box still opens one row
    };
    for (const Case& c : cases) {
        ComboBox* box = boxWith(c.items);
        EXPECT_TRUE(setComboBoxItemHeight(box, c.itemHeight));
        EXPECT_EQ(box->getRowHeight(), c.itemHeight > 0 ? c.itemHeight : fontRow);
        box->openList();
        ASSERT_NE(box->getListBox(), nullptr);
        const core::recti list = box->getListBox()->getAbsolutePosition();
        // The height is the row height times the rows shown, between one and five: 8 items of 30
        // pixels give 5 x 30 = 150, not 240.
        EXPECT_EQ(list.getHeight(), c.listHeight) << c.items << " items";
        EXPECT_EQ(list.UpperLeftCorner.Y, 140);  // right below the box
        EXPECT_EQ(box->getListBox()->getItemCount(), static_cast<u32>(c.items));
        // The boxes share one place, so each is removed before the next one opens its list.
        box->remove();
    }
}

// Five rows of 48 need 240 pixels. Below the box they would end at 740 + 240 = 980, past the
// screen's 768, so the list takes y 460 to 700 and ends at the box's top edge.
TEST_F(ComboBoxTest, ListNearTheBottomOpensAbove) {
    ComboBox* box = boxWith(5, core::recti(100, 700, 400, 740));
    box->setItemHeight(48);
    box->openList();
    ASSERT_NE(box->getListBox(), nullptr);
    EXPECT_EQ(box->getListBox()->getAbsolutePosition(), core::recti(100, 700 - 240, 400, 700));
}

TEST_F(ComboBoxTest, TappingARowSelectsItAndReportsTheChange) {
    ComboBox* box = boxWith(4);
    box->setItemHeight(40);
    // Adding items to an empty box selects the first one, so the tap below has to change the
    // selection.
    EXPECT_EQ(box->getSelected(), 0);
    click(200, 120, 200, 120);  // opens the list below the box: rows at 140, 180, 220, 260
    ASSERT_NE(box->getListBox(), nullptr);
    // 230 is 90 pixels below the list's top at 140, and 90 / 40 gives row 2, counted from 0.
    click(200, 230, 200, 230);
    // Choosing a row also closes the list.
    EXPECT_EQ(box->getListBox(), nullptr);
    EXPECT_EQ(box->getSelected(), 2);
    EXPECT_EQ(box->getItemData(2), 102u);
    // Opening the list reports no change; the one report comes from choosing a row other than the
    // selected one.
    EXPECT_EQ(events.count(gui::EGET_COMBO_BOX_CHANGED, box), 1);
}

TEST_F(ComboBoxTest, OnlyOurComboBoxesTakeARowHeight) {
    gui::IGUIComboBox* engines = environment->addComboBox(core::recti(0, 0, 100, 20));
    // The engine's own combo box has no such setting: the call refuses it with false and accepts a
    // box made by addComboBox.
    EXPECT_FALSE(setComboBoxItemHeight(engines, 30));
    EXPECT_TRUE(setComboBoxItemHeight(boxWith(1), 30));
    // The application's helper reaches the same setter; 0 gives the default back.
    ComboBox* box = boxWith(2);
    // This helper returns nothing, so its effect is read back from the box.
    setComboRowHeight(box, 48);
    EXPECT_EQ(box->getItemHeight(), 48);
    setComboRowHeight(box, 0);
    EXPECT_EQ(box->getItemHeight(), 0);
    setComboRowHeight(engines, 48);  // left as it is
}

}  // namespace
}  // namespace altivue
