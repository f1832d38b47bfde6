#include "core/Geo.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// Independent references, written from textbook formulas with the sphere and degree constants of the system.
// That degree constant is 180 / 3.141592654, about 1.3e-10 off 180 / pi, so angles in degrees computed from exact
// directions (acos(0) = 90) come out up to some 3e-8 off the round value.
constexpr double kDegreeTolerance = 1e-7;
constexpr double kR = 6371000.785;
constexpr double kMPD = 111194.940345393;
constexpr double kRad = 1.0 / 57.29577950560105;

double haversine(double lon1, double lat1, double lon2, double lat2) {
    const double p1 = lat1 * kRad, p2 = lat2 * kRad;
    const double dp = p2 - p1, dl = std::remainder(lon2 - lon1, 360.0) * kRad;
    const double a =
        std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2.0 * kR * std::asin(std::sqrt(a));
}

// Initial great-circle course, 0 north, clockwise.
double initialCourse(double lon1, double lat1, double lon2, double lat2) {
    const double p1 = lat1 * kRad, p2 = lat2 * kRad, dl = (lon2 - lon1) * kRad;
    const double c = std::atan2(std::sin(dl) * std::cos(p2),
                                std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    const double deg = c / kRad;
    return deg < 0 ? deg + 360.0 : deg;
}

// Smallest angle between two directions in degrees.
double angleBetween(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

}  // namespace

TEST(Geo, DistanceMatchesHaversine) {
    struct Case {
        double lon1, lat1, lon2, lat2, tolerance;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 1e-6},  // one degree on the equator
        {8, 49, 13.4, 52.5, 1e-5},
        // Across the 180-degree meridian. With the degree constant, 180 and -180 lie some 3 mm apart, so
        // unit vectors near there are off by millimetres from the longitude difference the reference uses.
        {179.5, 10, -179.5, 10, 1e-2},
        {0, 89, 180, 89, 1e-6},  // over the pole
        {-70, -33, 151, -34, 1e-2},
        {10, 0, 190, 0, 0.5},  // antipodes: acos is ill-conditioned there
        // Under the nearness threshold: the local projection, equirectangular, within millimetres.
        {8, 49, 8, 49 + 100 / kMPD, 1e-6},
        {8, 49, 8 + 70 / (kMPD * std::cos(49 * kRad)), 49 + 70 / kMPD, 2e-3},
        {179.9995, 0, -179.9995, 0, 1e-6},  // 111 m across the meridian
        // About 3.5 km at 60 degrees: the window scales longitude at the start's latitude, which is off by
        // about tan(60) x 0.02 degrees / 2 = 3e-4 of the 2.8 km east, some 0.8 m.
        {-3, 60, -3.05, 60.02, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(getDistance(c.lon1, c.lat1, c.lon2, c.lat2), haversine(c.lon1, c.lat1, c.lon2, c.lat2), c.tolerance)
            << c.lon1 << "," << c.lat1 << " -> " << c.lon2 << "," << c.lat2;
    }
    EXPECT_NEAR(getDistance(0, 0, 1, 0), 111194.94, 0.01);
    EXPECT_NEAR(getDistance(10, 0, 190, 0), M_PI * kR, 1.0);
    EXPECT_NEAR(getDistance(8, 49, 8, 49), 0.0, 1e-9);
}

TEST(Geo, CourseMatchesGreatCircleCourse) {
    const double d = 100 / kMPD;  // 100 m in degrees of latitude: the local branch
    struct Case {
        double lon1, lat1, lon2, lat2, expected, tolerance;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 90, kDegreeTolerance},
        {0, 0, 0, 1, 0, kDegreeTolerance},
        {0, 0, -1, 0, 270, kDegreeTolerance},
        {0, 0, 0, -1, 180, kDegreeTolerance},
        {0, 0, d, 0, 90, kDegreeTolerance},
        {0, 0, 0, d, 0, kDegreeTolerance},
        {0, 0, -d, 0, 270, kDegreeTolerance},
        {0, 0, 0, -d, 180, kDegreeTolerance},
        {179.9995, 0, -179.9995, 0, 90, kDegreeTolerance},
        {8, 49, 13.4, 52.5, initialCourse(8, 49, 13.4, 52.5), 1e-7},
        {179.5, 10, -179.5, 10, initialCourse(179.5, 10, 180.5, 10), 1e-7},
        {-70, -33, 151, -34, initialCourse(-70, -33, 151, -34), 1e-6},
        {8, 49, 8.001, 49.001, initialCourse(8, 49, 8.001, 49.001), 1e-2},
    };
    for (const Case& c : cases) {
        const double course = getCourse(c.lon1, c.lat1, c.lon2, c.lat2);
        EXPECT_GE(course, 0.0);
        EXPECT_LT(course, 360.0);
        EXPECT_NEAR(angleBetween(course, c.expected), 0.0, c.tolerance)
            << c.lon1 << "," << c.lat1 << " -> " << c.lon2 << "," << c.lat2 << " gave " << course;
    }
}

