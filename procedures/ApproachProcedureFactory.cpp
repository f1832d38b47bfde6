/*
 * Offers two approaches for every runway of an airport, asks the pilot for the details on a chain
 * of dialog pages and builds the chosen procedure. runDialog stores airport, runway and side in
 * selection_; the entry page then leads to the page for the final approach fix, and that one to
 * the general settings. The pages leave their values in members, which createProcedure reads
 * afterwards, so it needs a finished dialog. Heights stay in feet until makeFafDefinition and
 * createProcedure convert them to metres, while the boxes show the display's units. drawPreview
 * works from an entry alone and leaves the dialog's state as it is.
 */
#include "procedures/ApproachProcedureFactory.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "charts/AirportElement.h"
#include "charts/RunwayLayout.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "core/Units.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureContext.h"
#include "procedures/ProcedureGeometry.h"
#include "procedures/SensorInputs.h"
#include "ui/EditKind.h"
#include "ui/IScreen.h"
#include "ui/NumberBox.h"
#include "ui/Renderer2D.h"

namespace altivue {

using irr::s32;
using irr::core::recti;

namespace {

const char* const kApproachHelp = "ApproachProcedure.hti";
constexpr std::int32_t kDefaultPatternHeight = 1000;  // feet above the airport without a stored pattern altitude
constexpr std::int32_t kUnknownPatternHeight = -1;    // the record's value for "none stored"
constexpr std::int32_t kPatternWarningLevel = 2;
constexpr std::int32_t kPatternWarningMs = 10000;
constexpr double kLongFinalLength = 10.0;        // NM
constexpr std::int32_t kLongFinalHeight = 5000;  // feet above the airport
constexpr double kPatternFinalLength = 1.0;      // NM
constexpr irr::u32 kAircraftBoxFill = 0x64ffffff;
constexpr irr::u32 kAircraftBoxOutline = 0xff000000;

// Null for an index outside the list; the sign is tested before the cast to an unsigned size. The
// pointer leads into airport.runways and holds only until that vector changes.
RunwayRecord* runwayOf(AirportElement& airport, std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(airport.runways.size())) return nullptr;
    return &airport.runways[static_cast<std::size_t>(index)];
}

}  // namespace

// An unknown runway gives 0.0, which reads like a course due north, so a caller that must tell the
// two apart has to check the index itself.
double getApproachRunwayCourse(AirportElement& airport, std::int32_t runwayIndex, bool otherSide) {
    const RunwayRecord* runway = runwayOf(airport, runwayIndex);
    double bearing = 0.0;
    if (runway) getRunwayBearing(*runway, otherSide, bearing);
    return bearing;
}

// Fills the airport's fields first, so an index without a runway still gives a result with
// position and ident, the runway's fields keeping their defaults.
ApproachRunway describeApproachRunway(AirportElement& airport, std::int32_t runwayIndex, bool otherSide) {
    ApproachRunway r;
    r.airportLongitude = airport.getPosition().X;
    r.airportLatitude = airport.getPosition().Y;
    r.airportIdent = airport.ident;
    r.airportAccuracy = airport.accuracy;
    const RunwayRecord* runway = runwayOf(airport, runwayIndex);
    if (!runway) return r;
    r.runwayAccuracy = runway->accuracy;
    r.designator = getRunwayEndName(*runway, otherSide);
    r.lengthFeet = runway->length;
    Vector2d threshold, farEnd;
    // The threshold comes from getOffsetRunwayEnd, the far end from the plain getRunwayEnd of the
    // opposite side. thresholdKnown tells whether the first succeeded; the coordinates are copied
    // either way.
    r.thresholdKnown = getOffsetRunwayEnd(airport, *runway, otherSide, threshold);
    getRunwayEnd(airport, *runway, !otherSide, farEnd);
    r.thresholdLongitude = threshold.X;
    r.thresholdLatitude = threshold.Y;
    r.farEndLongitude = farEnd.X;
    r.farEndLatitude = farEnd.Y;
    std::int32_t elevation = 0;
    getRunwayEndElevation(airport, *runway, otherSide, elevation);
    r.thresholdElevationFeet = elevation;
    return r;
}

// Without a GUI no page is built. The factory can then still list procedures, but runDialog needs
// the pages, since reset writes to their boxes.
ApproachProcedureFactory::ApproachProcedureFactory(ProcedureContext* context) : GeneralProcedureFactory(context) {
    if (!gui_) return;
    buildEntryPage();
    buildFafPage();
    arrowTexture_ = driver_->getTexture(context->getFullPath("media/runArrow.png").c_str());
    planeTexture_ = driver_->getTexture(context->getFullPath("media/plane.png").c_str());
}

// Removing a window from its parent takes the controls inside it along, so the other pointers of
// the pages need no clean-up of their own.
ApproachProcedureFactory::~ApproachProcedureFactory() {
    if (entry_.window) entry_.window->remove();
    if (faf_.window) faf_.window->remove();
}

