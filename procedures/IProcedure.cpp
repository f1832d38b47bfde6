#include "procedures/IProcedure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
// A course led to a point on a turn's arc cuts inside the arc by about the lead squared over twice its radius:
// on the wide turns of a fast aircraft the lead is shortened so that it cuts no more than this.
constexpr double kMostCut = 35.0;  // metres
// A drawn turn is a row of short legs between points on its circle, each turning the way on by no more than
// this (degrees) at its ends. The course is led along the circle itself: led along the legs, it turns the whole
// step over the lead's length at each point, more than the turn's own rate, and a pilot turning at that rate
// falls behind and flies the rest of the turn wide.
constexpr double kArcStep = 20.0;
// A leg is a step of a drawn turn when the circle through its ends and a neighbouring point has about one of the
// procedure's turn radii: within this share of it.
constexpr double kArcRadiusSlack = 0.2;
// Legs shorter than this have no direction worth steering by and are passed at once.
constexpr double kNoLength = 1.0;  // metres
// A point of the route is passed when the aircraft crosses the line through it square to the way it is flown
// (halving the turn there), within this many turn radii of it: one that crosses far beside it has not flown
// the leg, and one near the centre of a turn, where the lines of the turn's points meet, is not on the turn.
constexpr double kReach = 0.5;
// The route's last point, the end of the procedure, is passed only when crossed within this distance of it.
constexpr double kPassEnd = IProcedure::kEndPassBound;
// A point on the way that lies behind the aircraft's abeam line within this many turn radii has been passed:
// an aircraft drifted off the drawn turn, or turning slower than it, cannot come back to it without flying
// round it again, so it is taken on to the route ahead.
constexpr double kBehind = 2.0;
// An aircraft this close beside a leg (in turn radii) and flying along it (within this angle) is on it.
constexpr double kOnLeg = 0.25;
constexpr double kOnLegAngle = 30.0;  // degrees
// A course this far off the way the aircraft moves asks the pilot for the hardest turn they fly.
constexpr double kHardTurn = 45.0;  // degrees
// The widest turn over the ground the guidance reckons a pilot flies, in the route's turns over the ground.
constexpr double kWidestTurn = 2.0;
// A point farther off the nose than this may lie too close beside the aircraft to turn to.
constexpr double kOffTheNose = 90.0;  // degrees
// A pilot may turn this much tighter than the route's turns.
constexpr double kTighterTurn = 0.7;
// Flown straight on away from a point too close beside to turn to, the aircraft turns back once the point lies
// outside a turn this much wider than the one it flies: the turn back then ends in a straight run to the point,
// which a turn a little wider than reckoned (in wind, at a high speed) still makes, instead of just missing it
// and circling again.
constexpr double kClearTurn = 1.5;
// A pilot seen to turn wider than the route turns at least this much of that.
constexpr double kSeenTurn = 0.9;
// Nor does the aircraft turn back before the point lies far enough off its turn's circle that the turn ends in a
// straight run to it at least this many turn radii long: a point nearly behind lies outside any circle, and
// turned to from just beyond it, the turn (wider in wind, or drifted) comes round beside it, and round again.
constexpr double kRunBack = 1.0;
// A tailwind seen this strong (over the planned speed) makes the way back upwind too slow to fly on straight away
// from a point first: the aircraft turns to it at once, and the wind takes it out of the turn's circle.
constexpr double kStrongWind = 0.3;
// A track this far (degrees) from the last one taken and from the last one read is one wrong reading until a
// second agrees with it: turned round, it would send the course round with it.
constexpr double kTrackJump = 45.0;
constexpr std::size_t kNoWrap = static_cast<std::size_t>(-1);
// Turn radii before the start of a route joined from afar, where the aircraft lines up with it.
constexpr double kLeadIn = 2.0;
// No light aircraft or glider covers the ground faster; a reading beyond it is no measurement.
constexpr double kMaxGroundSpeed = IProcedure::kMaxGroundSpeed;
constexpr double kMaxMetresPerSecond = kMaxGroundSpeed * kMetresPerNauticalMile / 3600.0;

