// Segment tests and edits of finished paths: closest points, crossings, kinks and reversal.

#include "procedures/ProcedureGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "core/GeoSphere.h"

namespace altivue {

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
    while (i + 1 < path.size()) {
        const RoutePoint& p = path[i];
        const RoutePoint& q = path[i + 1];
        // Each course against the great circle between the points where it is taken (its start at P, its end
        // at Q): near a pole the meridians turn a straight line's course by many degrees between two points.
        const double leaving = sphereCourse(p.longitude, p.latitude, q.longitude, q.latitude);
        const double arriving = sphereFinalCourse(p.longitude, p.latitude, q.longitude, q.latitude);
        const double atP = getAngleDiff(p.course, leaving);
        const double atQ = getAngleDiff(q.course, arriving);
        const bool kink = std::fabs(atP) > maxAngle || std::fabs(atQ) > maxAngle || std::fabs(atQ - atP) > maxAngle;
        // The ends of the path stay where they are: of a kink only the inner points go.
        const std::size_t first = i == 0 ? 1 : i;
        const std::size_t last = i + 2 == path.size() ? i : i + 1;
        if (!kink || first > last) {
            ++i;
            continue;
        }
        path.erase(path.begin() + static_cast<std::ptrdiff_t>(first),
                   path.begin() + static_cast<std::ptrdiff_t>(last) + 1);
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

}  // namespace altivue
