/*
 * Fills a table of texts with speeds, glide ratios and arrival heights over the destination
 * airport, and paints it as a grid of coloured cells. render() calls update() once per frame;
 * update() feeds the two moving averages, expresses the current, averaged and best glide as height
 * lost per metre flown, and scales each by four factors. Inputs come in mixed units (knots, metres
 * per second, metres, feet and nautical miles), so heights are worked out in metres and converted
 * last.
 */
#include "instruments/GliderPanel.h"

#include "charts/AirportElement.h"
#include "charts/IChart.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "core/Units.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "instruments/SegmentFrame.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Contrast.h"
#include "ui/FailureFlag.h"
#include "ui/Renderer2D.h"

#include <cmath>

namespace altivue {

// The order matters: load() stores the matching index in units_, and update() takes index 1 as
// metric.
const char* const kGliderUnitNames[2] = {"NM|feet|feet/min", "km|m|m/s"};

namespace {

constexpr double kMetresPerNm = 1852.0;
using gauge::kMetresPerFoot;
constexpr double kNoSpeed = 10000.0;  // sink ratio marker: too slow to glide
constexpr double kMinGlideSpeed = 5.0;
// A glide flatter than 1 : 1000 counts as level and gets no number.
constexpr double kSmallRatio = 0.001;
constexpr std::int64_t kSampleSpacingMs = 1000;
// Multipliers on the height lost for 100, 75, 50 and 25 percent of the glide ratio, in the order
// of the table's rows: 1 : 40 at 50% is 1 : 20, twice the loss.
const double kFactors[4] = {1.0, 1.0 / 0.75, 2.0, 4.0};
const irr::u32 kColumnBlue[GliderPanel::kColumns] = {128, 85, 42, 0};

// Metres of height lost per metre flown, from metres per second and knots.
double sinkRatio(double verticalSpeed, double groundSpeed) {
    // Below 5 knots the marker is returned, which also keeps a zero speed out of the division.
    if (groundSpeed < kMinGlideSpeed) return kNoSpeed;
    // Positive when sinking: -1 m/s at 72 knots (37.04 m/s) gives 0.027, which ratioText() shows
    // as "1 : 37". A climb gives a negative ratio.
    return verticalSpeed / (-groundSpeed * kMetresPerNm / 3600.0);
}

std::wstring ratioText(const char* label, double ratio) {
    const std::string prefix = std::string(label) + " GR: ";
    if (ratio == kNoSpeed || std::fabs(ratio) < kSmallRatio) return toWide(prefix + "n/A");
    return toWide(prefix + (ratio < 0 ? "-1 : " : "1 : ") +
                  intToString(static_cast<std::int32_t>(std::fabs(1.0 / ratio) + 0.5)));
}

}  // namespace

// A plain mean of the stored samples, not weighted by time. A value arriving less than a second
// after the last stored one is dropped and does not affect the result; the first value after a
// clear is stored and returned as it is.
double MovingAverage::add(double value, std::int64_t nowMs) {
    while (!samples_.empty() && nowMs - samples_.front().second > spanMs_) samples_.pop_front();
    if (samples_.empty() || nowMs - samples_.back().second >= kSampleSpacingMs) samples_.emplace_back(value, nowMs);
    double sum = 0;
    for (const auto& sample : samples_) sum += sample.first;
    return samples_.empty() ? 0 : sum / static_cast<double>(samples_.size());
}

GliderPanel::GliderPanel(InstrumentContext* context, int units, std::int32_t averageTimeSpan)
    : context_(context), units_(units), verticalSpeeds_(averageTimeSpan), groundSpeeds_(averageTimeSpan) {}

irr::video::SColor GliderPanel::cellColor(int row, int column) {
    // Green rises by 16 per row, reaching 128 in row 8, while blue falls from 128 to 0 across the
    // columns.
    return irr::video::SColor(255, 0, static_cast<irr::u32>(16 * row), kColumnBlue[column]);
}

irr::video::SColor GliderPanel::textColor(int row, int column) {
    // The inverse of the cell's colour, moved towards black or white where it reads too faintly on the cell.
    return readableOn(irr::video::SColor(255, 255, static_cast<irr::u32>(255 - 16 * row), 255 - kColumnBlue[column]),
                      cellColor(row, column));
}

GliderPanel::Table GliderPanel::update() {
    const bool metric = units_ == 1;
    // Destination.
    bool hasDestination = false, isAirport = false;
    double distanceNm = 0, elevationFeet = 0;
    std::string destination = "n/A";
    ProcedureManager* procedures = context_->procedureManager.get();
    IProcedure* procedure = procedures ? procedures->getCurrentProcedure() : nullptr;
    if (procedure && procedure != procedures->getNullProcedure()) {
        hasDestination = true;
        distanceNm = procedure->getRemainingDistance();
        // A destination that is not a chart element has no name to show and gets "-"; "n/A"
        // remains when there is no procedure, chart or element.
        if (procedure->getDestinationType() == kChartElement) {
            IChart* chart = context_->getChart();
            IChartElement* element = chart ? chart->getElement(procedure->getDestinationIndex()) : nullptr;
            if (element) {
                destination = element->getName(0);
                if (element->getType() == AIRPORT) {
                    const auto* airport = static_cast<AirportElement*>(element);
                    // isAirport really means "airport with a known elevation". Without the
                    // elevation no height above the field can be given, so those cells read n/A.
                    if (airport->elevation != kUnknownElevation) {
                        isAirport = true;
                        elevationFeet = airport->elevation;
                    }
                }
            }
        } else {
            destination = "-";
        }
    }

    // Values whose record is missing, not GOOD or stale show dashes, never a reading.
    SensorManager* sensors = context_->sensorManager.get();
    const auto* altitude = ownShipOf(sensors).altitude().usable();
    const auto* ground = ownShipOf(sensors).groundSpeed().usable();
    const auto* vertical = ownShipOf(sensors).verticalSpeed().usable();
    // A negative ground speed is the producer's mark of one it does not know.
    if (ground && ground->groundSpeed < 0) ground = nullptr;
    // The zeros are mere fillers. Whether a value is shown is decided by the pointers, since 0 is
    // also a valid reading.
    const double a = altitude ? altitude->altitude : 0;
    const double g = ground ? ground->groundSpeed : 0;
    const double v = vertical ? vertical->verticalSpeed : 0;
    const auto speedText = [&](double metresPerSecond) {
        return metric ? formatNumber(1, metresPerSecond) : formatNumber(0, metresPerSecond / kMetresPerFoot * 60);
    };

    const double current = vertical && ground ? sinkRatio(v, g) : 0;
    const std::int64_t now = getMilliseconds();
    // The averages start afresh with the next usable sample rather than bridging the gap.
    if (!vertical) verticalSpeeds_.clear();
    if (!ground) groundSpeeds_.clear();
    const double averageV = vertical ? verticalSpeeds_.add(v, now) : 0;
    const double averageG = ground ? groundSpeeds_.add(g, now) : 0;
    // Taken from the averaged speeds rather than by averaging ratios, so a moment below 5 knots
    // cannot put the kNoSpeed marker into a mean.
    const double average = vertical && ground ? sinkRatio(averageV, averageG) : 0;

    const AircraftManager* aircraft = context_->aircraftManager.get();
    const AircraftData* profile = aircraft ? aircraft->getAircraft(aircraft->getCurrentIndex()) : nullptr;
    // -1 marks a missing best ratio; it lies below kSmallRatio, so the loop computes no height
    // from it. An inverse ratio of 40 gives 0.025.
    const double best = profile && profile->inverseGlideRatio > 0 ? 1.0 / profile->inverseGlideRatio : -1;

    Table table;
    const std::string noValue = toNarrow(kNoValueText);
    table[0][0] = toWide("VSpeed: " + (vertical ? speedText(v) : noValue));
    table[0][2] = toWide("Av. VSpeed: " + (vertical ? speedText(averageV) : noValue));
    table[1][0] = vertical && ground ? ratioText("current", current) : toWide("current GR: " + noValue);
    table[1][2] = vertical && ground ? ratioText("average", average) : toWide("average GR: " + noValue);
    // The profile's speeds are stored in knots.
    const auto profileSpeed = [&](std::int32_t knots) {
        // Also covers a missing profile, for which the callers pass 0.
        if (knots <= 0) return std::string("n/A");
        return intToString(static_cast<std::int32_t>(std::lround(units::speed(knots, metric)))) + " " +
               units::speedUnit(metric);
    };
    table[2][0] = toWide("MinSinkSpeed: " + profileSpeed(profile ? profile->Vbe : 0));
    table[2][2] = toWide("BestGlideSpeed: " + profileSpeed(profile ? profile->Vbg : 0));
    table[3][0] = toWide("Altitude above destination " + destination + " [" + units::heightUnit(metric) + "]");
    table[4] = {L"Factor:", L"current:", L"average:", L"best glide:"};
    const wchar_t* factorNames[4] = {L"100%", L"75%", L"50%", L"25%"};
    // Same order as the headings in table[4], because the index q picks the column.
    const double ratios[3] = {current, average, best};
    // The distance of guidance that is over or stale is no distance to arrive over.
    const bool guided = procedures && procedures->getGuidingProcedure() == procedure;
    const bool computable = hasDestination && isAirport && vertical && ground && altitude && guided;
    for (int f = 0; f < 4; ++f) {
        table[5 + f][0] = factorNames[f];
        for (int q = 0; q < 3; ++q) {
            const double ratio = ratios[q] * kFactors[f];
            // Arrival heights to a known airport without usable flight data show dashes.
            const bool flagged = hasDestination && isAirport && !(vertical && ground && altitude && guided);
            std::wstring text = flagged ? kNoValueText : L"n/A";
            // The marker is compared before scaling, since a factor of 2 would turn 10000 into
            // 20000 and hide it. The lower limit drops level flight, climbs and the missing best
            // ratio.
            if (computable && ratios[q] != kNoSpeed && ratio >= kSmallRatio) {
                // With a = 1000 m, 10 NM to go, best glide 1 : 40 at 75% and a field at 500 ft:
                // 1000 - 18520 * 0.0333 - 152.4 leaves 230 m, or 755 ft. A negative result means
                // arriving below the field.
                const double above = a - distanceNm * kMetresPerNm * ratio - elevationFeet * kMetresPerFoot;
                text = toWide(
                    intToString(static_cast<std::int32_t>(std::lround(metric ? above : above / kMetresPerFoot))));
            }
            table[5 + f][1 + q] = text;
        }
    }
    return table;
}

void GliderPanel::render(irr::core::recti& viewport) {
    const Table table = update();
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    const irr::s32 x1 = viewport.UpperLeftCorner.X, y1 = viewport.UpperLeftCorner.Y;
    const irr::s32 w = viewport.getWidth(), h = viewport.getHeight();
    // Each edge is computed from the full size, so one cell's end is the next one's start and
    // rounding leaves no gap: four columns over 102 pixels start at 0, 25, 51 and 76.
    const auto rowSpan = [&](int r) { return std::make_pair(y1 + r * h / kRows, y1 + (r + 1) * h / kRows); };
    const auto columnX = [&](int c) { return x1 + c * w / kColumns; };
    for (int r = 0; r < kRows; ++r) {
        const auto [top, bottom] = rowSpan(r);
        for (int c = 0; c < kColumns; ++c) {
            // Rows 0 to 2 hold two cells of two columns each, row 3 one of all four.
            int span = 1;
            if (r <= 2) span = 2;
            if (r == 3) span = 4;
            // Columns covered by a wider cell are skipped, so rows 0 to 2 take their texts from
            // columns 0 and 2, and row 3 from column 0.
            if (c % span != 0) continue;
            const irr::core::recti cell(columnX(c), top, columnX(c + span), bottom);
            driver->draw2DRectangle(cellColor(r, c), cell);
            drawCellText(context_, table[r][c], cell, textColor(r, c), cell);
        }
    }
    const irr::s32 line = rowSpan(3).first;
    driver->draw2DLine({x1, line}, {x1 + w, line}, 0xff000000);
    context_->renderer2D->setColor(0xffffffff);
}

// ---- Factory ----

GliderPanelFactory::GliderPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "GliderPanel", {"media/glider_preview.png"},
                        {{"units", "Units: ", std::string(kGliderUnitNames[0]) + ";" + kGliderUnitNames[1], kChoiceRow},
                         {"averageTimeSpan", "Time span for average calculation (ms): ", "60000", kIntegerRow}},
                        kNoSlots, SensorSlots::None) {}

void GliderPanelFactory::load(IniFile& ini, const std::string& section) {
    const std::string units = ini.getValue(section, "units");
    // A text that matches neither name leaves units_ as it was.
    for (int i = 0; i < 2; ++i)
        if (units == kGliderUnitNames[i]) units_ = i;
    averageTimeSpan_ = toInt(ini.getValue(section, "averageTimeSpan"));
}

IPanel* GliderPanelFactory::createPanel() {
    // Units and time span are handed over at construction, so a later load() reaches just the
    // panels created after it.
    return adopt(new GliderPanel(context_, units_, averageTimeSpan_));
}

void GliderPanelFactory::drawPreview(const irr::core::recti& rect) {
    drawStretched(rect);
}

}  // namespace altivue