// A pilot who flies the course as the heading in a strong crosswind, steered to the end of a long run, is blown
// far off it and creeps back upwind at the last (45 kt in 40 kt of wind: at 5 kt, for twice the time the run takes
// flown along it). Drifted off the run, far from its end, they are steered to the run this many turn radii ahead
// of abeam: the course then cuts back to it at an angle that stands against the drift, and they fly along it.
constexpr double kAlongRun = 1.0;
// Drifted: farther beside the run than this (turn radii), and no farther than the other (a jump farther off goes
// to the run's end); and the run's end farther ahead than this.
constexpr double kDriftedOff = 0.5;
constexpr double kBesideRun = 8.0;
constexpr double kFarEnd = 2.0;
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

// The first point of the route at the same place as point i (i itself when none comes before it).
std::size_t firstAtPlace(const Route& route, std::size_t i) {
    for (std::size_t k = 0; k < i; ++k) {
        if (legLength(route[k], route[i]) < kNoLength) return k;
    }
    return i;
}

// The nearest point before point i (after it, for `step` 1) that is not at its place; the route's size for none.
std::size_t distinctNeighbour(const Route& route, std::size_t i, int step) {
    for (std::size_t k = i; step < 0 ? k > 0 : k + 1 < route.size();) {
        k = step < 0 ? k - 1 : k + 1;
        if (legLength(route[k], route[i]) >= kNoLength) return k;
    }
    return route.size();
}

// The curvature (1/metres, right turns positive) of the circle through three points, and the turn (degrees) at
// the middle one.
struct Bend {
    double curvature = 0.0;
    double turn = 0.0;
};

Bend bendAt(const RoutePoint& p, const RoutePoint& q, const RoutePoint& r) {
    const Vector2d u = toSphereFrame(p.longitude, p.latitude, q.longitude, q.latitude);
    const Vector2d v = toSphereFrame(p.longitude, p.latitude, r.longitude, r.latitude) - u;
    const double cross = u.X * v.Y - u.Y * v.X;  // east-north frame: positive turns left
    const double lengths = u.getLength() * v.getLength() * (u + v).getLength();
    Bend b;
    if (!(lengths > 0.0)) return b;
    b.curvature = -2.0 * cross / lengths;
    b.turn = -toDegrees(std::atan2(cross, u.X * v.X + u.Y * v.Y));
    return b;
}

// Whether the point lies within `reach` of the centre of the circle of this radius on which the aircraft would turn
// towards it (inside the circle for a reach of one radius).
bool insideTurn(double longitude, double latitude, double track, double bearing, const Vector2d& point, double radius,
                double reach = 1.0) {
    const double side = wrap180(bearing - track) >= 0.0 ? 1.0 : -1.0;
    const double h = toRadians(track);
    const Vector2d centre(side * radius * std::cos(h), -side * radius * std::sin(h));
    return (toSphereFrame(longitude, latitude, point.X, point.Y) - centre).getLength() < reach * radius;
}

}  // namespace

// The course to the point, or straight on while the point lies well off the nose and inside the circle the
// aircraft would turn on towards it: turning at once would circle round the point for ever; flown straight on,
// the aircraft leaves it outside that circle and can then turn to it. Straight on begins only with the point
// well inside a tighter circle than the route's turns and ends once the point is well outside those turns, so that
// a pilot turning a little faster or slower than planned is not sent back and forth, and once the turn back ends
// in a straight run to it. A pilot seen to turn wider than the route is reckoned with that turn. Once a strong
// tailwind was seen on the route, the aircraft turns to the point at once.
double IProcedure::reachableCourse(double longitude, double latitude, double track, const Vector2d& point,
                                   double radius) {
    const double bearing = sphereCourse(longitude, latitude, point.X, point.Y);
    if (std::fabs(wrap180(bearing - track)) <= kOffTheNose || tailwind_ > kStrongWind * speed) {
        straightOn_ = false;
    } else if (straightOn_) {
        const double widest = std::max(radius, pilotRadius_);
        straightOn_ = insideTurn(longitude, latitude, track, bearing, point, kClearTurn * widest) ||
                      insideTurn(longitude, latitude, track, bearing, point, widest, std::hypot(1.0, kRunBack));
    } else {
        straightOn_ = insideTurn(longitude, latitude, track, bearing, point,
                                 std::max(kTighterTurn * radius, kSeenTurn * pilotRadius_));
    }
    return straightOn_ ? wrap360(track) : bearing;
}

