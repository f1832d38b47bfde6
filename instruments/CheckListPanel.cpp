/*
 * Lets the user choose an aircraft profile, browse its checklists and add, edit or remove them.
 * Selection flows one way: the aircraft box decides what the checklist list holds, and that list
 * decides which items are shown, so refreshes run in this order. The boxes work with indexes into
 * the aircraft manager's profiles, which can change elsewhere; followProfiles() compares revisions
 * and refills the boxes before an index is used. Accepted changes go through saveAndRefresh(). The
 * editor is a separate modal window over the whole screen that writes to the checklist only on Ok.
 */
#include "instruments/CheckListPanel.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "instruments/InstrumentContext.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/ComboBox.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/Renderer2D.h"

#include <algorithm>

namespace altivue {

namespace {

constexpr irr::u32 kChecklistGrey = 0xff808080;
constexpr irr::s32 kNameBoxId = -3;
constexpr irr::s32 kItemsBoxId = -5;
const char* const kChecklistHelp = "Checklists.hti";

}  // namespace

// Empty lines are dropped, so "Flaps\n\nFuel\n" gives two items, and the line break that
// checklistText() puts after the last item adds none.
std::vector<std::string> checklistItemsFromText(const std::string& text) {
    std::vector<std::string> items;
    for (const std::string& line : split(text, '\n'))
        if (!line.empty()) items.push_back(line);
    return items;
}

// Ends each item with a line break, the last one too; no items give an empty text.
std::string checklistText(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += item + "\n";
    return text;
}

// Lines count from 1 and the first hit wins: "Fuel\nOil|Gas" gives 2. Because 0 means that there
// is none, the result can be used directly as a condition.
int lineWithSeparator(const std::string& text) {
    int line = 1;
    for (char c : text) {
        if (c == '|') return line;
        if (c == '\n') ++line;
    }
    return 0;
}

// Blocks in its own event loop until Ok or Cancel ends it. Returns true only after Ok with a valid
// text; otherwise the checklist is unchanged.
bool runChecklistEditor(InstrumentContext* context, Checklist& checklist) {
    irr::gui::IGUIEnvironment* gui = context->device->getGUIEnvironment();
    const irr::core::dimension2du size = context->device->getVideoDriver()->getScreenSize();
    const irr::s32 W = static_cast<irr::s32>(size.Width), H = static_cast<irr::s32>(size.Height);
    const irr::core::recti whole(0, 0, W, H);
    irr::gui::IGUIWindow* window = gui->addWindow(whole, false, L"");
    window->setDrawTitlebar(false);
    window->getCloseButton()->setVisible(false);
    irr::gui::IGUIStaticText* nameLabel =
        gui->addStaticText(L"Checklist Name: ", irr::core::recti(10, 10, W / 4, H / 16 + 10), false, false, window);
    nameLabel->setTextAlignment(irr::gui::EGUIA_LOWERRIGHT, irr::gui::EGUIA_CENTER);
    irr::gui::IGUIEditBox* nameBox = gui->addEditBox(
        toWide(checklist.name).c_str(), irr::core::recti(W / 4, 10, W - 10, H / 16 + 10), true, window, kNameBoxId);
    irr::gui::IGUIStaticText* itemsLabel =
        gui->addStaticText(L"Checklist (each line corresponds to a checklist item):",
                           irr::core::recti(10, H / 16 + 15, W - 10, H / 8 + 15), false, false, window);
    itemsLabel->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    irr::gui::IGUIEditBox* itemsBox =
        gui->addEditBox(toWide(checklistText(checklist.items)).c_str(),
                        irr::core::recti(10, H / 8 + 20, W - 10, H / 2 - 5), true, window, kItemsBoxId);
    itemsBox->setMultiLine(true);
    // Without wrapping, a long item stays on one line, so the lines the user sees match the items
    // and the line number in the error message.
    itemsBox->setWordWrap(false);
    itemsBox->setAutoScroll(true);
    itemsBox->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_UPPERLEFT);
    // k counts sevenths of the width. With W = 700, button 1 spans 100 to 200, button 3 spans 300
    // to 400 and button 5 spans 500 to 600, which leaves equal gaps.
    const auto button = [&](int k, const wchar_t* text) {
        return addButton(gui, irr::core::recti(k * W / 7, H - 10 - H / 16, (k + 1) * W / 7, H - 10), window, -1, text);
    };
    irr::gui::IGUIButton* cancel = button(1, L"Cancel");
    irr::gui::IGUIButton* help = button(3, L"Help");
    irr::gui::IGUIButton* ok = button(5, L"Ok");
    gui->setFocus(window);

