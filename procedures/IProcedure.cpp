#include "procedures/IProcedure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Geo.h"
#include "core/GeoSphere.h"

namespace altivue {
namespace {

constexpr double kPi = 3.1415927410125732;  // pi in single precision, as the turn cost has always used it
// A point farther than this from the active leg's great circle ends the straight run the course leads along.
constexpr double kOffRun = 1.0;  // metres
// Within this many turn radii of the run's end the course leads to the point as far ahead along the route, so
// that a turn is begun in time and flown on its arc.
constexpr double kLead = 0.2;
// Legs shorter than this have no direction worth steering by and are passed at once.
constexpr double kNoLength = 1.0;  // metres
// Within this many turn radii of the route's start a new route is joined at its first leg, and within this many of
// a leg's end the aircraft can pass it: one that passes far beside it has not flown the leg.
constexpr double kReach = 4.0;

// A number read from text that overflowed comes as the largest double; a speed or turn rate beyond this bound
// is no speed or rate of an aircraft and would overflow the turn geometry.
constexpr double kOverflow = 1e300;
constexpr double kMaxRate = 1e6;  // knots, degrees per second

bool isSaneRate(double v) {
    return std::isfinite(v) && std::fabs(v) < kMaxRate;
}

bool samePoint(const RoutePoint& a, const RoutePoint& b) {
    return a.longitude == b.longitude && a.latitude == b.latitude && a.altitude == b.altitude && a.course == b.course &&
           a.secondary == b.secondary;
}

bool sameRoute(const Route& a, const Route& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!samePoint(a[i], b[i])) return false;
    }
    return true;
}

double legLength(const RoutePoint& a, const RoutePoint& b) {
    return sphereDistance(a.longitude, a.latitude, b.longitude, b.latitude);
}

// Horizontal distance from the aircraft to the closest point of the leg, and the leg's altitude there minus the
// aircraft's.
struct LegOffset {
    double horizontal = 0.0;
    double vertical = 0.0;
};

LegOffset offsetFromLeg(const RoutePoint& a, const RoutePoint& b, double lon, double lat, double altitude) {
    const double length = legLength(a, b);
    LegOffset out;
    if (!(length >= kNoLength)) {
        out.horizontal = sphereDistance(lon, lat, a.longitude, a.latitude);
        out.vertical = a.altitude - altitude;
        return out;
    }
    const TrackOffset t = sphereTrackOffset(a.longitude, a.latitude,
                                            sphereCourse(a.longitude, a.latitude, b.longitude, b.latitude), lon, lat);
    if (t.alongTrack <= 0.0) {
        out.horizontal = sphereDistance(lon, lat, a.longitude, a.latitude);
        out.vertical = a.altitude - altitude;
    } else if (t.alongTrack >= length) {
        out.horizontal = sphereDistance(lon, lat, b.longitude, b.latitude);
        out.vertical = b.altitude - altitude;
    } else {
        out.horizontal = std::fabs(t.crossTrack);
        out.vertical = a.altitude + (b.altitude - a.altitude) * t.alongTrack / length - altitude;
    }
    return out;
}

// Whether the route comes back to one of its points after leaving it (a holding's lap, a closed circuit).
bool repeatsPoint(const Route& route) {
    std::vector<std::size_t> order(route.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return route[a].latitude < route[b].latitude; });
    // Points closer than kNoLength differ by less than this in latitude.
    constexpr double kNoLengthDegrees = kNoLength / kEarthRadius * kDegreesPerRadian;
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            if (route[order[j]].latitude - route[order[i]].latitude > kNoLengthDegrees) break;
            const std::size_t lo = std::min(order[i], order[j]);
            const std::size_t hi = std::max(order[i], order[j]);
            if (legLength(route[lo], route[hi]) >= kNoLength) continue;
            // Only a point left in between makes it a return, not the same point twice in a row.
            for (std::size_t k = lo + 1; k < hi; ++k) {
                if (legLength(route[lo], route[k]) >= kNoLength) return true;
            }
        }
    }
    return false;
}

}  // namespace

