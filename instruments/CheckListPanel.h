#pragma once
// Checklists: the full-screen editor of one checklist, and the panel that shows the checklists of an aircraft
// and lets the pilot create, edit and remove them. Changes are saved with the aircraft profiles at once.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <string>
#include <vector>

namespace altivue {

class AircraftData;
class InstrumentContext;
struct Checklist;

// The items of the editor's text: every non-empty line, in order.
std::vector<std::string> checklistItemsFromText(const std::string& text);
// The editor's text of the items: each followed by a newline.
std::string checklistText(const std::vector<std::string>& items);
// The first line (from 1) of the text holding the item separator "|" of the stored profile; 0 when none.
int lineWithSeparator(const std::string& text);

// Runs the checklist editor modally over the checklist: true when closed with Ok (the checklist then holds
// the name and items entered). Ok refuses items holding "|" with a message and keeps the editor open.
bool runChecklistEditor(InstrumentContext* context, Checklist& checklist);

class CheckListPanel : public IPanel {
public:
    explicit CheckListPanel(InstrumentContext* context);
    ~CheckListPanel() override;
    CheckListPanel(const CheckListPanel&) = delete;
    CheckListPanel& operator=(const CheckListPanel&) = delete;

    void onPageChanged() override { hideControls(); }
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "CheckListPanel"; }
    void hideControls() override;

    irr::gui::IGUIComboBox* getAircraftBox() const { return aircraftBox_; }
    irr::gui::IGUIListBox* getChecklistList() const { return checklistList_; }
    irr::gui::IGUIListBox* getItemList() const { return itemList_; }
    irr::gui::IGUIButton* getNewButton() const { return newButton_; }
    irr::gui::IGUIButton* getEditButton() const { return editButton_; }
    irr::gui::IGUIButton* getRemoveButton() const { return removeButton_; }
    irr::gui::IGUIButton* getHelpButton() const { return helpButton_; }
    // The profile the panel shows now; null without one.
    AircraftData* getSelectedAircraft();

private:
    // Follows the aircraft manager's list: refills the aircraft box when profiles were added, removed or
    // renamed, keeping the shown profile selected (or the current one when it is gone).
    void followProfiles();
    void fillAircraftBox(AircraftData* keep);
    void refreshChecklists();
    void refreshItems();
    void saveAndRefresh();
    std::vector<irr::gui::IGUIElement*> elements() const;

    InstrumentContext* context_;
    irr::s32 screenHeight_;
    irr::gui::IGUIStaticText* checklistLabel_ = nullptr;
    irr::gui::IGUIStaticText* aircraftLabel_ = nullptr;
    irr::gui::IGUIComboBox* aircraftBox_ = nullptr;
    irr::gui::IGUIButton* helpButton_ = nullptr;
    irr::gui::IGUIListBox* checklistList_ = nullptr;
    irr::gui::IGUIButton* newButton_ = nullptr;
    irr::gui::IGUIButton* editButton_ = nullptr;
    irr::gui::IGUIButton* removeButton_ = nullptr;
    irr::gui::IGUIListBox* itemList_ = nullptr;
    irr::gui::IGUIElement* removeQuestion_ = nullptr;
    irr::core::recti viewport_;
    // The profiles behind the aircraft box's entries, and the manager's list revision they were taken at.
    std::vector<AircraftData*> shown_;
    unsigned revision_ = 0;
};

class CheckListPanelFactory : public InstrumentFactory {
public:
    explicit CheckListPanelFactory(InstrumentContext* context);
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override { drawStretched(rect); }
};

}  // namespace altivue
