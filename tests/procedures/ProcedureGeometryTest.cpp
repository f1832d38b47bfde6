#include "procedures/ProcedureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GeodesicCases.h"
#include "core/Geo.h"
#include "core/GeoSphere.h"

namespace altivue {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Metres east and north of the centre in its azimuthal equidistant frame (distance and course from the centre
// exact, great circles through the centre straight).
Vector2d geometryLocal(double lon0, double lat0, double lon, double lat) {
    return toSphereFrame(lon0, lat0, lon, lat);
}

Vector2d geo(double lon0, double lat0, double east, double north) {
    return fromSphereFrame(lon0, lat0, Vector2d(east, north));
}

// Metres to the right of the great circle through the fix on `course`, and that circle's course abeam the point.
double offLine(double fixLon, double fixLat, double course, const RoutePoint& p) {
    return sphereTrackOffset(fixLon, fixLat, course, p.longitude, p.latitude).crossTrack;
}
double lineCourseAbeam(double fixLon, double fixLat, double course, const RoutePoint& p) {
    const double along = sphereTrackOffset(fixLon, fixLat, course, p.longitude, p.latitude).alongTrack;
    return sphereDestination(fixLon, fixLat, course, along).course;
}

double routeLength(const Route& r) {
    return getPathLength(r);
}

// Great circles against GeographicLib on the program's sphere: every path is split into equal legs, so the
// points at quarters of the path are GeodSolve's points at quarters of the distance. Distances within 1e-6 and
// 1 cm, courses within 1e-4 degree beyond 100 m, points within 1 m, short legs, the 180-degree meridian and the
// poles included.
TEST(ProcedureGeometry, GreatCirclePathFollowsTheGeodesic) {
    for (const test::GeodesicCase& c : test::kGeodesicCases) {
        SCOPED_TRACE(testing::Message() << c.lon1 << "," << c.lat1 << " -> " << c.lon2 << "," << c.lat2);
        const Route path = computeGreatCirclePath(true, c.lon1, c.lat1, c.lon2, c.lat2, 100.0, 300.0);
        const double angle = c.distance / kEarthRadius * 180.0 / kPi;
        const int depth = static_cast<int>(std::max(std::log2(angle) + 2.0, 0.0) + 0.5);
        const std::size_t legs = std::size_t(1) << (depth + 1);
        ASSERT_EQ(path.size(), legs + 1);
        const double tolerance = c.distance * 1e-6 + 0.01;
        EXPECT_NEAR(routeLength(path), c.distance, tolerance);
        EXPECT_NEAR(sphereDistance(c.lon1, c.lat1, c.lon2, c.lat2), c.distance, tolerance);
        if (c.distance > 100.0) {
            EXPECT_NEAR(getAngleDiff(sphereCourse(c.lon1, c.lat1, c.lon2, c.lat2), wrap360(c.course1)), 0.0, 1e-4);
            EXPECT_NEAR(getAngleDiff(sphereFinalCourse(c.lon1, c.lat1, c.lon2, c.lat2), wrap360(c.course2)), 0.0, 1e-4);
        }
        for (int k = 0; k <= 4; ++k) {
            if (legs * k % 4 != 0) continue;  // a short path of two legs has no point at its quarters
            const RoutePoint& p = path[legs * k / 4];
            const double* want = c.points[k];
            EXPECT_LT(sphereDistance(p.longitude, p.latitude, want[0], want[1]), 1.0) << "quarter " << k;
            if (c.distance > 100.0) {
                EXPECT_NEAR(getAngleDiff(p.course, wrap360(want[2])), 0.0, 1e-4) << "quarter " << k;
            }
            EXPECT_NEAR(p.altitude, 100.0 + 50.0 * k, 1e-9);
            EXPECT_EQ(p.secondary, 1);
        }
    }
}

// Points at a distance along a course (legs from a point, the far legs of the transitions, the final approach
// fix) against GeodSolve's direct solution: within 1 m, the course there within 1e-4 degree.
TEST(ProcedureGeometry, DestinationsMatchTheGeodesic) {
    for (const test::GeodesicDirect& c : test::kGeodesicDirects) {
        SCOPED_TRACE(testing::Message() << c.lon1 << "," << c.lat1 << " course " << c.course1 << " " << c.distance);
        const SpherePoint p = sphereDestination(c.lon1, c.lat1, c.course1, c.distance);
        EXPECT_LT(sphereDistance(p.longitude, p.latitude, c.lon2, c.lat2), 1.0);
        EXPECT_LE(p.latitude, 90.0);
        EXPECT_GE(p.latitude, -90.0);
        EXPECT_NEAR(getAngleDiff(p.course, wrap360(c.course2)), 0.0, 1e-4);
        const Route leg = computeLegFromPoint(1, false, c.lon1, c.lat1, c.course1, c.distance / 1852.0, 0.0, 0.0);
        EXPECT_LT(sphereDistance(leg.back().longitude, leg.back().latitude, c.lon2, c.lat2), 1.0);
        EXPECT_NEAR(routeLength(leg), c.distance, c.distance * 1e-6 + 0.01);
    }
}

// Crossings of two great circles against points that GeodSolve laid out: within 1 m.
TEST(ProcedureGeometry, CrossingsMatchTheGeodesic) {
    for (const test::GeodesicCrossing& c : test::kGeodesicCrossings) {
        SCOPED_TRACE(testing::Message() << "crossing " << c.lonX << "," << c.latX);
        SpherePoint x;
        ASSERT_TRUE(sphereIntersection(c.lonA, c.latA, wrap360(c.courseA), c.lonB, c.latB, wrap360(c.courseB), x));
        EXPECT_LT(sphereDistance(x.longitude, x.latitude, c.lonX, c.latX), 1.0);
        // Both points lie on their own line, each at its distance from the crossing.
        EXPECT_LT(std::fabs(sphereTrackOffset(c.lonX, c.latX, x.course, c.lonA, c.latA).crossTrack), 1.0);
    }
    // Two circles that are one: no crossing.
    SpherePoint none;
    EXPECT_FALSE(sphereIntersection(10.0, 0.0, 90.0, 20.0, 0.0, 90.0, none));
}

// The Aviation Formulary's worked example: LAX (33d57'N 118d24'W) to JFK (40d38'N 73d47'W) is 0.623585 radians
// of arc on an initial course of 66 degrees.
TEST(ProcedureGeometry, LaxToJfk) {
    const double lax[2] = {-(118.0 + 24.0 / 60.0), 33.0 + 57.0 / 60.0};
    const double jfk[2] = {-(73.0 + 47.0 / 60.0), 40.0 + 38.0 / 60.0};
    const Route path = computeGreatCirclePath(false, lax[0], lax[1], jfk[0], jfk[1], 0.0, 0.0);
    EXPECT_NEAR(routeLength(path) / kEarthRadius, 0.623585, 1e-6);
    EXPECT_EQ(std::lround(path.front().course), 66);
}

TEST(ProcedureGeometry, GreatCircleSubdivision) {
    EXPECT_EQ(computeGreatCirclePath(false, 10.0, 50.0, 10.2, 50.0, 0, 0).size(), 3u);  // 0.13 degree: 2 legs
    EXPECT_EQ(computeGreatCirclePath(false, 0.0, 0.0, 10.0, 0.0, 0, 0).size(), 65u);    // 10 degrees: 64 legs
    EXPECT_EQ(computeGreatCirclePath(false, 0.0, 0.0, 1.0, 0.0, 0, 0).size(), 9u);      // 1 degree: 8 legs
    EXPECT_EQ(computeGreatCircleLeg(1, false, 0.0, 0.0, 1.0, 0.0, 0, 0).size(), 5u);
    EXPECT_EQ(computeGreatCircleLeg(-5, false, 0.0, 0.0, 1.0, 0.0, 0, 0).size(), 3u);
    // Refined points lie in [0, 360) whatever the ends.
    const Route west = computeGreatCircleLeg(1, false, -20.0, 10.0, -10.0, 12.0, 0, 0);
    EXPECT_EQ(west.front().longitude, -20.0);
    EXPECT_EQ(west.back().longitude, -10.0);
    for (std::size_t i = 1; i + 1 < west.size(); ++i) {
        EXPECT_GE(west[i].longitude, 0.0);
        EXPECT_LT(west[i].longitude, 360.0);
    }
}

TEST(ProcedureGeometry, LegFromPointEndsAtTheDistanceAlongTheBearing) {
    for (double bearing : {0.0, 45.0, 137.0, 270.0}) {
        const Route leg = computeLegFromPoint(1, true, 8.5, 47.4, bearing, 4.0, 500.0, 800.0);
        ASSERT_EQ(leg.size(), 5u);
        const Vector2d end = geometryLocal(8.5, 47.4, leg.back().longitude, leg.back().latitude);
        EXPECT_NEAR(end.X, 4.0 * 1852.0 * std::sin(bearing * kPi / 180.0), 0.01);
        EXPECT_NEAR(end.Y, 4.0 * 1852.0 * std::cos(bearing * kPi / 180.0), 0.01);
        EXPECT_NEAR(routeLength(leg), 4.0 * 1852.0, 0.01) << bearing;
        EXPECT_EQ(leg.back().altitude, 800.0);
        EXPECT_EQ(leg.back().secondary, 1);
    }
}

// 120 kt at 3 degrees per second: a radius of 61.73 m/s over 0.05236 rad/s, about 1179 m. On the sphere every
// point lies one radius from the centre, and the course at each point is square to the direction to the centre.
TEST(ProcedureGeometry, StandardRateTurnRadius) {
    const double radius = 120.0 * 0.514444444 / (3.0 * 3.141592654 / 180.0);
    EXPECT_NEAR(radius, 1179.0, 0.5);
    for (const double lat : {47.4, -30.0, 85.0, 89.9}) {
        const double lon = 8.5;
        for (double heading : {0.0, 100.0, 250.0}) {
            for (int direction : {1, -1}) {
                SCOPED_TRACE(testing::Message() << lat << " heading " << heading << " turn " << direction);
                const Route arc =
                    computeTurnArc(false, lon, lat, heading, heading + direction * 90.0, 3.0, 120.0, 0, 0, 15);
                ASSERT_EQ(arc.size(), 7u);
                const SpherePoint centre = sphereDestination(lon, lat, heading + direction * 90.0, radius);
                for (const RoutePoint& p : arc) {
                    EXPECT_NEAR(sphereDistance(p.longitude, p.latitude, centre.longitude, centre.latitude), radius,
                                0.01);
                    const double toCentre = sphereCourse(p.longitude, p.latitude, centre.longitude, centre.latitude);
                    EXPECT_NEAR(getAngleDiff(toCentre, p.course + direction * 90.0), 0.0, 1e-6);
                }
                EXPECT_EQ(arc.back().course, wrap360(heading + direction * 90.0));
            }
        }
    }
    // A turn rate below 1 degree per second is flown at 1: three times the radius.
    const Route slow = computeTurnArc(false, 8.5, 47.4, 0.0, 90.0, 0.5, 120.0, 0, 0, 15);
    const SpherePoint centre = sphereDestination(8.5, 47.4, 90.0, 3.0 * radius);
    EXPECT_NEAR(sphereDistance(slow.back().longitude, slow.back().latitude, centre.longitude, centre.latitude),
                3.0 * radius, 0.01);
}

TEST(ProcedureGeometry, TurnArcDirection) {
    struct Case {
        double from, to;
        bool right;
    };
    const Case cases[] = {{350, 10, true},   {10, 350, false}, {0, 180, false}, {0, 179.5, false},
                          {0, 180.5, false}, {0, 178.5, true}, {90, 200, true}, {200, 90, false}};
    for (const Case& c : cases) {
        const Route arc = computeTurnArc(false, 0.0, 45.0, c.from, c.to, 3.0, 100.0, 0, 0, 15);
        ASSERT_GE(arc.size(), 3u);
        // The second point's course: 15 degrees on in the direction of the turn.
        EXPECT_DOUBLE_EQ(arc[1].course, wrap360(c.from + (c.right ? 15.0 : -15.0))) << c.from << " -> " << c.to;
    }
    const Route short20 = computeTurnArc(false, 0.0, 45.0, 350, 10, 3.0, 100.0, 200, 400, 15);
    ASSERT_EQ(short20.size(), 3u);
    EXPECT_EQ(short20[0].course, 350.0);
    EXPECT_EQ(short20[1].course, 5.0);
    EXPECT_EQ(short20[2].course, 10.0);
    EXPECT_DOUBLE_EQ(short20[1].altitude, 200.0 + 200.0 * 15.0 / 20.0);
    EXPECT_EQ(short20[2].altitude, 400.0);
    const Route none = computeTurnArc(true, 3.0, 45.0, 40, 40, 3.0, 100.0, 0, 0, 15);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].longitude, none[1].longitude);
    EXPECT_EQ(none[1].secondary, 1);
}