std::size_t IProcedure::findLeg(double longitude, double latitude, double track, double radius) const {
    // The first leg the aircraft is on: beside it, between its ends and flying along it. A route that comes
    // back over its points (a holding's lap, a traffic circuit) is joined where it first reaches the leg's end,
    // so that nothing of it is skipped. At the route's start it is joined there; anywhere else the answer is the
    // route's size: the aircraft first flies to the start.
    if (sphereDistance(longitude, latitude, route[0].longitude, route[0].latitude) <= kOnLeg * radius) return 0;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const RoutePoint& a = route[i];
        const RoutePoint& b = route[i + 1];
        const double length = legLength(a, b);
        if (length < kNoLength) continue;
        const double legCourse = sphereCourse(a.longitude, a.latitude, b.longitude, b.latitude);
        const TrackOffset o = sphereTrackOffset(a.longitude, a.latitude, legCourse, longitude, latitude);
        if (!(o.alongTrack >= 0.0 && o.alongTrack < length && std::fabs(o.crossTrack) <= kOnLeg * radius)) continue;
        const double along = sphereDestination(a.longitude, a.latitude, legCourse, o.alongTrack).course;
        if (std::fabs(wrap180(track - along)) > kOnLegAngle) continue;
        const std::size_t end = firstAtPlace(route, i + 1);
        return end == 0 ? 0 : end - 1;
    }
    return route.size();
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

Vector2d IProcedure::pointAlong(std::size_t from, double metres) const {
    for (std::size_t i = from; i + 1 < route.size() && metres > 0.0; ++i) {
        const RoutePoint& a = route[i];
        const RoutePoint& b = route[i + 1];
        const double length = legLength(a, b);
        if (metres < length) {
            const SpherePoint p = sphereDestination(
                a.longitude, a.latitude, sphereCourse(a.longitude, a.latitude, b.longitude, b.latitude), metres);
            const double k = arcCurvature(i);
            const double radius = k != 0.0 ? 1.0 / std::fabs(k) : 0.0;
            if (!(radius > 0.5 * length)) return Vector2d(p.longitude, p.latitude);
            // Out from the leg to its turn's circle: away from the turn's centre.
            const double x = metres - 0.5 * length;
            const double out = std::sqrt(radius * radius - x * x) - std::sqrt(radius * radius - 0.25 * length * length);
            const SpherePoint q =
                sphereDestination(p.longitude, p.latitude, wrap360(p.course + (k > 0.0 ? -90.0 : 90.0)), out);
            return Vector2d(q.longitude, q.latitude);
        }
        metres -= length;
        from = i + 1;
    }
    return Vector2d(route[from].longitude, route[from].latitude);
}

double IProcedure::arcCurvature(std::size_t leg) const {
    if (leg + 1 >= route.size() || legLength(route[leg], route[leg + 1]) < kNoLength) return 0.0;
    const std::size_t before = distinctNeighbour(route, leg, -1);
    const std::size_t after = distinctNeighbour(route, leg + 1, 1);
    const bool hasStart = before < route.size(), hasEnd = after < route.size();
    if (!hasStart && !hasEnd) return 0.0;
    // Both ends turn the same way, by a step of a turn at most; a leg at the start or end of the route by its
    // other end alone.
    const Bend start = hasStart ? bendAt(route[before], route[leg], route[leg + 1]) : Bend();
    const Bend end = hasEnd ? bendAt(route[leg], route[leg + 1], route[after]) : Bend();
    const auto isStep = [](const Bend& b) { return std::fabs(b.turn) > 0.0 && std::fabs(b.turn) <= kArcStep; };
    if ((hasStart && !isStep(start)) || (hasEnd && !isStep(end))) return 0.0;
    if (hasStart && hasEnd && (start.turn > 0.0) != (end.turn > 0.0)) return 0.0;
    // The circle through the leg's ends and a neighbour on the same turn is the turn's: the tighter of the two,
    // as the other neighbour may lie on the straight leg before or after the turn.
    const double k = std::fabs(start.curvature) > std::fabs(end.curvature) ? start.curvature : end.curvature;
    if (!(std::fabs(k) > 0.0)) return 0.0;
    const double radius = 1.0 / std::fabs(k);
    for (const double drawn : {IProcedure::getTurnRadius(), getTurnRadius()}) {
        if (std::fabs(radius - drawn) <= kArcRadiusSlack * drawn) return k;
    }
    return 0.0;
}

