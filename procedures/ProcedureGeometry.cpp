#include "procedures/ProcedureGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "core/GeoSphere.h"

namespace altivue {
namespace {

constexpr double kPiTurn = 3.141592654;         // the value the turn radius has always used
constexpr float kPiF = 3.1415927410125732f;     // pi in single precision
constexpr double kTwoPiF = 6.2831854820251465;  // 2 pi in single precision
// Beyond these distances the paths first fly a great circle towards the fix.
constexpr double kInterceptFarDistance = 64820.0;  // 35 NM
constexpr double kCourseFarDistance = 92600.0;     // 50 NM
constexpr double kTransitionStep = 0.1570796327;   // radians (9 degrees) between points on a transition circle
constexpr double kNoPathCost = 40030179.63828281;  // one circumference of the earth
// Points of a transition closer than this to the one before add nothing but a meaningless course.
constexpr double kSamePoint = 0.01;  // metres
// An aircraft this close to the fix and this close to the final course has arrived: no transition to fly.
constexpr double kAtFix = 1.0;              // metres
constexpr double kAlignedAtFix = 5.0;       // degrees
constexpr double kMinInterceptAngle = 1.0;  // degrees: a smaller angle to a course line never meets it
constexpr double kOnLine = 1.0;             // metres: counts as on the course line
constexpr double kJoinAhead = 4.0;          // turn radii ahead of the aircraft where a path joins the line
// Two points of a turn circle closer than this, seen from its centre, are the same point: stepping from one to
// the other, the side on which the target lies is noise and might send the stepping once round the circle.
constexpr double kSameOnCircle = 0.01;  // radians
// A fix within this angle of the course needs no turn to fly to it.
constexpr double kNoTurn = 0.5;  // degrees
// A turn to one side longer than this is made of pieces, each of which turns to that side.
constexpr double kTurnPiece = 170.0;  // degrees

RoutePoint makePoint(double lon, double lat, double alt, double course, bool secondary) {
    RoutePoint p;
    p.longitude = lon;
    p.latitude = lat;
    p.altitude = alt;
    p.course = course;
    p.secondary = secondary ? 1 : 0;
    return p;
}

void append(Route& path, const Route& piece) {
    path.insert(path.end(), piece.begin(), piece.end());
}

// Great-circle distance flown from the first point to each point.
std::vector<double> distancesFlown(const Route& path) {
    std::vector<double> flown(path.size(), 0.0);
    for (std::size_t i = 1; i < path.size(); ++i) {
        flown[i] = flown[i - 1] +
                   sphereDistance(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude);
    }
    return flown;
}

// One pass: a midpoint between every pair of neighbours.
Route refineGreatCircle(const Route& path) {
    Route out;
    out.reserve(path.size() * 2);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            const RoutePoint& a = path[i - 1];
            const RoutePoint& b = path[i];
            const Vector3d sum = toUnitVector(a.longitude, a.latitude) + toUnitVector(b.longitude, b.latitude);
            RoutePoint m = b;
            toElevationAzimuth(sum, m.longitude, m.latitude);
            m.altitude = (a.altitude + b.altitude) / 2.0;
            m.course = sphereCourse(m.longitude, m.latitude, b.longitude, b.latitude);
            out.push_back(m);
        }
        out.push_back(path[i]);
    }
    return out;
}

// A standard turn on the sphere: the circle of radius r round the centre that lies r to the side of the start.
// A point of the turn is found by its heading, the course of travel there, so that the meridians' convergence
// over the turn is taken into account.
class TurnOnSphere {
public:
    TurnOnSphere(double lon, double lat, double heading, double radius, bool right) : radius_(radius), right_(right) {
        const SpherePoint c = sphereDestination(lon, lat, wrap360(heading + (right ? 90.0 : -90.0)), radius);
        centreLon_ = c.longitude;
        centreLat_ = c.latitude;
        startAzimuth_ = sphereCourse(centreLon_, centreLat_, lon, lat);
    }
    // The point where the heading is reached after turning about `turned` degrees.
    Vector2d pointAt(double heading, double turned) const {
        const double guess = startAzimuth_ + (right_ ? turned : -turned);
        // Secant steps on the azimuth from the centre, from the guess and one fixed-point step after it.
        double a0 = guess;
        double e0 = headingError(heading, a0);
        double a1 = a0 + e0;
        for (int i = 0; i < 30 && std::fabs(e0) > 1e-10; ++i) {
            const double e1 = headingError(heading, a1);
            if (std::fabs(e1) <= 1e-10 || e1 == e0) {
                a0 = a1;
                e0 = e1;
                break;
            }
            const double next = a1 - e1 * (a1 - a0) / (e1 - e0);
            a0 = a1;
            e0 = e1;
            a1 = next;
        }
        // No convergence (a circle round a pole, or one of no size): the angle turned about the centre.
        const double azimuth = std::fabs(e0) < 1e-7 ? a0 : guess;
        const SpherePoint p = sphereDestination(centreLon_, centreLat_, azimuth, radius_);
        return Vector2d(p.longitude, p.latitude);
    }

private:
    // How far the heading at the point of the circle at this azimuth from the centre falls short of `heading`.
    double headingError(double heading, double azimuth) const {
        const SpherePoint p = sphereDestination(centreLon_, centreLat_, azimuth, radius_);
        const double toCentre = sphereCourse(p.longitude, p.latitude, centreLon_, centreLat_);
        return wrap180(heading - (toCentre + (right_ ? -90.0 : 90.0)));
    }

