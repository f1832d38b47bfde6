// The arithmetic of the 3D view without the engine: camera placement, query rectangle, labels, model rotations
// and the flight-display tape mappings.

#include "charts/AirportElement.h"
#include "charts/ObstructionElement.h"
#include "maps/Map3DBars.h"
#include "maps/Map3DGeometry.h"
#include "maps/SafeAltitude.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace altivue;

namespace {

constexpr double kPi = 3.14159265358979323846;

Vector3d apply(const Matrix3x3& m, Vector3d v) {
    return Matrix3x3::transform(m, v);
}

}  // namespace

TEST(Map3DCamera, OrbitPositions) {
    struct Case {
        double elevation, azimuth, heading, radius, altitude;
        Vector3d expected;
    };
    const double s = std::sqrt(0.5) * 41.0;
    const Case cases[] = {
        {0, 0, 0, 41, 500, {0, 500, -41}},      // behind a north-bound aircraft
        {0, 0, 90, 41, 500, {-41, 500, 0}},     // east-bound: west of it
        {0, 0, 180, 41, 0, {0, 0, 41}},         // south-bound: north of it
        {45, 0, 0, 41, 100, {0, 100 + s, -s}},  // positive elevation lifts the camera
        {0, 90, 0, 41, 0, {-41, 0, 0}},         // a quarter turn of the orbit
        {0, 0, 0, -10, 0, {0, 0, 10}},          // a negative radius passes through the aircraft
    };
    for (const Case& c : cases) {
        const Vector3d p = orbitCameraPosition(c.elevation, c.azimuth, c.heading, c.radius, c.altitude);
        EXPECT_NEAR(p.X, c.expected.X, 1e-9) << c.elevation << " " << c.azimuth << " " << c.heading;
        EXPECT_NEAR(p.Y, c.expected.Y, 1e-9) << c.elevation << " " << c.azimuth << " " << c.heading;
        EXPECT_NEAR(p.Z, c.expected.Z, 1e-9) << c.elevation << " " << c.azimuth << " " << c.heading;
    }
}

TEST(Map3DCamera, PilotViewNeedsAttitudeAndAShortRadius) {
    const double w = 20.0;
    EXPECT_TRUE(usesPilotView(true, 1 - 2 * w, 2 * w, w));          // fresh panel: radius 1
    EXPECT_TRUE(usesPilotView(true, 1 - 2 * w + w - 1, 2 * w, w));  // radius exactly w
    EXPECT_FALSE(usesPilotView(true, 1 - w, 2 * w, w));             // one "-": radius 1 + w
    EXPECT_FALSE(usesPilotView(false, 1 - 2 * w, 2 * w, w));        // no attitude: orbit at any zoom
    EXPECT_FALSE(usesPilotView(false, -100, 2 * w, w));
}

TEST(Map3DSafeAltitude, TerrainClearanceRaisedByObstacleTops) {
    SafeAltitude msa;
    msa.reset(500.0);
    EXPECT_DOUBLE_EQ(msa.metres(), 610.0);
    ObstructionElement high;
    high.msl = 2000;
    high.agl = 300;
    ObstructionElement low;
    low.msl = 1000;
    AirportElement airport;  // its kind does not count
    airport.elevation = 9000;
    msa.add(high);
    msa.add(low);  // a lower top leaves it
    msa.add(airport);
    EXPECT_DOUBLE_EQ(msa.metres(), 2000 * 0.3048 + 61);
    msa.reset(0.0);  // each frame starts from its terrain
    EXPECT_DOUBLE_EQ(msa.metres(), 110.0);
}

TEST(Map3DQuery, RectangleAroundThePosition) {
    const QueryRect r = queryRectAround(9.1, 48.52, 25000);
    EXPECT_NEAR(r.latSpan, 50000 / 111194.940345393, 1e-12);
    EXPECT_NEAR(r.lonSpan, r.latSpan / std::cos(48.52 * kPi / 180), 1e-12);
    EXPECT_NEAR(r.north - r.south, r.latSpan, 1e-12);
    EXPECT_NEAR(r.west, 9.1 - r.lonSpan / 2, 1e-12);
    // Across the date line the edges are wrapped.
    const QueryRect d = queryRectAround(179.9, 0, 25000);
    EXPECT_GT(d.west, 179.0);
    EXPECT_LT(d.east, -179.0);
    // Near the pole the latitude is clamped to 89.9 for the longitude span.
    const QueryRect p = queryRectAround(0, 90, 1000);
    EXPECT_NEAR(p.lonSpan, 2000 / std::cos(89.9 * kPi / 180) / 111194.940345393, 1e-9);
    EXPECT_TRUE(std::isfinite(p.lonSpan));
}