// The aircraft's crossing, between the last update and this one, of the gate of a point: the line through it
// square to `direction` (radians), within `bound` of the point. Crossed either way: an aircraft drifted round
// the point, or flying over it backwards, has passed it all the same.
bool IProcedure::crossesGate(const RoutePoint& q, double direction, double longitude, double latitude,
                             double bound) const {
    if (!hasLast_) return false;
    const Vector2d n(std::sin(direction), std::cos(direction));
    const Vector2d from = toSphereFrame(q.longitude, q.latitude, last_.X, last_.Y);
    const Vector2d to = toSphereFrame(q.longitude, q.latitude, longitude, latitude);
    const double before = from.X * n.X + from.Y * n.Y;
    const double after = to.X * n.X + to.Y * n.Y;
    if (!((before < 0.0 && after >= 0.0) || (before > 0.0 && after <= 0.0))) return false;
    const Vector2d crossing = from + (to - from) * (before / (before - after));
    return crossing.getLength() <= bound;
}

// Whether the point came abeam the aircraft, between the last update and this one, within `bound` of it: it
// was ahead of the way flown in that step and is no longer.
bool IProcedure::passesAbeam(const RoutePoint& q, double longitude, double latitude, double bound) const {
    if (!hasLast_) return false;
    const Vector2d from = toSphereFrame(q.longitude, q.latitude, last_.X, last_.Y);
    const Vector2d to = toSphereFrame(q.longitude, q.latitude, longitude, latitude);
    const Vector2d step = to - from;
    const double length = step.getLength();
    if (!(length > 0.0)) return false;
    // Along the step from its start to the point: between 0 and the step's length, the point is passed in it.
    const double along = -(from.X * step.X + from.Y * step.Y) / length;
    if (!(along >= 0.0 && along <= length)) return false;
    const double beside = std::fabs(from.X * step.Y - from.Y * step.X) / length;
    return beside <= bound;
}

// Whether the point lies behind the aircraft's abeam line within `bound` of it: off the way it moved since the
// last update (not the track read, which one wrong reading turns) by more than a right angle.
bool IProcedure::liesBehind(const RoutePoint& q, double longitude, double latitude, double bound) const {
    if (!hasLast_ || sphereDistance(last_.X, last_.Y, longitude, latitude) < kNoLength) return false;
    const double distance = sphereDistance(longitude, latitude, q.longitude, q.latitude);
    if (!(distance <= bound) || distance < kNoLength) return false;
    const double moved = sphereFinalCourse(last_.X, last_.Y, longitude, latitude);
    const double bearing = sphereCourse(longitude, latitude, q.longitude, q.latitude);
    return std::fabs(wrap180(bearing - moved)) > kOffTheNose;
}

// The gate of a leg's end halves the angle between the leg and the way on from it: the next leg of some length,
// or at the route's end the end point's own course. The point passed abeam within the bound is passed too.
bool IProcedure::crossesLegEnd(std::size_t leg, double longitude, double latitude, double bound) const {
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
    const double x = std::sin(inbound) + std::sin(onward);
    const double y = std::cos(inbound) + std::cos(onward);
    if (passesAbeam(q, longitude, latitude, bound)) return true;
    // A reversal has no bisector: the way on decides.
    return crossesGate(q, std::hypot(x, y) < 1e-6 ? onward : std::atan2(x, y), longitude, latitude, bound);
}