    double radius_;
    bool right_;
    double centreLon_ = 0.0;
    double centreLat_ = 0.0;
    double startAzimuth_ = 0.0;
};

struct TurnCircle {
    double x = 0.0;
    double z = 0.0;
    double radius = 0.0;
    bool clockwise = false;
};

Vector2d unitFromCentre(const TurnCircle& c, const Vector2d& p) {
    float x = static_cast<float>(p.X - c.x);
    float y = static_cast<float>(p.Y - c.z);
    const float length = std::sqrt(x * x + y * y);
    if (length > 0.0f) {
        x /= length;
        y /= length;
    }
    return Vector2d(x, y);
}

// The tangent that leaves circle 1 and reaches circle 2 in their directions of travel.
bool circleTangent(const TurnCircle& c1, const TurnCircle& c2, Vector2d& t1, Vector2d& t2) {
    const double dx = c2.x - c1.x;
    const double dz = c2.z - c1.z;
    const double d = std::sqrt(dx * dx + dz * dz);
    float ef = static_cast<float>(dx);
    float ff = static_cast<float>(dz);
    const float lf = std::sqrt(ef * ef + ff * ff);
    if (lf > 0.0f) {
        ef /= lf;
        ff /= lf;
    }
    const double e = ef;
    const double f = ff;
    const double r = c1.radius;
    if (c1.clockwise == c2.clockwise) {
        if (d <= 1e-8) {
            return false;
        }
        const double nx = c1.clockwise ? -f : f;
        const double nz = c1.clockwise ? e : -e;
        t1 = Vector2d(c1.x + r * nx, c1.z + r * nz);
        t2 = Vector2d(c2.x + r * nx, c2.z + r * nz);
        return true;
    }
    if (!(r < d / 2.0 - 1e-8)) {
        return false;
    }
    double alpha = std::asin(2.0 * r / d);
    if (!c1.clockwise) {
        alpha = -alpha;
    }
    const Vector2d m((c1.x + c2.x) / 2.0, (c1.z + c2.z) / 2.0);
    const double l = std::sqrt((d / 2.0) * (d / 2.0) - r * r);
    const Vector2d w(e * std::cos(alpha) + f * std::sin(alpha), f * std::cos(alpha) - e * std::sin(alpha));
    t1 = m - w * l;
    t2 = m + w * l;
    return true;
}

// Length flown on the circle from `from` to `to` in its direction of travel.
double arcLength(const TurnCircle& c, const Vector2d& from, const Vector2d& to) {
    const Vector2d a = unitFromCentre(c, from);
    const Vector2d b = unitFromCentre(c, to);
    const double theta = std::acos(std::min(1.0, std::max(-1.0, a.X * b.X + a.Y * b.Y)));
    const double k = a.Y * b.X - a.X * b.Y;
    const bool direct = (k > 0.0 && c.clockwise) || (k <= 0.0 && !c.clockwise);
    return c.radius * (direct ? theta : kTwoPiF - theta);
}

int sign(double v) {
    return (v > 0.0) - (v < 0.0);
}