// Shortest turn-straight-turn paths against a solver written here from the textbook formulas for the four
// Dubins words LSL, RSR, LSR and RSL (headings counter-clockwise from east, lengths in radii).
struct DubinsWord {
    bool firstLeft, secondLeft;
    double t, p, q;  // first turn and second turn in radians, straight part in radii
    bool valid;
};

double mod2pi(double a) {
    a = std::fmod(a, 2.0 * kPi);
    return a < 0.0 ? a + 2.0 * kPi : a;
}

DubinsWord solveWord(bool firstLeft, bool secondLeft, double d, double alpha, double beta) {
    const double sa = std::sin(alpha), sb = std::sin(beta), ca = std::cos(alpha), cb = std::cos(beta);
    const double cab = std::cos(alpha - beta);
    DubinsWord w{firstLeft, secondLeft, 0, 0, 0, false};
    if (firstLeft && secondLeft) {
        const double p2 = 2 + d * d - 2 * cab + 2 * d * (sa - sb);
        if (p2 < 0) return w;
        const double tmp = std::atan2(cb - ca, d + sa - sb);
        w = {true, true, mod2pi(-alpha + tmp), std::sqrt(p2), mod2pi(beta - tmp), true};
    } else if (!firstLeft && !secondLeft) {
        const double p2 = 2 + d * d - 2 * cab + 2 * d * (sb - sa);
        if (p2 < 0) return w;
        const double tmp = std::atan2(ca - cb, d - sa + sb);
        w = {false, false, mod2pi(alpha - tmp), std::sqrt(p2), mod2pi(-beta + tmp), true};
    } else if (firstLeft) {
        const double p2 = -2 + d * d + 2 * cab + 2 * d * (sa + sb);
        if (p2 < 0) return w;
        const double p = std::sqrt(p2);
        const double tmp = std::atan2(-ca - cb, d + sa + sb) - std::atan2(-2.0, p);
        w = {true, false, mod2pi(-alpha + tmp), p, mod2pi(-mod2pi(beta) + tmp), true};
    } else {
        const double p2 = d * d - 2 + 2 * cab - 2 * d * (sa + sb);
        if (p2 < 0) return w;
        const double p = std::sqrt(p2);
        const double tmp = std::atan2(ca + cb, d - sa - sb) - std::atan2(2.0, p);
        w = {false, true, mod2pi(alpha - tmp), p, mod2pi(beta - tmp), true};
    }
    return w;
}