// The left column holds the three ways to enter, the middle one the controls of the chosen way.
// The pattern's and the fix's controls share rows, so setEntryKind must hide one set whenever it
// shows the other.
void ApproachProcedureFactory::buildEntryPage() {
    const s32 w = width_, h = height_;
    const s32 t = h / 8 + 5;
    // Row k starts k * (h / 16 + 10) below t. At a height of 800, t is 105 and a row is 50 high,
    // so row 2 covers y from 225 to 275.
    auto row = [&](s32 k, s32 x1, s32 x2) {
        const s32 y = t + k * (h / 16 + 10);
        return recti(x1, y, x2, y + h / 16);
    };
    const s32 l1 = 10, l2 = w / 3 - 10, r1 = w / 3 + 20, r2 = 2 * w / 3 - 10;
    EntryPage& p = entry_;
    p.window = addPage();
    gui_->addStaticText(L"Entry at: ", row(0, 10, w - 10), false, false, p.window)
        ->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    p.longFinal = gui_->addCheckBox(true, row(1, l1, l2), p.window, -1, L"Long Final");
    p.trafficPattern = gui_->addCheckBox(false, row(2, l1, l2), p.window, -1, L"Traffic Pattern");
    p.iaf = gui_->addCheckBox(false, row(3, l1, l2), p.window, -1, L"Initial Approach Fix");
    p.leftTraffic = gui_->addCheckBox(true, row(2, r1, r2), p.window, -1, L"Left Traffic");
    p.rightTraffic = gui_->addCheckBox(false, row(3, r1, r2), p.window, -1, L"Right Traffic");
    p.patternLabel =
        addUnitLabel(L"Traffic Pattern Altitude [%s]:", units::Quantity::kHeight, row(4, r1, r2), p.window);
    p.patternLabel->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    p.patternAltitude = gui_->addEditBox(L"", row(5, r1, r2), true, p.window, INT_EDIT);
    p.iafSearch = gui_->addEditBox(L"", row(2, r1, r2), true, p.window, DESTINATION_EDIT);
    p.iafList = gui_->addListBox(recti(r1, row(3, r1, r2).UpperLeftCorner.Y, r2, h - h / 16 - 20), p.window, -1, true);
    p.iafList->setItemHeight(h / 16);
    p.buttons = addButtonRow(p.window, L"Next");
}

// The controls of the three sources lie on top of one another in the same rows, so each must be
// listed in its source's group; one left out would stay visible under all three.
void ApproachProcedureFactory::buildFafPage() {
    const s32 w = width_, h = height_;
    const s32 t = h / 8 + 5;
    auto row = [&](s32 k, s32 x1, s32 x2) {
        const s32 y = t + k * (h / 16 + 10);
        return recti(x1, y, x2, y + h / 16);
    };
    const s32 l1 = 10, l2 = w / 3 - 10, m1 = w / 3 + 10, m2 = 2 * w / 3 - 10;
    const s32 split = 2 * w / 3 - w / 6;
    const s32 wideSplit = w / 3 + w / 6 + w / 12;
    FafPage& p = faf_;
    p.window = addPage();
    auto label = [&](const wchar_t* text, const recti& r, irr::gui::EGUI_ALIGNMENT align) {
        irr::gui::IGUIStaticText* s = gui_->addStaticText(text, r, false, false, p.window);
        s->setTextAlignment(align, irr::gui::EGUIA_CENTER);
        return s;
    };
    auto unitLabel = [&](const wchar_t* text, units::Quantity quantity, const recti& r,
                         irr::gui::EGUI_ALIGNMENT align) {
        irr::gui::IGUIStaticText* s = addUnitLabel(text, quantity, r, p.window);
        s->setTextAlignment(align, irr::gui::EGUIA_CENTER);
        return s;
    };
    const auto height = units::Quantity::kHeight;
    label(L"FAF (Final Approach Fix): ", row(0, 10, w - 10), irr::gui::EGUIA_UPPERLEFT);
    p.extrapolate = gui_->addCheckBox(true, row(1, l1, l2), p.window, -1, L"Extrapolate");
    p.chartElement = gui_->addCheckBox(false, row(2, l1, l2), p.window, -1, L"ChartElement");
    p.position = gui_->addCheckBox(false, row(3, l1, l2), p.window, -1, L"Position");
    const auto right = irr::gui::EGUIA_LOWERRIGHT;
    const auto left = irr::gui::EGUIA_UPPERLEFT;

    p.length = gui_->addEditBox(L"10", row(2, wideSplit, m2), true, p.window, DOUBLE_EDIT);
    p.altitude = gui_->addEditBox(L"", row(4, m1, w / 2 - 10), true, p.window, INT_EDIT);
    p.feetPerNm = gui_->addEditBox(L"", row(4, w / 2 + 10, m2), true, p.window, INT_EDIT);
    p.course = gui_->addEditBox(L"", row(5, wideSplit, m2), true, p.window, INT_EDIT);
    // The index in groups is the value of fafSource_: 0 extrapolated, 1 chart element, 2 position.
    p.groups[0] = {unitLabel(L"Final Length [%s]: ", units::Quantity::kDistance, row(2, m1, wideSplit), right),
                   unitLabel(L"Alt. (MSL) [%s]:", height, row(3, m1, w / 2 - 10), left),
                   label(L"/", row(3, w / 2 - 10, w / 2 + 10), irr::gui::EGUIA_CENTER),
                   unitLabel(L"%s:", units::Quantity::kGradient, row(3, w / 2 + 10, m2), left),
                   label(L"Final Course [°]: ", row(5, m1, wideSplit), right),
                   p.length,
                   p.altitude,
                   p.feetPerNm,
                   p.course};

    p.search = gui_->addEditBox(L"", row(2, m1, m2), true, p.window, STRING_EDIT);
    p.list = gui_->addListBox(recti(m1, row(3, m1, m2).UpperLeftCorner.Y, m2, row(4, m1, m2).LowerRightCorner.Y),
                              p.window, -1, true);
    p.list->setItemHeight(h / 16);
    p.elementAltitude = gui_->addEditBox(L"", row(5, split, m2), true, p.window, INT_EDIT);
    p.groups[1] = {p.search, p.list, unitLabel(L"Alt. (MSL) [%s]: ", height, row(5, m1, split), right),
                   p.elementAltitude};

    p.latitude = gui_->addEditBox(L"", row(2, split, m2), true, p.window, DOUBLE_EDIT);
    p.longitude = gui_->addEditBox(L"", row(3, split, m2), true, p.window, DOUBLE_EDIT);
    p.positionAltitude = gui_->addEditBox(L"", row(4, split, m2), true, p.window, INT_EDIT);
    p.groups[2] = {label(L"Latitude: ", row(2, m1, split), right),
                   label(L"Longitude: ", row(3, m1, split), right),
                   unitLabel(L"Alt. (MSL) [%s]: ", height, row(4, m1, split), right),
                   p.latitude,
                   p.longitude,
                   p.positionAltitude};
    p.buttons = addButtonRow(p.window, L"Next");
}