// Appends the points from `point` along the circle up to and including `target`. The number of steps is
// bounded by one full turn, so a degenerate circle cannot keep it going.
void stepOnCircle(const TurnCircle& c, Vector2d point, const Vector2d& target, double step,
                  std::vector<Vector2d>& out) {
    const int maxSteps = static_cast<int>(std::ceil(kTwoPiF / step)) + 2;
    const double tx = target.X - c.x;
    const double tz = target.Y - c.z;
    if ((target - point).getLength() < kSameOnCircle * c.radius) {
        out.push_back(target);
        return;
    }
    for (int i = 0; i < maxSteps; ++i) {
        const double px = point.X - c.x;
        const double pz = point.Y - c.z;
        const double s = c.clockwise ? step : -step;
        const double nx = px * std::cos(s) + pz * std::sin(s);
        const double nz = pz * std::cos(s) - px * std::sin(s);
        const bool passed = sign(px * tz - pz * tx) != sign(nx * tz - nz * tx) && nx * tx + nz * tz > 0.0;
        point = passed ? target : Vector2d(c.x + nx, c.z + nz);
        out.push_back(point);
        if (passed) {
            return;
        }
    }
    out.push_back(target);
}

// A point's offset from the course line (the great circle through the fix on `flown`) and the line's course
// abeam the point.
struct LineOffset {
    TrackOffset offset;
    double course = 0.0;
};

LineOffset againstLine(double fixLon, double fixLat, double flown, double lon, double lat) {
    LineOffset out;
    out.offset = sphereTrackOffset(fixLon, fixLat, flown, lon, lat);
    out.course = sphereDestination(fixLon, fixLat, flown, out.offset.alongTrack).course;
    return out;
}

// Joins the course line at the offset angle: the turn onto the intercept heading towards the line, a straight
// leg and the turn onto the line, which ends on it. Empty when the aircraft cannot join that way: the angle is
// no angle, the aircraft is on the line, or its first turn would take it across.
Route interceptAtAngle(double lon, double lat, double course, double alt, double fixLon, double fixLat, double flown,
                       double turnRate, double speed, double offsetAngle, double step) {
    const double angle = std::fabs(wrap180(offsetAngle));
    if (!(angle >= kMinInterceptAngle && angle <= 180.0 - kMinInterceptAngle)) return {};
    const LineOffset here = againstLine(fixLon, fixLat, flown, lon, lat);
    const double side = here.offset.crossTrack;  // positive right of the line
    if (std::fabs(side) < kOnLine) return {};
    const double heading = wrap360(here.course + (side > 0.0 ? -angle : angle));
    Route path = computeTurnArc(false, lon, lat, course, heading, turnRate, speed, alt, alt, step);
    const RoutePoint b = path.back();
    const double sideThen = againstLine(fixLon, fixLat, flown, b.longitude, b.latitude).offset.crossTrack;
    if (!(sideThen * side > 0.0) || std::fabs(sideThen) < kOnLine) return {};
    SpherePoint x;
    if (!sphereIntersection(b.longitude, b.latitude, b.course, fixLon, fixLat, flown, x)) return {};
    const double toCrossing = sphereTrackOffset(b.longitude, b.latitude, b.course, x.longitude, x.latitude).alongTrack;
    const double lineCourse = againstLine(fixLon, fixLat, flown, x.longitude, x.latitude).course;
    // The turn onto the line touches the intercept leg and the line this far from the crossing.
    const double tangent =
        computeTurnRadius(turnRate, speed) * std::tan(toRadians(std::fabs(wrap180(lineCourse - x.course))) / 2.0);
    if (toCrossing - tangent < -kOnLine) return {};
    const SpherePoint i = sphereDestination(x.longitude, x.latitude, wrap360(x.course + 180.0), tangent);
    const SpherePoint e = sphereDestination(x.longitude, x.latitude, lineCourse, tangent);
    if (toCrossing - tangent > kOnLine) {
        path.pop_back();
        append(path, computeGreatCirclePath(false, b.longitude, b.latitude, i.longitude, i.latitude, alt, alt));
    }
    path.pop_back();
    Route onto = computeTurnArc(false, i.longitude, i.latitude, wrap360(i.course + 180.0), e.course, turnRate, speed,
                                alt, alt, step);
    onto.back().longitude = e.longitude;
    onto.back().latitude = e.latitude;
    append(path, onto);
    return path;
}

// Joins the course line with the shortest turn-straight-turn path onto a point of the line ahead of the aircraft,
// for an aircraft on or near the line.
Route joinCourseLine(double lon, double lat, double course, double alt, double fixLon, double fixLat, double flown,
                     double turnRate, double speed) {
    const double r = computeTurnRadius(turnRate, speed);
    const LineOffset here = againstLine(fixLon, fixLat, flown, lon, lat);
    const double ahead = here.offset.alongTrack + kJoinAhead * r + std::fabs(here.offset.crossTrack);
    const SpherePoint p = sphereDestination(fixLon, fixLat, flown, ahead);
    const double rate = std::max(std::fabs(turnRate), 1.0) * kPiTurn / 180.0 * kDegreesPerRadian;
    Route path = computeInterceptCoursePath(lon, lat, alt, course, p.longitude, p.latitude, alt, p.course,
                                            std::fabs(speed), rate);
    for (RoutePoint& q : path) q.secondary = 0;
    return path;
}

}  // namespace