// Position after turning by angle t (radians) with radius r from (x, y) on math heading h.
void turn(double& x, double& y, double& h, bool left, double t, double r) {
    if (left) {
        x += r * (std::sin(h + t) - std::sin(h));
        y -= r * (std::cos(h + t) - std::cos(h));
        h += t;
    } else {
        x += r * (-std::sin(h - t) + std::sin(h));
        y += r * (std::cos(h - t) - std::cos(h));
        h -= t;
    }
}

TEST(ProcedureGeometry, InterceptCoursePathIsTheShortestDubinsPath) {
    struct Case {
        double course, fixEast, fixNorth, finalCourse;
    };
    const Case cases[] = {{0, 6000, 8000, 90},  {0, -7000, 3000, 180}, {45, 2000, -9000, 300}, {270, 9000, 1000, 10},
                          {180, -500, 9500, 0}, {90, 8000, 0, 90},     {10, 12000, -4000, 200}};
    const double lon0 = 8.5, lat0 = 47.4, speed = 120.0, rate = 3.0;
    const double r = speed * 1852.0 / 3600.0 / (rate / 57.29577950560105);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "course " << c.course << " fix " << c.fixEast << "," << c.fixNorth);
        const Vector2d fix = geo(lon0, lat0, c.fixEast, c.fixNorth);
        const Route path =
            computeInterceptCoursePath(lon0, lat0, 300.0, c.course, fix.X, fix.Y, 900.0, c.finalCourse, speed, rate);
        // The solver's frame: x east, y north, headings counter-clockwise from east, lengths in radii. The frame is
        // the start's azimuthal equidistant one: at the fix its north is turned by the meridians' convergence.
        const double convergence = sphereFinalCourse(lon0, lat0, fix.X, fix.Y) - sphereCourse(lon0, lat0, fix.X, fix.Y);
        const double h0 = (90.0 - c.course) * kPi / 180.0;
        const double h1 = (90.0 - (c.finalCourse - convergence)) * kPi / 180.0;
        const double d = std::hypot(c.fixEast, c.fixNorth) / r;
        const double phi = std::atan2(c.fixNorth, c.fixEast);
        DubinsWord best{};
        double bestLength = 1e300;
        for (int k = 0; k < 4; ++k) {
            const DubinsWord w = solveWord(k < 2, k == 0 || k == 2, d, mod2pi(h0 - phi), mod2pi(h1 - phi));
            if (w.valid && w.t + w.p + w.q < bestLength) {
                bestLength = w.t + w.p + w.q;
                best = w;
            }
        }
        ASSERT_TRUE(best.valid);
        double x = 0, y = 0, h = h0;
        turn(x, y, h, best.firstLeft, best.t, r);
        const Vector2d t1(x, y);
        x += best.p * r * std::cos(h);
        y += best.p * r * std::sin(h);
        const Vector2d t2(x, y);
        turn(x, y, h, best.secondLeft, best.q, r);
        EXPECT_NEAR(x, c.fixEast, 0.1);
        EXPECT_NEAR(y, c.fixNorth, 0.1);

        // The path holds both tangent points, every point before T1 lies on the first circle and every
        // point after T2 on the second.
        const auto centre = [&](const Vector2d& p, double heading, bool left) {
            return p + Vector2d(-std::sin(heading), std::cos(heading)) * (left ? r : -r);
        };
        const Vector2d c1 = centre(Vector2d(0, 0), h0, best.firstLeft);
        const Vector2d c2 = centre(Vector2d(c.fixEast, c.fixNorth), h1, best.secondLeft);
        std::size_t i1 = path.size(), i2 = path.size();
        for (std::size_t i = 0; i < path.size(); ++i) {
            const Vector2d p = geometryLocal(lon0, lat0, path[i].longitude, path[i].latitude);
            if ((p - t1).getLength() < 0.1 && i1 == path.size()) i1 = i;
            if ((p - t2).getLength() < 0.1) i2 = i;
        }
        ASSERT_LT(i1, path.size());
        ASSERT_LT(i2, path.size());
        ASSERT_LE(i1, i2);
        for (std::size_t i = 0; i < path.size(); ++i) {
            const Vector2d p = geometryLocal(lon0, lat0, path[i].longitude, path[i].latitude);
            if (i <= i1) {
                EXPECT_NEAR((p - c1).getLength(), r, 0.1) << "point " << i;
            }
            if (i >= i2) {
                EXPECT_NEAR((p - c2).getLength(), r, 0.1) << "point " << i;
            }
            EXPECT_EQ(path[i].secondary, 1);
            if (i > 0) {
                EXPECT_LT(
                    sphereDistance(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude),
                    r * 0.16 + 1.0 + (i == i1 + 1 ? best.p * r : 0.0));
            }
        }
        EXPECT_EQ(path.back().longitude, fix.X);
        EXPECT_EQ(path.back().latitude, fix.Y);
        EXPECT_EQ(path.back().course, c.finalCourse);
        EXPECT_EQ(path.front().altitude, 300.0);
        EXPECT_EQ(path.back().altitude, 900.0);
        // The length flown: arcs flown as 9-degree chords, slightly shorter than the arcs.
        EXPECT_NEAR(routeLength(path), bestLength * r, bestLength * r * 0.002 + 1.0);
    }
}