bool ApproachProcedureFactory::accepts(IChartElement* element) {
    return element && element->getType() == AIRPORT;
}

// Each runway gives two entries that differ in name and in the otherSide setting. The entries hold
// a pointer to this factory, so they must not be used after it is gone.
std::list<ProcedureEntry> ApproachProcedureFactory::getProcedures(IChartElement* element, std::uint32_t elementId) {
    std::list<ProcedureEntry> offers;
    if (!accepts(element)) return offers;
    auto& airport = static_cast<AirportElement&>(*element);
    for (std::size_t i = 0; i < airport.runways.size(); ++i) {
        const RunwayRecord& runway = airport.runways[i];
        const std::string index = intToString(static_cast<s32>(i));
        // The setting runs opposite to the flag of getRunwayEndName: the end named with true is
        // stored as "0", and runDialog turns "0" back into otherSide 1. drawPreview reads the same
        // text, so changing one of these places alone would swap the runway ends.
        offers.push_back(ProcedureEntry{elementId,
                                        "RWY " + getRunwayEndName(runway, true) + " Approach",
                                        this,
                                        {{"RWY", index}, {"otherSide", "0"}}});
        offers.push_back(ProcedureEntry{elementId,
                                        "RWY " + getRunwayEndName(runway, false) + " Approach",
                                        this,
                                        {{"RWY", index}, {"otherSide", "1"}}});
    }
    return offers;
}

// The kinds are 0 long final, 1 initial approach fix and 2 traffic pattern; the pages and
// createProcedure branch on the same numbers. All three check boxes are written, so a click on the
// one already chosen, which the engine has just unchecked, leaves it checked.
void ApproachProcedureFactory::setEntryKind(std::int32_t kind) {
    entryKind_ = kind;
    entry_.longFinal->setChecked(kind == 0);
    entry_.trafficPattern->setChecked(kind == 2);
    entry_.iaf->setChecked(kind == 1);
    for (irr::gui::IGUIElement* e : {static_cast<irr::gui::IGUIElement*>(entry_.leftTraffic),
                                     static_cast<irr::gui::IGUIElement*>(entry_.rightTraffic),
                                     static_cast<irr::gui::IGUIElement*>(entry_.patternLabel),
                                     static_cast<irr::gui::IGUIElement*>(entry_.patternAltitude)})
        e->setVisible(kind == 2);
    entry_.iafSearch->setVisible(kind == 1);
    entry_.iafList->setVisible(kind == 1);
}

void ApproachProcedureFactory::setFafSource(std::int32_t source) {
    fafSource_ = source;
    irr::gui::IGUICheckBox* boxes[3] = {faf_.extrapolate, faf_.chartElement, faf_.position};
    for (int i = 0; i < 3; ++i) {
        boxes[i]->setChecked(i == source);
        for (irr::gui::IGUIElement* e : faf_.groups[i]) e->setVisible(i == source);
    }
}