    bool done = false, accepted = false;
    ModalLoopStyle style;
    style.updateSensors = true;
    style.screenEvents = false;
    ModalLoop loop(*context, style);
    loop.setBackTarget(cancel);
    // Irrlicht windows can be dragged, so the window is put back over the whole screen again and
    // again.
    loop.beforeEvents = [&] { window->setRelativePosition(whole); };
    // Captures the locals by reference, which works because loop.run() finishes before this
    // function returns.
    loop.onEvent = [&](const irr::SEvent& event) {
        if (event.EventType != irr::EET_GUI_EVENT || event.GUIEvent.EventType != irr::gui::EGET_BUTTON_CLICKED) return;
        irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
        if (caller == cancel) {
            done = true;
        } else if (caller == help) {
            if (context->screen) context->screen->showHelp(kChecklistHelp);
        } else if (caller == ok) {
            const std::string text = toNarrow(itemsBox->getText());
            // The stored profile joins items with "|": an item holding one would come back split.
            if (const int line = lineWithSeparator(text)) {
                new CMBox(
                    context->device,
                    toWide("Error: A checklist item cannot contain \"|\" (line " + intToString(line) + ").").c_str(),
                    L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
                // Leaves done false: the editor stays open with the text as typed, and neither
                // name nor items have been written.
                return;
            }
            checklist.name = toNarrow(nameBox->getText());
            checklist.items = checklistItemsFromText(text);
            accepted = done = true;
        }
    };
    loop.run([&] { return done; });
    // Takes the child elements along, so the edit boxes must not be read after this. Their texts
    // were copied when Ok was handled.
    window->remove();
    return accepted;
}

// ---- CheckListPanel ----

CheckListPanel::CheckListPanel(InstrumentContext* context) : context_(context) {
    irr::gui::IGUIEnvironment* gui = context->device->getGUIEnvironment();
    screenHeight_ = static_cast<irr::s32>(context->device->getVideoDriver()->getScreenSize().Height);
    // A placeholder size. The elements stay hidden until render() gives them their real places.
    const irr::core::recti small(0, 0, 10, 10);
    checklistLabel_ = gui->addStaticText(L"Checklist: ", small);
    checklistLabel_->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    aircraftLabel_ = gui->addStaticText(L"for aircraft: ", small);
    aircraftLabel_->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    ComboBox* combo = addComboBox(gui, small, nullptr);
    combo->setItemHeight(screenHeight_ / 16);
    aircraftBox_ = combo;
    helpButton_ = addButton(gui, small, nullptr, -1, L"Help");
    checklistList_ = gui->addListBox(small, nullptr, -1, true);
    checklistList_->setItemHeight(screenHeight_ / 16);
    newButton_ = addButton(gui, small, nullptr, -1, L"New");
    editButton_ = addButton(gui, small, nullptr, -1, L"Edit");
    removeButton_ = addButton(gui, small, nullptr, -1, L"Remove");
    itemList_ = gui->addListBox(small, nullptr, -1, true);
    itemList_->setItemHeight(screenHeight_ / 16);
    hideControls();

    AircraftManager* manager = context->aircraftManager.get();
    // Starts with the current aircraft. The three calls must keep this order, as each list is
    // filled from the selection made before it.
    fillAircraftBox(manager ? manager->getAircraft(manager->getCurrentIndex()) : nullptr);
    refreshChecklists();
    refreshItems();
}

// The elements belong to the GUI environment, not to this object, and would stay on the screen if
// they were not removed here.
CheckListPanel::~CheckListPanel() {
    for (irr::gui::IGUIElement* element : elements()) element->remove();
}

// The one list behind hiding, showing and removing. A new control has to be added here, or it
// would outlive the panel.
std::vector<irr::gui::IGUIElement*> CheckListPanel::elements() const {
    return {checklistLabel_, aircraftLabel_, aircraftBox_,  helpButton_, checklistList_,
            newButton_,      editButton_,    removeButton_, itemList_};
}

// Lasts until the next render(), which shows all of them again.
void CheckListPanel::hideControls() {
    for (irr::gui::IGUIElement* element : elements()) element->setVisible(false);
}

// Fills the box and selects the profile given as keep. That pointer is only compared and not
// followed, so a profile the manager no longer holds is simply not found.
void CheckListPanel::fillAircraftBox(AircraftData* keep) {
    AircraftManager* manager = context_->aircraftManager.get();
    aircraftBox_->clear();
    shown_.clear();
    // Noting the revision here is what stops followProfiles() from refilling the box on each call.
    revision_ = manager ? manager->getRevision() : 0;
    if (!manager) return;
    irr::s32 selected = -1;
    for (int i = 0; i < manager->getCount(); ++i) {
        AircraftData* profile = manager->getAircraft(i);
        shown_.push_back(profile);
        aircraftBox_->addItem(toWide(profile->name).c_str());
        if (profile == keep) selected = i;
    }
    // Falls back to the current aircraft, or to the first one if that index is out of range.
    // Without profiles the selection stays -1.
    if (selected < 0 && !shown_.empty()) {
        const int current = manager->getCurrentIndex();
        selected = current >= 0 && current < manager->getCount() ? current : 0;
    }
    aircraftBox_->setSelected(selected);
}

void CheckListPanel::followProfiles() {
    AircraftManager* manager = context_->aircraftManager.get();
    if (!manager || manager->getRevision() == revision_) return;
    const irr::s32 selected = aircraftBox_->getSelected();
    // Looks the profile up in shown_, the list as it was when the box was filled, because the
    // manager's indexes may have moved. If the first of three profiles is removed while the third
    // is selected, index 2 still finds the right pointer here, and the refill selects it at index
    // 1.
    AircraftData* shown = selected >= 0 && selected < static_cast<irr::s32>(shown_.size())
                              ? shown_[static_cast<std::size_t>(selected)]
                              : nullptr;
    fillAircraftBox(shown);
    refreshChecklists();
    refreshItems();
}

// Brings the box up to date first, so that its index fits the manager's present list. This may
// refill the lists and move their selections.
AircraftData* CheckListPanel::getSelectedAircraft() {
    followProfiles();
    AircraftManager* manager = context_->aircraftManager.get();
    const irr::s32 selected = aircraftBox_->getSelected();
    return manager && selected >= 0 ? manager->getAircraft(selected) : nullptr;
}

// Uses the box's index as it stands, so the box must already match the manager. The first
// checklist becomes the selected one, whichever was selected before.
void CheckListPanel::refreshChecklists() {
    checklistList_->clear();
    AircraftManager* manager = context_->aircraftManager.get();
    const irr::s32 selected = aircraftBox_->getSelected();
    AircraftData* profile = manager && selected >= 0 ? manager->getAircraft(selected) : nullptr;
    if (!profile) return;
    for (const Checklist& checklist : profile->checklists) checklistList_->addItem(toWide(checklist.name).c_str());
    if (profile->getChecklistCount() > 0) checklistList_->setSelected(0);
}

void CheckListPanel::refreshItems() {
    itemList_->clear();
    AircraftManager* manager = context_->aircraftManager.get();
    const irr::s32 selected = aircraftBox_->getSelected();
    AircraftData* profile = manager && selected >= 0 ? manager->getAircraft(selected) : nullptr;
    // Without a selected checklist the lookup yields null and the item list stays empty.
    const Checklist* checklist = profile ? profile->getChecklist(checklistList_->getSelected()) : nullptr;
    if (!checklist) return;
    for (const std::string& item : checklist->items) itemList_->addItem(toWide(item).c_str());
    if (!checklist->items.empty()) itemList_->setSelected(0);
}

// The refresh goes back to the first checklist, even after another one was edited.
void CheckListPanel::saveAndRefresh() {
    if (AircraftManager* manager = context_->aircraftManager.get()) manager->save();
    refreshChecklists();
    refreshItems();
}

void CheckListPanel::render(irr::core::recti& viewport) {
    followProfiles();
    // Kept for onEvent(), which tests mouse positions against the area last drawn.
    viewport_ = viewport;
    context_->device->getVideoDriver()->draw2DRectangle(kChecklistGrey, viewport);
    const irr::s32 x1 = viewport.UpperLeftCorner.X, y1 = viewport.UpperLeftCorner.Y;
    const irr::s32 x2 = viewport.LowerRightCorner.X, y2 = viewport.LowerRightCorner.Y;
    // Widths are shares of the panel, heights are shares of the screen. In a panel 400 wide on a
    // screen 800 high, the left column is about 100 wide and a row is 50 high.
    const irr::s32 d = x2 - x1, H = screenHeight_;
    checklistLabel_->setRelativePosition(irr::core::recti(x1 + 1, y1 + 1, x1 + d / 4, y1 + H / 16 + 1));
    aircraftLabel_->setRelativePosition(irr::core::recti(x1 + d / 4, y1 + 1, x1 + d / 2, y1 + H / 16 + 1));
    aircraftBox_->setRelativePosition(irr::core::recti(x1 + d / 2, y1 + 1, x1 + 3 * d / 4, y1 + H / 16 + 1));
    helpButton_->setRelativePosition(irr::core::recti(x1 + 3 * d / 4 + 10, y1 + 2, x2 - 1, y1 + H / 16 + 2));
    // Stops above the three stacked buttons. With H = 800 the list ends 165 above the lower edge,
    // and New begins at 160, Edit at 105 and Remove at 50.
    checklistList_->setRelativePosition(irr::core::recti(x1 + 1, y1 + H / 16 + 5, x1 + d / 4, y2 - 3 * H / 16 - 15));
    newButton_->setRelativePosition(irr::core::recti(x1 + 1, y2 - 3 * H / 16 - 10, x1 + d / 4, y2 - H / 8 - 10));
    editButton_->setRelativePosition(irr::core::recti(x1 + 1, y2 - H / 8 - 5, x1 + d / 4, y2 - H / 16 - 5));
    removeButton_->setRelativePosition(irr::core::recti(x1 + 1, y2 - H / 16, x1 + d / 4, y2 - 1));
    itemList_->setRelativePosition(irr::core::recti(x1 + d / 4 + 5, y1 + H / 16 + 5, x2 - 1, y2 - 1));
    // Shown only after they have been placed, so that none appears at its placeholder position.
    for (irr::gui::IGUIElement* element : elements()) element->setVisible(true);
}

bool CheckListPanel::onEvent(const irr::SEvent& event) {
    // False for a position inside the panel, borders included, and true outside.
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT)
        return !(
            event.MouseInput.X >= viewport_.UpperLeftCorner.X && event.MouseInput.X <= viewport_.LowerRightCorner.X &&
            event.MouseInput.Y >= viewport_.UpperLeftCorner.Y && event.MouseInput.Y <= viewport_.LowerRightCorner.Y);
    if (event.EventType != irr::EET_GUI_EVENT) return true;
    // The handlers below work with list indexes, so the boxes have to match the manager first.
    followProfiles();
    irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
    switch (event.GUIEvent.EventType) {
        case irr::gui::EGET_COMBO_BOX_CHANGED:
            // The caller is compared because the event may come from an element that is not this
            // box.
            if (caller == aircraftBox_) {
                refreshChecklists();
                refreshItems();
            }
            break;
        case irr::gui::EGET_LISTBOX_CHANGED:
            if (caller == checklistList_) refreshItems();
            break;
        case irr::gui::EGET_BUTTON_CLICKED:
            if (caller == newButton_) {
                if (AircraftData* profile = getSelectedAircraft()) {
                    // The new checklist is added before it is edited, as the editor works on an
                    // existing entry. If the editor is cancelled, the entry is taken out again and
                    // nothing is saved.
                    const int index = profile->addChecklist();
                    if (profile->editChecklist(context_, index))
                        saveAndRefresh();
                    else
                        profile->removeChecklist(index);
                }
            } else if (caller == editButton_) {
                AircraftData* profile = getSelectedAircraft();
                if (profile && profile->editChecklist(context_, checklistList_->getSelected())) saveAndRefresh();
            } else if (caller == removeButton_) {
                // Only asks. The answer arrives later as a message box event, and the pointer is
                // kept to recognise it.
                removeQuestion_ = new CMBox(context_->device, L"Do you really want to delete the selected Checklist?",
                                            L"Yes", L"No", -1, -1, true, 0.75f, 0.75f);
            } else if (caller == helpButton_) {
                if (context_->screen) context_->screen->showHelp(kChecklistHelp);
            }
            break;
        case irr::gui::EGET_MESSAGEBOX_YES:
        case irr::gui::EGET_MESSAGEBOX_NO:
            if (removeQuestion_ && caller == removeQuestion_) {
                // Cleared on Yes and on No, so that the answer is handled once.
                removeQuestion_ = nullptr;
                // Must come before the selection is read, since it may refill the lists. The index
                // is then checked against the count, because the profile may have changed while
                // the question was open.
                AircraftData* profile = getSelectedAircraft();
                const irr::s32 selected = checklistList_->getSelected();
                if (event.GUIEvent.EventType == irr::gui::EGET_MESSAGEBOX_YES && profile && selected >= 0 &&
                    selected < profile->getChecklistCount()) {
                    profile->removeChecklist(selected);
                    saveAndRefresh();
                }
            }
            break;
        default:
            break;
    }
    // GUI events return true even when one of the cases above has handled them.
    return true;
}

// ---- Factory ----

CheckListPanelFactory::CheckListPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "CheckListPanel", {"media/checkPreview.png"}, {}, kNoSlots, SensorSlots::Always) {}

IPanel* CheckListPanelFactory::createPanel() {
    return adopt(new CheckListPanel(context_));
}

}  // namespace altivue