TEST(ProcedureGeometry, InterceptCoursePathFromFarAway) {
    const Route path = computeInterceptCoursePath(8.0, 45.0, 1000.0, 0.0, 10.0, 47.0, 2000.0, 90.0, 100.0, 3.0);
    // A great circle brings the start to 50 NM of the fix; its end is not repeated.
    double firstCircle = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double step =
            sphereDistance(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude);
        EXPECT_GT(step, 0.01) << i;
        if (firstCircle == 0.0 && sphereDistance(path[i].longitude, path[i].latitude, 10.0, 47.0) < 92600.0 + 1.0)
            firstCircle = 1.0;
    }
    EXPECT_EQ(firstCircle, 1.0);
    EXPECT_EQ(path.back().course, 90.0);
    EXPECT_EQ(path.back().altitude, 2000.0);
    // The altitude grows with the distance flown, the course points to the next point.
    for (std::size_t i = 1; i < path.size(); ++i) {
        EXPECT_GE(path[i].altitude, path[i - 1].altitude);
        EXPECT_NEAR(path[i - 1].course,
                    sphereCourse(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude),
                    1e-9);
    }
}

// Over the fix on (nearly) the final course there is nothing to fly: the path is the fix alone. A direct that
// ends on 089.95 followed by a holding inbound 089 used to circle the fix once.
TEST(ProcedureGeometry, InterceptCoursePathOverTheFix) {
    for (const double course : {30.0, 30.95, 29.05, 34.9}) {
        const Route path = computeInterceptCoursePath(8.0, 45.0, 100.0, course, 8.0, 45.0, 500.0, 30.0, 100.0, 3.0);
        ASSERT_EQ(path.size(), 1u) << course;
        EXPECT_EQ(path.front().longitude, 8.0);
        EXPECT_EQ(path.front().altitude, 500.0);
        EXPECT_EQ(path.front().course, 30.0);
    }
    // Further off the final course the aircraft has to turn round: a real path, which comes back to the fix.
    const Route around = computeInterceptCoursePath(8.0, 45.0, 100.0, 60.0, 8.0, 45.0, 500.0, 30.0, 100.0, 3.0);
    EXPECT_GT(getPathLength(around), 1000.0);
    EXPECT_EQ(around.back().longitude, 8.0);
}