// Brings the pages back to their start, as windows and members live on from one dialog to the
// next. Both candidate lists are emptied together with their list boxes, because a selected row is
// later used as an index into them.
void ApproachProcedureFactory::reset() {
    resetGeneralSettings();
    setEntryKind(0);
    iafCandidates_.clear();
    iafSelection_ = -1;
    entry_.iafSearch->setText(L"");
    entry_.iafList->clear();
    setFafSource(0);
    fafSelection_ = -1;
    fafCandidates_.clear();
    extrapolatedAltitude_ = 0;
    elementAltitude_ = 0;
    faf_.search->setText(L"");
    faf_.list->clear();
    faf_.elementAltitude->setText(L"");
    getCurrentPosition(positionLatitude_, positionLongitude_, positionAltitude_);
    faf_.latitude->setText(wideDefault(positionLatitude_).c_str());
    faf_.longitude->setText(wideDefault(positionLongitude_).c_str());
    faf_.positionAltitude->setText(shownText(units::Quantity::kHeight, positionAltitude_).c_str());
    faf_.elementAltitude->setText(faf_.positionAltitude->getText());
    // The ranges are in the units shown, so they are set anew for each dialog and follow a change
    // of units.
    setBoxRanges();
}

void ApproachProcedureFactory::setBoxRanges() {
    using units::Quantity;
    for (irr::gui::IGUIEditBox* box :
         {entry_.patternAltitude, faf_.altitude, faf_.elementAltitude, faf_.positionAltitude})
        setShownRange(box, Quantity::kHeight, kMinAltitude, kMaxAltitude, 0);
    setShownRange(faf_.feetPerNm, Quantity::kGradient, -kMaxGradient, kMaxGradient, 0);
    // Any length above 0 that the box can hold; lengths below the shortest final are taken as that.
    setShownRange(faf_.length, Quantity::kDistance, 0.0, kMaxFinalLength, kLengthDecimals);
    // The range is read back so that its upper end stays as converted. The lower end alone moves
    // up from 0 to the smallest number the decimals allow: 0.1 with one decimal, 0.01 with two.
    NumberRange length = numberRangeOf(faf_.length);
    length.min = std::pow(10.0, -kLengthDecimals);
    setNumberRange(faf_.length, length);
    setNumberRange(faf_.course, NumberRange{0.0, 360.0, 3});
    setNumberRange(faf_.latitude, NumberRange{-90.0, 90.0, 6});
    setNumberRange(faf_.longitude, NumberRange{-180.0, 180.0, 6});
}

// False when the element is no airport, else the result of the page chain. Runway and side must be
// stored before the course is worked out from them.
bool ApproachProcedureFactory::runDialog(const ProcedureEntry& entry, IChartElement* element) {
    if (!accepts(element)) return false;
    auto& airport = static_cast<AirportElement&>(*element);
    reset();
    selection_.airportIndex = entry.elementId;
    const auto rwy = entry.settings.find("RWY");
    const auto side = entry.settings.find("otherSide");
    selection_.runwayIndex = rwy == entry.settings.end() ? 0 : toInt(rwy->second);
    selection_.otherSide = side != entry.settings.end() && side->second == "0" ? 1 : 0;
    selection_.runwayCourse = getApproachRunwayCourse(airport, selection_.runwayIndex, selection_.otherSide != 0);
    return runEntryPage(airport);
}

