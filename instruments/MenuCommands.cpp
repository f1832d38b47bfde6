// What the menu's bar and popup buttons do, and the questions they ask.

#include "instruments/Menu.h"

#include "platform/Platform.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "instruments/AircraftManager.h"
#include "instruments/InstrumentContext.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureManager.h"
#include "sensors/ISensor.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/DialogLayout.h"
#include "ui/IScreen.h"
#include "ui/Keys.h"
#include "ui/Skin.h"
#include "update/UpdateManager.h"

#include <cmath>

namespace altivue {

namespace {

constexpr irr::s32 kMessageDurationMs = 5000;
const char* const kManualPage = "index.hti";

const wchar_t* const kHomepageQuestion =
    L"Our homepage opens in your web browser; Altivue keeps running behind it.\n"
    L"Do you wish to open our homepage?";
const wchar_t* const kNoCalibration = L"The sensor currently in use does not support calibration.";
const wchar_t* const kRestoreQuestion = L"Do you really want to restore the standard configuration?";

}  // namespace

// Handles a press on the bar. The procedure manager and the screen may both be missing, in which
// case their buttons do nothing beyond dropping the focus. Unlike onPopupButton(), which can
// return false, this returns true for every id, known or not.
bool Menu::onBarButton(int id) {
    ProcedureManager* procedures = context_->procedureManager.get();
    switch (id) {
        case kProceduresButton:
            if (procedures) procedures->showProcedureDialog(nullptr, 0, 0);
            break;
        case kPreviousProcedureButton:
        case kNextProcedureButton:
            if (procedures) {
                if (id == kPreviousProcedureButton)
                    procedures->previousProcedure();
                else
                    procedures->nextProcedure();
                // Stepping only changes which procedure is current; the recalculation has to
                // follow the step so that it works from the new one.
                procedures->recalculate();
            }
            // Clears the focus even when there was no procedure manager, so that no GUI element
            // holds it after the press.
            gui_->setFocus(nullptr);
            break;
        case kRefreshButton:
            if (procedures) procedures->recalculate();
            gui_->setFocus(nullptr);
            break;
        case kPreviousPageButton:
        case kNextPageButton:
            if (context_->screen) {
                if (id == kPreviousPageButton)
                    context_->screen->previousPage();
                else
                    context_->screen->nextPage();
            }
            gui_->setFocus(nullptr);
            break;
        case kFlightPlanButton:
            openFlightPlanPopup();
            break;
        case kRadioButton:
            openRadioPopup();
            break;
        case kCalibrateButton:
            // A true result is the failure case here: it brings up the message that the sensor has
            // no calibration. Without a sensor manager nothing is said.
            if (context_->sensorManager && context_->sensorManager->calibrateAttitudeSensor())
                inform(kNoCalibration, 0.75f, 0.75f);
            break;
        case kMainButton: {
            // Must be read before closePopups(). Afterwards the popup would count as hidden, and a
            // second press would open it again instead of closing it.
            const bool wasVisible = isVisible(kMainPopup);
            closePopups();
            if (!wasVisible) showPopup(kMainPopup, true);
            break;
        }
        default:
            break;
    }
    return true;
}

// Handles the entries inside the popups. The result is false after sensor setup and panel setup,
// whatever their outcome, and after an accepted general setup; all other paths return true. An
// accepted setup returns at once, without restoring the bar's buttons, so code that must run in
// both cases belongs before the dialog call.
bool Menu::onPopupButton(int id) {
    IScreen* screen = context_->screen;
    switch (id) {
        case kSetupEntry:
            // The main popup is left open here, as the setup popup is toggled beside it. Only the
            // popups that would compete with it are hidden.
            hidePopup(kCustomElementPopup);
            hidePopup(kForwardingPopup);
            hidePopup(kFlightPlanPopup);
            if (isVisible(kSetupPopup))
                hidePopup(kSetupPopup);
            else
                showPopup(kSetupPopup, true);
            return true;
        case kStopReplay:
        case kPauseReplay:
        case kSlowerReplay:
        case kFasterReplay:
            // Replay buttons act only while the main popup is showing; a press that arrives after
            // it was hidden is swallowed.
            if (isVisible(kMainPopup)) onReplayButton(id);
            return true;
        case kSensorSetupEntry: {
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            // Hides the bar, where panel and general setup only disable it. The matching call
            // below is reached only when the dialog was cancelled or there is no sensor manager.
            setButtonsVisible(false);
            // Accepted: the sensors are rebuilt and the display's rebuild is requested; the bar comes back
            // with the new menu.
            if (context_->sensorManager && context_->sensorManager->runSetupDialog()) return false;
            setButtonsVisible(true);
            return false;
        }
        case kPanelSetupEntry: {
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            setButtonsEnabled(false);
            // With no screen there is no dialog to run, and control falls through to enabling the
            // buttons again.
            if (screen && screen->runPanelSetup()) return false;
            setButtonsEnabled(true);
            return false;
        }
        case kAircraftSetupEntry:
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            if (context_->aircraftManager) context_->aircraftManager->show();
            return true;
        case kGeneralSetupEntry:
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            setButtonsEnabled(false);
            // A cancelled setup keeps the present menu, so the buttons are enabled again and the
            // result is true.
            if (runGeneralSetup()) return false;
            setButtonsEnabled(true);
            return true;
        case kPresetsEntry:
            closePopups();
            showPopup(kPresetsPopup, false);
            // The box is ticked on each opening, so an earlier choice to untick it does not carry
            // over.
            getRememberBox()->setChecked(true);
            return true;
        case kRestoreEntry:
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            // A pointer that is set means the question is still open, so a second press does not
            // stack another box. onAnswer() clears it.
            if (!restoreBox_) restoreBox_ = ask(kRestoreQuestion);
            return true;
        case kDownloadEntry:
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            setButtonsVisible(false);
            for (Popup popup : {kSetupPopup, kCustomElementPopup, kForwardingPopup, kFlightPlanPopup}) hidePopup(popup);
            // The steps below count on run() returning only once the update window is done: the
            // bar reappears and the rebuild request is tested straight after it.
            if (context_->updateManager) context_->updateManager->run();
            setButtonsVisible(true);
            // Only data that was installed or removed (the display is then rebuilt) changes the chart elements and
            // the element indices of the procedures: closing the window alone keeps the chain.
            if (screen && screen->isRebuildRequested()) {
                screen->notifyChartElementsChanged();
                if (context_->procedureManager) context_->procedureManager->clearProcedures();
            }
            return true;
        case kHomepageEntry:
            if (!homepageBox_) homepageBox_ = ask(kHomepageQuestion);
            return true;
        case kForwardingEntry:
            openForwardingPopup();
            return true;
        case kSimulatorEntry:
            closePopups();
            showPopup(kSimulatorPopup, false);
            return true;
        case kCustomElementsEntry:
            openCustomElementPopup();
            return true;
        case kManualEntry:
            // The manual replaces the menu: closing it goes back to the display.
            closePopups();
            if (screen) screen->showHelp(kManualPage);
            return true;
        default:
            return true;
    }
}

// Receives the answers of the boxes made by ask() and inform() and finds the question by comparing
// the caller with the stored pointers. Each branch clears its pointer first, which lets the same
// question be asked again. Only the restored configuration gives false.
bool Menu::onAnswer(const irr::SEvent::SGUIEvent& event) {
    // Any event other than Yes counts as a refusal, so No and a closed box both just clear the
    // pointer.
    const bool yes = event.EventType == irr::gui::EGET_MESSAGEBOX_YES;
    const irr::gui::IGUIElement* caller = event.Caller;
    if (caller == exitBox_) {
        exitBox_ = nullptr;
        if (yes) context_->setQuitFlag(true);
    } else if (caller == homepageBox_) {
        homepageBox_ = nullptr;
        if (yes) {
            const bool started = launchURL(kHomepage);
            if (context_->screen)
                context_->screen->setMessage(this, started ? "Browser starting..." : kNoBrowserText, started ? 1 : 2,
                                             kMessageDurationMs);
        }
    } else if (caller == restoreBox_) {
        restoreBox_ = nullptr;
        if (yes) {
            restoreStandardConfig();
            return false;
        }
    } else if (caller == forwarderBox_) {
        forwarderBox_ = nullptr;
        // The row is read when the answer arrives, not when the question was asked. It is negative
        // when nothing is selected, hence the test before removal.
        const irr::s32 selected = forwarders_->getSelected();
        if (yes && selected >= 0 && context_->sensorManager) {
            // The row serves directly as the manager's index, because fillForwarderList() adds the
            // forwarders in index order. The list must be refilled after a removal to keep the two
            // in step.
            context_->sensorManager->removeForwarder(selected);
            fillForwarderList();
        }
    } else if (caller == procedureBox_) {
        procedureBox_ = nullptr;
        ProcedureManager* procedures = context_->procedureManager.get();
        if (yes && procedures) {
            procedures->deleteCurrentProcedure();
            // Recalculate first, then refill the list and the totals, since both read the chain
            // that the deletion changed.
            procedures->recalculate();
            fillFlightPlanList();
            updateFlightPlanTotals();
        }
    } else if (caller == elementBox_) {
        elementBox_ = nullptr;
        IChart* chart = context_->getChart();
        // The count is tested again because the bar keeps its old position when a chart has no
        // custom elements.
        if (yes && chart && chart->getCustomElementCount() > 0) {
            // Custom elements are addressed by negative indices: bar position 2 means element -2.
            chart->deleteCustomElement(-customBar_->getPos());
            // The bar's range is set only when the popup opens. Hiding it forces a new opening:
            // after one of three elements is deleted, the range becomes 1 to 2.
            hidePopup(kCustomElementPopup);
            // Procedures hold element indices, which the deletion may have made stale, so the
            // whole chain is dropped.
            if (context_->procedureManager) context_->procedureManager->clearProcedures();
        }
    } else if (caller == infoBox_) {
        infoBox_ = nullptr;
    }
    return true;
}

// The caller must keep the returned pointer in the member that onAnswer() compares; otherwise the
// answer matches no branch and is ignored.
CMBox* Menu::ask(const wchar_t* text) {
    return new CMBox(device_, text, L"Yes", L"No", -1, -1, true, 0.75f, 0.75f);
}

// Shows a box with a single button, which is why the second caption is null. Its answer has no
// effect beyond clearing infoBox_.
void Menu::inform(const wchar_t* text, float width, float height) {
    infoBox_ = new CMBox(device_, text, L"Ok", nullptr, -1, -1, true, width, height);
}

}  // namespace altivue