TEST(ProcedureGeometry, InterceptPathJoinsTheCourseLine) {
    struct Case {
        bool toFix;
        double radial, startEast, startNorth, course, flown;
    };
    // toFix: the line is flown radial + 180 into the fix; from: flown along the radial.
    const Case cases[] = {{true, 270, -15000, -6000, 0, 90},
                          {false, 90, -15000, 6000, 180, 90},
                          {true, 90, 14000, 5000, 270, 270},
                          {true, 180, 3000, -20000, 90, 0}};
    const double fixLon = 10.0, fixLat = 50.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radial " << c.radial << (c.toFix ? " to" : " from"));
        const Vector2d start = geo(fixLon, fixLat, c.startEast, c.startNorth);
        const Route path = computeInterceptPath(c.toFix, start.X, start.Y, c.course, 1000.0, fixLon, fixLat, c.radial,
                                                1500.0, 3.0, 120.0, 30.0, 15.0);
        ASSERT_GE(path.size(), 3u);
        const RoutePoint& end = path.back();
        // The end lies on the course line through the fix (a great circle), on its course there.
        EXPECT_NEAR(offLine(fixLon, fixLat, c.flown, end), 0.0, 0.05);
        EXPECT_NEAR(getAngleDiff(end.course, lineCourseAbeam(fixLon, fixLat, c.flown, end)), 0.0, 1e-4);
        // Some leg flies the intercept heading, 30 degrees off the line towards it.
        bool intercept = false;
        for (std::size_t i = 1; i < path.size(); ++i) {
            const double leg =
                sphereCourse(path[i - 1].longitude, path[i - 1].latitude, path[i].longitude, path[i].latitude);
            intercept = intercept || std::fabs(std::fabs(getAngleDiff(leg, c.flown)) - 30.0) < 0.5;
        }
        EXPECT_TRUE(intercept);
        EXPECT_EQ(path.front().altitude, 1000.0);
        EXPECT_NEAR(end.altitude, 1500.0, 1e-9);
        // No kinks are left: neighbours agree within 1.5 steps.
        for (std::size_t i = 1; i < path.size(); ++i) {
            EXPECT_LE(std::fabs(getAngleDiff(path[i - 1].course, path[i].course)), 22.5 + 1e-9);
        }
    }
}