bool ApproachProcedureFactory::runEntryPage(AirportElement& airport) {
    // TPAlt: feet above the airport, -1 when the record has none. Any other height of 0 or less is no circuit
    // height: the default is proposed as well, and the pilot is told to check it.
    patternAltitude_ =
        airport.elevation + (airport.patternAltitude > 0 ? airport.patternAltitude : kDefaultPatternHeight);
    // The record's -1 takes the default silently. At an elevation of 500 ft a stored 800 gives
    // 1300, while -1 and 0 both give 1500, the 0 with a warning if there is a screen to show it.
    if (airport.patternAltitude <= 0 && airport.patternAltitude != kUnknownPatternHeight && context_->screen) {
        const auto height = [this](s32 feet) {
            return toNarrow(shownText(units::Quantity::kHeight, feet)) + " " +
                   units::unit(units::Quantity::kHeight, isMetric());
        };
        context_->screen->setMessage(&patternAltitude_,
                                     "Pattern height of " + airport.ident + " unusable (" +
                                         height(airport.patternAltitude) + "):\n" + height(kDefaultPatternHeight) +
                                         " above the airport proposed",
                                     kPatternWarningLevel, kPatternWarningMs);
    }
    const RunwayRecord* runway = runwayOf(airport, selection_.runwayIndex);
    // The stored direction is compared with the course cut to whole degrees: a match takes
    // trafficPattern0, anything else trafficPattern1. A value other than 0 means left traffic, so
    // an unknown runway ends up with right traffic.
    const s32 pattern = !runway                                                          ? 0
                        : runway->direction == static_cast<s32>(selection_.runwayCourse) ? runway->trafficPattern0
                                                                                         : runway->trafficPattern1;
    leftTraffic_ = pattern != 0 ? 1 : 0;
    entry_.leftTraffic->setChecked(leftTraffic_ != 0);
    entry_.rightTraffic->setChecked(leftTraffic_ == 0);
    entry_.patternAltitude->setText(shownText(units::Quantity::kHeight, patternAltitude_).c_str());
    EntryPage& p = entry_;
    const auto onEvent = [&](const irr::SEvent::SGUIEvent& g) {
        if (g.EventType == irr::gui::EGET_CHECKBOX_CHANGED) {
            if (g.Caller == p.longFinal) setEntryKind(0);
            if (g.Caller == p.trafficPattern) setEntryKind(2);
            if (g.Caller == p.iaf) {
                setEntryKind(1);
                NearestList::focusAndSelectAll(context_, p.iafSearch);
            }
            if (g.Caller == p.leftTraffic || g.Caller == p.rightTraffic) {
                p.leftTraffic->setChecked(g.Caller == p.leftTraffic);
                p.rightTraffic->setChecked(g.Caller == p.rightTraffic);
                leftTraffic_ = g.Caller == p.leftTraffic ? 1 : 0;
            }
        } else if (g.EventType == irr::gui::EGET_EDITBOX_CHANGED) {
            if (g.Caller == p.patternAltitude) {
                takeShownInteger(p.patternAltitude, units::Quantity::kHeight, patternAltitude_);
            } else if (g.Caller == p.iafSearch) {
                // Row numbers of the list serve as indices into iafCandidates_, so the ids must be
                // replaced whenever the list is refilled. The first hit is selected, so the pilot
                // can type and go on without picking a row.
                std::vector<std::int32_t> ids;
                fillSearchList(p.iafSearch, p.iafList, ids);
                iafCandidates_ = ids;
                if (!ids.empty()) p.iafList->setSelected(0);
            }
        }
        return kStay;
    };
    const auto onNext = [&] {
        // The tests cover just the chosen kind; a hidden box with unusable text must not hold the
        // pilot on the page.
        if (entryKind_ == 2 && !checkNumberBoxes({p.patternAltitude})) return kStay;
        if (entryKind_ == 1 && p.iafList->getSelected() < 0) {
            showMessage(L"Please select Final, Traffic Pattern or a valid IAF.");
            return kStay;
        }
        iafSelection_ = p.iafList->getSelected();
        return kFinished;
    };
    const auto then = [&] {
        if (!runFafPage(airport)) return false;
        hideOverlays();
        return true;
    };
    return runSettingsPage(p.window, p.buttons, kApproachHelp, onEvent, onNext, then, true);
}

// Writes the start values afresh on each call, so earlier edits of the extrapolated final are not
// kept. At an elevation of 500 ft the long final starts at 5500 ft, 10 NM out, with 500 ft per NM;
// a pattern at 1500 ft starts 1 NM out with 1000 ft per NM. Entry at a fix takes the long final's
// values.
bool ApproachProcedureFactory::runFafPage(AirportElement& airport) {
    const s32 elevation = airport.elevation;
    FafPage& p = faf_;
    if (entryKind_ == 2) {
        extrapolatedLength_ = kPatternFinalLength;
        extrapolatedAltitude_ = patternAltitude_;
    } else {
        extrapolatedLength_ = kLongFinalLength;
        extrapolatedAltitude_ = elevation + kLongFinalHeight;
    }
    extrapolatedCourse_ = selection_.runwayCourse;
    p.length->setText(shownText(units::Quantity::kDistance, extrapolatedLength_, 1).c_str());
    p.altitude->setText(shownText(units::Quantity::kHeight, extrapolatedAltitude_).c_str());
    p.feetPerNm->setText(
        shownText(units::Quantity::kGradient, (extrapolatedAltitude_ - elevation) / extrapolatedLength_).c_str());
    p.course->setText(wideDefault(extrapolatedCourse_).c_str());
    // A traffic pattern allows the extrapolated final alone, so the other two choices are hidden
    // and a source chosen earlier is put back to 0.
    if (entryKind_ == 2) setFafSource(0);
    p.chartElement->setVisible(entryKind_ != 2);
    p.position->setVisible(entryKind_ != 2);
    const auto onEvent = [&](const irr::SEvent::SGUIEvent& g) {
        if (g.EventType == irr::gui::EGET_CHECKBOX_CHANGED) {
            if (g.Caller == p.extrapolate) setFafSource(0);
            if (g.Caller == p.chartElement) {
                setFafSource(1);
                NearestList::focusAndSelectAll(context_, p.search);
            }
            if (g.Caller == p.position) setFafSource(2);
            return kStay;
        }
        if (g.EventType == irr::gui::EGET_EDITBOX_CHANGED)
            return onFafEdit(static_cast<irr::gui::IGUIEditBox*>(g.Caller), elevation);
        return kStay;
    };
    return runSettingsPage(
        p.window, p.buttons, kApproachHelp, onEvent, [this] { return onFafNext(); },
        [this] { return runGeneralSettings(); }, true);
}