std::size_t IProcedure::findLeg(double longitude, double latitude, double altitude, double track, double radius) const {
    // A route that comes back over one of its points would be joined where it comes back, skipping the lap
    // before: it is joined at its start.
    if (sphereDistance(longitude, latitude, route[0].longitude, route[0].latitude) <= kReach * radius ||
        repeatsPoint(route)) {
        return 0;
    }
    // The leg that is cheapest to join: the distance to it plus twice the arc of the turn onto its course.
    double bestCost = 2e7;
    std::size_t best = 0;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const RoutePoint& end = route[i + 1];
        if (legLength(route[i], end) < kNoLength) continue;
        const double delta = std::fabs(wrap180(track - end.course));
        const double turnArc = delta / 180.0 * kPi * radius;
        const LegOffset o = offsetFromLeg(route[i], end, longitude, latitude, altitude);
        const double cost = 2.0 * turnArc + std::hypot(o.horizontal, o.vertical);
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    return best;
}

std::size_t IProcedure::runEnd(std::size_t leg) const {
    const RoutePoint& a = route[leg];
    std::size_t end = leg + 1;
    // The run takes in the next point while it lies farther on and the run's end so far lies on the great
    // circle from the run's start to it (a leg of next to no length has no direction of its own).
    while (end + 1 < route.size()) {
        const RoutePoint& last = route[end];
        const RoutePoint& next = route[end + 1];
        if (!(legLength(a, next) > legLength(a, last))) break;
        const TrackOffset o = sphereTrackOffset(a.longitude, a.latitude,
                                                sphereCourse(a.longitude, a.latitude, next.longitude, next.latitude),
                                                last.longitude, last.latitude);
        if (!(std::fabs(o.crossTrack) <= kOffRun) || !(o.alongTrack > 0.0)) break;
        ++end;
    }
    return end;
}

// A leg's end is passed only near it, or near the straight run on from it: an aircraft that passes far beside it
// has not flown the leg.
bool IProcedure::isNearLegEnd(std::size_t leg, double longitude, double latitude, double reach) const {
    const RoutePoint& q = route[leg + 1];
    if (sphereDistance(longitude, latitude, q.longitude, q.latitude) <= reach) return true;
    const std::size_t end = runEnd(leg);
    return end > leg + 1 && offsetFromLeg(q, route[end], longitude, latitude, 0.0).horizontal <= reach;
}

Vector2d IProcedure::pointAlong(std::size_t from, double metres) const {
    for (std::size_t i = from; i + 1 < route.size() && metres > 0.0; ++i) {
        const RoutePoint& a = route[i];
        const RoutePoint& b = route[i + 1];
        const double length = legLength(a, b);
        if (metres < length) {
            const SpherePoint p = sphereDestination(a.longitude, a.latitude,
                                                    sphereCourse(a.longitude, a.latitude, b.longitude, b.latitude), metres);
            return Vector2d(p.longitude, p.latitude);
        }
        metres -= length;
        from = i + 1;
    }
    return Vector2d(route[from].longitude, route[from].latitude);
}

// Whether the aircraft lies past the end of the leg: beyond the line that halves the angle between the
// leg and the way on from its end: the next leg of some length, or at the route's end the end point's own course.
bool IProcedure::hasPassedLegEnd(std::size_t leg, double longitude, double latitude) const {
    const RoutePoint& p = route[leg];
    const RoutePoint& q = route[leg + 1];
    if (legLength(p, q) < kNoLength) return true;
    const double inbound = toRadians(sphereFinalCourse(p.longitude, p.latitude, q.longitude, q.latitude));
    double onward = toRadians(q.course);
    for (std::size_t j = leg + 2; j < route.size(); ++j) {
        if (legLength(q, route[j]) < kNoLength) continue;
        onward = toRadians(sphereCourse(q.longitude, q.latitude, route[j].longitude, route[j].latitude));
        break;
    }
    double nx = std::sin(inbound) + std::sin(onward);
    double ny = std::cos(inbound) + std::cos(onward);
    // A reversal has no bisector: the way on decides.
    if (std::hypot(nx, ny) < 1e-6) {
        nx = std::sin(onward);
        ny = std::cos(onward);
    }
    const Vector2d a = toSphereFrame(q.longitude, q.latitude, longitude, latitude);
    return a.X * nx + a.Y * ny >= 0.0;
}