// Starts on and near the course line, at every heading: the path starts at the aircraft, ends on the line on its
// course, never turns back on itself and joins the line ahead of the aircraft's abeam point. A start 1 degree off
// the line used to end 9.6 km beside it; one on the line often had no path at all.
TEST(ProcedureGeometry, InterceptFromOnAndNearTheCourseLine) {
    const double fixLon = 8.5, fixLat = 47.4;
    int count = 0;
    for (const bool toFix : {true, false}) {
        for (const double radial : {0.0, 135.0, 250.0}) {
            const double flown = wrap360(toFix ? radial + 180.0 : radial);
            for (const double distance : {-10000.0, 2000.0, 10000.0, 30000.0}) {
                for (const double off : {0.0, 0.1, 1.0, 2.0, 5.0, -0.5, -5.0}) {
                    for (double heading = 0.0; heading < 360.0; heading += 45.0) {
                        // distance along the flown line from the fix, `off` degrees to its side seen from the fix
                        const double bearing = wrap360(distance < 0.0 ? flown + 180.0 - off : flown + off);
                        const SpherePoint start = sphereDestination(fixLon, fixLat, bearing, std::fabs(distance));
                        SCOPED_TRACE(testing::Message() << (toFix ? "to " : "from ") << radial << " at " << distance
                                                        << " off " << off << " heading " << heading);
                        const Route path = computeInterceptPath(toFix, start.longitude, start.latitude, heading, 900.0,
                                                                fixLon, fixLat, radial, 900.0, 3.0, 120.0, 30.0, 15.0);
                        ASSERT_GE(path.size(), 2u);
                        EXPECT_NEAR(sphereDistance(path.front().longitude, path.front().latitude, start.longitude,
                                                   start.latitude),
                                    0.0, 0.01);
                        const RoutePoint& end = path.back();
                        EXPECT_NEAR(offLine(fixLon, fixLat, flown, end), 0.0, 0.05);
                        EXPECT_NEAR(getAngleDiff(end.course, lineCourseAbeam(fixLon, fixLat, flown, end)), 0.0, 0.01);
                        // Joined ahead of the start, and no more than a few turns and the offset later.
                        const double startAlong =
                            sphereTrackOffset(fixLon, fixLat, flown, start.longitude, start.latitude).alongTrack;
                        const double endAlong =
                            sphereTrackOffset(fixLon, fixLat, flown, end.longitude, end.latitude).alongTrack;
                        EXPECT_GT(endAlong - startAlong, -2500.0);
                        EXPECT_LT(getPathLength(path), 12.0 * 1179.0 + 2.0 * std::fabs(distance) * 0.1);
                        for (std::size_t i = 1; i < path.size(); ++i) {
                            const double leg = sphereCourse(path[i - 1].longitude, path[i - 1].latitude,
                                                            path[i].longitude, path[i].latitude);
                            EXPECT_LE(std::fabs(getAngleDiff(leg, path[i].course)), 22.5) << "leg " << i;
                        }
                        ++count;
                    }
                }
            }
        }
    }
    EXPECT_EQ(count, 2 * 3 * 4 * 7 * 8);
}