TEST(Geo, BearingAndUnitVectorDistanceNormaliseTheirArguments) {
    Vector3d a(2, 0, 0);  // lon 0, lat 0, not of unit length
    Vector3d b = toUnitVector(0, 10) * 3.0;
    EXPECT_NEAR(getBearing(a, b), 0.0, kDegreeTolerance);
    EXPECT_NEAR(a.getLength(), 1.0, 1e-15);
    EXPECT_NEAR(b.getLength(), 1.0, 1e-15);
    Vector3d c(5, 0, 0), d(0, 0, 7);
    EXPECT_NEAR(getUnitVectorDistance(c, d), M_PI / 2 * kR, 1e-3);
    EXPECT_NEAR(d.getLength(), 1.0, 1e-15);
}

TEST(Geo, UnitVectorFrame) {
    struct Case {
        double lon, lat, x, y, z;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0}, {90, 0, 0, 0, 1}, {0, 90, 0, 1, 0}, {180, 0, -1, 0, 0}, {-90, -90, 0, -1, 0}};
    for (const Case& c : cases) {
        const Vector3d u = toUnitVector(c.lon, c.lat);
        EXPECT_NEAR(u.X, c.x, 1e-9);
        EXPECT_NEAR(u.Y, c.y, 1e-9);
        EXPECT_NEAR(u.Z, c.z, 1e-9);
    }
}

TEST(Geo, LocalProjectionOfAFarOffLongitudeStaysWithinATurn) {
    // A corrupt coordinate lies a whole number of turns from one within a turn of the centre: the result
    // equals that of a longitude 360 x k away, and comes at once (no stepping through 1e30 turns).
    for (const double far : {-9.239234115922266e+32, 7.5e20, -1.0e300}) {
        const Vector3d p = getLocalProjection(0, 0, far, 0, 0);
        EXPECT_TRUE(std::isfinite(p.X)) << far;
        EXPECT_LE(std::fabs(p.X), 360 * kMPD) << far;
    }
}

TEST(Geo, LocalProjectionIsEquirectangularAroundTheCentre) {
    // Inside and beyond the window: metres east scale with the cosine of the centre latitude.
    struct Case {
        double lon0, lat0, lon, lat, h;
    };
    const Case cases[] = {
        {8, 49, 8, 49, 10000},     {8, 49, 8.05, 49.03, 10000},      {8, 49, 7.9, 48.95, 10000},
        {8, 49, 8.3, 49.2, 10000}, {-75, -40, -75.1, -40.05, 10000}, {0, 0, -0.01, 0.02, 5000},
        {0, 0, 0.3, 0, 50000},     {12, 89.95, 12.01, 89.95, 10000},  // latitude limited to 89.9 for the scale
    };
    for (const Case& c : cases) {
        const double scale = std::cos(std::min(c.lat0, 89.9) * kRad) * kMPD;
        const Vector3d p = getLocalProjection(c.lon0, c.lat0, c.lon, c.lat, 123.0, c.h);
        EXPECT_NEAR(p.X, (c.lon - c.lon0) * scale, 1e-6) << c.lon << "," << c.lat;
        EXPECT_EQ(p.Y, 123.0);
        if (c.lat0 < 89.0) {
            EXPECT_NEAR(p.Z, (c.lat - c.lat0) * kMPD, 1e-6) << c.lon << "," << c.lat;
        }
    }
    // Only the north edge is folded at the pole: around a centre near the south pole z stays linear.
    EXPECT_NEAR(getLocalProjection(30, -89.95, 31, -89.95, 0, 10000).Z, 0.0, 1e-6);
    EXPECT_NEAR(getLocalProjection(30, -89.95, 31, -89.96, 0, 10000).Z, -0.01 * kMPD, 1e-6);
    const Vector3d north = getLocalProjection(8, 49, 8, 49 + 10000 / kMPD, 0, 10000);
    EXPECT_NEAR(north.Z, 10000.0, 1e-6);
    EXPECT_NEAR(north.X, 0.0, 1e-6);
}

