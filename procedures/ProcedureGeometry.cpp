#include "procedures/ProcedureGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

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
                   getDistance(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude);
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
            Vector3d um = toUnitVector(m.longitude, m.latitude);
            Vector3d ub = toUnitVector(b.longitude, b.latitude);
            m.course = getBearing(um, ub);
            out.push_back(m);
        }
        out.push_back(path[i]);
    }
    return out;
}

// Clockwise (seen from above, east towards south) for a positive angle, in the east-north plane.
void rotate(float& x, float& z, float angle, bool clockwise) {
    const float c = std::cos(angle);
    const float s = clockwise ? std::sin(angle) : -std::sin(angle);
    const float nx = x * c + z * s;
    const float nz = z * c - x * s;
    x = nx;
    z = nz;
}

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

}  // namespace

double getPathLength(const Route& path, std::size_t from) {
    double metres = 0.0;
    for (std::size_t i = from + 1; i < path.size(); ++i) {
        metres += getDistance(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude);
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
    path.push_back(makePoint(lon1, lat1, alt1, getCourse(lon1, lat1, lon2, lat2), secondary));
    path.push_back(makePoint(lon2, lat2, alt2, wrap360(getCourse(lon2, lat2, lon1, lat1) + 180.0), secondary));
    // More than ten passes (1024 legs) is more than any caller asks for and bounds the size of the route.
    const int passes = std::min(std::max(depth + 1, 1), 10);
    for (int i = 0; i < passes; ++i) {
        path = refineGreatCircle(path);
    }
    return path;
}

Route computeLegFromPoint(int depth, bool secondary, double lon, double lat, double bearing, double distanceNm,
                          double alt1, double alt2) {
    const double d = distanceNm * kMetresPerNauticalMile;
    const double b = toRadians(bearing);
    const Vector2d end = fromLocalCoordinatesF(
        Vector3f(static_cast<float>(d * std::sin(b)), static_cast<float>(alt1), static_cast<float>(d * std::cos(b))),
        lon, lat);
    return computeGreatCircleLeg(depth, secondary, lon, lat, end.X, end.Y, alt1, alt2);
}

Route computeTurnArc(bool secondary, double lon, double lat, double fromCourse, double toCourse, double turnRate,
                     double speed, double alt1, double alt2, double step) {
    const double rate = std::max(std::fabs(turnRate), 1.0);
    const double r = std::fabs(speed) * kMetresPerSecondPerKnot / (rate * kPiTurn / 180.0);
    const double h1 = wrap360(fromCourse);
    const double h2 = wrap360(toCourse);
    bool right = (h2 > h1 && h2 - h1 < 180.0) || (h1 > h2 && h1 - h2 >= 180.0);
    if (std::fabs(std::fabs(getAngleDiff(h2, h1)) - 180.0) < 1.0) {
        right = false;
    }
    const double turn = right ? wrap360(h2 - h1) : wrap360(h1 - h2);
    // The start relative to the centre, which lies r to the left of h1 for a left turn, to the right otherwise.
    const double h1r = toRadians(h1);
    const double along = right ? -r : r;
    const float centreX = static_cast<float>(along * -std::cos(h1r));
    const float centreZ = static_cast<float>(along * std::sin(h1r));
    const float startX = -centreX;
    const float startZ = -centreZ;

    Route path;
    path.push_back(makePoint(lon, lat, alt1, h1, secondary));
    if (step > 0.0) {
        float x = startX;
        float z = startZ;
        const float stepRad = static_cast<float>(toRadians(step));
        for (double a = step; a < turn; a += step) {
            rotate(x, z, stepRad, right);
            const Vector2d p = fromLocalCoordinatesF(Vector3f(centreX + x, 0.0f, centreZ + z), lon, lat);
            const double alt = alt1 + (alt2 - alt1) * a / turn;
            path.push_back(makePoint(p.X, p.Y, alt, wrap360(right ? h1 + a : h1 - a), secondary));
        }
    }
    float x = startX;
    float z = startZ;
    rotate(x, z, static_cast<float>(toRadians(turn)), right);
    const Vector2d end = fromLocalCoordinatesF(Vector3f(centreX + x, 0.0f, centreZ + z), lon, lat);
    path.push_back(makePoint(end.X, end.Y, alt2, h2, secondary));
    return path;
}

Route computeInterceptPath(bool toFix, double lon, double lat, double course, double alt, double fixLon, double fixLat,
                           double radial, double endAlt, double turnRate, double speed, double offsetAngle,
                           double step) {
    Route path;
    if (getDistance(lon, lat, fixLon, fixLat) > kInterceptFarDistance) {
        append(path, computeTurnArc(true, lon, lat, course, getCourse(lon, lat, fixLon, fixLat), turnRate, speed, alt,
                                    alt, step));
        const RoutePoint e = path.back();
        const double beta = toRadians(getCourse(fixLon, fixLat, e.longitude, e.latitude));
        const Vector2d q = fromLocalCoordinates(
            Vector3d(kInterceptFarDistance * std::sin(beta), 0.0, kInterceptFarDistance * std::cos(beta)), fixLon,
            fixLat);
        append(path, computeGreatCirclePath(false, e.longitude, e.latitude, q.X, q.Y, alt, alt));
        lon = q.X;
        lat = q.Y;
        course = wrap360(toDegrees(beta) + 180.0);
    }
    const double c = toFix ? wrap360(radial) : wrap360(radial + 180.0);

    // The intercept heading that points more nearly from the fix towards the start.
    const Vector3d fix = getLocalProjection(lon, lat, fixLon, fixLat, 0.0, kLocalHalfSize);
    Vector2d v(-fix.X, -fix.Z);
    v.normalize();
    const double hMinus = c - offsetAngle;
    const double hPlus = c + offsetAngle;
    const double dotMinus = std::sin(toRadians(hMinus)) * v.X + std::cos(toRadians(hMinus)) * v.Y;
    const double dotPlus = std::sin(toRadians(hPlus)) * v.X + std::cos(toRadians(hPlus)) * v.Y;
    const double h = dotMinus > dotPlus ? hMinus : hPlus;

    // The final turn drawn backwards from the fix, and the turn of the aircraft onto the intercept heading.
    const Route finalTurn = computeTurnArc(false, fixLon, fixLat, c, h, turnRate, speed, alt, alt, step);
    const Route startTurn =
        computeTurnArc(false, lon, lat, course, wrap360(h + 180.0), turnRate, speed, alt, alt, step);
    const RoutePoint& fa = finalTurn.back();
    const RoutePoint& sb = startTurn.back();
    const Vector3d a3 = getLocalProjection(lon, lat, fa.longitude, fa.latitude, 0.0, kLocalHalfSize);
    const Vector3d b3 = getLocalProjection(lon, lat, sb.longitude, sb.latitude, 0.0, kLocalHalfSize);
    const Vector2d a(a3.X, a3.Z);
    const Vector2d b(b3.X, b3.Z);
    const Vector2d dirC(std::sin(toRadians(c)), std::cos(toRadians(c)));
    const Vector2d dirH(std::sin(toRadians(h)), std::cos(toRadians(h)));
    Vector2d crossing = a;
    // Parallel lines (an offset of a multiple of 180 degrees) leave the final turn where it is.
    if (!intersectSegments(a, a + dirC, b, b + dirH, false, crossing)) {
        crossing = a;
    }
    const Vector2d shift = crossing - a;

    append(path, startTurn);
    for (auto it = finalTurn.rbegin(); it != finalTurn.rend(); ++it) {
        RoutePoint p = *it;
        const Vector2d moved = fromLocalCoordinates(Vector3d(shift.X, 0.0, shift.Y), p.longitude, p.latitude);
        p.longitude = moved.X;
        p.latitude = moved.Y;
        p.course = wrap360(p.course + 180.0);
        path.push_back(p);
    }
    removeKinks(path, 1.5 * step);
    distributeAltitude(path, endAlt - alt, 5.0);
    return path;
}

Route computeInterceptCoursePath(double lon, double lat, double alt, double course, double fixLon, double fixLat,
                                 double fixAlt, double finalCourse, double speed, double turnRate) {
    Route path;
    if (getDistance(lon, lat, fixLon, fixLat) > kCourseFarDistance) {
        const double beta = toRadians(getCourse(fixLon, fixLat, lon, lat));
        const Vector2d q = fromLocalCoordinates(
            Vector3d(kCourseFarDistance * std::sin(beta), 0.0, kCourseFarDistance * std::cos(beta)), fixLon, fixLat);
        path = computeGreatCirclePath(true, lon, lat, q.X, q.Y, alt, alt);
        lon = q.X;
        lat = q.Y;
        course = wrap360(toDegrees(beta) + 180.0);
    }
    const double r = speed * kMetresPerNauticalMile / 3600.0 / (turnRate / kDegreesPerRadian);
    const Vector3d fix3 = getLocalProjection(lon, lat, fixLon, fixLat, 0.0, kLocalHalfSize);
    const Vector2d fix(fix3.X, fix3.Z);
    const double c = toRadians(course);
    const double f = toRadians(finalCourse);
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
    for (int i = 0; i < 2; ++i) {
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
    std::vector<Vector2d> local{start};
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
        const Vector2d g = fromLocalCoordinates(Vector3d(p.X, 0.0, p.Y), lon, lat);
        if (!connected || path.empty() ||
            getDistance(path.back().longitude, path.back().latitude, g.X, g.Y) >= kSamePoint) {
            path.push_back(makePoint(g.X, g.Y, alt, 0.0, true));
        }
    }
    while (connected && !path.empty() &&
           getDistance(path.back().longitude, path.back().latitude, fixLon, fixLat) < kSamePoint) {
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
        p.course = i + 1 < path.size() ? getCourse(p.longitude, p.latitude, path[i + 1].longitude, path[i + 1].latitude)
                                       : finalCourse;
    }
    return path;
}

Vector3f closestPointOnSegment(const Vector3f& a, const Vector3f& b, const Vector3f& p) {
    const Vector3f ab = b - a;
    const float length = ab.getLength();
    if (!(length > 0.0f)) {
        return a;
    }
    const Vector3f u = ab / length;
    const float t = (p - a).dotProduct(u);
    if (t < 0.0f) {
        return a;
    }
    if (t > length) {
        return b;
    }
    return a + u * t;
}

bool intersectSegments(const Vector2d& p0, const Vector2d& p1, const Vector2d& q0, const Vector2d& q1,
                       bool segmentsOnly, Vector2d& point) {
    const float m = static_cast<float>((q1.Y - q0.Y) * (p1.X - p0.X) - (q1.X - q0.X) * (p1.Y - p0.Y));
    const float na = static_cast<float>((q1.X - q0.X) * (p0.Y - q0.Y) - (q1.Y - q0.Y) * (p0.X - q0.X));
    const float nb = static_cast<float>((p1.X - p0.X) * (p0.Y - q0.Y) - (p0.X - q0.X) * (p1.Y - p0.Y));
    constexpr double kEps = 1e-6;
    if (std::fabs(m) > kEps) {
        const double ua = static_cast<double>(na) / m;
        const double ub = static_cast<double>(nb) / m;
        if (segmentsOnly && (ua < 0.0 || ua > 1.0 || ub < 0.0 || ub > 1.0)) {
            return false;
        }
        point = p0 + (p1 - p0) * ua;
        return true;
    }
    if (std::fabs(na) > kEps || std::fabs(nb) > kEps) {
        return false;
    }
    const auto same = [](const Vector2d& a, const Vector2d& b) {
        return std::fabs(a.X - b.X) <= kEps && std::fabs(a.Y - b.Y) <= kEps;
    };
    if (same(p0, q0) || same(p0, q1)) {
        point = p0;
        return true;
    }
    if (same(p1, q1) || same(p1, q0)) {
        point = p1;
        return true;
    }
    const auto apart = [](double a0, double a1, double b0, double b1) {
        return std::max(a0, a1) < std::min(b0, b1) - kEps || std::max(b0, b1) < std::min(a0, a1) - kEps;
    };
    if (apart(p0.X, p1.X, q0.X, q1.X) || apart(p0.Y, p1.Y, q0.Y, q1.Y)) {
        return false;
    }
    // The two inner ones of the four ends, ordered along the line.
    Vector2d ends[4] = {p0, p1, q0, q1};
    const bool alongX =
        std::fabs(p1.X - p0.X) + std::fabs(q1.X - q0.X) >= std::fabs(p1.Y - p0.Y) + std::fabs(q1.Y - q0.Y);
    std::sort(ends, ends + 4,
              [alongX](const Vector2d& a, const Vector2d& b) { return alongX ? a.X < b.X : a.Y < b.Y; });
    point = (ends[1] + ends[2]) * 0.5;
    return true;
}

void removeKinks(Route& path, double maxAngle) {
    std::size_t i = 0;
    while (path.size() >= 2 && i + 1 < path.size()) {
        const RoutePoint& p = path[i];
        const RoutePoint& q = path[i + 1];
        const double bearing = getCourse(p.longitude, p.latitude, q.longitude, q.latitude);
        const bool kink = std::fabs(getAngleDiff(p.course, q.course)) > maxAngle ||
                          std::fabs(getAngleDiff(p.course, bearing)) > maxAngle ||
                          std::fabs(getAngleDiff(q.course, bearing)) > maxAngle;
        if (!kink) {
            ++i;
            continue;
        }
        path.erase(path.begin() + static_cast<std::ptrdiff_t>(i), path.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        if (i > 0) {
            --i;
        }
    }
}

Route reversePath(const Route& path) {
    Route out(path.rbegin(), path.rend());
    for (RoutePoint& p : out) {
        p.course = wrap360(p.course + 180.0);
    }
    return out;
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
    const double turn = std::fabs(wrap180(getCourse(lon1, lat1, lon2, lat2) - wrap180(course)));
    return getDistance(lon1, lat1, lon2, lat2) +
           weight * (speed / 0.052359877566666664) * (turn / 360.0 * 2.0 * static_cast<double>(kPiF));
}

}  // namespace altivue