TEST(ProcedureGeometry, InterceptPathFromFarAwayStartsWithASecondaryLeg) {
    const Route path =
        computeInterceptPath(true, 8.0, 48.0, 0.0, 1000.0, 10.0, 50.0, 270.0, 1000.0, 3.0, 120.0, 30.0, 15.0);
    ASSERT_GT(path.size(), 10u);
    EXPECT_EQ(path.front().secondary, 1);
    EXPECT_EQ(path.back().secondary, 0);
    EXPECT_NEAR(offLine(10.0, 50.0, 90.0, path.back()), 0.0, 0.05);
    EXPECT_NEAR(getAngleDiff(path.back().course, lineCourseAbeam(10.0, 50.0, 90.0, path.back())), 0.0, 1e-4);
    for (const RoutePoint& p : path) EXPECT_EQ(p.altitude, 1000.0);  // no change: no distribution
}

TEST(ProcedureGeometry, ClosestPointOnSegment) {
    const Vector3f a(0, 0, 0), b(10, 0, 0);
    EXPECT_EQ(closestPointOnSegment(a, b, Vector3f(4, 3, 2)), Vector3f(4, 0, 0));
    EXPECT_EQ(closestPointOnSegment(a, b, Vector3f(-4, 3, 2)), a);
    EXPECT_EQ(closestPointOnSegment(a, b, Vector3f(14, 3, 2)), b);
    EXPECT_EQ(closestPointOnSegment(a, a, Vector3f(4, 3, 2)), a);
}

TEST(ProcedureGeometry, IntersectSegments) {
    Vector2d p;
    // Lines cross at (5, 5), outside the second segment.
    ASSERT_TRUE(intersectSegments({0, 0}, {10, 10}, {0, 10}, {1, 9}, false, p));
    EXPECT_NEAR(p.X, 5.0, 1e-5);
    EXPECT_NEAR(p.Y, 5.0, 1e-5);
    EXPECT_FALSE(intersectSegments({0, 0}, {10, 10}, {0, 10}, {1, 9}, true, p));
    ASSERT_TRUE(intersectSegments({0, 0}, {10, 10}, {0, 10}, {10, 0}, true, p));
    EXPECT_NEAR(p.X, 5.0, 1e-5);
    EXPECT_FALSE(intersectSegments({0, 0}, {10, 0}, {0, 1}, {10, 1}, false, p));  // parallel
    ASSERT_TRUE(intersectSegments({0, 0}, {10, 0}, {6, 0}, {20, 0}, true, p));    // overlap 6..10
    EXPECT_EQ(p, Vector2d(8, 0));
    ASSERT_TRUE(intersectSegments({0, 0}, {10, 0}, {10, 0}, {20, 0}, true, p));  // shared end
    EXPECT_EQ(p, Vector2d(10, 0));
    EXPECT_FALSE(intersectSegments({0, 0}, {10, 0}, {12, 0}, {20, 0}, true, p));  // collinear apart
}

RoutePoint pointAt(double lon, double lat, double course) {
    RoutePoint p;
    p.longitude = lon;
    p.latitude = lat;
    p.course = course;
    return p;
}

TEST(ProcedureGeometry, RemoveKinksTakesOutTheReversal) {
    // East along the equator with a step back: the two points at the reversal go.
    Route path = {pointAt(0.00, 0, 90),  pointAt(0.01, 0, 90), pointAt(0.02, 0, 90),
                  pointAt(0.015, 0, 90), pointAt(0.03, 0, 90), pointAt(0.04, 0, 90)};
    removeKinks(path, 22.5);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[1].longitude, 0.01);
    EXPECT_EQ(path[2].longitude, 0.03);
    // A reversal of the courses themselves takes out the inner points of the turn, but the path keeps its two
    // ends: it still starts at the aircraft and reaches its end (it used to unravel to nothing).
    Route back = {pointAt(0.00, 0, 90), pointAt(0.01, 0, 90), pointAt(0.02, 0, 270), pointAt(0.01, 0.001, 270)};
    removeKinks(back, 22.5);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.front().longitude, 0.0);
    EXPECT_EQ(back.back().latitude, 0.001);
    Route straight = {pointAt(0, 0, 90), pointAt(0.01, 0, 90), pointAt(0.02, 0, 90)};
    removeKinks(straight, 22.5);
    EXPECT_EQ(straight.size(), 3u);
    Route one = {pointAt(0, 0, 90)};
    removeKinks(one, 1.0);
    EXPECT_EQ(one.size(), 1u);
}

