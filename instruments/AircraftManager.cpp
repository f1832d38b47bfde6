/*
 * Keeps the aircraft profiles and the current index in memory and runs the dialog that changes
 * them. The profile list and the combo box are changed together, so a position in one means the
 * same profile in the other. Input events arrive in onEvent, which sends button clicks to their
 * handlers and carries out a deletion once its question is answered with yes. Changes reach the
 * file only through save, which Ok calls; Cancel reads the file again and so drops them.
 */
#include "instruments/AircraftManager.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/ComboBox.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/TapShield.h"

namespace altivue {

namespace {

constexpr const char* kFile = "data/aircrafts.ini";
constexpr const char* kAircraftManagerHelp = "AircraftData.hti";
const wchar_t* const kLastAircraftError = L"Error: You can not delete the last available aircraft.";
const wchar_t* const kDeleteQuestion = L"Do you really want to delete the selected aircraft?";

// Sections are numbered by position, not by a lasting id: after a deletion the next save moves
// later profiles to lower numbers.
std::string profileSection(int index) {
    return "A" + std::to_string(index);
}

}  // namespace

// The path is declared before the store and so is ready when the store opens it. build must run
// before load, which fills the combo box.
AircraftManager::AircraftManager(InstrumentContext* context)
    : context_(context), path_(context->getFullPath(kFile)), store_(std::make_unique<IniFile>(path_)) {
    build();
    load();
}

// The window goes before the shield that is its parent. remove detaches an element from its
// parent; drop gives back the reference held here.
AircraftManager::~AircraftManager() {
    if (window_) {
        window_->remove();
        window_->drop();
    }
    if (shield_) {
        shield_->remove();
        shield_->drop();
    }
}

void AircraftManager::build() {
    irr::gui::IGUIEnvironment* gui = context_->device->getGUIEnvironment();
    const irr::core::dimension2du screen = context_->device->getVideoDriver()->getScreenSize();
    const irr::s32 W = static_cast<irr::s32>(screen.Width), H = static_cast<irr::s32>(screen.Height);
    // Half the screen wide, a third high and centred: on 1200 x 900 the window is 600 x 300 with
    // its corner at (300, 300).
    const irr::s32 w = W / 2, h = H / 3;
    // The dialog takes the taps around it, as a popup does.
    shield_ = new TapShield(gui);
    window_ = gui->addWindow(irr::core::recti((W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H - h) / 2 + h), false, L"",
                             shield_, -1);
    window_->grab();
    window_->getCloseButton()->setVisible(false);
    window_->setDrawTitlebar(false);
    irr::gui::IGUIStaticText* label =
        gui->addStaticText(L"current aircraft: ", irr::core::recti(10, 10, w / 2, H / 16 + 10), false, false, window_);
    label->setTextAlignment(irr::gui::EGUIA_LOWERRIGHT, irr::gui::EGUIA_CENTER);
    ComboBox* combo = addComboBox(gui, irr::core::recti(w / 2, 10, w - 10, H / 16 + 10), window_);
    combo->setItemHeight(H / 16);
    comboBox_ = combo;

    const auto styleOf = [this](const char* name) { return context_->skin ? context_->skin->getStyleIndex(name) : -1; };
    // Left and right edge of a button, in sevenths of the width and widened by w/28 each side.
    // With w = 700, columns 1, 3 and 5 span 75 to 225, 275 to 425 and 475 to 625.
    const auto column = [w](int k) {
        return std::pair<irr::s32, irr::s32>(k * w / 7 - w / 28, (k + 1) * w / 7 + w / 28);
    };
    const wchar_t* const upper[] = {L"Delete", L"Edit", L"New"};
    const wchar_t* const lower[] = {L"Cancel", L"Help", L"Ok"};
    const irr::s32 lowerIds[] = {styleOf("redNormal"), -1, styleOf("greenNormal")};
    for (int i = 0; i < 3; ++i) {
        const auto [left, right] = column(2 * i + 1);
        buttons_.push_back(
            addButton(gui, irr::core::recti(left, h / 2 - H / 32, right, h / 2 + H / 32), window_, -1, upper[i]));
        buttons_.push_back(
            addButton(gui, irr::core::recti(left, h - H / 16 - 10, right, h - 10), window_, lowerIds[i], lower[i]));
    }
    window_->setVisible(false);
}

// The caption is the button's identity: onEvent finds its buttons by these texts, so a caption
// changed in build must change there too.
irr::gui::IGUIButton* AircraftManager::getButton(const wchar_t* caption) const {
    for (irr::gui::IGUIButton* button : buttons_)
        if (std::wstring(button->getText()) == caption) return button;
    return nullptr;
}

void AircraftManager::load() {
    ++revision_;
    profiles_.clear();
    comboBox_->clear();
    const int count = toInt(store_->getValue("", "aircraftCount"));
    // Taken as stored, even when no such profile exists; show checks the range before selecting
    // it.
    currentIndex_ = toInt(store_->getValue("", "currentAircraft"));
    for (int i = 0; i < count; ++i) {
        profiles_.push_back(std::make_unique<AircraftData>(*store_, profileSection(i)));
        comboBox_->addItem(toWide(profiles_.back()->name).c_str());
    }
}

void AircraftManager::save() {
    // Starting from an empty store keeps sections of deleted profiles out of the file: with three
    // profiles cut to two, only A0 and A1 are written.
    store_ = std::make_unique<IniFile>();
    store_->setValue("", "aircraftCount", intToString(getCount()));
    store_->setValue("", "currentAircraft", intToString(currentIndex_));
    for (int i = 0; i < getCount(); ++i) profiles_[static_cast<std::size_t>(i)]->save(*store_, profileSection(i));
    store_->save(path_);
}

AircraftData* AircraftManager::getAircraft(int index) const {
    return index >= 0 && index < getCount() ? profiles_[static_cast<std::size_t>(index)].get() : nullptr;
}

int AircraftManager::addAircraft(AircraftData* profile) {
    ++revision_;
    // Ownership passes to the list here; the caller must not delete the profile afterwards.
    profiles_.emplace_back(profile);
    comboBox_->addItem(toWide(profile->name).c_str());
    comboBox_->setSelected(static_cast<irr::s32>(comboBox_->getItemCount()) - 1);
    currentIndex_ = comboBox_->getSelected();
    return getCount() - 1;
}

// Leaves currentIndex_ alone, so the caller must set it again. It would also remove the last
// profile; only onDelete guards against that.
std::unique_ptr<AircraftData> AircraftManager::removeAircraft(int index) {
    if (index < 0 || index >= getCount()) return nullptr;
    ++revision_;
    std::unique_ptr<AircraftData> removed = std::move(profiles_[static_cast<std::size_t>(index)]);
    profiles_.erase(profiles_.begin() + index);
    comboBox_->removeItem(static_cast<irr::u32>(index));
    if (comboBox_->getItemCount() > 0) comboBox_->setSelected(0);
    return removed;
}

void AircraftManager::show() {
    // Over everything made since (the menu's bar among them), so that it takes the taps around the window.
    shield_->getParent()->bringToFront(shield_);
    window_->setVisible(true);
    context_->device->getGUIEnvironment()->setFocus(window_);
    if (currentIndex_ >= 0 && currentIndex_ < getCount()) comboBox_->setSelected(currentIndex_);
}

bool AircraftManager::isVisible() const {
    return window_->isVisible();
}

void AircraftManager::refillComboBox() {
    ++revision_;
    comboBox_->clear();
    for (const auto& profile : profiles_) comboBox_->addItem(toWide(profile->name).c_str());
}

void AircraftManager::onEvent(const irr::SEvent& event) {
    if (!window_->isVisible()) return;
    // Set on each event while the dialog is open, so that going back acts as Cancel.
    context_->eventReceiver->setBackTarget(getButton(L"Cancel"));
    if (event.EventType != irr::EET_GUI_EVENT) return;
    const irr::SEvent::SGUIEvent& gui = event.GUIEvent;
    switch (gui.EventType) {
        case irr::gui::EGET_COMBO_BOX_CHANGED:
            if (gui.Caller == comboBox_) currentIndex_ = comboBox_->getSelected();
            return;
        case irr::gui::EGET_MESSAGEBOX_YES:
            // Other message boxes answer with the same event, so only the box opened by onDelete
            // may delete.
            if (pendingDelete_ && gui.Caller == pendingDelete_) {
                pendingDelete_ = nullptr;
                // The returned profile is not kept and is freed here. The first remaining entry is
                // then selected and becomes the current aircraft.
                removeAircraft(comboBox_->getSelected());
                const irr::s32 selected = comboBox_->getSelected();
                currentIndex_ = selected < 0 ? 0 : selected;
            }
            return;
        case irr::gui::EGET_MESSAGEBOX_NO:
            if (gui.Caller == pendingDelete_) pendingDelete_ = nullptr;
            return;
        case irr::gui::EGET_BUTTON_CLICKED:
            break;
        default:
            return;
    }
    if (gui.Caller == getButton(L"Delete"))
        onDelete();
    else if (gui.Caller == getButton(L"Edit"))
        onEdit();
    else if (gui.Caller == getButton(L"New"))
        onNew();
    else if (gui.Caller == getButton(L"Cancel"))
        onCancel();
    else if (gui.Caller == getButton(L"Help"))
        context_->screen->showHelp(kAircraftManagerHelp);
    else if (gui.Caller == getButton(L"Ok"))
        onOk();
}

void AircraftManager::onDelete() {
    if (comboBox_->getItemCount() < 2) {
        new CMBox(context_->device, kLastAircraftError, L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
        return;
    }
    pendingDelete_ = new CMBox(context_->device, kDeleteQuestion, L"Yes", L"No", -1, -1, true, 0.75f, 0.75f);
}

// The result of edit is not needed: after a cancelled form the profile is unchanged and the refill
// lists the same names. The selection is set again because the refill empties the combo box.
void AircraftManager::onEdit() {
    const irr::s32 selected = comboBox_->getSelected();
    if (selected < 0 || selected >= getCount()) return;
    profiles_[static_cast<std::size_t>(selected)]->edit(context_, *store_, profileSection(selected));
    refillComboBox();
    comboBox_->setSelected(selected);
}

void AircraftManager::onNew() {
    auto profile = std::make_unique<AircraftData>();
    // The form uses the section after the last profile, A3 when there are three. If it is
    // cancelled, the unique_ptr frees the new profile; otherwise release hands it to the list.
    if (profile->edit(context_, *store_, profileSection(getCount()))) addAircraft(profile.release());
}

void AircraftManager::onCancel() {
    // The store must be replaced before load, which reads the store and not the file. The current
    // index goes back to the saved one as well.
    store_ = std::make_unique<IniFile>(path_);
    load();
    window_->setVisible(false);
}

void AircraftManager::onOk() {
    save();
    window_->setVisible(false);
    // Every panel takes up the changed profiles: the screen manager rebuilds the display at its next safe
    // point ("Please wait...", clear, load data/config.ini afresh).
    context_->screen->requestRebuild();
}

}  // namespace altivue