bool IProcedure::beyondLegEnd(std::size_t leg, double longitude, double latitude) const {
    const RoutePoint& p = route[leg];
    const RoutePoint& q = route[leg + 1];
    if (legLength(p, q) < kNoLength) return true;
    const double inbound = toRadians(sphereFinalCourse(p.longitude, p.latitude, q.longitude, q.latitude));
    const Vector2d to = toSphereFrame(q.longitude, q.latitude, longitude, latitude);
    return to.X * std::sin(inbound) + to.Y * std::cos(inbound) >= 0.0;
}

bool IProcedure::takesPosition(double longitude, double latitude, double seconds) {
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) return true;
    const auto reachable = [&](const Vector2d& from, double since) {
        return sphereDistance(longitude, latitude, from.X, from.Y) <= kMaxMetresPerSecond * since + kPositionNoise;
    };
    const Vector2d here(longitude, latitude);
    const bool fromFix = !hasFix_ || seconds < fixTime_ || reachable(fix_, seconds - fixTime_);
    // A jump is taken only once another, different position agrees with it; the same one read again (a fix held
    // over several frames, an aircraft standing) only once the aircraft could have flown there.
    const bool again = hasRefused_ && here == refused_;
    const bool fromRefused =
        hasRefused_ && !again && seconds >= refusedTime_ && reachable(refused_, seconds - refusedTime_);
    if (!fromFix && !fromRefused) {
        if (!again) refusedTime_ = seconds;
        refused_ = here;
        hasRefused_ = true;
        return false;
    }
    if (again || (fromRefused && !fromFix)) {
        // Taken where the refused reading put it: the aircraft is elsewhere. The way from the last position was
        // not flown, nothing on it is passed, and the route is taken on from here (update).
        hasLast_ = false;
        jumped_ = !finished_;
    }
    hasRefused_ = false;
    if (!hasFix_ || here != fix_ || seconds < fixTime_) {
        fix_ = here;
        fixTime_ = seconds;
        hasFix_ = true;
    }
    return true;
}

