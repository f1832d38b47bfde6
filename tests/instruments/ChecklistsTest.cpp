// Checklists: the editor driven from a scripted device, the checklist panel's lists, its saving through the
// aircraft profiles, and its following of profile changes, on the null driver.

#include "InstrumentTestSupport.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "instruments/CheckListPanel.h"
#include "tests/support/ScriptedDevice.h"
#include "ui/CMBox.h"

#include <gtest/gtest.h>

namespace altivue {
namespace {

// The event is built by hand and passed straight to a panel's onEvent, which skips the mouse and
// the event queue. The braces set the rest of the event to zero.
irr::SEvent click(irr::gui::IGUIElement* caller) {
    irr::SEvent event{};
    event.EventType = irr::EET_GUI_EVENT;
    event.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    event.GUIEvent.Caller = caller;
    return event;
}

TEST(ChecklistText, LinesAndSeparator) {
    const std::vector<std::string> two = {"Fuel on", "Mixture rich"};
    EXPECT_EQ(checklistItemsFromText("Fuel on\n\n\nMixture rich\n\n"), two);
    EXPECT_EQ(checklistItemsFromText(checklistText(two)), two);
    EXPECT_EQ(checklistText(two), "Fuel on\nMixture rich\n");
    EXPECT_TRUE(checklistItemsFromText("\n\n").empty());
    EXPECT_EQ(lineWithSeparator("a\nb|c\n"), 2);
    EXPECT_EQ(lineWithSeparator("|"), 1);
    EXPECT_EQ(lineWithSeparator("a\nb\n"), 0);
}

// Unlike a test that builds its own manager, these tests change the profiles of the context's
// manager, because the panel is given only the context. root and manager are borrowed pointers
// that live as long as app.
class Checklists : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(app.context, nullptr);
        root = app.device->getGUIEnvironment()->getRootGUIElement();
        manager = app.context->aircraftManager.get();
        // Two profiles, the second current.
        while (manager->getCount() < 2) manager->addAircraft(new AircraftData);
        // A first start leaves one profile, so the loop adds one more, and that new one becomes
        // current. The names make the two distinguishable, and the save gives the file comparisons
        // a known starting point.
        manager->getAircraft(0)->name = "First";
        manager->getAircraft(1)->name = "Second";
        manager->save();
    }
    // The profiles as the file holds them now.
    IniFile storedProfiles() {
        IniFile ini;
        ini.load(app.context->getFullPath("data/aircrafts.ini"));
        return ini;
    }
    // The one render call lays the panel out over the whole window before a test sends it events.
    // The caller owns the panel and drops it at the end of the test body, before the fixture's
    // app.
    std::unique_ptr<CheckListPanel> makePanel() {
        auto panel = std::make_unique<CheckListPanel>(app.context.get());
        irr::core::recti viewport(0, 0, 800, 600);
        panel->render(viewport);
        return panel;
    }
    // The editor's box of that id: the shown one added last.
    irr::gui::IGUIEditBox* box(irr::s32 id) { return static_cast<irr::gui::IGUIEditBox*>(lastWithId(root, id)); }
    // Searches depth first from the last child to the first, so the newest matching box wins over
    // older ones with the same id. A hidden element ends the search in its whole subtree. The type
    // check is what makes the cast in box() valid.
    static irr::gui::IGUIElement* lastWithId(irr::gui::IGUIElement* element, irr::s32 id) {
        if (!element->isVisible()) return nullptr;
        const auto& children = element->getChildren();
        // Walking backwards past the first child gives a null iterator, which is also what end()
        // returns in Irrlicht's list, so the same comparison ends the loop in this direction and
        // for an empty list.
        for (auto it = children.getLast(); it != children.end(); --it)
            if (irr::gui::IGUIElement* found = lastWithId(*it, id)) return found;
        return element->getID() == id && element->getType() == irr::gui::EGUIET_EDIT_BOX ? element : nullptr;
    }

    test::ScriptedApp app{irr::video::EDT_NULL, 800, 600, 2000};
    irr::gui::IGUIElement* root = nullptr;
    AircraftManager* manager = nullptr;
};

