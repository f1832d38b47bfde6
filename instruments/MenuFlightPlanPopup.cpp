/*
 * Shows the chain of procedures as a list, lets the user reorder or delete the current one, and
 * totals the distance, time and fuel still ahead. Opening the popup fills the list, presets the
 * speed from the own ship's ground speed and then computes the totals from the two number boxes.
 * Each change to the chain must be followed by a recalculation, a new list and new totals, in that
 * order. Deletion only asks here; onAnswer() carries it out with the same sequence.
 */
#include "instruments/Menu.h"

#include "core/Text.h"
#include "core/Units.h"
#include "instruments/InstrumentContext.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/FailureFlag.h"
#include "ui/IScreen.h"
#include "ui/NumberBox.h"

#include <cmath>

namespace altivue {

namespace {

using irr::core::recti;

const wchar_t* const kRemoveProcedureQuestion = L"Do you really want to remove the selected Procedure?";
const char* const kFlightPlanHelp = "FlightPlan.hti";
constexpr double kMaxPlanSpeed = 999.0;     // knots
constexpr double kMaxConsumption = 9999.0;  // per hour, in the pilot's own unit

}  // namespace

void Menu::buildFlightPlanPopup() {
    const double w = width_;
    const double h = height_;
    // Centred, 30 percent of the width plus 10 pixels on each side: at a width of 1000 it spans
    // 340 to 660.
    const recti home(static_cast<irr::s32>(w / 2 - 0.15 * w - 10), 0, static_cast<irr::s32>(w / 2 + 0.15 * w + 10),
                     static_cast<irr::s32>(h - h / 16 - 1));
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kFlightPlanPopup] = popup;
    homes_[kFlightPlanPopup] = home;
    // Turns a fraction of the display's width into a position inside the popup, past the 10 pixel
    // margin. At a width of 1000, x(0.1) is 110 and x(0.3) is 310, the right edge of the controls.
    const auto x = [w](double f) { return f * w + 10; };
    const auto y = [h](double fraction, double offset) { return static_cast<irr::s32>(fraction * h + offset); };
    const auto text = [&](const wchar_t* caption, const recti& r, irr::gui::EGUI_ALIGNMENT horizontal) {
        irr::gui::IGUIStaticText* element = gui_->addStaticText(caption, r, false, false, popup);
        element->setTextAlignment(horizontal, irr::gui::EGUIA_CENTER);
        return element;
    };
    planTexts_[kPlanDistance] = text(L"Total distance: n/A", row(0, 10, x(0.3)), irr::gui::EGUIA_UPPERLEFT);
    text(L"ETAP at ", row(1, 10, x(0.1)), irr::gui::EGUIA_LOWERRIGHT);
    speedBox_ = gui_->addEditBox(L"0", row(1, x(0.1), x(0.2)), true, popup, kIntegerEditId);
    planTexts_[kPlanTime] = text(L"kts: n/A", row(1, x(0.2), x(0.3)), irr::gui::EGUIA_UPPERLEFT);
    text(L"EFAP at ", row(2, 10, x(0.1)), irr::gui::EGUIA_LOWERRIGHT);
    consumptionBox_ = gui_->addEditBox(L"0", row(2, x(0.1), x(0.2)), true, popup, kDecimalEditId);
    // This range is fixed here because the consumption is never converted. The speed's range
    // depends on the display's units and is set on each opening.
    setNumberRange(consumptionBox_, NumberRange{0.0, kMaxConsumption, 3});
    planTexts_[kPlanFuel] = text(L"/h: n/A", row(2, x(0.2), x(0.3)), irr::gui::EGUIA_UPPERLEFT);
    planList_ = gui_->addListBox(recti(10, y(0.1875, 25), static_cast<irr::s32>(x(0.3)), y(0.8125, -20)), popup);
    planList_->setItemHeight(static_cast<irr::s32>(h / 16));
    // Half the popup's width separates the two button columns: with a width of 320 they run from
    // 10 to 155 and from 165 to 310.
    const irr::s32 a = home.getWidth() / 2;
    const irr::s32 upTop = y(0.8125, -15);
    const irr::s32 upBottom = y(0.875, -15);
    const irr::s32 downTop = y(0.875, -10);
    const irr::s32 downBottom = static_cast<irr::s32>(h - h / 16 - 10);
    planButtons_[kPlanUp] = addButton(gui_, recti(10, upTop, a - 5, upBottom), popup, styleIndex("upNormal"));
    planButtons_[kPlanHelp] = addButton(gui_, recti(a + 5, upTop, 2 * a - 10, upBottom), popup, -1, L"Help");
    planButtons_[kPlanDown] = addButton(gui_, recti(10, downTop, a - 5, downBottom), popup, styleIndex("downNormal"));
    planButtons_[kPlanDelete] =
        addButton(gui_, recti(a + 5, downTop, 2 * a - 10, downBottom), popup, styleIndex("redNormal"), L"Delete");
}

void Menu::openFlightPlanPopup() {
    // Taken before closePopups() hides the popup, so that a second press closes it instead of
    // opening it again.
    const bool wasVisible = isVisible(kFlightPlanPopup);
    closePopups();
    if (wasVisible) return;
    showPopup(kFlightPlanPopup, true);
    fillFlightPlanList();
    // Stays 0 when there is no ground speed record. The box then shows 0, which yields no time or
    // fuel until a speed is typed.
    double speed = 0.0;
    if (const auto* record = ownShipOf(context_->sensorManager.get()).groundSpeed().record())
        speed = record->groundSpeed;
    // A negative speed is the producer's mark of one it does not know.
    setNumberRange(speedBox_, NumberRange{0.0, std::floor(units::speed(kMaxPlanSpeed, isMetric())), 0});
    speedBox_->setText(
        speed < 0 ? kNoValueText
                  : intToWideString(static_cast<irr::s32>(std::round(units::speed(speed, isMetric())))).c_str());
    // Has to come last, as it reads the speed box filled just above.
    updateFlightPlanTotals();
}