// Near a pole a straight line's course turns by many degrees between two points of it: a great circle there
// has no kinks, whichever way it runs.
TEST(ProcedureGeometry, RemoveKinksKeepsGreatCirclesNearAPole) {
    for (const double lat : {89.995, -89.992, 89.9999}) {
        for (const double heading : {0.0, 45.0, 130.0, 270.0}) {
            SCOPED_TRACE(testing::Message() << lat << " heading " << heading);
            Route line = computeLegFromPoint(2, false, 30.0, lat, heading, 1.0, 0, 0);
            const std::size_t points = line.size();
            removeKinks(line, 22.5);
            EXPECT_EQ(line.size(), points);
        }
    }
}

TEST(ProcedureGeometry, ReverseAndDistributeAltitude) {
    Route path = {pointAt(0, 0, 90), pointAt(0.01, 0, 90), pointAt(0.03, 0, 45)};
    const Route back = reversePath(path);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].longitude, 0.03);
    EXPECT_EQ(back[0].course, 225.0);
    EXPECT_EQ(back[2].course, 270.0);

    Route flat = path;
    distributeAltitude(flat, 5.0, 5.0);
    for (const RoutePoint& p : flat) EXPECT_EQ(p.altitude, 0.0);
    distributeAltitude(flat, -90.0, 5.0);
    EXPECT_EQ(flat[0].altitude, 0.0);
    EXPECT_NEAR(flat[1].altitude, -30.0, 1e-6);
    EXPECT_NEAR(flat[2].altitude, -90.0, 1e-9);
    Route tiny = {pointAt(0, 0, 90), pointAt(0.000001, 0, 90)};
    distributeAltitude(tiny, 100.0, 5.0);
    EXPECT_EQ(tiny[1].altitude, 0.0);
}

TEST(ProcedureGeometry, JoinCostAddsTheWeightedTurn) {
    const double d = sphereDistance(0, 0, 0.1, 0);
    EXPECT_NEAR(getJoinCost(0, 0, 0.1, 0, 90.0, 50.0, 2.0), d, 1e-6);
    // A reversal: half a circle of radius 50 m/s over 3 degrees per second, twice.
    EXPECT_NEAR(getJoinCost(0, 0, 0.1, 0, 270.0, 50.0, 2.0), d + 2.0 * kPi * 50.0 / (3.0 * kPi / 180.0), 0.01);
    EXPECT_NEAR(getJoinCost(0, 0, 0.1, 0, -90.0, 50.0, 1.0), d + kPi * 50.0 / (3.0 * kPi / 180.0), 0.01);
}

}  // namespace
}  // namespace altivue

namespace altivue {
namespace {

// Degenerate settings still give finite, short paths.
TEST(ProcedureGeometry, DegenerateInputsStayFinite) {
    const auto finite = [](const Route& r) {
        for (const RoutePoint& p : r) {
            if (!std::isfinite(p.longitude) || !std::isfinite(p.latitude) || !std::isfinite(p.altitude) ||
                !std::isfinite(p.course))
                return false;
        }
        return !r.empty();
    };
    // An intercept angle of 0 leaves the final turn parallel to the intercept heading.
    EXPECT_TRUE(finite(computeInterceptPath(true, 8.4, 47.3, 0.0, 500, 8.5, 47.4, 270.0, 500, 3.0, 120.0, 0.0, 15.0)));
    EXPECT_TRUE(
        finite(computeInterceptPath(true, 8.4, 47.3, 0.0, 500, 8.5, 47.4, 270.0, 500, 3.0, 120.0, 180.0, 15.0)));
    // No speed or no turn rate: no circles to fly, so straight to the fix.
    for (double speed : {0.0, 120.0}) {
        const Route r =
            computeInterceptCoursePath(8.4, 47.3, 500, 0.0, 8.5, 47.4, 700, 90.0, speed, speed == 0.0 ? 3.0 : 0.0);
        EXPECT_TRUE(finite(r));
        EXPECT_LE(r.size(), 3u);
        EXPECT_EQ(r.back().longitude, 8.5);
    }
    // A step of zero gives the two ends of the turn.
    EXPECT_EQ(computeTurnArc(false, 8.5, 47.4, 0.0, 90.0, 3.0, 100.0, 0, 0, 0.0).size(), 2u);
    EXPECT_TRUE(finite(computeTurnArc(false, 8.5, 47.4, 0.0, 90.0, 3.0, 100.0, 0, 0, 0.0)));
}

}  // namespace
}  // namespace altivue
