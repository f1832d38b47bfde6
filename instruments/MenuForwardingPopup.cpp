/*
 * Lets the user add and remove the forwarders held by the sensor manager. One list offers the
 * available kinds, the other shows the forwarders that exist, and in both the row number is the
 * manager's index, so the lists must be filled in index order and refilled after a change. Adding
 * runs the chosen kind's settings dialog with the popup out of the way, then creates the forwarder
 * and hands it to the manager. Removal only asks here and is completed in onAnswer().
 */
#include "instruments/Menu.h"

#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "sensors/ISensor.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/IScreen.h"
#include "ui/Skin.h"

namespace altivue {

namespace {

using irr::core::recti;

const wchar_t* const kRemoveForwarderQuestion = L"Do you really want to remove the selected forwarder?";
const char* const kForwardingHelp = "Forwarding.hti";

}  // namespace

void Menu::buildForwardingPopup() {
    const double w = width_;
    const double h = height_;
    const recti home(static_cast<irr::s32>(0.7 * w - 20), 0, width_ - 1, static_cast<irr::s32>(h - h / 16 - 1));
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kForwardingPopup] = popup;
    homes_[kForwardingPopup] = home;
    const irr::s32 right = static_cast<irr::s32>(0.3 * w + 10);
    const auto y = [h](double fraction, double offset) { return static_cast<irr::s32>(fraction * h + offset); };
    // Gives -1, the same value the plain Help button passes, when no skin is loaded.
    const auto style = [this](const char* name) { return context_->skin ? context_->skin->getStyleIndex(name) : -1; };
    irr::gui::IGUIStaticText* methods =
        gui_->addStaticText(L"Forwarding Methods:", recti(10, 10, right, y(1.0 / 16, 10)), false, false, popup);
    methods->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_LOWERRIGHT);
    forwarderKinds_ = gui_->addListBox(recti(10, y(1.0 / 16, 15), right, y(0.1875, 15)), popup);
    forwarderKinds_->setItemHeight(static_cast<irr::s32>(h / 16));
    forwarderButtons_[kAddForwarder] =
        addButton(gui_, recti(10, y(0.1875, 25), right, y(0.25, 25)), popup, style("greenNormal"), L"Add");
    irr::gui::IGUIStaticText* actual =
        gui_->addStaticText(L"Actual forwarders:", recti(10, y(0.25, 30), right, y(0.3125, 30)), false, false, popup);
    actual->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_LOWERRIGHT);
    forwarders_ = gui_->addListBox(recti(10, y(0.3125, 35), right, y(0.4375, 35)), popup);
    forwarders_->setItemHeight(static_cast<irr::s32>(h / 16));
    forwarderButtons_[kRemoveForwarder] =
        addButton(gui_, recti(10, y(0.4375, 40), right, y(0.5, 40)), popup, style("redNormal"), L"Remove");
    forwarderButtons_[kForwardingHelpButton] =
        addButton(gui_, recti(10, y(0.5, 45), right, y(0.5625, 50)), popup, -1, L"Help");
}

// Both lists are read afresh on each opening. Without a sensor manager they stay empty, and the
// Add and Remove buttons do nothing.
void Menu::openForwardingPopup() {
    closePopups();
    showPopup(kForwardingPopup, true);
    forwarderKinds_->clear();
    if (SensorManager* sensors = context_->sensorManager.get())
        for (std::int32_t i = 0; i < sensors->getForwarderFactoryCount(); ++i)
            forwarderKinds_->addItem(toWide(sensors->getForwarderFactory(i)->getName()).c_str());
    fillForwarderList();
}

void Menu::fillForwarderList() {
    forwarders_->clear();
    if (SensorManager* sensors = context_->sensorManager.get())
        for (std::int32_t i = 0; i < sensors->getForwarderCount(); ++i)
            forwarders_->addItem(toWide(sensors->getForwarder(i)->getName()).c_str());
}

// Help is handled first because it needs no sensor manager. Any id that is neither help nor
// removal is treated as Add. Every path returns true.
bool Menu::onForwardingButton(int which) {
    SensorManager* sensors = context_->sensorManager.get();
    if (which == kForwardingHelpButton) {
        if (context_->screen) context_->screen->showHelp(kForwardingHelp);
        return true;
    }
    if (!sensors) return true;
    if (which == kRemoveForwarder) {
        // The selection is checked here so that no question appears without a target, and read
        // again in onAnswer() when the user replies.
        if (forwarders_->getSelected() >= 0 && !forwarderBox_) forwarderBox_ = ask(kRemoveForwarderQuestion);
        return true;
    }
    const irr::s32 kind = forwarderKinds_->getSelected();
    // A negative row means no kind is selected; it must not reach the manager as an index.
    ISensorForwarderFactory* factory = kind >= 0 ? sensors->getForwarderFactory(kind) : nullptr;
    if (!factory) return true;
    hidePopup(kForwardingPopup);
    // While the settings dialog runs, the popup is hidden and the bar disabled. Both are restored
    // before the result is looked at, so cancelling leads back to the popup as well.
    setButtonsEnabled(false);
    const bool accepted = factory->settingsDialog();
    setButtonsEnabled(true);
    showPopup(kForwardingPopup, false);
    if (accepted) {
        // Creation may yield null, in which case nothing is added and the list is simply filled
        // again.
        if (ISensorForwarder* forwarder = factory->createForwarder()) {
            // Pausing is switched off before the manager receives the forwarder, so it is already
            // active when added.
            forwarder->setPaused(false);
            sensors->addForwarder(kind, forwarder);
        }
        fillForwarderList();
    }
    return true;
}

}  // namespace altivue