TEST(Geo, LocalProjectionAcrossThe180DegreeMeridian) {
    const double metres = 0.02 * kMPD;  // 0.02 degrees on the equator, about 2224 m
    EXPECT_NEAR(getLocalProjection(179.99, 0, -179.99, 0, 0, 10000).X, metres, 1e-6);
    EXPECT_NEAR(getLocalProjection(-179.99, 0, 179.99, 0, 0, 10000).X, -metres, 1e-6);
    EXPECT_NEAR(getLocalProjection(180, 0, -180, 0, 0, 10000).X, 0.0, 1e-6);
    EXPECT_NEAR(getLocalProjection(0, 0, 359.99, 0, 0, 10000).X, -0.01 * kMPD, 1e-6);
    const Vector3f f = getLocalOffset(179.99, 0, -179.99, 0, 5.5f);
    EXPECT_NEAR(f.X, metres, 1e-3);
    EXPECT_EQ(f.Y, 5.5f);
}

TEST(Geo, FromLocalCoordinatesInvertsTheProjection) {
    const double cos49 = std::cos(49 * kRad);
    Vector2d c = fromLocalCoordinates(Vector3d(0, 0, 0), 8, 49);
    EXPECT_NEAR(c.X, 8.0, 1e-12);
    EXPECT_NEAR(c.Y, 49.0, 1e-12);
    // The north-east corner of the 20 km window.
    c = fromLocalCoordinates(Vector3d(10000, 77, 10000), 8, 49);
    EXPECT_NEAR(c.X, 8 + 10000 / (kMPD * cos49), 1e-9);
    EXPECT_NEAR(c.Y, 49 + 10000 / kMPD, 1e-9);
    struct Case {
        double lon0, lat0, lon, lat;
    };
    const Case cases[] = {
        {8, 49, 8.07, 48.93}, {-120, 35, -120.2, 35.1}, {179.99, 0, -179.99, 0.01}, {0, -60, 0.5, -59.8}};
    for (const Case& k : cases) {
        const Vector3d p = getLocalProjection(k.lon0, k.lat0, k.lon, k.lat, 0, 10000);
        const Vector2d back = fromLocalCoordinates(p, k.lon0, k.lat0);
        EXPECT_NEAR(angleBetween(back.X, k.lon), 0.0, 1e-9) << k.lon;
        EXPECT_NEAR(back.Y, k.lat, 1e-9);
        const Vector2d backF = fromLocalCoordinatesF(Vector3f(p.X, p.Y, p.Z), k.lon0, k.lat0);
        EXPECT_NEAR(angleBetween(backF.X, k.lon), 0.0, 1e-6);
    }
}