// Length, altitude and gradient depend on one another, so an edit of one rewrites a second: length
// and gradient move the altitude, altitude moves the gradient. The box being typed in is not
// rewritten, as that would disturb the typing.
GeneralProcedureFactory::PageResult ApproachProcedureFactory::onFafEdit(irr::gui::IGUIEditBox* box, s32 elevation) {
    FafPage& p = faf_;
    using units::Quantity;
    // An empty or half-typed box leaves its value as it was; the input system keeps other text out, and Next
    // takes only complete numbers.
    // Length, altitude and gradient are kept in NM and feet; the boxes show them in the display's units.
    const auto feetPerNm = [&] { return (extrapolatedAltitude_ - elevation) / extrapolatedLength_; };
    // The cast cuts the fraction off: 318 ft per NM over 5.3 NM above an airport at 500 ft is
    // 2185.4, kept as 2185.
    const auto altitudeFrom = [&](double gradient) {
        extrapolatedAltitude_ = static_cast<s32>(elevation + gradient * extrapolatedLength_);
        p.altitude->setText(shownText(Quantity::kHeight, extrapolatedAltitude_).c_str());
    };
    double value = 0.0;
    if (box == p.length) {
        if (readShown(box, Quantity::kDistance, value)) {
            // The gradient must be worked out before the length changes, because feetPerNm divides
            // by it. A readable number in the gradient box takes precedence, so repeated edits of
            // the length do not wear it down by rounding. Going from 10 to 8 NM at 500 ft per NM,
            // with an elevation of 500 ft, takes the altitude from 5500 to 4500 ft.
            double gradient = feetPerNm();
            readShown(p.feetPerNm, Quantity::kGradient, gradient);
            extrapolatedLength_ = std::max(kMinFinalLength, value);
            altitudeFrom(gradient);
        }
    } else if (box == p.altitude) {
        if (readShown(box, Quantity::kHeight, value)) {
            extrapolatedAltitude_ = static_cast<s32>(std::lround(value));
            p.feetPerNm->setText(shownText(Quantity::kGradient, feetPerNm()).c_str());
        }
    } else if (box == p.feetPerNm) {
        if (readShown(box, Quantity::kGradient, value)) altitudeFrom(value);
    } else if (box == p.course) {
        takeDecimal(box, extrapolatedCourse_);
    } else if (box == p.latitude || box == p.longitude) {
        takeDecimal(box, box == p.latitude ? positionLatitude_ : positionLongitude_);
    } else if (box == p.positionAltitude || box == p.elementAltitude) {
        takeShownInteger(box, Quantity::kHeight, box == p.positionAltitude ? positionAltitude_ : elementAltitude_);
    } else if (box == p.search) {
        std::vector<std::int32_t> ids;
        fillSearchList(p.search, p.list, ids);
        fafCandidates_ = ids;
        if (!ids.empty()) p.list->setSelected(0);
    }
    return kStay;
}

// Checks the boxes of the chosen source, as the hidden ones may hold anything. A missing selection
// or altitude is tested first, so that it gets a message of its own ahead of the number check.
GeneralProcedureFactory::PageResult ApproachProcedureFactory::onFafNext() {
    FafPage& p = faf_;
    if (fafSource_ == 1) {
        if (p.list->getSelected() < 0) {
            showMessage(L"Please select a valid Final Approach Fix.");
            return kStay;
        }
        if (std::wstring(p.elementAltitude->getText()).empty()) {
            showMessage(L"Please select a valid Altitude at the Final Approach Fix.");
            return kStay;
        }
    }
    if (fafSource_ == 1 && !checkNumberBoxes({p.elementAltitude})) return kStay;
    if (fafSource_ == 0 && !checkNumberBoxes({p.length, p.altitude, p.feetPerNm, p.course})) return kStay;
    if (fafSource_ == 2 && !checkNumberBoxes({p.latitude, p.longitude, p.positionAltitude})) return kStay;
    // wrap180 takes the difference across north: a final course of 10 on a runway of 350 differs
    // by 20 and not by 340. The message names the limit as plain text, so it has to change
    // together with kMaxFinalOffset.
    if (fafSource_ == 0 && std::fabs(wrap180(extrapolatedCourse_ - selection_.runwayCourse)) > kMaxFinalOffset) {
        showMessage(L"Final course and runway direction differ more than 65°:\nRunway direction: " +
                    wideDefault(selection_.runwayCourse) + L"°\nSelected final course: " +
                    wideDefault(extrapolatedCourse_) + L"°");
        return kStay;
    }
    fafSelection_ = p.list->getSelected();
    return kFinished;
}