TEST_F(Checklists, NewWithOkStoresTheNonEmptyLines) {
    std::unique_ptr<CheckListPanel> panel = makePanel();
    AircraftData* second = manager->getAircraft(manager->getCurrentIndex());
    ASSERT_EQ(panel->getSelectedAircraft(), second);
    test::ScriptedDevice& script = *app.script;
    script.wait(2);
    // The steps are queued before the click, because the editor runs its own loop inside onEvent
    // and that call returns only when the editor is closed. Queued afterwards, they would come too
    // late to close it.
    script.then([&] {
        box(-3)->setText(L"Before takeoff");
        // The text holds two filled lines among empty ones, so just two items may be stored. As
        // the checks show, box -3 holds the checklist's name and box -5 its items.
        box(-5)->setText(L"Flaps 10\n\n\nTrim set\n\n");
        script.click(test::lastShown(root, L"Ok"));
    });
    panel->onEvent(click(panel->getNewButton()));
    ASSERT_EQ(second->getChecklistCount(), 1);
    EXPECT_EQ(second->checklists[0].name, "Before takeoff");
    EXPECT_EQ(second->checklists[0].items, (std::vector<std::string>{"Flaps 10", "Trim set"}));
    // The new checklist is selected at once, so the item list already shows its two items.
    EXPECT_EQ(panel->getChecklistList()->getItemCount(), 1u);
    EXPECT_EQ(panel->getItemList()->getItemCount(), 2u);
    // Saved at once.
    IniFile stored = storedProfiles();
    EXPECT_EQ(stored.getValue("A" + std::to_string(manager->getCurrentIndex()), "L0"), "Flaps 10|Trim set");
}

TEST_F(Checklists, NewWithCancelChangesNothing) {
    std::unique_ptr<CheckListPanel> panel = makePanel();
    // The file is read before the editor opens and again after Cancel, so a save that should not
    // happen would show up as a difference in the sections.
    const IniFile before = storedProfiles();
    test::ScriptedDevice& script = *app.script;
    script.wait(2);
    script.then([&] {
        box(-5)->setText(L"Something");
        script.click(test::lastShown(root, L"Cancel"));
    });
    panel->onEvent(click(panel->getNewButton()));
    EXPECT_EQ(panel->getSelectedAircraft()->getChecklistCount(), 0);
    EXPECT_EQ(storedProfiles().getSections(), before.getSections());
}

TEST_F(Checklists, ItemWithTheSeparatorIsRefused) {
    AircraftData* second = manager->getAircraft(manager->getCurrentIndex());
    second->addChecklist();
    second->checklists[0] = {"Landing", {"Gear down"}};
    std::unique_ptr<CheckListPanel> panel = makePanel();
    test::ScriptedDevice& script = *app.script;
    // The message exists only while onEvent is running, so its presence is noted in a flag and
    // checked afterwards. The flag starts as false, so a step that never ran fails the test too.
    bool refused = false;
    script.wait(2);
    script.then([&] {
        EXPECT_EQ(std::wstring(box(-5)->getText()), L"Gear down\n");
        box(-5)->setText(L"Gear down\nFlaps full|check\n");
        script.click(test::lastShown(root, L"Ok"));
    });
    script.wait(2);
    script.then([&] {
        refused = test::lastShown(root, L"Error: A checklist item cannot contain \"|\" (line 2).") != nullptr;
        script.click(test::lastShown(root, L"Ok"));  // the message's own Ok, added last
    });
    script.wait(2);
    script.then([&] {
        // The editor is still open after the refusal, so the text can be corrected in place. The
        // comma version has no bar and is accepted.
        box(-5)->setText(L"Gear down\nFlaps full, check\n");
        script.click(test::lastShown(root, L"Ok"));
    });
    panel->onEvent(click(panel->getEditButton()));
    EXPECT_TRUE(refused);
    const std::vector<std::string> items = {"Gear down", "Flaps full, check"};
    EXPECT_EQ(second->checklists[0].items, items);
    // The stored profile reads back the same items.
    IniFile stored = storedProfiles();
    AircraftData reread(stored, "A" + std::to_string(manager->getCurrentIndex()));
    ASSERT_EQ(reread.getChecklistCount(), 1);
    EXPECT_EQ(reread.checklists[0].items, items);
}