void IProcedure::update(double longitude, double latitude, double altitude, double groundSpeed, double track,
                        double time) {
    if (route.empty()) {
        course = -1.0;
        finished_ = false;
        return;
    }
    // A position that is no number, or none the aircraft can have flown to, is refused: the guidance stays as
    // it was.
    if (!std::isfinite(longitude) || !std::isfinite(latitude)) return;
    // A ground speed that is no number or none the aircraft can fly is no measurement.
    if (!(groundSpeed >= 0.0 && groundSpeed <= kMaxGroundSpeed)) groundSpeed = 0.0;
    track = std::isfinite(track) ? takeTrack(track) : 0.0;
    if (!takesPosition(longitude, latitude, time)) {
        steerRefused(groundSpeed, track, time);
        return;
    }
    if (!std::isfinite(altitude)) altitude = route[0].altitude;
    const double radius = routeRadius(groundSpeed);

    // Jumped elsewhere before the route was reached: it is joined afresh. On it, the route is taken on from the
    // leg ahead the aircraft flies along, or else the one closest to it; never back to where the route or the
    // lap began, and with the same end.
    if (jumped_ && sameRoute(route, tracked_)) {
        const std::size_t on = findLeg(longitude, latitude, track, radius);
        if (toStart_) {
            tracked_.clear();
        } else {
            const std::size_t from = activeLeg_;
            activeLeg_ = on >= activeLeg_ && on < endPoint_ ? on : closestLegAhead(longitude, latitude);
            straightOn_ = false;
            // Put into a circle not yet begun (a traffic circuit), it is flown round to where it was entered.
            const std::size_t again = firstAtPlace(route, route.size() - 1);
            if (wrapTo_ == kNoWrap && endPoint_ + 1 == route.size() && from < again && again + 1 < route.size() &&
                activeLeg_ > again &&
                getPathLength(Route(route.begin() + static_cast<std::ptrdiff_t>(again),
                                    route.begin() + static_cast<std::ptrdiff_t>(activeLeg_) + 1)) >= kNoLength) {
                wrapTo_ = again;
                endPoint_ = activeLeg_;
            }
        }
    }
    jumped_ = false;
    if (!sameRoute(route, tracked_)) {
        tracked_ = route;
        hasShown_ = false;
        finished_ = route.size() < 2;
        activeLeg_ = finished_ ? 0 : findLeg(longitude, latitude, track, radius);
        toStart_ = !finished_ && activeLeg_ >= route.size();
        if (toStart_) activeLeg_ = 0;
        // Far from the start, the aircraft first flies to a point before it on the route's first course, so that
        // it comes to the start lined up with the route.
        const SpherePoint leadIn = route.empty()
                                       ? SpherePoint()
                                       : sphereDestination(route[0].longitude, route[0].latitude,
                                                           wrap360(route[0].course + 180.0), kLeadIn * radius);
        leadIn_ = Vector2d(leadIn.longitude, leadIn.latitude);
        toLeadIn_ = toStart_ && sphereDistance(longitude, latitude, leadIn.longitude, leadIn.latitude) > radius;
        // A route that ends where it passed before (a traffic circuit closed at its join) is a circle: joined on
        // a leg after that place, it is flown on round through it to where it was joined.
        wrapTo_ = kNoWrap;
        endPoint_ = route.size() - 1;
        const std::size_t again = route.empty() ? 0 : firstAtPlace(route, route.size() - 1);
        if (!finished_ && !toStart_ && again + 1 < route.size() && activeLeg_ > again) {
            wrapTo_ = again;
            endPoint_ = activeLeg_;
        }
        hasLast_ = false;
        straightOn_ = false;
        pilotRadius_ = 0.0;
        tailwind_ = 0.0;
        lastGroundSpeed_ = 0.0;
        lastMoved_ = -1.0;
        turning_ = false;
    }
    // Flying to the start (and the point before it), the aircraft has reached it when it passes abeam it, near it.
    if (toLeadIn_ && hasLast_) {
        RoutePoint p;
        p.longitude = leadIn_.X;
        p.latitude = leadIn_.Y;
        toLeadIn_ = !crossesGate(p, toRadians(sphereCourse(last_.X, last_.Y, longitude, latitude)), longitude, latitude,
                                 radius);
    }
    if (toStart_ && !toLeadIn_ && !finished_ && hasLast_ &&
        crossesGate(route[0], toRadians(sphereCourse(last_.X, last_.Y, longitude, latitude)), longitude, latitude,
                    kReach * radius)) {
        toStart_ = false;
    }
    const double overGround = groundRadius(radius, groundSpeed);
    watchTurn(longitude, latitude, overGround);
    // Seen in two readings running: one wrong ground speed is no wind.
    tailwind_ = std::max(tailwind_, std::min(groundSpeed, lastGroundSpeed_) - speed);
    lastGroundSpeed_ = groundSpeed;
    while (!finished_ && !toStart_) {
        const bool last = activeLeg_ + 2 >= route.size();
        const bool end = (last && wrapTo_ == kNoWrap) || activeLeg_ + 1 == endPoint_;
        // A point followed only by legs of no length on to the end is the end in all but name.
        const bool atEnd =
            end || (wrapTo_ == kNoWrap && activeLeg_ + 1 < endPoint_ &&
                    getPathLength(Route(route.begin() + static_cast<std::ptrdiff_t>(activeLeg_) + 1,
                                        route.begin() + static_cast<std::ptrdiff_t>(endPoint_) + 1)) < kNoLength);
        // A point inside a straight run is no turn the course leads over: past its gate, however far beside, it
        // is passed.
        const bool inRun = !atEnd && hasLast_ && runEnd(activeLeg_) > activeLeg_ + 1;
        if (!(inRun && beyondLegEnd(activeLeg_, longitude, latitude)) &&
            !crossesLegEnd(activeLeg_, longitude, latitude, atEnd ? kPassEnd : kReach * overGround) &&
            (atEnd || !liesBehind(route[activeLeg_ + 1], longitude, latitude, kBehind * overGround))) {
            break;
        }
        if (end) {
            finished_ = true;
        } else if (last) {
            activeLeg_ = wrapTo_;
            wrapTo_ = kNoWrap;
        } else {
            ++activeLeg_;
        }
    }
    last_ = Vector2d(longitude, latitude);
    hasLast_ = true;

    LegOffset offset;
    if (route.size() >= 2) {
        offset = offsetFromLeg(route[activeLeg_], route[activeLeg_ + 1], longitude, latitude, altitude);
    }
    if (finished_) {
        course = -1.0;
        remainingDistance = 0.0;
    } else {
        const Lead lead = leadFrom(longitude, latitude, track, radius, overGround);
        course = lead.course;
        const std::size_t active = lead.target;
        const double toTarget = lead.toTarget;
        // The way on: to the route's end and round again to where it was joined, or to that place.
        double metres = toTarget;
        if (wrapTo_ != kNoWrap) {
            metres += getPathLength(route, active) +
                      getPathLength(Route(route.begin(), route.begin() + endPoint_ + 1), wrapTo_);
        } else if (active <= endPoint_) {
            metres += getPathLength(Route(route.begin(), route.begin() + endPoint_ + 1), active);
        }
        remainingDistance = metres / kMetresPerNauticalMile;
        turning_ = hasLast_ && lastMoved_ >= 0.0 && std::fabs(wrap180(course - lastMoved_)) > kHardTurn;
        // What is shown only falls while the route stays: a detour off it (wind, a slow turn, a jump) is no new
        // way to go.
        if (hasShown_) remainingDistance = std::min(remainingDistance, shownDistance_);
        shownDistance_ = remainingDistance;
        hasShown_ = true;
    }

    speedAlarm =
        speedAlarmEnabled && std::fabs(static_cast<float>(std::fabs(speed) - std::fabs(groundSpeed))) > speedTolerance;
    verticalAlarm = verticalAlarmEnabled && std::fabs(offset.vertical) > verticalTolerance;
    lateralAlarm = lateralAlarmEnabled && offset.horizontal > lateralTolerance;
    const double seconds = remainingDistance / groundSpeed * 3600.0 + 0.5;
    timeToGo = groundSpeed < 0.1 || !(seconds < 2e9) ? -1 : static_cast<std::int32_t>(seconds);
}

