#pragma once
// Whether a point lies inside a polygon, by a majority vote of rays: each ray runs from the point past the
// polygon, out beside one of its vertices, and votes inside when it crosses the edges an odd number of times.

#include <cmath>
#include <cstddef>

namespace altivue {

// points: the polygon, indexable 0 .. n - 1, closing back to point 0. reach: a length past the polygon (the
// diagonal of its box). Hits on consecutive edges at most sameCrossing apart count once (a ray through a shared
// vertex). intersect(a0, a1, b0, b1, hit): whether the two segments meet, and where. Point is a 2D engine
// vector (X, Y, getLength and the arithmetic operators).
template <typename Point, typename Points, typename Intersect>
bool isInsideByRayVote(const Points& points, std::size_t n, const Point& point, double reach, int rays,
                       double sameCrossing, Intersect intersect) {
    if (n < 3 || rays <= 0) return false;
    using Scalar = decltype(point.X);
    int votes = 0;
    for (int i = 0; i < rays; ++i) {
        const std::size_t v = n * static_cast<std::size_t>(i) / static_cast<std::size_t>(rays);
        const Point& p1 = points[v];
        const Point& p0 = points[(v + n - 1) % n];
        const Point e = p1 - p0;
        // Out beside p0 along the edge's left normal, the edge length in single precision.
        const float length = std::sqrt(static_cast<float>(e.X * e.X + e.Y * e.Y));
        const Point out = length > 0.0f ? p0 + Point(-e.Y, e.X) * static_cast<Scalar>(reach / length) : p0;
        const Point far = out * static_cast<Scalar>(2) - point;

        int crossings = 0;
        bool previousHit = false;
        bool firstHit = false;
        Point previous, first;
        for (std::size_t k = 1; k <= n; ++k) {
            Point hit;
            const bool found = intersect(point, far, points[k - 1], points[k % n], hit);
            if (found && !(previousHit && (hit - previous).getLength() <= sameCrossing)) ++crossings;
            if (k == 1) {
                firstHit = found;
                first = hit;
            }
            // The closing edge and the first edge meeting the ray at their shared vertex: one crossing.
            if (k == n && found && firstHit && (hit - first).getLength() < sameCrossing) --crossings;
            previousHit = found;
            previous = hit;
        }
        if (crossings % 2 != 0 && ++votes > rays / 2) return true;
    }
    return false;
}

}  // namespace altivue