double computeTurnRadius(double turnRate, double speed) {
    const double rate = std::max(std::fabs(turnRate), 1.0);
    return std::fabs(speed) * kMetresPerSecondPerKnot / (rate * kPiTurn / 180.0);
}

double getPathLength(const Route& path, std::size_t from) {
    double metres = 0.0;
    for (std::size_t i = from + 1; i < path.size(); ++i) {
        metres += sphereDistance(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude);
    }
    return metres;
}

Route computeGreatCirclePath(bool secondary, double lon1, double lat1, double lon2, double lat2, double alt1,
                             double alt2) {
    Vector3d u1 = toUnitVector(lon1, lat1);
    Vector3d u2 = toUnitVector(lon2, lat2);
    normalize(u1);
    normalize(u2);
    const double angle = toDegrees(std::acos(std::min(1.0, std::max(-1.0, u1.dotProduct(u2)))));
    const int depth = static_cast<int>(std::max(std::log2(angle) + 2.0, 0.0) + 0.5);
    return computeGreatCircleLeg(depth, secondary, lon1, lat1, lon2, lat2, alt1, alt2);
}

Route computeGreatCircleLeg(int depth, bool secondary, double lon1, double lat1, double lon2, double lat2, double alt1,
                            double alt2) {
    Route path;
    path.push_back(makePoint(lon1, lat1, alt1, sphereCourse(lon1, lat1, lon2, lat2), secondary));
    path.push_back(makePoint(lon2, lat2, alt2, sphereFinalCourse(lon1, lat1, lon2, lat2), secondary));
    // More than ten passes (1024 legs) is more than any caller asks for and bounds the size of the route.
    const int passes = std::min(std::max(depth + 1, 1), 10);
    for (int i = 0; i < passes; ++i) {
        path = refineGreatCircle(path);
    }
    return path;
}

Route computeLegFromPoint(int depth, bool secondary, double lon, double lat, double bearing, double distanceNm,
                          double alt1, double alt2) {
    const SpherePoint end = sphereDestination(lon, lat, bearing, distanceNm * kMetresPerNauticalMile);
    return computeGreatCircleLeg(depth, secondary, lon, lat, end.longitude, end.latitude, alt1, alt2);
}

Route computeTurnArc(bool secondary, double lon, double lat, double fromCourse, double toCourse, double turnRate,
                     double speed, double alt1, double alt2, double step) {
    const double r = computeTurnRadius(turnRate, speed);
    const double h1 = wrap360(fromCourse);
    const double h2 = wrap360(toCourse);
    bool right = (h2 > h1 && h2 - h1 < 180.0) || (h1 > h2 && h1 - h2 >= 180.0);
    if (std::fabs(std::fabs(getAngleDiff(h2, h1)) - 180.0) < 1.0) {
        right = false;
    }
    const double turn = right ? wrap360(h2 - h1) : wrap360(h1 - h2);
    const TurnOnSphere circle(lon, lat, h1, r, right);

    Route path;
    path.push_back(makePoint(lon, lat, alt1, h1, secondary));
    if (step > 0.0) {
        for (double a = step; a < turn; a += step) {
            const double heading = wrap360(right ? h1 + a : h1 - a);
            const Vector2d p = circle.pointAt(heading, a);
            path.push_back(makePoint(p.X, p.Y, alt1 + (alt2 - alt1) * a / turn, heading, secondary));
        }
    }
    const Vector2d end = turn > 0.0 ? circle.pointAt(h2, turn) : Vector2d(lon, lat);
    path.push_back(makePoint(end.X, end.Y, alt2, h2, secondary));
    return path;
}