double IProcedure::routeRadius(double groundSpeed) const {
    // The planned speed at the turn rate the route is built with (the measured one when none is planned).
    return getTurnRadius() > 0.0 ? getTurnRadius() : computeTurnRadius(turnRate, groundSpeed);
}

double IProcedure::groundRadius(double radius, double groundSpeed) const {
    return speed > 0.0 && groundSpeed > speed ? radius * groundSpeed / speed : radius;
}

IProcedure::Lead IProcedure::leadFrom(double longitude, double latitude, double track, double radius,
                                      double overGround) {
    // The course leads to the end of the straight run: the last point that goes on along the active leg's great
    // circle. Every turn, however finely stepped, ends the run, so the course leads over each point of it. Once
    // round the circle the run stops at the end point.
    Lead out;
    out.target = toStart_ ? 0 : runEnd(activeLeg_);
    if (!toStart_ && wrapTo_ == kNoWrap && activeLeg_ < endPoint_) out.target = std::min(out.target, endPoint_);
    const RoutePoint& target = route[out.target];
    out.toTarget = sphereDistance(longitude, latitude, target.longitude, target.latitude);
    const double ahead = std::min(kLead * overGround, std::sqrt(2.0 * overGround * kMostCut));
    Vector2d lead = toLeadIn_ ? leadIn_ : pointAlong(out.target, ahead - out.toTarget);
    if (!toStart_ && out.target == activeLeg_ + 1 && arcCurvature(activeLeg_) != 0.0) {
        // Abeam a step of a drawn turn: led along its circle from there, also just past the step's end, where a
        // position dead-reckoned between two taken ones may lie before the step is passed. Farther past it the
        // course leads back to it as to any point; and to the procedure's end, which must be passed close, a pilot
        // turning slower than the route is led straight at it.
        const RoutePoint& a = route[activeLeg_];
        const TrackOffset o = sphereTrackOffset(
            a.longitude, a.latitude, sphereCourse(a.longitude, a.latitude, target.longitude, target.latitude),
            longitude, latitude);
        const bool isEnd = out.target == endPoint_ || out.target + 1 == route.size();
        if (!isEnd && o.alongTrack >= 0.0 && o.alongTrack <= legLength(a, target) + ahead) {
            lead = pointAlong(activeLeg_, o.alongTrack + ahead);
        }
    } else if (!toStart_ && out.toTarget > kFarEnd * overGround) {
        // Drifted off a long run, far from its end: led back to the run a few turns ahead of abeam.
        const RoutePoint& a = route[activeLeg_];
        const double runCourse = sphereCourse(a.longitude, a.latitude, target.longitude, target.latitude);
        const TrackOffset o = sphereTrackOffset(a.longitude, a.latitude, runCourse, longitude, latitude);
        const double length = legLength(a, target);
        const double along = std::max(0.0, o.alongTrack) + kAlongRun * overGround;
        const double beside = std::fabs(o.crossTrack);
        if (beside > kDriftedOff * overGround && beside <= kBesideRun * overGround && along < length) {
            const SpherePoint p = sphereDestination(a.longitude, a.latitude, runCourse, along);
            lead = Vector2d(p.longitude, p.latitude);
        }
    }
    out.course = reachableCourse(longitude, latitude, track, lead, radius);
    return out;
}

