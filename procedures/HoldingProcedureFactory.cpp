/*
 * Builds the holding page, fills it with defaults taken from the sensors and turns the accepted
 * entries into a HoldingProcedure. runDialog hands three callbacks to the base's runSettingsPage:
 * one reacts to the check boxes, one refuses bad numbers on Next, and the last copies the boxes
 * into the fields and opens the general settings. createProcedure reads those fields and not the
 * boxes, so it belongs after a dialog that answered true.
 */
#include "procedures/HoldingProcedureFactory.h"

#include <cmath>

#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/PointElementKinds.h"
#include "procedures/ProcedureContext.h"
#include "procedures/SensorInputs.h"
#include "ui/EditKind.h"
#include "ui/NumberBox.h"

namespace altivue {

using irr::s32;
using irr::core::recti;

namespace {

const char* const kHoldingHelp = "Holdings.hti";
constexpr double kKnots = 1852.0 / 3600.0;  // metres per second per knot
constexpr double kMaxLegLength = 99.9;      // NM
constexpr int kLegDecimals = 3;

}  // namespace

HoldingProcedureFactory::HoldingProcedureFactory(ProcedureContext* context) : GeneralProcedureFactory(context) {
    // Without a GUI the page and its boxes stay null; runDialog uses them unchecked and so needs a
    // GUI.
    if (!gui_) return;
    const s32 w = width_, h = height_;
    // Centres three rows of h/16 with two gaps of 5: for h = 800 the block is 160 high, top is
    // 320, and the rows start at 320, 375 and 430.
    const s32 top = h / 2 - (3 * h / 16 + 10) / 2;
    auto row = [&](s32 k, s32 x1, s32 x2) {
        const s32 y = top + k * (h / 16 + 5);
        return recti(x1, y, x2, y + h / 16);
    };
    page_ = addPage();
    gui_->addStaticText(L"Holding Course [°]: ", row(0, w / 4, w / 2 - 5), false, false, page_)
        ->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    courseBox_ = gui_->addEditBox(L"0", row(0, w / 2 + 5, 3 * w / 4 - 5), true, page_, INT_EDIT);
    addUnitLabel(L"Leg Length [%s]: ", units::Quantity::kDistance, row(1, w / 4, w / 2 - 5), page_)
        ->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    legBox_ = gui_->addEditBox(L"2", row(1, w / 2 + 5, 3 * w / 4 - 5), true, page_, DOUBLE_EDIT);
    rightBox_ = gui_->addCheckBox(true, row(2, w / 4, w / 2 - 5), page_, -1, L"Right Turns");
    leftBox_ = gui_->addCheckBox(false, row(2, w / 2 + 5, 3 * w / 4 - 5), page_, -1, L"Left Turns");
    buttons_ = addButtonRow(page_, L"Next");
}

HoldingProcedureFactory::~HoldingProcedureFactory() {
    // The boxes and buttons are children of the page and go with it.
    if (page_) page_->remove();
}

std::list<ProcedureEntry> HoldingProcedureFactory::getProcedures(IChartElement* element, std::uint32_t elementId) {
    if (!accepts(element)) return {};
    // A null element stands for the current position; "cpos" carries that choice to runDialog,
    // where "1" overrides whatever element is passed.
    return {ProcedureEntry{elementId, "Holding", this, {{"cpos", element ? "0" : "1"}}}};
}

bool HoldingProcedureFactory::accepts(IChartElement* element) {
    return !element || isPointElement(element->getType(), false);
}

bool HoldingProcedureFactory::runDialog(const ProcedureEntry& entry, IChartElement* element) {
    const auto cpos = entry.settings.find("cpos");
    if (cpos != entry.settings.end() && cpos->second == "1") element = nullptr;
    resetGeneralSettings();
    inboundCourse_ = 0.0;

    double distance = 0.0;
    double longitude = 0.0, latitude = 0.0;
    const bool hasPosition = readPositionRecord(context_, longitude, latitude);
    Vector2d fix;
    if (hasPosition) {
        longitude_ = longitude;
        latitude_ = latitude;
        if (element) {
            fix = element->getPosition();
            distance = getDistance(longitude, latitude, fix.X, fix.Y);
        }
    }
    // A negative Vno counts as unknown and gives way to the default 120 knots, about 61.7 m/s.
    const double vno = context_->getAircraftVno();
    const double speed = (vno >= 0.0 ? vno : static_cast<double>(kDefaultGroundSpeed)) * kKnots;
    const double turnDiameter = 2.0 * speed / kStandardTurnRateRadians;
    // Closer to the fix than one turn diameter, the heading serves as the inbound course instead
    // of the bearing to the fix. Without an element or a position the distance is still 0, which
    // is below any diameter above 0, so the bearing is not taken from an unset fix.
    if (distance < turnDiameter) {
        readHeadingRecord(context_, inboundCourse_);
    } else {
        inboundCourse_ = getCourse(longitude, latitude, fix.X, fix.Y);
    }
    // The box shows whole degrees; while the pilot leaves it as shown, the course itself is kept, so that a holding
    // entered straight from a direct to the fix needs no turn at the fix.
    const double defaultCourse = inboundCourse_;
    // The cast drops the fraction: a course of 271.8 is shown as 271.
    const std::wstring defaultText = intToWideString(static_cast<s32>(inboundCourse_));
    courseBox_->setText(defaultText.c_str());
    setNumberRange(courseBox_, NumberRange{0.0, 360.0, 0});
    // Any length above 0 that the box can hold, in its units.
    setShownRange(legBox_, units::Quantity::kDistance, 0.0, kMaxLegLength, kLegDecimals);
    // The range set above starts at 0, which would admit a leg of no length. The minimum becomes
    // 0.001 in the box's own units, so it is changed after the conversion from stored units.
    NumberRange legRange = numberRangeOf(legBox_);
    legRange.min = std::pow(10.0, -kLegDecimals);
    setNumberRange(legBox_, legRange);
    std::int32_t unusedAltitude = 0;
    // Latitude comes first here, the reverse of readPositionRecord. createProcedure uses this pair
    // for a holding at the current position.
    getCurrentPosition(latitude_, longitude_, unusedAltitude);
    legLength_ = kDefaultLegLength;
    const std::wstring defaultLeg = shownText(units::Quantity::kDistance, kDefaultLegLength, 1);
    legBox_->setText(defaultLeg.c_str());
    turnSide_ = 1;
    rightBox_->setChecked(true);
    leftBox_->setChecked(false);

    const bool overElement = element != nullptr;
    const auto onEvent = [this](const irr::SEvent::SGUIEvent& g) {
        // Makes the two boxes act as a pair of radio buttons: the clicked one ends up checked,
        // even if the click had just cleared it, so one side is always chosen.
        if (g.EventType == irr::gui::EGET_CHECKBOX_CHANGED && (g.Caller == rightBox_ || g.Caller == leftBox_)) {
            rightBox_->setChecked(g.Caller == rightBox_);
            leftBox_->setChecked(g.Caller != rightBox_);
            turnSide_ = rightBox_->isChecked() ? 1 : 0;
        }
        return kStay;
    };
    const auto onNext = [this] {
        double leg = 0.0;
        if (!readNumber(legBox_, leg)) {
            showMessage(L"Please enter a leg length greater than 0.");
            return kStay;
        }
        double course = 0.0;
        if (!readNumber(courseBox_, course)) {
            showMessage(L"Please enter the inbound course in degrees (0 to 360).");
            return kStay;
        }
        return kFinished;
    };
    // Capturing locals by reference works because the page loop runs to its end before runDialog
    // returns.
    const auto then = [&] {
        // onNext has checked both boxes. Each pass reads them afresh: a value changed after Back on the next page
        // is the one used, also when it is the default again.
        inboundCourse_ = defaultCourse;
        if (courseBox_->getText() != defaultText) readNumber(courseBox_, inboundCourse_);
        // The leg as shown by default is the default itself, not its rounded conversion.
        legLength_ = kDefaultLegLength;
        // In kilometres, for example, 2 NM is 3.704 and is shown as 3.7; read back, that would
        // give about 1.998 NM.
        if (legBox_->getText() != defaultLeg) readShown(legBox_, units::Quantity::kDistance, legLength_);
        turnSide_ = rightBox_->isChecked() ? 1 : 0;
        elementId_ = entry.elementId;
        atCurrentPosition_ = overElement ? 0 : 1;
        // Back on the general page comes back here; a stopped device ends this page's loop at once.
        return runGeneralSettings();
    };
    return runSettingsPage(page_, buttons_, kHoldingHelp, onEvent, onNext, then, true);
}

// The caller gets a raw pointer to a new object, and the factory keeps no reference to it.
IProcedure* HoldingProcedureFactory::createProcedure() {
    HoldingProcedure* procedure =
        atCurrentPosition_
            ? new HoldingProcedure(context_, turnSide_, longitude_, latitude_, inboundCourse_, legLength_)
            : new HoldingProcedure(context_, static_cast<std::int32_t>(elementId_), turnSide_, inboundCourse_,
                                   legLength_);
    applyGeneralSettings(*procedure);
    if (atCurrentPosition_) {
        // The constructor used here marks a user position. The current position type lets
        // rebuildRoute drop a way to the fix of fewer than two points, so that the lap starts at
        // once.
        procedure->destinationType = kCurrentPosition;
        procedure->destinationLongitude = longitude_;
        procedure->destinationLatitude = latitude_;
    } else {
        setElementDestination(*procedure, static_cast<std::int32_t>(elementId_));
    }
    return procedure;
}

}  // namespace altivue
