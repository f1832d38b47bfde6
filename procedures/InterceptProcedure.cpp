#include "procedures/InterceptProcedure.h"

#include <cmath>

#include "core/Geo.h"
#include "core/GeoSphere.h"

namespace altivue {
namespace {

constexpr double kExtension = 9260.0;        // metres (5 NM) flown on past the end of the intercept
constexpr double kInterceptTurnStep = 15.0;  // degrees between the points of a turn

}  // namespace

InterceptProcedure::InterceptProcedure(const ChartTarget& fix, bool toFix, double radial, double offsetAngle)
    : radial_(radial), offsetAngle_(offsetAngle), toFix_(toFix) {
    destinationType = kChartElement;
    destinationIndex = fix.index;
    // A radial that is no number has no route and no number in the name.
    if (setElementDestination(fix)) {
        const std::string number =
            isNumber(radial) ? std::to_string(std::lround(wrap360(radial + 180.0))) : std::string("-");
        name_ = "Intercept: " + fix.displayName + " " + number + (toFix ? " (to)" : " (from)");
    }
}

InterceptProcedure::InterceptProcedure(ProcedureContext* context, std::int32_t elementIndex, bool toFix, double radial,
                                       double offsetAngle)
    : InterceptProcedure(lookUpChartTarget(context, elementIndex), toFix, radial, offsetAngle) {}

void InterceptProcedure::rebuildRoute(double longitude, double latitude, double altitude, double course) {
    if (!takeStart(longitude, latitude, altitude, course) || !isNumber(radial_) || !isNumber(offsetAngle_)) {
        route.clear();
        return;
    }
    // The path's radial is the one the line is flown on towards the fix, the reciprocal of the inbound course.
    route =
        computeInterceptPath(toFix_, longitude, latitude, course, altitude, destinationLongitude, destinationLatitude,
                             wrap360(radial_ + 180.0), altitude, turnRate, speed, offsetAngle_, kInterceptTurnStep);
    if (route.empty()) {
        return;
    }
    RoutePoint extension = route.back();
    const SpherePoint p = sphereDestination(extension.longitude, extension.latitude, extension.course, kExtension);
    extension.longitude = p.longitude;
    extension.latitude = p.latitude;
    extension.course = p.course;
    route.push_back(extension);
}

}  // namespace altivue