Route computeTurnToPoint(bool secondary, double lon, double lat, double alt, double course, double fixLon,
                         double fixLat, double turnRate, double speed, double step) {
    const double r = computeTurnRadius(turnRate, speed);
    const Vector2d fix = toSphereFrame(lon, lat, fixLon, fixLat);
    const double c = toRadians(course);
    // The turn circle on each side; the fix lies outside at least one of them, reached along its tangent.
    double best = kNoPathCost;
    double turn = 0.0;
    bool right = true;
    if (std::fabs(wrap180(sphereCourse(lon, lat, fixLon, fixLat) - course)) > kNoTurn && r > 0.0) {
        for (const bool toRight : {true, false}) {
            const double side = toRight ? 1.0 : -1.0;
            const Vector2d d = fix - Vector2d(side * r * std::cos(c), -side * r * std::sin(c));
            const double distance = d.getLength();
            if (!(distance > r)) continue;
            const double tangent = wrap360(toDegrees(std::atan2(d.X, d.Y)) + side * toDegrees(std::asin(r / distance)));
            const double angle = toRight ? wrap360(tangent - wrap360(course)) : wrap360(wrap360(course) - tangent);
            const double cost = toRadians(angle) * r + std::sqrt(distance * distance - r * r);
            if (cost < best) {
                best = cost;
                turn = angle;
                right = toRight;
            }
        }
    }
    Route path;
    if (turn > kNoTurn && turn < 360.0 - kNoTurn) {
        const int pieces = static_cast<int>(std::ceil(turn / kTurnPiece));
        double heading = course;
        for (int i = 0; i < pieces; ++i) {
            const double next = heading + (right ? turn : -turn) / pieces;
            const Vector2d at =
                path.empty() ? Vector2d(lon, lat) : Vector2d(path.back().longitude, path.back().latitude);
            if (!path.empty()) path.pop_back();
            append(path, computeTurnArc(secondary, at.X, at.Y, heading, next, turnRate, speed, alt, alt, step));
            heading = next;
        }
        lon = path.back().longitude;
        lat = path.back().latitude;
        path.pop_back();  // the great circle starts there
    }
    append(path, computeGreatCirclePath(secondary, lon, lat, fixLon, fixLat, alt, alt));
    return path;
}

Route computeInterceptPath(bool toFix, double lon, double lat, double course, double alt, double fixLon, double fixLat,
                           double radial, double endAlt, double turnRate, double speed, double offsetAngle,
                           double step) {
    Route path;
    if (sphereDistance(lon, lat, fixLon, fixLat) > kInterceptFarDistance) {
        append(path, computeTurnArc(true, lon, lat, course, sphereCourse(lon, lat, fixLon, fixLat), turnRate, speed,
                                    alt, alt, step));
        const RoutePoint e = path.back();
        path.pop_back();  // the great circle starts there
        const double beta = sphereCourse(fixLon, fixLat, e.longitude, e.latitude);
        const SpherePoint q = sphereDestination(fixLon, fixLat, beta, kInterceptFarDistance);
        append(path, computeGreatCirclePath(false, e.longitude, e.latitude, q.longitude, q.latitude, alt, alt));
        lon = q.longitude;
        lat = q.latitude;
        course = sphereCourse(lon, lat, fixLon, fixLat);
    }
    // The course line is the great circle through the fix, flown on `flown` there.
    const double flown = wrap360(toFix ? radial + 180.0 : radial);
    Route join = interceptAtAngle(lon, lat, course, alt, fixLon, fixLat, flown, turnRate, speed, offsetAngle, step);
    if (join.empty()) {
        join = joinCourseLine(lon, lat, course, alt, fixLon, fixLat, flown, turnRate, speed);
    }
    if (!path.empty()) path.pop_back();  // the join starts there
    append(path, join);
    removeKinks(path, 1.5 * step);
    distributeAltitude(path, endAlt - alt, 5.0);
    return path;
}

