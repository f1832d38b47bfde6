#include "procedures/HoldingProcedure.h"

#include <cmath>

#include "core/Geo.h"
#include "procedures/ProcedureContext.h"
#include "procedures/SensorInputs.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"

namespace altivue {
namespace {

constexpr double kHoldingTurnStep = 15.0;         // degrees between the points of a turn
constexpr double kMaxLegLength = 10800.0;         // NM: half the circumference; beyond it a leg comes round
constexpr double kTurnBySide[2] = {-90.0, 90.0};  // quarter turn, by turn side

// Appends the piece without its last point and returns that point, where the next piece starts.
RoutePoint appendOpen(Route& route, const Route& piece) {
    route.insert(route.end(), piece.begin(), piece.end() - 1);
    return piece.back();
}

}  // namespace

HoldingProcedure::HoldingProcedure(ProcedureContext* context, const ChartTarget& fix, std::int32_t turnSide,
                                   double inboundCourse, double legLength)
    : context_(context), inboundCourse_(inboundCourse), legLength_(legLength), turnSide_(turnSide) {
    if (setElementDestination(fix)) {
        name_ = "Holding: " + fix.displayName;
    }
}

HoldingProcedure::HoldingProcedure(ProcedureContext* context, std::int32_t elementIndex, std::int32_t turnSide,
                                   double inboundCourse, double legLength)
    : HoldingProcedure(context, lookUpChartTarget(context, elementIndex), turnSide, inboundCourse, legLength) {}

HoldingProcedure::HoldingProcedure(ProcedureContext* context, std::int32_t turnSide, double longitude, double latitude,
                                   double inboundCourse, double legLength)
    : context_(context),
      name_("Holding at: User Position"),
      inboundCourse_(inboundCourse),
      legLength_(legLength),
      turnSide_(turnSide) {
    destinationType = kUserPosition;
    destinationLongitude = longitude;
    destinationLatitude = latitude;
}

void HoldingProcedure::rebuildRoute(double longitude, double latitude, double altitude, double course) {
    if (!takeStart(longitude, latitude, altitude, course) || !isNumber(inboundCourse_) || !isNumber(legLength_) ||
        legLength_ > kMaxLegLength) {
        route.clear();
        return;
    }
    double holdAltitude = altitude;
    const Altitude_Data* record = ownShipOf(context_).altitude().record();
    if (record && std::isfinite(record->altitude)) holdAltitude = record->altitude;
    routeAltitude = holdAltitude;
    route.clear();
    const double fixLon = destinationLongitude;
    const double fixLat = destinationLatitude;
    route = computeInterceptCoursePath(longitude, latitude, altitude, course, fixLon, fixLat, holdAltitude,
                                       inboundCourse_, speed, turnRate);
    // A holding at the present position needs no way to its fix when the aircraft is over it on the inbound
    // course; on any other heading it first comes round to the fix on that course, or the turn at the fix would
    // begin beside the aircraft where it cannot turn onto it.
    if (destinationType == kCurrentPosition && route.size() < 2) route.clear();
    // A turn side outside the table turns right, as a standard holding does.
    const double t = kTurnBySide[turnSide_ == kLeftTurns ? 0 : 1];
    const double h0 = inboundCourse_;
    const double h1 = wrap360(h0 + 2.0 * t);
    const double a = holdAltitude;
    RoutePoint p =
        appendOpen(route, computeTurnArc(false, fixLon, fixLat, h0, h0 + t, turnRate, speed, a, a, kHoldingTurnStep));
    p = appendOpen(route, computeTurnArc(false, p.longitude, p.latitude, h0 + t, h0 + 2.0 * t, turnRate, speed, a, a,
                                         kHoldingTurnStep));
    // A leg of less than nothing is no leg: the lap is never flown backwards.
    const double leg = legLength_ > 0.0 ? legLength_ : 0.0;
    p = appendOpen(route, computeLegFromPoint(1, false, p.longitude, p.latitude, h1, leg, a, a));
    p = appendOpen(route,
                   computeTurnArc(false, p.longitude, p.latitude, h1, h1 + t, turnRate, speed, a, a, kHoldingTurnStep));
    p = appendOpen(route, computeTurnArc(false, p.longitude, p.latitude, h1 + t, h1 + 2.0 * t, turnRate, speed, a, a,
                                         kHoldingTurnStep));
    const Route inbound = computeGreatCircleLeg(1, false, p.longitude, p.latitude, fixLon, fixLat, a, a);
    route.insert(route.end(), inbound.begin(), inbound.end());
}

}  // namespace altivue
