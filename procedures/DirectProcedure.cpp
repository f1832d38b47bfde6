#include "procedures/DirectProcedure.h"

namespace altivue {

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
    route = computeGreatCirclePath(false, longitude, latitude, destinationLongitude, destinationLatitude, altitude,
                                   altitude);
}

}  // namespace altivue