TEST_F(Checklists, PanelFollowsADeleteInTheAircraftDialog) {
    std::unique_ptr<CheckListPanel> panel = makePanel();
    AircraftData* second = manager->getAircraft(1);
    ASSERT_EQ(panel->getSelectedAircraft(), second);
    // The aircraft dialog deletes the first profile: the second moves to index 0.
    std::unique_ptr<AircraftData> removed = manager->removeAircraft(0);
    // Destroying the removed profile leaves the second as the only one. The panel has to follow
    // the profile itself and not its old index: the second was at 1 and is now at 0.
    removed.reset();
    EXPECT_EQ(panel->getSelectedAircraft(), second);
    EXPECT_EQ(panel->getAircraftBox()->getItemCount(), 1u);
    EXPECT_EQ(std::wstring(panel->getAircraftBox()->getItem(0)), L"Second");
    // An edit from the panel reaches the profile it shows.
    test::ScriptedDevice& script = *app.script;
    script.wait(2);
    script.then([&] {
        box(-3)->setText(L"Run-up");
        box(-5)->setText(L"Mags\n");
        script.click(test::lastShown(root, L"Ok"));
    });
    panel->onEvent(click(panel->getNewButton()));
    ASSERT_EQ(second->getChecklistCount(), 1);
    EXPECT_EQ(second->checklists[0].name, "Run-up");
}

TEST_F(Checklists, AnotherAircraftInThePanelLeavesTheCurrentOne) {
    manager->getAircraft(0)->checklists = {{"A", {"1"}}, {"B", {"2", "3"}}};
    std::unique_ptr<CheckListPanel> panel = makePanel();
    const int current = manager->getCurrentIndex();
    panel->getAircraftBox()->setSelected(0);
    // Selecting an entry in code sends no event, so the change is reported by hand as the GUI
    // would do it.
    irr::SEvent changed{};
    changed.EventType = irr::EET_GUI_EVENT;
    changed.GUIEvent.EventType = irr::gui::EGET_COMBO_BOX_CHANGED;
    changed.GUIEvent.Caller = panel->getAircraftBox();
    EXPECT_TRUE(panel->onEvent(changed));
    // The panel lists both checklists of the first profile and selects the first of them, A, whose
    // one item fills the item list. The manager's current index must not move with this choice.
    EXPECT_EQ(panel->getChecklistList()->getItemCount(), 2u);
    EXPECT_EQ(panel->getItemList()->getItemCount(), 1u);
    EXPECT_EQ(manager->getCurrentIndex(), current);
    // Remove with Yes deletes the selected checklist and saves.
    panel->onEvent(click(panel->getRemoveButton()));
    ASSERT_NE(test::lastShown(root, L"Do you really want to delete the selected Checklist?"), nullptr);
    irr::gui::IGUIElement* question = nullptr;
    // Unlike the editor, the question does not block: onEvent has returned and the box is still a
    // child of the root. The loop keeps the last such box, which the answer event then names as
    // its caller.
    for (irr::gui::IGUIElement* child : root->getChildren())
        if (dynamic_cast<CMBox*>(child)) question = child;
    ASSERT_NE(question, nullptr);
    irr::SEvent yes{};
    yes.EventType = irr::EET_GUI_EVENT;
    yes.GUIEvent.EventType = irr::gui::EGET_MESSAGEBOX_YES;
    yes.GUIEvent.Caller = question;
    panel->onEvent(yes);
    // A was the selected checklist, so B moves from index 1 to 0, both in memory and in the file.
    EXPECT_EQ(manager->getAircraft(0)->getChecklistCount(), 1);
    EXPECT_EQ(manager->getAircraft(0)->checklists[0].name, "B");
    EXPECT_EQ(storedProfiles().getValue("A0", "L0.Name"), "B");
}

TEST_F(Checklists, TapsInsideAreKept) {
    auto panel = std::make_unique<CheckListPanel>(app.context.get());
    irr::core::recti viewport(100, 100, 400, 400);
    panel->render(viewport);
    irr::SEvent tap{};
    tap.EventType = irr::EET_MOUSE_INPUT_EVENT;
    tap.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    // (400, 100) is the upper right corner of the viewport and still counts as inside, where false
    // means that the tap was consumed. One pixel further, at 401, the tap is passed on with true.
    tap.MouseInput.X = 400;
    tap.MouseInput.Y = 100;
    EXPECT_FALSE(panel->onEvent(tap)) << "edges included";
    tap.MouseInput.X = 401;
    EXPECT_TRUE(panel->onEvent(tap));
    // A page change hides the panel's controls, which otherwise would stay on the screen of the
    // next page.
    panel->onPageChanged();
    EXPECT_FALSE(panel->getItemList()->isVisible());
}

}  // namespace
}  // namespace altivue