// Rebuilds the list in chain order and marks the current procedure. Without a manager or a real
// current procedure the list stays empty and its controls are disabled.
void Menu::fillFlightPlanList() {
    planList_->clear();
    ProcedureManager* procedures = context_->procedureManager.get();
    IProcedure* current = procedures ? procedures->getCurrentProcedure() : nullptr;
    // The manager has a null procedure that can stand as the current one, so a pointer test alone
    // would not tell that nothing is selected.
    const bool enabled = current && current != procedures->getNullProcedure();
    for (irr::gui::IGUIElement* control :
         {static_cast<irr::gui::IGUIElement*>(planList_), static_cast<irr::gui::IGUIElement*>(planButtons_[kPlanUp]),
          static_cast<irr::gui::IGUIElement*>(planButtons_[kPlanDown]),
          static_cast<irr::gui::IGUIElement*>(planButtons_[kPlanDelete])})
        control->setEnabled(enabled);
    if (!enabled) return;
    irr::s32 index = 0;
    for (const auto& procedure : procedures->getProcedureList()) {
        planList_->addItem(toWide(procedure->getName()).c_str());
        if (procedure.get() == current) planList_->setSelected(index);
        ++index;
    }
}

// Without a screen the units fall back to non-metric.
bool Menu::isMetric() const {
    return context_->screen && context_->screen->isMetric();
}

// Recomputes all three totals. Without a procedure manager it returns early and the texts keep
// what they showed before.
void Menu::updateFlightPlanTotals() {
    ProcedureManager* procedures = context_->procedureManager.get();
    if (!procedures) return;
    procedures->update(false);
    const ProcedureManager::Chain& chain = procedures->getProcedureList();
    const bool metric = isMetric();
    const std::string speedUnit = units::speedUnit(metric);
    if (chain.empty()) {
        // No plan: no totals, the speed's unit still in the display's units.
        planTexts_[kPlanDistance]->setText(L"Total distance: n/A");
        planTexts_[kPlanTime]->setText(toWide(speedUnit + ": n/A").c_str());
        planTexts_[kPlanFuel]->setText(L"/h: n/A");
        return;
    }
    IProcedure* current = procedures->getCurrentProcedure();
    // Procedures before the current one add nothing, the current one adds what remains of it, and
    // later ones add their full length. With A, B and C in the chain, B current with 12 left and C
    // 30 long, the sum is 42. If the current procedure is not in the chain, the sum stays 0.
    double distance = 0.0;
    bool after = false;
    for (const auto& procedure : chain) {
        if (after)
            distance += procedure->getRouteLength();
        else if (procedure.get() == current) {
            distance += procedure->getRemainingDistance();
            after = true;
        }
    }
    // Distance and the typed speed in the display's units.
    const double shown = units::distance(distance, metric);
    planTexts_[kPlanDistance]->setText(
        toWide("Total distance [" + std::string(units::distanceUnit(metric)) + "]: " + formatNumber(1, shown)).c_str());
    // Only complete numbers in range count: an empty, half-typed or "---" box gives no totals.
    double speed = 0.0, consumption = 0.0;
    // The lower bound also keeps zero out of the division below.
    if (readNumberBox(speedBox_, speed) == NumberFault::kNone && speed > 1) {
        // Both values are in the display's units, so no conversion is needed: a distance of 150 at
        // a speed of 100 gives 1.5 hours, and a consumption of 20 per hour then gives 30.
        const double hours = shown / speed;
        planTexts_[kPlanTime]->setText(toWide(speedUnit + ": " + formatNumber(1, hours) + "h").c_str());
        // A faulty consumption blanks only the fuel; the time above stays. The converted text is a
        // temporary that lives until this call ends, so its pointer must not be stored for later
        // use.
        planTexts_[kPlanFuel]->setText(readNumberBox(consumptionBox_, consumption) == NumberFault::kNone
                                           ? toWide("/h: " + formatNumber(1, hours * consumption)).c_str()
                                           : L"/h: n/A");
    } else {
        planTexts_[kPlanTime]->setText(toWide(speedUnit + ": n/A").c_str());
        planTexts_[kPlanFuel]->setText(L"/h: n/A");
    }
}

void Menu::onFlightPlanButton(int which) {
    ProcedureManager* procedures = context_->procedureManager.get();
    switch (which) {
        case kPlanHelp:
            if (context_->screen) context_->screen->showHelp(kFlightPlanHelp);
            return;
        case kPlanDelete:
            // Only one question at a time; the pointer is cleared in onAnswer(), which also does
            // the deletion.
            if (!procedureBox_) procedureBox_ = ask(kRemoveProcedureQuestion);
            return;
        // Up and down share this branch, and any id other than kPlanUp moves the procedure down.
        default:
            if (!procedures) return;
            if (which == kPlanUp)
                procedures->moveCurrentUp();
            else
                procedures->moveCurrentDown();
            procedures->recalculate();
            fillFlightPlanList();
            // The chain's order changed: a total of the old order would be wrong.
            updateFlightPlanTotals();
            return;
    }
}

}  // namespace altivue
