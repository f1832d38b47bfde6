#include "core/GeoSphere.h"

#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// Earth-centred unit vectors: x towards (0, 0), y towards (90 E, 0), z towards the north pole.
struct V {
    double x, y, z;
};

V operator+(const V& a, const V& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V operator-(const V& a, const V& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V operator*(const V& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V cross(const V& a, const V& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const V& a) {
    return std::sqrt(dot(a, a));
}
V unit(const V& a) {
    const double l = length(a);
    return l > 0.0 ? a * (1.0 / l) : a;
}

// The position and its local east and north directions; at a pole north is taken along the meridian of lon.
struct Frame {
    V p, east, north;
};

Frame frameAt(double lon, double lat) {
    const double l = toRadians(lon);
    const double f = toRadians(lat);
    const double cl = std::cos(l), sl = std::sin(l), cf = std::cos(f), sf = std::sin(f);
    return {{cf * cl, cf * sl, sf}, {-sl, cl, 0.0}, {-sf * cl, -sf * sl, cf}};
}

double wrapCourse(double degrees) {
    double c = std::fmod(degrees, 360.0);
    if (c < 0.0) c += 360.0;
    return c >= 360.0 ? 0.0 : c;
}

// Course of the direction d (in the tangent plane of the frame) against north.
double courseOf(const Frame& at, const V& d) {
    return wrapCourse(toDegrees(std::atan2(dot(d, at.east), dot(d, at.north))));
}

V along(const Frame& at, double course) {
    const double c = toRadians(course);
    return at.east * std::sin(c) + at.north * std::cos(c);
}

void toLonLat(const V& p, double& lon, double& lat) {
    lat = toDegrees(std::atan2(p.z, std::hypot(p.x, p.y)));
    lon = toDegrees(std::atan2(p.y, p.x));
}

// Angle at the centre between two unit vectors, exact for tiny and for near-antipodal pairs.
double angleBetween(const V& a, const V& b) {
    return std::atan2(length(cross(a, b)), dot(a, b));
}

}  // namespace

double sphereDistance(double lon1, double lat1, double lon2, double lat2) {
    return angleBetween(frameAt(lon1, lat1).p, frameAt(lon2, lat2).p) * kEarthRadius;
}

double sphereCourse(double lon1, double lat1, double lon2, double lat2) {
    const Frame a = frameAt(lon1, lat1);
    const V b = frameAt(lon2, lat2).p;
    // The component of b across the tangent plane at a points along the great circle towards b.
    const V d = b - a.p * dot(b, a.p);
    if (length(d) == 0.0) return 0.0;
    return courseOf(a, d);
}

double sphereFinalCourse(double lon1, double lat1, double lon2, double lat2) {
    return wrapCourse(sphereCourse(lon2, lat2, lon1, lat1) + 180.0);
}

SpherePoint sphereDestination(double lon, double lat, double course, double distance) {
    if (distance == 0.0) {
        return SpherePoint{lon, lat, wrapCourse(course)};
    }
    const Frame a = frameAt(lon, lat);
    const V t = along(a, course);
    const double s = distance / kEarthRadius;
    const V p = unit(a.p * std::cos(s) + t * std::sin(s));
    const V d = t * std::cos(s) - a.p * std::sin(s);
    SpherePoint out;
    toLonLat(p, out.longitude, out.latitude);
    // At a pole the longitude is free: keep the one of the start, so that the course against it stays meaningful.
    if (std::hypot(p.x, p.y) < 1e-15) out.longitude = wrap180(lon);
    out.course = courseOf(frameAt(out.longitude, out.latitude), d);
    return out;
}

bool sphereIntersection(double lon1, double lat1, double course1, double lon2, double lat2, double course2,
                        SpherePoint& crossing) {
    const Frame a = frameAt(lon1, lat1);
    const Frame b = frameAt(lon2, lat2);
    const V n1 = cross(a.p, along(a, course1));
    const V n2 = cross(b.p, along(b, course2));
    V x = cross(n1, n2);
    // Circles within a nanoradian (6 mm at the crossing) of each other are one.
    if (length(x) < 1e-9) return false;
    x = unit(x);
    if (dot(x, a.p) < 0.0) x = x * -1.0;
    toLonLat(x, crossing.longitude, crossing.latitude);
    const V d = cross(n1, x);  // direction of circle 1 at the crossing, in the sense of course1
    crossing.course = courseOf(frameAt(crossing.longitude, crossing.latitude), d);
    return true;
}

TrackOffset sphereTrackOffset(double lon, double lat, double course, double pointLon, double pointLat) {
    const Frame a = frameAt(lon, lat);
    const V t = along(a, course);
    const V n = cross(a.p, t);  // the pole of the circle, to its left
    const V q = frameAt(pointLon, pointLat).p;
    TrackOffset out;
    out.crossTrack = -std::atan2(dot(q, n), std::hypot(dot(q, a.p), dot(q, t))) * kEarthRadius;
    out.alongTrack = std::atan2(dot(q, t), dot(q, a.p)) * kEarthRadius;
    return out;
}

Vector2d toSphereFrame(double lon0, double lat0, double lon, double lat) {
    const double d = sphereDistance(lon0, lat0, lon, lat);
    const double c = toRadians(sphereCourse(lon0, lat0, lon, lat));
    return Vector2d(d * std::sin(c), d * std::cos(c));
}

Vector2d fromSphereFrame(double lon0, double lat0, const Vector2d& local) {
    const double d = std::hypot(local.X, local.Y);
    const SpherePoint p = sphereDestination(lon0, lat0, toDegrees(std::atan2(local.X, local.Y)), d);
    return Vector2d(p.longitude, p.latitude);
}

}  // namespace altivue