FafDefinition ApproachProcedureFactory::makeFafDefinition() const {
    FafDefinition faf;
    // The cast ties the numbers of fafSource_ to the values of FafDefinition::Kind; neither can be
    // reordered alone.
    faf.kind = static_cast<FafDefinition::Kind>(fafSource_);
    if (fafSource_ == 0) {
        faf.finalLength = extrapolatedLength_;
        faf.finalCourse = extrapolatedCourse_;
        faf.altitude = extrapolatedAltitude_ * units::kMetresPerFoot;
    } else if (fafSource_ == 1) {
        const std::int32_t id = fafSelection_ >= 0 && fafSelection_ < static_cast<s32>(fafCandidates_.size())
                                    ? fafCandidates_[static_cast<std::size_t>(fafSelection_)]
                                    : NearestList::kNoElement;
        faf.element = lookUpChartTarget(context_, id);
        faf.altitude = elementAltitude_ * units::kMetresPerFoot;
    } else {
        faf.longitude = positionLongitude_;
        faf.latitude = positionLatitude_;
        faf.altitude = positionAltitude_ * units::kMetresPerFoot;
    }
    return faf;
}

// Turns the members left by the dialog into a new procedure. The airport is looked up again by its
// index; if that gives no airport, the procedure gets an ApproachRunway with default values. The
// factory keeps no pointer to the result.
IProcedure* ApproachProcedureFactory::createProcedure() {
    IChartElement* element = lookUp(static_cast<s32>(selection_.airportIndex));
    auto* airport = element && element->getType() == AIRPORT ? static_cast<AirportElement*>(element) : nullptr;
    const ApproachRunway runway =
        airport ? describeApproachRunway(*airport, selection_.runwayIndex, selection_.otherSide != 0)
                : ApproachRunway();
    const FafDefinition faf = makeFafDefinition();
    IApproach* procedure = nullptr;
    if (entryKind_ == 1) {
        const std::int32_t iaf = iafSelection_ >= 0 && iafSelection_ < static_cast<s32>(iafCandidates_.size())
                                     ? iafCandidates_[static_cast<std::size_t>(iafSelection_)]
                                     : NearestList::kNoElement;
        const ChartTarget fix = lookUpChartTarget(context_, iaf);
        procedure = new IAFApproach(context_, selection_, runway, faf, fix.longitude, fix.latitude);
    } else if (entryKind_ == 2) {
        procedure = new TrafficPatternApproach(
            context_, selection_, runway, faf,
            leftTraffic_ ? TrafficPatternApproach::kLeftHand : TrafficPatternApproach::kRightHand,
            patternAltitude_ * units::kMetresPerFoot);
    } else {
        procedure = new FinalApproach(context_, selection_, runway, faf);
    }
    setElementDestination(*procedure, static_cast<std::int32_t>(selection_.airportIndex));
    applyGeneralSettings(*procedure);
    return procedure;
}