TEST(Geo, AngleWrapsAtTheEdges) {
    struct Case {
        double in, wrap180, wrap360, wrap360Once, fold;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {180, 180, 180, 180, 0},
        {-180, -180, 180, 180, 0},
        {360, 0, 0, 360, 0},
        {720, 0, 360, 360, 0},
        {540, 180, 180, 180, 0},
        {-540, -180, -180, -180, 0},
        {181, -179, 181, 181, -1},
        {-181, 179, 179, 179, 1},
        {100, 100, 100, 100, 80},
        {-100, -100, 260, 260, -80},
        {270, -90, 270, 270, -90},
        {-0.5, -0.5, 359.5, 359.5, -0.5},
        {360.5, 0.5, 0.5, 0.5, 0.5},
        {1000030, -50, 1000030 - 360, 1000030 - 360, -50},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(wrap180(c.in), c.wrap180) << c.in;
        EXPECT_DOUBLE_EQ(wrap360(c.in), c.wrap360) << c.in;
        EXPECT_DOUBLE_EQ(wrap360Once(c.in), c.wrap360Once) << c.in;
        EXPECT_DOUBLE_EQ(foldLatitude(c.in), c.fold) << c.in;
    }
    EXPECT_FALSE(std::signbit(wrap180(-720)));
    // Corrupt input must not hang the stepping.
    EXPECT_TRUE(std::isnan(wrap180(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(wrap180(std::nan(""))));
    const Vector3d v = wrap180Vector(Vector3d(190, -190, 45));
    EXPECT_DOUBLE_EQ(v.X, -170);
    EXPECT_DOUBLE_EQ(v.Y, 170);
    EXPECT_DOUBLE_EQ(v.Z, 45);
}

TEST(Geo, AngleDifferences) {
    struct Case {
        double a, b, diff, abs, sign;
    };
    const Case cases[] = {
        {10, 350, 20, 20, 20},
        {350, 10, -20, 20, -20},
        {370, 10, 0, 0, 0},
        {180, 0, 180, 180, 180},
        {0, 180, -180, 180, -180},
        {-190, 170, 0, 0, 0},
        {90, -90, 180, 180, -180},  // 90 - 270 wraps to -180, which
                                    // stays
        {45, 30, 15, 15, 15},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(getAngleDiff(c.a, c.b), c.diff) << c.a << " " << c.b;
        EXPECT_DOUBLE_EQ(getAngleDiffAbs(c.a, c.b), c.abs) << c.a << " " << c.b;
        EXPECT_DOUBLE_EQ(getAngleDiffSigned(c.a, c.b), c.sign) << c.a << " " << c.b;
    }
}

TEST(Geo, SphericalArea) {
    // One degree square at the equator: R^2 x sin(1 deg) x 1 deg in radians.
    const double rKm = kR / 1000.0;
    const double square = rKm * rKm * std::sin(kRad) * kRad;
    EXPECT_NEAR(getSphericalArea(0, 0, 1, 1), square, 1e-6);
    EXPECT_NEAR(getSphericalArea(0, 0, 1, 1), 12360, 5);
    EXPECT_NEAR(getSphericalArea(0, 0, -359, 1), square, 1e-6);
    EXPECT_NEAR(getSphericalArea(0, 1, 1, 0), square, 1e-6);
    EXPECT_NEAR(getSphericalArea(-180, -90, 180, 90), 4 * M_PI * rKm * rKm, 1.0);
}

TEST(Geo, ElevationAndAzimuth) {
    struct Case {
        double x, y, z, azimuth, elevation;
    };
    const Case cases[] = {
        {0, 0, -1, 270, 0}, {0, 2, 0, 0, 90},     {1, 0, 0, 0, 0},    {0, 0, 1, 90, 0},
        {-1, 0, 0, 180, 0}, {1, 1, 0, 0, 45},     {0, -3, 0, 0, -90}, {-1, -1, -1, 225, -35.264389682754654},
        {0, 0, 0, 0, 0},    {1, 0, -1e-20, 0, 0},  // z just below 0 must not give 360
    };
    for (const Case& c : cases) {
        double azimuth = -1, elevation = -1;
        toElevationAzimuth(Vector3d(c.x, c.y, c.z), azimuth, elevation);
        EXPECT_NEAR(azimuth, c.azimuth, kDegreeTolerance) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(elevation, c.elevation, kDegreeTolerance) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(Geo, PitchAndRollAngles) {
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
    struct Case {
        Vector3f forward, up;
        float pitch, roll;
    };
    const Case cases[] = {
        {{0, 0, 2}, {0, 1, 0}, 0, 0},
        {{0, s30, c30}, {0, c30, -s30}, 30, 0},   // nose up 30
        {{0, -s30, c30}, {0, c30, s30}, -30, 0},  // nose down 30
        {{0, 0, 1}, {s30, c30, 0}, 0, 30},        // right wing down 30
        {{0, 0, 1}, {-s30, c30, 0}, 0, -30},
        {{0, 0, 1}, {0, -1, 0}, 180, 180},  // inverted
        {{3, 0, 0}, {0, 5, 0}, 0, 0},       // heading east, level
    };
    for (const Case& c : cases) {
        Vector3f f = c.forward, u = c.up;
        EXPECT_NEAR(getPitchAngle(f, u), c.pitch, 1e-3);
        EXPECT_NEAR(f.getLength(), 1.0f, 1e-6);
        f = c.forward;
        u = c.up;
        EXPECT_NEAR(getRollAngle(f, u), c.roll, 1e-3);
        EXPECT_NEAR(u.getLength(), 1.0f, 1e-6);
    }
}

TEST(Geo, Gaussian) {
    EXPECT_DOUBLE_EQ(gaussian(0, 2), 1.0);
    EXPECT_DOUBLE_EQ(gaussian(1, 1), std::exp(-0.5));
    EXPECT_DOUBLE_EQ(gaussian(-3, 3), std::exp(-0.5));
    EXPECT_DOUBLE_EQ(gaussian(4, 2), std::exp(-2.0));
}

TEST(Geo, TimeDiff) {
    struct Case {
        irr::u32 now, then, expected;
    };
    const Case cases[] = {
        {1000, 400, 600},
        {400, 1000, 800},  // clock went backwards: 2 x now
        {5, 5, 0},
        {0xFFFFFFFFu, 0, 1},  // the difference is read as a signed 32-bit value
        {0x80000000u, 0, 0x80000000u},
        {0x90000000u, 0xA0000000u, 0x20000000u},  // 2 x now modulo 2^32
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getTimeDiff(c.now, c.then), c.expected) << c.now << " " << c.then;
    }
}

TEST(Geo, GlideSlopePairing) {
    struct Case {
        irr::u32 localizer, glideSlope;
    };
    const Case cases[] = {
        {108100000, 334700000},
        {108100999, 334700000},
        {108101000, 0},  // a channel covers 999 Hz above it
        {108099999, 0},
        {108150000, 334550000},
        {109900000, 333800000},
        {110300000, 335000000},
        {111950000, 330950000},
        {111900500, 331100000},
        {108200000, 0},
        {112000000, 0},
        {107950000, 0},  // VOR and out-of-band frequencies
        {0, 0},
        {1090000000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getGlideSlopeFrequency(c.localizer), c.glideSlope) << c.localizer;
    }
}

TEST(Geo, RectangleHelpers) {
    struct Case {
        Recti in, out;
    };
    const Case squares[] = {
        {{0, 0, 100, 50}, {25, 0, 75, 50}},
        {{0, 0, 50, 101}, {0, 25, 50, 76}},
        {{10, 10, 20, 20}, {10, 10, 20, 20}},
    };
    for (const Case& c : squares) {
        Recti r = c.in;
        EXPECT_EQ(toCenteredSquare(r), c.out);
        EXPECT_EQ(r, c.out);
    }
    struct Fit {
        Recti in;
        float ratio;
        Recti out;
    };
    const Fit fits[] = {
        {{0, 0, 100, 50}, 4.0f, {0, 13, 100, 37}},
        {{0, 0, 100, 50}, 1.0f, {25, 0, 75, 50}},
        {{0, 0, 100, 50}, 2.0f, {0, 0, 100, 50}},
        {{10, 20, 31, 40}, 0.5f, {15, 20, 25, 40}},
    };
    for (const Fit& c : fits) {
        const Recti r = c.in;
        EXPECT_EQ(fitToAspectRatio(r, c.ratio), c.out);
        EXPECT_EQ(r, c.in);
    }
    struct Inside {
        Recti in, bounds, out;
    };
    const Inside insides[] = {
        {{-10, 0, 50, 20}, {0, 0, 100, 100}, {0, 0, 60, 20}},
        {{90, 95, 120, 110}, {0, 0, 100, 100}, {70, 85, 100, 100}},
        {{20, 20, 40, 40}, {0, 0, 100, 100}, {20, 20, 40, 40}},
        {{0, 0, 201, 50}, {0, 0, 100, 100}, {-1, 0, 100, 50}},      // shrunk by 50 each side (one pixel left over)
        {{0, 0, 200, 300}, {0, 0, 100, 100}, {0, -200, 100, 100}},  // too wide and too tall: width only
    };
    for (const Inside& c : insides) {
        Recti r = c.in;
        EXPECT_EQ(fitRectInside(r, c.bounds), c.out);
        EXPECT_EQ(r, c.out);
    }
}