void IProcedure::steerRefused(double groundSpeed, double track, double time) {
    if (finished_ || !hasLast_ || !hasFix_ || route.size() < 2 || !sameRoute(route, tracked_)) return;
    const double seconds = time - fixTime_;
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) return;
    const SpherePoint here =
        sphereDestination(fix_.X, fix_.Y, track, groundSpeed * kMetresPerNauticalMile / 3600.0 * seconds);
    const double radius = routeRadius(groundSpeed);
    course = leadFrom(here.longitude, here.latitude, track, radius, groundRadius(radius, groundSpeed)).course;
}

double IProcedure::takeTrack(double track) {
    const bool agrees = !hasTrack_ || std::fabs(wrap180(track - trackTaken_)) <= kTrackJump ||
                        std::fabs(wrap180(track - trackRead_)) <= kTrackJump;
    trackRead_ = track;
    if (agrees) trackTaken_ = track;
    hasTrack_ = true;
    return trackTaken_;
}

// The pilot's own turns, measured over the ground where the course asked for a hard turn since the update
// before: the widest one (up to kWidestTurn of the route's) is the turn the guidance reckons with.
void IProcedure::watchTurn(double longitude, double latitude, double groundRadius) {
    if (!hasLast_) {
        lastMoved_ = -1.0;
        return;
    }
    const double step = sphereDistance(last_.X, last_.Y, longitude, latitude);
    if (step < kNoLength) return;
    const double moved = sphereCourse(last_.X, last_.Y, longitude, latitude);
    if (turning_ && lastMoved_ >= 0.0) {
        const double turned = toRadians(std::fabs(wrap180(moved - lastMoved_)));
        const double widest = kWidestTurn * groundRadius;
        pilotRadius_ = std::max(pilotRadius_, turned * widest > step ? step / turned : widest);
    }
    lastMoved_ = moved;
}

std::size_t IProcedure::closestLegAhead(double longitude, double latitude) const {
    const std::size_t last = wrapTo_ != kNoWrap ? route.size() - 1 : std::min(endPoint_, route.size() - 1);
    std::size_t best = activeLeg_;
    double closest = 1e300;
    for (std::size_t i = activeLeg_; i < last; ++i) {
        // A leg of no length is passed as soon as it is reached: the leg into it is the one to fly.
        if (legLength(route[i], route[i + 1]) < kNoLength) continue;
        const double d = offsetFromLeg(route[i], route[i + 1], longitude, latitude, 0.0).horizontal;
        // Of legs equally close (the point where one ends and the next begins) the later one.
        if (d <= closest) {
            closest = d;
            best = i;
        }
    }
    return best;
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

double IProcedure::getTurnRadius() const {
    return computeTurnRadius(isSaneRate(turnRate) ? turnRate : 1.0, isSaneRate(speed) ? speed : 0.0);
}

double IProcedure::getRouteLength() const {
    return getPathLength(route) / kMetresPerNauticalMile;
}

}  // namespace altivue