void ApproachProcedureFactory::drawPreview(const ProcedureEntry& entry, const irr::core::recti& rect) {
    IChartElement* element = lookUp(static_cast<s32>(entry.elementId));
    if (!element) return;
    context_->drawChartElementIcon(element, rect);
    // Looked up a second time, so that no pointer from before the icon was drawn is used after it.
    element = lookUp(static_cast<s32>(entry.elementId));
    if (!element || element->getType() != AIRPORT || !context_->renderer2D) return;
    auto& airport = static_cast<AirportElement&>(*element);
    const auto rwy = entry.settings.find("RWY");
    const auto side = entry.settings.find("otherSide");
    const RunwayRecord* runway = runwayOf(airport, rwy == entry.settings.end() ? -1 : toInt(rwy->second));
    if (!runway) return;
    const bool primary = side != entry.settings.end() && side->second == "0";
    const Vector2d centre = airport.getPosition();
    const s32 cx = rect.getCenter().X;
    const s32 cy = rect.getCenter().Y;

    // Both ends in local metres (x east, z north), parallel runways moved apart; the layout's scale fits the
    // airport into 70 % of the rectangle.
    const RunwaySegment segment = getRunwaySegment(airport, *runway);
    const Vector3d& e0 = segment.end0;
    const Vector3d& e1 = segment.end1;
    std::unique_ptr<RunwayLayout> built;
    const double g = RunwayLayout::of(airport, built)
                         .getFitScale(rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X,
                                      rect.LowerRightCorner.Y);
    const Vector3d& p = primary ? e0 : e1;
    // The angle from end 1 to end 0, clockwise from north and then negated: if end 0 lies due east
    // of end 1, atan2 gives 90 and u is -90; for the other end 180 is added, giving 90.
    double u = -std::atan2(e0.X - e1.X, e0.Z - e1.Z) * irr::core::RADTODEG64;
    if (!primary) u = wrap360(u + 180.0);
    const s32 t = static_cast<s32>(0.2 * rect.getHeight());
    Renderer2D& r2d = *context_->renderer2D;
    if (arrowTexture_)
        r2d.drawImage(arrowTexture_,
                      irr::core::vector2di(cx + static_cast<s32>(g * p.X), cy - static_cast<s32>(g * p.Z)), t, t,
                      irr::core::vector2df(0.5f, -0.2f), static_cast<irr::f32>(u));

    // Without a position or an aircraft image the preview keeps the arrow alone; a heading that
    // cannot be read does not stop the drawing.
    double longitude = 0.0, latitude = 0.0, heading = 0.0;
    if (!readPositionRecord(context_, longitude, latitude) || !planeTexture_) return;
    readHeadingRecord(context_, heading);
    // Half the diagonal of the t by t image plus one pixel, so a square reaching c to each side
    // holds it at any rotation. For a rectangle 200 high, t is 40 and c is 29.
    const s32 c = static_cast<s32>(std::sqrt(2.0 * t * t) * 0.5 + 1.0);
    // Dividing by g turns pixels back into metres. The lower right corner, moved out by c, sets
    // the reach: in a square of 200 pixels with c 29 that is 129 each way, about 182 pixels from
    // the centre.
    const Vector2d corner = fromLocalCoordinates(
        Vector3d((rect.LowerRightCorner.X - cx + c) / g, 0.0, (rect.LowerRightCorner.Y - cy + c) / g), centre.X,
        centre.Y);
    const double reach = getDistance(centre.X, centre.Y, corner.X, corner.Y);
    const auto rotation = static_cast<irr::f32>(-heading);
    if (getDistance(centre.X, centre.Y, longitude, latitude) <= reach) {
        const Vector3d own = getLocalProjection(centre.X, centre.Y, longitude, latitude, 0.0);
        r2d.drawImage(planeTexture_,
                      irr::core::vector2di(cx + static_cast<s32>(g * own.X), cy - static_cast<s32>(g * own.Z)), t, t,
                      irr::core::vector2df(0.5f, 0.5f), rotation);
        return;
    }
    // Far away: on a light box at the border, in the direction of the aircraft.
    const double b = getCourse(centre.X, centre.Y, longitude, latitude) * irr::core::DEGTORAD64;
    // Returns where the ray from start leaves the box. Twice the diagonal is long enough to cross
    // the border from any start inside. The edges are tried in turn, and start itself is the
    // answer when none is hit.
    auto exitPoint = [](const Vector2d& start, Vector2d direction, const irr::core::recti& box) {
        if (direction.getLength() > 0.0) direction.normalize();
        const double diagonal = std::hypot(box.getWidth(), box.getHeight());
        const Vector2d end = start + direction * 2.0 * diagonal;
        const Vector2d corners[4] = {Vector2d(box.UpperLeftCorner.X, box.UpperLeftCorner.Y),
                                     Vector2d(box.LowerRightCorner.X, box.UpperLeftCorner.Y),
                                     Vector2d(box.LowerRightCorner.X, box.LowerRightCorner.Y),
                                     Vector2d(box.UpperLeftCorner.X, box.LowerRightCorner.Y)};
        for (int i = 0; i < 4; ++i) {
            Vector2d hit;
            if (intersectSegments(start, end, corners[i], corners[(i + 1) % 4], true, hit)) return hit;
        }
        return start;
    };
    // Course to screen direction, with y pointing down: 0 gives (0, -1), up, and 90 gives (1, 0),
    // right.
    const Vector2d direction(std::sin(b), -std::cos(b));
    const Vector2d p1 = exitPoint(Vector2d(cx, cy), direction, rect);
    const irr::core::recti around(static_cast<s32>(p1.X) - c, static_cast<s32>(p1.Y) - c, static_cast<s32>(p1.X) + c,
                                  static_cast<s32>(p1.Y) + c);
    // Steps back from the border point towards the airport, up to the edge of a square around that
    // point, which gives the centre of the final box. With the airport at (100, 100), the right
    // border at 200 and c 29, a course of 90 gives p1 at x 200, p2 at 171 and a box from 142 to
    // 200.
    const Vector2d p2 = exitPoint(p1, -direction, around);
    const irr::core::recti box(static_cast<s32>(p2.X) - c, static_cast<s32>(p2.Y) - c, static_cast<s32>(p2.X) + c,
                               static_cast<s32>(p2.Y) + c);
    driver_->draw2DRectangle(irr::video::SColor(kAircraftBoxFill), box);
    driver_->draw2DRectangleOutline(box, irr::video::SColor(kAircraftBoxOutline));
    r2d.drawImage(planeTexture_, irr::core::vector2di(static_cast<s32>(p2.X), static_cast<s32>(p2.Y)), t, t,
                  irr::core::vector2df(0.5f, 0.5f), rotation);
}

}  // namespace altivue