TEST(Map3DLabels, KeyFadeAndShift) {
    EXPECT_EQ(labelKey(0.1524), -1);  // half a foot rounds away from zero
    EXPECT_EQ(labelKey(304.8), -1000);
    EXPECT_LT(labelKey(2000), labelKey(1000));  // farther first
    const double sight = 25000;
    EXPECT_DOUBLE_EQ(labelFade(0.9 * sight, sight), 1.0);
    EXPECT_DOUBLE_EQ(labelFade(100, sight), 1.0);
    EXPECT_NEAR(labelFade(0.95 * sight, sight), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(labelFade(sight, sight), 0.0);
    EXPECT_DOUBLE_EQ(labelFade(2 * sight, sight), 0.0);
    EXPECT_EQ(labelShift(0, sight, 800), 0);
    EXPECT_EQ(labelShift(sight / 2, sight, 800), 50);
    EXPECT_EQ(labelShift(10 * sight, sight, 800), 100);  // at most an eighth of the screen
}

TEST(Map3DRotations, TrafficHeadingIsATurnAboutTheVerticalAxis) {
    // The traffic model points its nose along -z. A pure track of 90 degrees must point it east (+x), level.
    const Matrix3x3 m = trafficRotation(90, 0);
    const Vector3d nose = apply(m, Vector3d(0, 0, -1));
    EXPECT_NEAR(nose.X, 1, 1e-12);
    EXPECT_NEAR(nose.Y, 0, 1e-12);
    EXPECT_NEAR(nose.Z, 0, 1e-12);
    const Vector3d up = apply(m, Vector3d(0, 1, 0));
    EXPECT_NEAR(up.Y, 1, 1e-12);
    // The engine angles that the node takes turn the model the same way.
    irr::core::matrix4 node;
    node.setRotationDegrees(toEulerDegrees(m));
    irr::core::vector3df engineNose(0, 0, -1);
    node.rotateVect(engineNose);
    EXPECT_NEAR(engineNose.X, 1, 1e-4);
    EXPECT_NEAR(engineNose.Y, 0, 1e-4);
    EXPECT_NEAR(engineNose.Z, 0, 1e-4);
}

TEST(Map3DRotations, ClimbingTrafficRaisesItsNose) {
    const double climb = trafficClimbAngle(1000, 120);
    EXPECT_NEAR(climb, std::atan2(1000 * 0.3048 / 60, 120 * 0.514444444) * 180 / kPi, 1e-12);
    EXPECT_EQ(trafficClimbAngle(-100000, 120), 0.0);
    EXPECT_EQ(trafficClimbAngle(500, -100000), 0.0);
    const Vector3d nose = apply(trafficRotation(0, 10), Vector3d(0, 0, -1));
    EXPECT_NEAR(nose.Y, std::sin(10 * kPi / 180), 1e-12);
    EXPECT_NEAR(nose.Z, std::cos(10 * kPi / 180), 1e-12);  // still north
}

TEST(Map3DRotations, LadderRungsRiseForPositivePitch) {
    const Vector3d p = apply(pitchRotation(10), Vector3d(0, 0, 1));
    EXPECT_NEAR(p.Y, std::sin(10 * kPi / 180), 1e-12);
    EXPECT_NEAR(p.Z, std::cos(10 * kPi / 180), 1e-12);
    EXPECT_LT(apply(pitchRotation(-5), Vector3d(0, 0, 1)).Y, 0);
}

TEST(Map3DTapes, ValueMapping) {
    // Current value in the middle, larger values higher, the range spanning the inner height.
    EXPECT_EQ(tapeOffset(100, 100, 300, 40), 150);
    EXPECT_EQ(tapeOffset(120, 100, 300, 40), 0);
    EXPECT_EQ(tapeOffset(80, 100, 300, 40), 300);
    EXPECT_EQ(tapeOffset(110, 100, 300, 40), 75);
    EXPECT_NEAR(trackOffset(90, 90, 200, 40), 100, 1e-12);
    EXPECT_NEAR(trackOffset(100, 90, 200, 40), 150, 1e-12);  // larger directions to the right
    EXPECT_NEAR(trackOffset(350, 10, 200, 40), -0, 1e-12);   // across north
    EXPECT_NEAR(trackOffset(10, 350, 200, 40), 200, 1e-12);
    // A bearing more than half the range off lies outside the bar.
    EXPECT_LT(trackOffset(60, 90, 200, 40), 0);
    EXPECT_GE(trackOffset(120, 90, 200, 40), 200);
}

TEST(Map3DTapes, FirstTicks) {
    EXPECT_EQ(firstMajorTick(100, 40, 10), 80);
    EXPECT_EQ(firstMajorTick(103, 40, 10), 80);
    EXPECT_EQ(firstMajorTick(3000, 400, 100), 2800);
    EXPECT_EQ(firstMajorTick(-50, 400, 100), -200);  // truncated towards zero
    EXPECT_EQ(firstMinorTick(100, 40, 10), 85);      // 80 is a major: the next odd five
    EXPECT_EQ(firstMinorTick(107, 40, 10), 85);
    EXPECT_EQ(firstMinorTick(3000, 400, 100), 2850);
}

TEST(Map3DTapes, MinimumSafeAltitudeColour) {
    const double msa = 500;
    EXPECT_EQ(safeAltitudeColor(msa, msa), 0xffff0000u);                 // at it: red
    EXPECT_EQ(safeAltitudeColor(msa - 100, msa), 0xffff0000u);           // below: red
    EXPECT_EQ(safeAltitudeColor(msa + 400 * 0.3048, msa), 0xff00ff00u);  // 400 ft above: green
    const irr::u32 half = safeAltitudeColor(msa + 200 * 0.3048, msa);    // 200 ft above: yellow
    EXPECT_EQ((half >> 16) & 0xff, 255u);
    EXPECT_EQ((half >> 8) & 0xff, 255u);
}

TEST(Map3DTapes, VerticalSpeedAndDeviation) {
    EXPECT_EQ(feetPerMinute(100 * 0.3048 / 60), 100);
    EXPECT_EQ(feetPerMinute(-2.54), -500);
    double dev = 0;
    EXPECT_FALSE(ilsDeviation(0, 0, 400, dev));
    ASSERT_TRUE(ilsDeviation(1.24f, 1.0f, 400, dev));  // balanced tones: centred
    EXPECT_NEAR(dev, 0, 0.01);
    ASSERT_TRUE(ilsDeviation(1.0f, 0.0f, 400, dev));
    EXPECT_NEAR(dev, 200, 1e-9);
    ASSERT_TRUE(ilsDeviation(0.0f, 1.0f, 400, dev));
    EXPECT_NEAR(dev, -200, 1e-9);
}

TEST(Map3DTapes, BarLayoutOfTheDefaultSizes) {
    const irr::core::recti viewport(0, 0, 700, 600);
    const BarLayout layout = computeBarLayout(viewport, 1.0 / 7.0, 0.3, 20);
    EXPECT_EQ(layout.speed.UpperLeftCorner.X, 100);
    EXPECT_EQ(layout.speed.getWidth(), 100);
    EXPECT_NEAR(layout.speed.getHeight(), 333, 1);
    EXPECT_EQ(layout.altitude.UpperLeftCorner.X, 500);
    EXPECT_EQ(layout.altitude.LowerRightCorner.X, 600);
    EXPECT_EQ(layout.verticalSpeed.UpperLeftCorner.X, 600);
    EXPECT_EQ(layout.verticalSpeed.LowerRightCorner.X, 690);
    EXPECT_NEAR(layout.verticalSpeed.getHeight(), 300, 1);
    EXPECT_EQ(layout.track.LowerRightCorner.Y, layout.speed.LowerRightCorner.Y);
    EXPECT_EQ(layout.track.getHeight(), 30);
    EXPECT_EQ(layout.track.UpperLeftCorner.X, 225);
    EXPECT_EQ(layout.track.LowerRightCorner.X, 475);
    // Bars follow the viewport's origin.
    const BarLayout moved = computeBarLayout(irr::core::recti(50, 20, 750, 620), 1.0 / 7.0, 0.3, 20);
    EXPECT_EQ(moved.speed.UpperLeftCorner.X, 150);
    EXPECT_EQ(moved.speed.UpperLeftCorner.Y, layout.speed.UpperLeftCorner.Y + 20);
    EXPECT_EQ(innerRect(irr::core::recti(0, 0, 100, 333)), irr::core::recti(8, 8, 92, 325));
}
