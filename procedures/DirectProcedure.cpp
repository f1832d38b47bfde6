#include "procedures/DirectProcedure.h"

namespace altivue {
namespace {

constexpr double kDirectTurnStep = 15.0;  // degrees between the points of the turn

}  // namespace

DirectProcedure::DirectProcedure(const ChartTarget& target) {
    if (setElementDestination(target)) {
        name_ = "Direct: " + target.displayName;
    }
}

DirectProcedure::DirectProcedure(ProcedureContext* context, std::int32_t elementIndex)
    : DirectProcedure(lookUpChartTarget(context, elementIndex)) {}

DirectProcedure::DirectProcedure(double longitude, double latitude) : name_("Direct: User Position") {
    destinationType = kUserPosition;
    destinationLongitude = longitude;
    destinationLatitude = latitude;
}

void DirectProcedure::rebuildRoute(double longitude, double latitude, double altitude, double course) {
    if (!takeStart(longitude, latitude, altitude, course)) return;
    routeAltitude = altitude;
    // The turn towards the destination first: a great circle alone from an aircraft heading elsewhere would lead
    // it round a destination close beside or behind it without ever reaching it.
    route = computeTurnToPoint(false, longitude, latitude, altitude, course, destinationLongitude, destinationLatitude,
                               turnRate, speed, kDirectTurnStep);
}

}  // namespace altivue
