/*
 * Lets the user place a simulated aircraft at a chart element with a chosen heading. NearestList
 * drives the search box, the result list and the Recent button, and supplies the id of the
 * selected element. startSimulation looks that id up in the chart, checks the heading, and passes
 * position, heading and an altitude in metres to the SensorManager. The two static helpers do the
 * conversions. buildSimulatorPopup must run first, since it creates both the layout and the list.
 */
#include "instruments/Menu.h"

#include "charts/AirportElement.h"
#include "charts/ChartElementType.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "procedures/NearestList.h"
#include "sensors/SensorManager.h"
#include "ui/DialogLayout.h"
#include "ui/NumberBox.h"

#include <cmath>

namespace altivue {

namespace {

using irr::core::recti;

const wchar_t* const kNoElementSelected = L"Error: No Chart Element selected.";
const wchar_t* const kNoHeading = L"Please enter the heading (-360 to 720).";
// The simulated aircraft flies this high above a known airport, or at this altitude elsewhere (feet).
constexpr double kSimulationHeightFeet = 5000.0;
constexpr double kMetresPerFoot = 0.3048;

// The Id values are the keys used with getElement below, so renaming one here means changing its
// lookup as well.
const char* const kSimulatorLayout =
    "EleCount = 8\nRatio = 0.8\n"
    "[E0]\nId = etext\nType = Text\nRect = 0.03125,0.015625,0.96875,0.0625\nText = Position/Heading Simulation:\n"
    "HAlign = Center\nVAlign = Center\nVisibilityDomain = 0\n"
    "[E1]\nId = edest\nType = EditBox\nRect = 0.03125,0.078125,0.6875,0.15625\nText = \nHAlign = Center\n"
    "VAlign = Center\nVisibilityDomain = 0\nDefault = \nEditType = STRING_EDIT\n"
    "[E2]\nId = brecent\nType = Button\nRect = 0.71875,0.078125,0.96875,0.15625\nText = Recent\n"
    "VisibilityDomain = 0\n"
    "[E3]\nId = ldest\nType = ListBox\nRect = 0.03125,0.171875,0.96875,0.796875\nVisibilityDomain = 0\n"
    "[E4]\nId = texthead\nType = Text\nRect = 0.03125,0.8125,0.46875,0.890625\nText = Heading:\n"
    "HAlign = Center\nVAlign = Center\nVisibilityDomain = 0\n"
    "[E5]\nId = eheading\nType = EditBox\nRect = 0.5,0.8125,0.96875,0.890625\nText = 0\nHAlign = Center\n"
    "VAlign = Center\nVisibilityDomain = 0\nDefault = 0\nEditType = INT_EDIT\n"
    "[E6]\nId = bstart\nType = Button\nRect = 0.5,0.90625,0.96875,0.984375\nText = Start Simulation\n"
    "VisibilityDomain = 0\n"
    "[E7]\nId = bstop\nType = Button\nRect = 0.03125,0.90625,0.46875,0.984375\nText = Stop Simulation\n"
    "VisibilityDomain = 0\n";

}  // namespace

void Menu::buildSimulatorPopup() {
    IniFile layout;
    layout.parseText(kSimulatorLayout);
    const irr::s32 barTop = static_cast<irr::s32>(height_ - height_ / 16.0);
    irr::gui::IGUIWindow* popup = createDialogWindow(gui_, layout, recti(0, 0, width_, barTop), false, nullptr, -1);
    popup->grab();
    popup->setVisible(false);
    const recti area = popup->getRelativePosition();
    simulatorLayout_ = std::make_unique<DialogLayout>(
        gui_, layout, recti(10, 10, area.getWidth() - 20, area.getHeight() - 20), popup, 1);
    popups_[kSimulatorPopup] = popup;
    // Read from the window itself, so the home matches the size it really got and not merely the
    // rectangle asked for.
    homes_[kSimulatorPopup] = area;
    auto* list = static_cast<irr::gui::IGUIListBox*>(simulatorLayout_->getElement("ldest"));
    list->setItemHeight(static_cast<irr::s32>(height_ / 16.0));
    // Created after the layout, because attach takes pointers to widgets that the layout has to
    // have built.
    nearestList_ = std::make_unique<NearestList>(context_);
    nearestList_->attach(nullptr, 0, static_cast<irr::gui::IGUIEditBox*>(simulatorLayout_->getElement("edest")), list,
                         nullptr, nullptr, static_cast<irr::gui::IGUIButton*>(simulatorLayout_->getElement("brecent")),
                         nullptr, nullptr, nullptr, false);
    // A heading is wrapped into 0..359 once either way, so -30 is 330 and 400 is 40.
    setNumberRange(simulatorLayout_->getElement("eheading"), NumberRange{-360.0, 720.0, 0});
    // Attaching focuses the search box; the popup is hidden until opened, so it keeps no focus.
    gui_->removeFocus(simulatorLayout_->getElement("edest"));
}

// Widgets are looked up by their Id in kSimulatorLayout on each call instead of being held as
// members.
irr::gui::IGUIElement* Menu::getSimulatorElement(const char* id) const {
    return simulatorLayout_->getElement(id);
}

// Accepts a null element, which gets the plain 5000 feet.
std::int32_t Menu::simulationAltitude(IChartElement* element) {
    double feet = kSimulationHeightFeet;
    // The type test has to come before the downcast, as elevation exists on airports. An unknown
    // elevation is a marker value and must not be added. An airport at 1000 feet gives 6000 feet,
    // or 1828.8 m, returned as 1829; without an elevation the result is 1524.
    if (element && element->getType() == AIRPORT) {
        const std::int32_t elevation = static_cast<AirportElement*>(element)->elevation;
        if (elevation != kUnknownElevation) feet += elevation;
    }
    // Both cases in feet: an airport's height above its field and the altitude elsewhere share one unit.
    return static_cast<std::int32_t>(std::round(feet * kMetresPerFoot));
}

// The input is a whole number, so the cast back loses nothing: 365 becomes 5.
std::int32_t Menu::simulationHeading(irr::s32 heading) {
    return static_cast<std::int32_t>(wrap360(static_cast<double>(heading)));
}

// Both inputs are checked before anything is sent. On an error the popup stays open, so the user
// can correct the entry and start again.
void Menu::startSimulation() {
    IChart* chart = context_->getChart();
    const std::int32_t id = nearestList_->getSelectedId();
    // A missing chart, no selection and an id the chart does not know all end in the same null and
    // the same message.
    IChartElement* element = chart && id != NearestList::kNoElement ? chart->getElement(id) : nullptr;
    if (!element) {
        inform(kNoElementSelected, 0.5f, 0.25f);
        return;
    }
    const auto* headingBox = static_cast<irr::gui::IGUIEditBox*>(getSimulatorElement("eheading"));
    double typed = 0.0;
    // typed is used only after this test has passed, so an empty or out-of-range box never reaches
    // the simulation as heading 0.
    if (readNumberBox(headingBox, typed) != NumberFault::kNone) {
        inform(kNoHeading, 0.5f, 0.25f);
        return;
    }
    const std::int32_t heading = simulationHeading(static_cast<irr::s32>(typed));
    // Without a sensor manager no data is set, yet the popup still closes.
    if (context_->sensorManager)
        context_->sensorManager->setSimulationData(element->getPosition(), heading, simulationAltitude(element));
    hidePopup(kSimulatorPopup);
}

}  // namespace altivue