Route computeInterceptCoursePath(double lon, double lat, double alt, double course, double fixLon, double fixLat,
                                 double fixAlt, double finalCourse, double speed, double turnRate) {
    Route path;
    if (sphereDistance(lon, lat, fixLon, fixLat) > kCourseFarDistance) {
        const double beta = sphereCourse(fixLon, fixLat, lon, lat);
        const SpherePoint q = sphereDestination(fixLon, fixLat, beta, kCourseFarDistance);
        path = computeGreatCirclePath(true, lon, lat, q.longitude, q.latitude, alt, alt);
        lon = q.longitude;
        lat = q.latitude;
        course = sphereCourse(lon, lat, fixLon, fixLat);
    }
    const double distance = sphereDistance(lon, lat, fixLon, fixLat);
    // Already over the fix on (nearly) the final course: nothing to fly, above all not a full circle.
    const bool arrived = distance < kAtFix && std::fabs(getAngleDiff(course, finalCourse)) < kAlignedAtFix;
    const double r = speed * kMetresPerNauticalMile / 3600.0 / (turnRate / kDegreesPerRadian);
    // The azimuthal equidistant frame of the start: the fix at its exact distance and bearing, its final course
    // turned by the convergence of the meridians between the two.
    const Vector2d fix = toSphereFrame(lon, lat, fixLon, fixLat);
    const double convergence =
        distance > 0.0 ? wrap180(sphereFinalCourse(lon, lat, fixLon, fixLat) - sphereCourse(lon, lat, fixLon, fixLat))
                       : 0.0;
    const double c = toRadians(course);
    const double f = toRadians(finalCourse - convergence);
    const TurnCircle starts[2] = {{r * std::cos(c), -r * std::sin(c), r, true},
                                  {-r * std::cos(c), r * std::sin(c), r, false}};
    const TurnCircle finals[2] = {{fix.X + r * std::cos(f), fix.Y - r * std::sin(f), r, true},
                                  {fix.X - r * std::cos(f), fix.Y + r * std::sin(f), r, false}};
    const Vector2d start(0.0, 0.0);
    double best = kNoPathCost;
    int bestStart = -1;
    int bestFinal = -1;
    Vector2d bestT1;
    Vector2d bestT2;
    for (int i = 0; i < 2 && !arrived; ++i) {
        for (int j = 0; j < 2; ++j) {
            Vector2d t1;
            Vector2d t2;
            if (!circleTangent(starts[i], finals[j], t1, t2)) {
                continue;
            }
            const double cost = arcLength(starts[i], start, t1) + (t2 - t1).getLength() + arcLength(finals[j], t2, fix);
            if (cost < best) {
                best = cost;
                bestStart = i;
                bestFinal = j;
                bestT1 = t1;
                bestT2 = t2;
            }
        }
    }
    const bool connected = bestStart >= 0;
    std::vector<Vector2d> local;
    if (!arrived) local.push_back(start);
    if (connected) {
        stepOnCircle(starts[bestStart], start, bestT1, kTransitionStep, local);
        local.push_back(bestT2);
        stepOnCircle(finals[bestFinal], bestT2, fix, kTransitionStep, local);
        local.pop_back();  // the fix itself follows with its own position
    }
    // A point on top of the one before (the start after the far leg, a tangent of no length, the fix reached by
    // the stepping) is left out: its course would point nowhere.
    // Without a connecting pair the path is the start and the fix, wherever they lie.
    for (const Vector2d& p : local) {
        const Vector2d g = p == start ? Vector2d(lon, lat) : fromSphereFrame(lon, lat, p);
        if (!connected || path.empty() ||
            sphereDistance(path.back().longitude, path.back().latitude, g.X, g.Y) >= kSamePoint) {
            path.push_back(makePoint(g.X, g.Y, alt, 0.0, true));
        }
    }
    while (connected && !path.empty() &&
           sphereDistance(path.back().longitude, path.back().latitude, fixLon, fixLat) < kSamePoint) {
        path.pop_back();
    }
    path.push_back(makePoint(fixLon, fixLat, fixAlt, finalCourse, true));

    // Altitude in proportion to the distance flown, course towards the next point.
    const std::vector<double> flown = distancesFlown(path);
    const double total = flown.back();
    for (std::size_t i = 0; i < path.size(); ++i) {
        RoutePoint& p = path[i];
        p.secondary = 1;
        p.altitude = total > 0.0 ? alt + (fixAlt - alt) * flown[i] / total : fixAlt;
        p.course = i + 1 < path.size()
                       ? sphereCourse(p.longitude, p.latitude, path[i + 1].longitude, path[i + 1].latitude)
                       : finalCourse;
    }
    return path;
}

void distributeAltitude(Route& path, double deltaAlt, double threshold) {
    if (!(std::fabs(deltaAlt) > threshold) || path.empty()) {
        return;
    }
    const std::vector<double> flown = distancesFlown(path);
    const double total = flown.back();
    if (total < 1.0) {
        return;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        path[i].altitude += flown[i] / total * deltaAlt;
    }
}

double getJoinCost(double lon1, double lat1, double lon2, double lat2, double course, double speed, double weight) {
    const double turn = std::fabs(wrap180(sphereCourse(lon1, lat1, lon2, lat2) - wrap180(course)));
    return sphereDistance(lon1, lat1, lon2, lat2) +
           weight * (speed / kStandardTurnRateRadians) * (turn / 360.0 * 2.0 * static_cast<double>(kPiF));
}

}  // namespace altivue
