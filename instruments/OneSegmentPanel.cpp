/*
 * Draws a panel that shows one flight, procedure or sensor value below its caption. A segment type
 * number selects the name, the caption and the value; the factory reads it with the colour from
 * the configuration and gives both to each new panel. On every render the panel asks
 * segmentCaption and segmentValue for fresh texts and passes them to drawSegmentFace, so no
 * reading is kept between frames. The tables are parallel arrays indexed by type, and their order
 * has to follow the kSegment constants.
 */
#include "instruments/OneSegmentPanel.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "instruments/SegmentFrame.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/GPSData.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/SkinFrame.h"

#include <cmath>

namespace altivue {

// These names are what the configuration stores under Type and what the choice row offers.
// Changing a spelling makes existing entries unknown; inserting a name shifts the numbers after
// it, so the caption tables and constants must move along.
const char* const kSegmentTypeNames[kSegmentTypeCount] = {"HEADING",
                                                          "BEARING",
                                                          "ETE",
                                                          "ETA",
                                                          "DISTANCE",
                                                          "NEXTWPT",
                                                          "GROUNDSPEED",
                                                          "ALTITUDE",
                                                          "UTC",
                                                          "DATE",
                                                          "POSITION",
                                                          "SATCOUNT",
                                                          "PRESSURE_INSIDE",
                                                          "TEMPERATURE_INSIDE",
                                                          "PRESSURE_ALTITUDE_INSIDE"};

namespace {

// The fallback captions of segmentCaption. That function replaces the entries for distance,
// altitude and pressure altitude in both unit systems, so editing those here does not change a
// live panel.
const char* const kPanelCaptions[kSegmentTypeCount] = {"Track", "Bearing",  "ETE",       "ETA",  "Dist",
                                                       "Next",  "GS:(Kts)", "Alt:(MSL)", "UTC",  "Date",
                                                       "Pos",   "#Sats",    "P [hPa]",   "Temp", "P.Alt"};
// Used for the factory's preview, which has no live data and so does not vary with units or
// heading source.
const char* const kPreviewCaptions[kSegmentTypeCount] = {
    "Heading:", "Bearing:", "ETE:", "ETA:",  "Dist:",   "NextWPT:", "GS: (Kts)", "Alt: (MSL)",
    "UTC:",     "Date:",    "Pos:", "#Sats", "P [hPa]", "Temp",     "P.Alt"};

constexpr double kKmPerNm = units::kKilometresPerNauticalMile;
constexpr double kStandardPressure = 1013.25;
// The reciprocal of 5.255, the exponent of the usual barometric height formula.
constexpr double kPressureExponent = 0.19029495718363465;
constexpr double kPressureScaleMetres = 44330.0;
// The metre scale divided by 0.3048. Both have to describe the same height, so change them
// together.
constexpr double kPressureScaleFeet = 145439.63254593176;
// Procedure values at or below these are unknown.
constexpr double kNoCourse = -0.5;
// Slightly below zero, so that a distance of exactly 0, or one a rounding error under it, still
// counts as known.
constexpr double kNoDistance = -1e-08;

const std::wstring kMissing = L"n/A";

// Pads 0 to 9 alone: 7 gives "07", while 123 and negative numbers are written as they are.
std::string twoDigits(std::int32_t value) {
    return (value >= 0 && value < 10 ? "0" : "") + intToString(value);
}

std::wstring degrees(double value) {
    // The byte 0xb0 is the degree sign in Latin-1.
    return toWide(roundedText(value) + "\xb0");
}

// Below this the inside record holds the missing-value marker, not a measurement.
bool isMeasured(double value) {
    // The half-unit margin keeps a marker that was slightly altered by rounding from passing as a
    // measurement.
    return value > kMissingValue + 0.5;
}

}  // namespace

// The match is exact, including case. An unknown or empty name gives -1, which the factory's load
// takes as a sign to keep its present type.
int segmentTypeFromName(const std::string& name) {
    for (int i = 0; i < kSegmentTypeCount; ++i)
        if (name == kSegmentTypeNames[i]) return i;
    return -1;
}

// Joins the names in type order with the semicolon that choice rows use as separator.
std::string segmentTypeChoices() {
    std::string choices;
    for (int i = 0; i < kSegmentTypeCount; ++i) choices += (i ? ";" : "") + std::string(kSegmentTypeNames[i]);
    return choices;
}

// Returns an empty caption for a type out of range. The special cases must precede the table
// lookup at the end, which knows neither units nor heading source; ground speed in knots and a
// heading that is a track do come from the table.
std::string segmentCaption(int type, bool metric, bool headingIsTrack) {
    if (type < 0 || type >= kSegmentTypeCount) return "";
    if (type == kSegmentGroundSpeed && metric) return "GS:(km/h)";
    if (type == kSegmentHeading && !headingIsTrack) return "Hdg";
    // A number that depends on the units says which it is in.
    if (type == kSegmentDistance) return metric ? "Dist:(km)" : "Dist:(NM)";
    if (type == kSegmentAltitude) return metric ? "Alt:(m MSL)" : "Alt:(ft MSL)";
    if (type == kSegmentPressureAltitudeInside) return metric ? "P.Alt:(m)" : "P.Alt:(ft)";
    return kPanelCaptions[type];
}

std::string segmentPreviewCaption(int type) {
    return type >= 0 && type < kSegmentTypeCount ? kPreviewCaptions[type] : "";
}

// Height in the standard atmosphere at which this pressure occurs. 1013.25 hPa gives 0, higher
// pressures give negative heights, and 900 hPa gives about 989 m or 3244 ft. A negative pressure
// would make pow return NaN, so segmentValue checks plausibility before calling.
double pressureAltitude(double hectopascals, bool metric) {
    const double scale = metric ? kPressureScaleMetres : kPressureScaleFeet;
    return scale * (1.0 - std::pow(hectopascals / kStandardPressure, kPressureExponent));
}

// 3725 seconds become "01:02:05". Hours are not wrapped at a day, so 90000 gives "25:00:00". The
// caller has to exclude negative values, whose parts would each carry a minus sign.
std::string durationText(std::int32_t seconds) {
    const std::int32_t hours = seconds / 3600;
    return twoDigits(hours) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

// Cases return as soon as they have a text. A break leads to the "n/A" at the end, which for
// procedure values means that no procedure is active or that the value is unknown. Dashes mean
// that a source exists in principle but cannot be used now.
std::wstring segmentValue(InstrumentContext* context, int type, bool metric) {
    SensorManager* sensors = context->sensorManager.get();
    ProcedureManager* procedures = context->procedureManager.get();
    IProcedure* procedure = procedures ? procedures->getCurrentProcedure() : nullptr;
    // Guidance of a finished procedure, or of one tracked from a position that is not usable, shows dashes.
    IProcedure* guiding = procedures ? procedures->getGuidingProcedure() : nullptr;
    // True when a real procedure is current but gives no guidance. The null procedure counts as
    // none, so it leads to "n/A" and not to dashes.
    const bool stale = procedure && procedure != procedures->getNullProcedure() && !guiding;
    // Flight data that is missing, not GOOD or stale shows dashes; values of the procedure "n/A".
    const auto* gps = ownShipOf(sensors).fix().usable();
    switch (type) {
        case kSegmentHeading:
            // Normalizes in two steps: a heading of -90 stays -90 in the first and becomes 270 in
            // the second.
            if (const auto* r = ownShipOf(sensors).heading().usable()) return degrees(wrap360(wrap180(r->heading)));
            return kNoValueText;
        case kSegmentBearing:
            // A usable value is tried before stale is looked at. With guidance but an unknown
            // course, stale is false and the result is "n/A".
            if (guiding && guiding->getCourse() > kNoCourse) return degrees(guiding->getCourse());
            if (stale) return kNoValueText;
            break;
        case kSegmentEte:
            if (guiding && guiding->getTimeToGo() >= 0) return toWide(durationText(guiding->getTimeToGo()));
            if (stale) return kNoValueText;
            break;
        case kSegmentEta:
            if (gps && gps->hasTime && guiding && guiding->getTimeToGo() >= 0) {
                // Arrival as seconds since midnight UTC, computed in 64 bits because the first
                // operand is widened. At 23:50:00 with 1200 seconds to go the sum is 87000, whose
                // hour 24 wraps to 0, giving 00:10:00.
                const std::int64_t t = static_cast<std::int64_t>(gps->hour) * 3600 + gps->minute * 60 + gps->second +
                                       guiding->getTimeToGo();
                const auto part = [](std::int64_t v) { return twoDigits(static_cast<std::int32_t>(v)); };
                return toWide(part(t / 3600 % 24) + ":" + part(t / 60 % 60) + ":" + part(t % 60));
            }
            if (stale) return kNoValueText;
            break;
        case kSegmentDistance:
            // The distance is in nautical miles, so 10 becomes 18.52 km before rounding.
            if (guiding && guiding->getRemainingDistance() > kNoDistance) {
                const double nm = guiding->getRemainingDistance();
                return toWide(roundedText(metric ? nm * kKmPerNm : nm));
            }
            if (stale) return kNoValueText;
            break;
        case kSegmentNextWaypoint: {
            // Uses the current procedure rather than the guiding one, so the waypoint's name stays
            // visible while guidance is unavailable. A destination that is no chart element, or is
            // not found in the chart, shows "-".
            if (!procedure || procedure->getDestinationType() != kChartElement) return L"-";
            IChart* chart = context->getChart();
            IChartElement* element = chart ? chart->getElement(procedure->getDestinationIndex()) : nullptr;
            return element ? toWide(element->getDisplayName(false, metric)) : L"-";
        }
        case kSegmentGroundSpeed:
            // A negative speed is the producer's mark of one it does not know.
            if (const auto* r = ownShipOf(sensors).groundSpeed().usable())
                if (r->groundSpeed >= 0)
                    return toWide(roundedText(metric ? r->groundSpeed * gauge::kKmhPerKnot : r->groundSpeed));
            return kNoValueText;
        case kSegmentAltitude:
            // Altitude is held in metres, so here the non-metric display is the one converted;
            // ground speed is held in knots and is the other way round.
            if (const auto* r = ownShipOf(sensors).altitude().usable())
                return toWide(roundedText(metric ? r->altitude : gauge::metresToFeet(r->altitude)));
            return kNoValueText;
        case kSegmentUtc:
            if (gps && gps->hasTime)
                return toWide(twoDigits(gps->hour) + ":" + twoDigits(gps->minute) + ":" + twoDigits(gps->second));
            return kNoValueText;
        case kSegmentDate:
            // Month first, then day; the year is not padded.
            if (gps && gps->hasDate)
                return toWide(twoDigits(gps->month) + "/" + twoDigits(gps->day) + "/" + intToString(gps->year));
            return kNoValueText;
        case kSegmentPosition:
            // One text with a line break, so both coordinates share the value cell.
            if (gps && gps->hasPosition) return gps->latitudeText() + L"\n" + gps->longitudeText();
            return kNoValueText;
        case kSegmentSatellites:
            // The count is shown also while the receiver has no fix, but not once its stream is lost.
            if (const auto* fix = ownShipOf(sensors).fix().record())
                if (ownShipOf(sensors).fix().level() != WRONG) return toWide(intToString(fix->satellites));
            return kNoValueText;
        case kSegmentPressureInside:
            if (const auto* r = ownShipOf(sensors).insidePressure().usable())
                if (plausible::airPressure(r->value)) return toWide(roundedText(r->value));
            return kNoValueText;
        case kSegmentTemperatureInside:
            if (const auto* r = ownShipOf(sensors).insideTemperature().usable())
                if (isMeasured(r->value)) return toWide(roundedText(r->value));
            return kNoValueText;
        case kSegmentPressureAltitudeInside:
            // Derived from the same record as the inside pressure and under the same checks, so
            // the two segments show dashes together.
            if (const auto* r = ownShipOf(sensors).insidePressure().usable())
                if (plausible::airPressure(r->value)) return toWide(roundedText(pressureAltitude(r->value, metric)));
            return kNoValueText;
        default:
            break;
    }
    return kMissing;
}

// The colour tints the whole frame; the caption above is drawn in its inverse and the value below
// in white. The frame is dereferenced without a test, so the caller has to make sure it exists.
void drawSegmentFace(InstrumentContext* context, SkinFrame* frame, const irr::core::recti& rect,
                     irr::video::SColor color, const std::wstring& caption, const std::wstring& value) {
    const irr::video::SColor corners[4] = {color, color, color, color};
    frame->draw(rect, nullptr, corners);
    // For an odd height of 101 half is 50: the upper cell covers 0 to 51 and the lower 50 to 101,
    // overlapping by one row instead of leaving a gap.
    const irr::s32 half = rect.getHeight() / 2;
    const irr::core::recti upper(rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X,
                                 rect.LowerRightCorner.Y - half);
    const irr::core::recti lower(rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y + half, rect.LowerRightCorner.X,
                                 rect.LowerRightCorner.Y);
    drawCellText(context, caption, upper, invertedColor(color), rect);
    drawCellText(context, value, lower, 0xffffffff, rect);
}

OneSegmentPanel::OneSegmentPanel(InstrumentContext* context, irr::video::SColor color, int type)
    : context_(context), color_(color), type_(type), frame_(acquireSegmentFrame(context)) {
    // Any transparency in the configured colour is discarded, so the face is drawn opaque.
    color_.setAlpha(255);
}

void OneSegmentPanel::render(irr::core::recti& viewport) {
    // Without its frame the panel draws nothing and logs the error on each call.
    if (!frame_) {
        if (Logger* logger = Logger::getInstance()) logger->log("OneSegmentPanel::render error.\n", 3, 0);
        return;
    }
    const bool metric = context_->screen && context_->screen->isMetric();
    // The heading panel names its value by what it is: the nose's heading, or the track until that is known.
    const auto* heading =
        type_ == kSegmentHeading ? ownShipOf(context_->sensorManager.get()).heading().usable() : nullptr;
    // Without a usable heading the caption reads "Track" over dashes. For other types this is true
    // as well, but segmentCaption does not look at it.
    const bool track = !heading || heading->isTrack;
    drawSegmentFace(context_, frame_.get(), viewport, color_, toWide(segmentCaption(type_, metric, track)),
                    segmentValue(context_, type_, metric));
    // The renderer is shared, so its colour is set back to white for whatever is drawn next.
    context_->renderer2D->setColor(0xffffffff);
}

// ---- Factory ----

OneSegmentPanelFactory::OneSegmentPanelFactory(InstrumentContext* context)
    : InstrumentFactory(
          context, "OneSegmentPanel", {media::kSegmentFrame},
          {{"Color", "Select Color", "0,0,128", kColorRGBRow}, {"Type", "Type: ", segmentTypeChoices(), kChoiceRow}},
          kNoSlots, SensorSlots::Always) {}

// Sets the state that createPanel and drawPreview use, so it has to run before them for a section
// to take effect.
void OneSegmentPanelFactory::load(IniFile& ini, const std::string& section) {
    color_ = readColor(ini, section, "Color", false);
    const int type = segmentTypeFromName(ini.getValue(section, "Type"));
    // A missing or unknown name leaves the earlier type in place, so type_ is never set to -1.
    if (type >= 0) type_ = type;
}

IPanel* OneSegmentPanelFactory::createPanel() {
    // Colour and type are passed by value, so a later load does not alter panels that already
    // exist.
    return adopt(new OneSegmentPanel(context_, color_, type_));
}

// Imitates the live face from the preview texture, with the same split into halves but a fixed
// "n/A", so it needs neither sensors nor a procedure.
void OneSegmentPanelFactory::drawPreview(const irr::core::recti& rect) {
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setColor(color_);
    drawTexture(renderer, previews_.front(), rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(), {0, 0}, 0);
    const irr::s32 half = rect.getHeight() / 2;
    drawCellText(
        context_, toWide(segmentPreviewCaption(type_)),
        {rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X, rect.LowerRightCorner.Y - half},
        invertedColor(color_), rect);
    drawCellText(
        context_, L"n/A",
        {rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y + half, rect.LowerRightCorner.X, rect.LowerRightCorner.Y},
        0xffffffff, rect);
    // Undoes the tint set above, so that it does not carry over into later drawing.
    renderer.setColor(0xffffffff);
}

}  // namespace altivue