void IProcedure::update(double longitude, double latitude, double altitude, double groundSpeed, double track) {
    if (route.empty()) {
        course = -1.0;
        finished_ = false;
        return;
    }
    // A position that is no number is refused: the guidance stays as it was.
    if (!std::isfinite(longitude) || !std::isfinite(latitude)) return;
    if (!std::isfinite(altitude)) altitude = route[0].altitude;
    if (!std::isfinite(groundSpeed)) groundSpeed = 0.0;
    if (!std::isfinite(track)) track = 0.0;
    // A turn rate of zero or less would make every turn endless; it is taken as the slowest rate a turn arc uses.
    const double rate = turnRate > 0.0 && isSaneRate(turnRate) ? turnRate : 1.0;
    const double planned = isSaneRate(speed) ? speed : 0.0;
    const double radius = std::max(planned, groundSpeed) * kMetresPerSecondPerKnot / (rate / kDegreesPerRadian);

    if (!sameRoute(route, tracked_)) {
        tracked_ = route;
        finished_ = route.size() < 2;
        activeLeg_ = finished_ ? 0 : findLeg(longitude, latitude, altitude, track, radius);
    }
    while (!finished_ &&
           (legLength(route[activeLeg_], route[activeLeg_ + 1]) < kNoLength ||
            isNearLegEnd(activeLeg_, longitude, latitude, kReach * radius)) &&
           hasPassedLegEnd(activeLeg_, longitude, latitude)) {
        if (activeLeg_ + 2 >= route.size()) {
            finished_ = true;
        } else {
            ++activeLeg_;
        }
    }

    LegOffset offset;
    if (route.size() >= 2) {
        offset = offsetFromLeg(route[activeLeg_], route[activeLeg_ + 1], longitude, latitude, altitude);
    }
    if (finished_) {
        course = -1.0;
        remainingDistance = 0.0;
    } else {
        // The course leads to the end of the straight run: the last point that goes on along the active leg's
        // great circle. Every turn, however finely stepped, ends the run, so the course leads over each point of it.
        const std::size_t active = runEnd(activeLeg_);
        const RoutePoint& target = route[active];
        const double toTarget = sphereDistance(longitude, latitude, target.longitude, target.latitude);
        const Vector2d lead = pointAlong(active, kLead * radius - toTarget);
        course = sphereCourse(longitude, latitude, lead.X, lead.Y);
        const double metres = toTarget + getPathLength(route, active);
        remainingDistance = metres / kMetresPerNauticalMile;
    }

    speedAlarm =
        speedAlarmEnabled && std::fabs(static_cast<float>(std::fabs(speed) - std::fabs(groundSpeed))) > speedTolerance;
    verticalAlarm = verticalAlarmEnabled && std::fabs(offset.vertical) > verticalTolerance;
    lateralAlarm = lateralAlarmEnabled && offset.horizontal > lateralTolerance;
    const double seconds = remainingDistance / groundSpeed * 3600.0 + 0.5;
    timeToGo = groundSpeed < 0.1 || !(seconds < 2e9) ? -1 : static_cast<std::int32_t>(seconds);
}

bool IProcedure::isNumber(double v) {
    return std::isfinite(v) && std::fabs(v) < kOverflow;
}

bool IProcedure::takeStart(double longitude, double latitude, double altitude, double course) {
    const double values[] = {longitude, latitude, altitude, course, destinationLongitude, destinationLatitude};
    bool ok = isSaneRate(turnRate) && isSaneRate(speed);
    for (const double v : values) ok = ok && isNumber(v);
    if (!ok) route.clear();
    return ok;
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
