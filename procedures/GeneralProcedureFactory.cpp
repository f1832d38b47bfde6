/*
 * Holds the settings shared by procedure factories, the page that edits them, and the helpers with
 * which derived factories build and run pages of their own. Edits flow from a box through a range
 * check and unit conversion into a field in stored units, and applyGeneralSettings copies those
 * fields into a finished procedure. The unit system is asked of the screen at each conversion, so
 * resetGeneralSettings has to refresh labels, ranges and texts together. Pages run in a modal loop
 * and report Back or completion through PageResult.
 */
#include "procedures/GeneralProcedureFactory.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Text.h"
#include "core/Units.h"
#include "procedures/ProcedureContext.h"
#include "procedures/SensorInputs.h"
#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "ui/Button.h"
#include "ui/EditKind.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/NumberBox.h"
#include "ui/Skin.h"

namespace altivue {

using irr::s32;
using irr::core::recti;

namespace {

constexpr std::int32_t kSearchHits = 10;
// Limits of the general settings, stored units.
constexpr double kMinTurnRate = 0.1, kMaxTurnRate = 10.0;       // degrees per second
constexpr double kMinSpeed = 1.0, kMaxSpeed = 999.0;            // knots
constexpr double kMinTolerance = 1.0, kMaxTolerance = 99999.0;  // feet
const char* const kGeneralProcedureHelp = "GeneralProcedureSettings.hti";

}  // namespace

// Default stream formatting drops trailing zeros and keeps six significant digits: 2.5 gives "2.5"
// and 120.0 gives "120".
std::wstring GeneralProcedureFactory::wideDefault(double value) {
    std::wostringstream out;
    out << value;
    return out.str();
}

// Without a context or device no widgets are made; resetGeneralSettings and the destructor test
// page_ for that case. The screen size is read once here, and the layout of this page and of those
// from addPage rests on it.
GeneralProcedureFactory::GeneralProcedureFactory(ProcedureContext* context) : context_(context) {
    if (!context || !context->device) return;
    gui_ = context->device->getGUIEnvironment();
    driver_ = context->device->getVideoDriver();
    width_ = static_cast<s32>(driver_->getScreenSize().Width);
    height_ = static_cast<s32>(driver_->getScreenSize().Height);

    const s32 w = width_, h = height_;
    const s32 top = w / 6 + 10;
    // Row k starts a sixteenth of the height plus 10 pixels below the one before. On an 800 by 480
    // screen top is 143 and the step 40, so row 2 spans y 223 to 253.
    auto row = [&](s32 k, s32 x1, s32 x2) {
        const s32 y = top + k * (h / 16 + 10);
        return recti(x1, y, x2, y + h / 16);
    };
    page_ = addPage();
    gui_->addStaticText(L"General Settings (default values should be applicable for the most cases): ",
                        row(0, 10, w - 10), false, true, page_)
        ->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    auto label = [&](const wchar_t* text, const recti& r, irr::gui::EGUI_ALIGNMENT align) {
        gui_->addStaticText(text, r, false, false, page_)->setTextAlignment(align, irr::gui::EGUIA_CENTER);
    };
    label(L"Target TurnRate [°/s]:", row(1, 10, w / 4), irr::gui::EGUIA_LOWERRIGHT);
    // The texts given to the boxes here are only initial ones: resetGeneralSettings writes the
    // real values and sets the ranges.
    turnRateBox_ = gui_->addEditBox(L"2.5", row(1, w / 4 + 10, w / 2 - 10), true, page_, DOUBLE_EDIT);
    const auto unitLabel = [&](const wchar_t* text, units::Quantity quantity, const recti& r) {
        addUnitLabel(text, quantity, r, page_)->setTextAlignment(irr::gui::EGUIA_LOWERRIGHT, irr::gui::EGUIA_CENTER);
    };
    unitLabel(L"approx. GS [%s]:", units::Quantity::kSpeed, row(2, 10, w / 4));
    groundSpeedBox_ = gui_->addEditBox(L"120", row(2, w / 4 + 10, w / 2 - 10), true, page_, INT_EDIT);
    label(L"Tolerances: ", row(3, 10, w / 4), irr::gui::EGUIA_UPPERLEFT);
    unitLabel(L"Pos. [%s]:", units::Quantity::kHeight, row(4, 10, w / 6));
    positionBox_ = gui_->addEditBox(L"50", row(4, w / 6 + 10, w / 3), true, page_, INT_EDIT);
    unitLabel(L"Alt. [%s]:", units::Quantity::kHeight, row(4, w / 3 + 10, w / 2));
    altitudeBox_ = gui_->addEditBox(L"50", row(4, w / 2 + 10, 2 * w / 3), true, page_, INT_EDIT);
    const ButtonRow buttons = addButtonRow(page_, L"Finish");
    backButton_ = buttons.back;
    helpButton_ = buttons.help;
    finishButton_ = buttons.next;
}

// Removing the window takes its child widgets with it. Only page_ is covered, not other windows
// made through addPage.
GeneralProcedureFactory::~GeneralProcedureFactory() {
    if (page_) page_->remove();
}

// The page starts hidden, and runPage shows it. With the close button hidden too, the user leaves
// through the page's own buttons, so the handler learns of it.
irr::gui::IGUIWindow* GeneralProcedureFactory::addPage() {
    irr::gui::IGUIWindow* page = gui_->addWindow(recti(0, 0, width_, height_), false, L"");
    page->setDrawTitlebar(false);
    page->getCloseButton()->setVisible(false);
    page->setVisible(false);
    return page;
}

// The width is cut into sevenths and the buttons fill the second, fourth and sixth: at 700 pixels
// they span 100 to 200, 300 to 400 and 500 to 600. Without a skin the style index is -1, as for
// the unstyled Help button.
GeneralProcedureFactory::ButtonRow GeneralProcedureFactory::addButtonRow(irr::gui::IGUIWindow* page,
                                                                         const wchar_t* lastText) {
    const s32 w = width_, h = height_;
    const s32 y1 = h - 10 - h / 16, y2 = h - 10;
    const s32 red = context_->skin ? context_->skin->getStyleIndex("redNormal") : -1;
    const s32 green = context_->skin ? context_->skin->getStyleIndex("greenNormal") : -1;
    ButtonRow row;
    row.back = addButton(gui_, recti(w / 7, y1, 2 * w / 7, y2), page, red, L"Back");
    row.help = addButton(gui_, recti(3 * w / 7, y1, 4 * w / 7, y2), page, -1, L"Help");
    row.next = addButton(gui_, recti(5 * w / 7, y1, 6 * w / 7, y2), page, green, lastText);
    return row;
}

// Two squares side by side in the top right corner, each a sixth of the width. They end at y = w /
// 6 + 10, exactly where the first row of the settings page begins, so changing one means changing
// the other.
void GeneralProcedureFactory::showOverlays() {
    const s32 w = width_;
    context_->showDialogOverlays(recti(w - w / 6 - 5, 10, w - 5, w / 6 + 10),
                                 recti(w - w / 3 - 5, 10, w - w / 6 - 5, w / 6 + 10));
}

// Shows a page and, once onNext agrees, runs the following step through then. If then returns
// false, the loop shows this page again, which is how Back on a later page leads here. True means
// the whole chain was completed; the overlays are then left as they are.
bool GeneralProcedureFactory::runSettingsPage(irr::gui::IGUIWindow* page, const ButtonRow& buttons,
                                              const char* helpPage,
                                              const std::function<PageResult(const irr::SEvent::SGUIEvent&)>& onEvent,
                                              const std::function<PageResult()>& onNext,
                                              const std::function<bool()>& then, bool hideOnLeave) {
    for (;;) {
        bool next = false;
        const bool finished = runPage(page, buttons.back, [&](const irr::SEvent::SGUIEvent& g) {
            // Button clicks are dealt with here and do not reach onEvent, so a page with further
            // buttons cannot handle them through that callback.
            if (g.EventType != irr::gui::EGET_BUTTON_CLICKED) return onEvent(g);
            if (g.Caller == buttons.back) return kBack;
            if (g.Caller == buttons.help) showHelpPage(helpPage);
            if (g.Caller == buttons.next && onNext() == kFinished) {
                next = true;
                return kFinished;
            }
            return kStay;
        });
        page->setVisible(false);
        // If onEvent itself returns kFinished, next is still false and the page is left as if by
        // Back. With hideOnLeave false the overlays stay up for the caller, unless the modal loop
        // was broken off, in which case runPage has already hidden them.
        if (!finished || !next) {
            if (hideOnLeave) hideOverlays();
            return false;
        }
        if (then()) return true;
    }
}

void GeneralProcedureFactory::hideOverlays() {
    context_->hideDialogOverlays();
}

// Runs one page until the handler returns something other than kStay; true means kFinished. After
// a normal end the page and overlays remain visible and the caller must hide them, while a loop
// that is broken off hides both here.
bool GeneralProcedureFactory::runPage(irr::gui::IGUIWindow* page, irr::gui::IGUIButton* back,
                                      const std::function<PageResult(const irr::SEvent::SGUIEvent&)>& handler) {
    showOverlays();
    page->setVisible(true);
    gui_->setFocus(page);
    PageResult result = kStay;
    ModalLoopStyle style;
    style.updateSensors = true;
    ModalLoop loop(*context_, style);
    loop.setBackTarget(back);
    // Irrlicht windows can be dragged, even without a title bar, so the page is put back over the
    // full screen.
    loop.beforeEvents = [&] { page->setRelativePosition(recti(0, 0, width_, height_)); };
    loop.onEvent = [&](const irr::SEvent& event) {
        // Once a result is set, later events are ignored, so a second click cannot overturn the
        // first decision.
        if (result != kStay || event.EventType != irr::EET_GUI_EVENT) return;
        const irr::SEvent::SGUIEvent& g = event.GUIEvent;
        if (g.EventType != irr::gui::EGET_BUTTON_CLICKED && g.EventType != irr::gui::EGET_CHECKBOX_CHANGED &&
            g.EventType != irr::gui::EGET_EDITBOX_CHANGED && g.EventType != irr::gui::EGET_LISTBOX_CHANGED)
            return;
        // Events of widgets outside the page, such as a message box on top of it, must not reach
        // the handler.
        if (!g.Caller || !page->isMyChild(g.Caller)) return;
        result = handler(g);
    };
    if (!loop.run([&] { return result != kStay; })) {
        page->setVisible(false);
        hideOverlays();
        return false;
    }
    return result == kFinished;
}

// Irrlicht's modal box takes the input, but this call returns at once and does not wait for OK.
void GeneralProcedureFactory::showMessage(const std::wstring& text) {
    irr::gui::IGUIWindow* box = gui_->addMessageBox(L"", text.c_str(), true, irr::gui::EMBF_OK);
    if (context_->screen) context_->screen->addTopElement(box);
}

void GeneralProcedureFactory::showHelpPage(const char* page) {
    if (context_->screen) context_->screen->showHelp(page);
}

IChartElement* GeneralProcedureFactory::lookUp(std::int32_t index) const {
    IChart* chart = context_->getChart();
    return chart ? chart->getElement(index) : nullptr;
}

// Type and index are set even if the element does not load; the coordinates then keep what the
// procedure already had. X is the longitude and Y the latitude.
void GeneralProcedureFactory::setElementDestination(IProcedure& procedure, std::int32_t index) const {
    procedure.destinationType = kChartElement;
    procedure.destinationIndex = index;
    if (IChartElement* element = lookUp(index)) {
        procedure.destinationLongitude = element->getPosition().X;
        procedure.destinationLatitude = element->getPosition().Y;
    }
}

namespace {

// Text that typing could not have left in the box: a change made otherwise than by typing.
bool isRefused(const irr::gui::IGUIEditBox* box) {
    return checkTypedNumber(box->getText(), numberRangeOf(box)) != NumberFault::kNone;
}

}  // namespace

// Unfinished text that is still acceptable while typing is left alone, and only refused text is
// replaced by the field's value. That relies on a failed read leaving the field as it was.
void GeneralProcedureFactory::takeDecimal(irr::gui::IGUIEditBox* box, double& field) {
    if (!readNumber(box, field) && isRefused(box)) box->setText(wideDefault(field).c_str());
}

bool GeneralProcedureFactory::readNumber(const irr::gui::IGUIEditBox* box, double& value) {
    return readNumberBox(box, value) == NumberFault::kNone;
}

// Stops at the first faulty box, so the user sees one message at a time. An empty list passes.
bool GeneralProcedureFactory::checkNumberBoxes(std::initializer_list<irr::gui::IGUIEditBox*> boxes) {
    for (irr::gui::IGUIEditBox* box : boxes) {
        double value = 0.0;
        const NumberFault fault = readNumberBox(box, value);
        if (fault == NumberFault::kNone) continue;
        showMessage(numberFaultMessage(fault, numberRangeOf(box)));
        return false;
    }
    return true;
}

void GeneralProcedureFactory::setShownRange(irr::gui::IGUIEditBox* box, units::Quantity quantity, double storedMin,
                                            double storedMax, int decimals) const {
    NumberRange range;
    range.decimals = decimals;
    // Shown values the box can hold inside the stored limits.
    const double scale = std::pow(10.0, decimals);
    // Rounding inwards keeps each shown limit within the stored one. Were a stored minimum of 1
    // shown as 1.852, the box would start at 2 with no decimals, because typing 1 would store less
    // than the minimum.
    range.min = std::ceil(units::shown(quantity, storedMin, isMetric()) * scale) / scale;
    range.max = std::floor(units::shown(quantity, storedMax, isMetric()) * scale) / scale;
    setNumberRange(box, range);
}

bool GeneralProcedureFactory::isMetric() const {
    return context_->screen && context_->screen->isMetric();
}

std::wstring GeneralProcedureFactory::shownText(units::Quantity quantity, double stored, int decimals) const {
    const double value = units::shown(quantity, stored, isMetric());
    if (decimals <= 0) return intToWideString(static_cast<s32>(std::lround(value)));
    return wideDefault(std::round(value * 10.0) / 10.0);
}

// On a failed read stored is left unchanged, so callers can pass a live value.
bool GeneralProcedureFactory::readShown(irr::gui::IGUIEditBox* box, units::Quantity quantity, double& stored) const {
    double value = 0.0;
    if (!readNumber(box, value)) return false;
    stored = units::stored(quantity, value, isMetric());
    return true;
}

// The field holds whole stored units, so a converted 53.996 is kept as 54. The box keeps the
// number as typed and is rewritten only when its text is refused.
void GeneralProcedureFactory::takeShownInteger(irr::gui::IGUIEditBox* box, units::Quantity quantity,
                                               std::int32_t& field) const {
    double stored = 0.0;
    if (readShown(box, quantity, stored))
        field = static_cast<std::int32_t>(std::lround(stored));
    else if (isRefused(box))
        box->setText(shownText(quantity, field).c_str());
}

// The label is remembered with its unfilled text so that showUnits can rewrite it later. The
// pointer stays in unitLabels_, so the label must not be removed while showUnits can still run.
irr::gui::IGUIStaticText* GeneralProcedureFactory::addUnitLabel(const wchar_t* text, units::Quantity quantity,
                                                                const recti& rect, irr::gui::IGUIElement* parent) {
    irr::gui::IGUIStaticText* label = gui_->addStaticText(L"", rect, false, false, parent);
    unitLabels_.push_back({label, text, quantity});
    showUnits();
    return label;
}

void GeneralProcedureFactory::showUnits() {
    const std::wstring placeholder = L"%s";
    for (const UnitLabel& entry : unitLabels_) {
        // Each pass starts from the stored text, not the displayed one, as the displayed text no
        // longer has a placeholder. Only the first placeholder is filled in.
        std::wstring text = entry.text;
        const std::size_t at = text.find(placeholder);
        if (at != std::wstring::npos)
            text.replace(at, placeholder.size(), toWide(units::unit(entry.quantity, isMetric())));
        entry.label->setText(text.c_str());
    }
}

void GeneralProcedureFactory::takeInteger(irr::gui::IGUIEditBox* box, std::int32_t& field) {
    double value = 0.0;
    if (readNumber(box, value))
        field = static_cast<std::int32_t>(std::lround(value));
    else if (isRefused(box))
        box->setText(intToWideString(field).c_str());
}

// Fields change while the user types, so Back does not undo edits; resetGeneralSettings restores
// the defaults. Needs the page, and so a device at construction.
bool GeneralProcedureFactory::runGeneralSettings() {
    const bool finished = runPage(page_, backButton_, [this](const irr::SEvent::SGUIEvent& g) {
        if (g.EventType == irr::gui::EGET_EDITBOX_CHANGED) {
            auto* box = static_cast<irr::gui::IGUIEditBox*>(g.Caller);
            if (box == turnRateBox_) takeDecimal(box, targetTurnRate_);
            if (box == groundSpeedBox_) takeShownInteger(box, units::Quantity::kSpeed, groundSpeed_);
            for (auto [heightBox, field] :
                 {std::pair{positionBox_, &positionTolerance_}, std::pair{altitudeBox_, &altitudeTolerance_}})
                if (box == heightBox) takeShownInteger(box, units::Quantity::kHeight, *field);
            return kStay;
        }
        if (g.EventType != irr::gui::EGET_BUTTON_CLICKED) return kStay;
        if (g.Caller == backButton_) return kBack;
        // A field keeps its last good value while its box holds unreadable text, so the boxes
        // themselves are checked before leaving. Otherwise the procedure could use a number other
        // than the one on screen.
        if (g.Caller == finishButton_)
            return checkNumberBoxes({turnRateBox_, groundSpeedBox_, positionBox_, altitudeBox_}) ? kFinished : kStay;
        if (g.Caller == helpButton_) showHelpPage(kGeneralProcedureHelp);
        return kStay;
    });
    page_->setVisible(false);
    hideOverlays();
    return finished;
}

void GeneralProcedureFactory::resetGeneralSettings() {
    targetTurnRate_ = kDefaultTurnRate;
    groundSpeed_ = kDefaultGroundSpeed;
    const double vno = context_->getAircraftVno();
    // A negative speed keeps the default. The fraction is cut off, not rounded: 129.9 gives 129.
    if (vno >= 0.0) groundSpeed_ = static_cast<std::int32_t>(vno);
    positionTolerance_ = kDefaultTolerance;
    altitudeTolerance_ = kDefaultTolerance;
    if (!page_) return;
    // Labels and ranges are redone on each reset because the user may have switched between unit
    // systems since the last one.
    showUnits();
    turnRateBox_->setText(L"2.5");
    setNumberRange(turnRateBox_, NumberRange{kMinTurnRate, kMaxTurnRate, 1});
    setShownRange(groundSpeedBox_, units::Quantity::kSpeed, kMinSpeed, kMaxSpeed, 0);
    setShownRange(positionBox_, units::Quantity::kHeight, kMinTolerance, kMaxTolerance, 0);
    setShownRange(altitudeBox_, units::Quantity::kHeight, kMinTolerance, kMaxTolerance, 0);
    groundSpeedBox_->setText(shownText(units::Quantity::kSpeed, groundSpeed_).c_str());
    positionBox_->setText(shownText(units::Quantity::kHeight, positionTolerance_).c_str());
    altitudeBox_->setText(shownText(units::Quantity::kHeight, altitudeTolerance_).c_str());
}

// Tolerances are held in feet and handed over in metres: 50 ft becomes 15.24 m. The speed stays in
// knots. Deviation alarms start switched on for both height and position, the speed alarm switched
// off.
void GeneralProcedureFactory::applyGeneralSettings(IProcedure& procedure) {
    procedure.turnRate = targetTurnRate_;
    procedure.speed = static_cast<double>(groundSpeed_);
    procedure.lateralTolerance = positionTolerance_ * units::kMetresPerFoot;
    procedure.verticalTolerance = altitudeTolerance_ * units::kMetresPerFoot;
    procedure.verticalAlarmEnabled = 1;
    procedure.lateralAlarmEnabled = 1;
    procedure.speedAlarmEnabled = 0;
}

// Position and altitude fall back to the GPS fix independently, so they may come from different
// sources. Whatever has no source keeps the caller's value, so the arguments must be initialised.
void GeneralProcedureFactory::getCurrentPosition(double& latitude, double& longitude, std::int32_t& altitudeFeet) {
    const OwnShip& ship = ownShipOf(context_);
    if (!ship.position().routed()) return;
    // The fix of the sensor serving positions stands in for a missing position or altitude.
    const GPS_Data* gps = ship.position().gps();
    if (const Position_Data* p = ship.position().record()) {
        latitude = p->latitude;
        longitude = p->longitude;
    } else if (gps) {
        latitude = gps->latitude;
        longitude = gps->longitude;
    }
    if (const Altitude_Data* a = ship.altitude().record()) {
        // Metres to whole feet, with the fraction cut off: 1000 m gives 3280.
        altitudeFeet = static_cast<std::int32_t>(a->altitude / units::kMetresPerFoot);
    } else if (gps) {
        altitudeFeet = static_cast<std::int32_t>(gps->altitude / units::kMetresPerFoot);
    }
}

// Adds the hits to the ids already passed in, so a caller wanting only fresh hits must clear ids
// first. Without a chart both the list and ids end up empty.
void GeneralProcedureFactory::fillSearchList(irr::gui::IGUIEditBox* edit, irr::gui::IGUIListBox* list,
                                             std::vector<std::int32_t>& ids) {
    const std::string text = toUpper(toNarrow(edit->getText()));
    IChart* chart = context_->getChart();
    if (chart) {
        const std::vector<std::int32_t> hits = chart->findByName(text, kSearchHits);
        ids.insert(ids.end(), hits.begin(), hits.end());
    }
    // Sorting comes first because unique drops only neighbouring duplicates: 7, 3 with hits 3, 9
    // becomes 3, 7, 9. Rows therefore follow the element index, not the order of the hits.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    list->clear();
    const bool metric = context_->screen && context_->screen->isMetric();
    std::vector<std::int32_t> shown;
    for (std::int32_t id : ids) {
        IChartElement* element = chart ? chart->getElement(id) : nullptr;
        if (!element) continue;
        list->addItem(toWide(element->getDisplayName(true, metric)).c_str());
        shown.push_back(id);
    }
    // Row i names ids[i]: ids whose element does not load have no row.
    ids = shown;
}

// Draws nothing if the entry's element does not load.
void GeneralProcedureFactory::drawPreview(const ProcedureEntry& entry, const irr::core::recti& rect) {
    if (IChartElement* element = lookUp(static_cast<std::int32_t>(entry.elementId)))
        context_->drawChartElementIcon(element, rect);
}

}  // namespace altivue
