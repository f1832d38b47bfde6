#include "procedures/IProcedure.h"

#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

constexpr float kPiF = 3.1415927410125732f;
// A leg's course must differ by this many degrees from the best leg's end to end the straight run there.
constexpr double kRunEndAngle = 5.0;

}  // namespace

void IProcedure::update(double longitude, double latitude, double altitude, double groundSpeed, double track) {
    if (route.empty()) {
        course = -1.0;
        return;
    }
    const Vector3f aircraft(0.0f, static_cast<float>(altitude), 0.0f);
    // A turn rate of zero or less would make every turn endless; it is taken as the slowest rate a turn arc uses.
    const double rate = turnRate > 0.0 ? turnRate : 1.0;
    const double radius = std::max(speed, groundSpeed) * kMetresPerSecondPerKnot / (rate / kDegreesPerRadian);

    float bestCost = 2e7f;
    double bestCourse = 0.0;
    Vector3f offset(0.0f, 0.0f, 0.0f);
    std::size_t active = route.size();
    bool decided = false;
    Vector3f start = getLocalOffset(longitude, latitude, route[0].longitude, route[0].latitude,
                                    static_cast<float>(route[0].altitude));
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const RoutePoint& endPoint = route[i + 1];
        const Vector3f end = getLocalOffset(longitude, latitude, endPoint.longitude, endPoint.latitude,
                                            static_cast<float>(endPoint.altitude));
        const double delta = std::fabs(wrap180(track - endPoint.course));
        const float turnArc = static_cast<float>((delta / 360.0 + delta / 360.0) * kPiF * radius);
        const Vector3f closest = closestPointOnSegment(start, end, aircraft);
        const float cost = 2.0f * turnArc + (closest - aircraft).getLength();
        const bool better = !(end == start) && cost < bestCost;
        if (better) {
            bestCost = cost;
            bestCourse = endPoint.course;
            offset = closest - aircraft;
        }
        if (better || !decided) {
            decided = i + 2 == route.size() || getAngleDiffAbs(endPoint.course, bestCourse) >= kRunEndAngle;
            if (decided) {
                active = i + 1;
            }
        }
        start = end;
    }

    if (active < route.size()) {
        const RoutePoint& target = route[active];
        course = altivue::getCourse(longitude, latitude, target.longitude, target.latitude);
        const double metres =
            getDistance(longitude, latitude, target.longitude, target.latitude) + getPathLength(route, active);
        remainingDistance = metres / kMetresPerNauticalMile;
    } else {
        course = -1.0;
        remainingDistance = 0.0;
    }

    speedAlarm =
        speedAlarmEnabled && std::fabs(static_cast<float>(std::fabs(speed) - std::fabs(groundSpeed))) > speedTolerance;
    verticalAlarm = verticalAlarmEnabled && std::fabs(offset.Y) > verticalTolerance;
    lateralAlarm = lateralAlarmEnabled && std::sqrt(offset.X * offset.X + offset.Z * offset.Z) > lateralTolerance;
    const double seconds = remainingDistance / groundSpeed * 3600.0 + 0.5;
    timeToGo = groundSpeed < 0.1 || !(seconds < 2e9) ? -1 : static_cast<std::int32_t>(seconds);
}

bool IProcedure::setElementDestination(const ChartTarget& element) {
    if (!element.found) {
        return false;
    }
    destinationType = kChartElement;
    destinationIndex = element.index;
    destinationLongitude = element.longitude;
    destinationLatitude = element.latitude;
    return true;
}

double IProcedure::getRouteLength() const {
    return getPathLength(route) / kMetresPerNauticalMile;
}

}  // namespace altivue
