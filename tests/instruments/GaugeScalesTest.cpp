// The value-to-angle mappings of the instruments, against figures worked out by hand.

#include "instruments/GaugeScales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace altivue {
namespace {

using namespace gauge;

// Checks the pure functions that turn flight values into angles and offsets, mostly through tables
// of inputs and expected results. Needle and hand rotations are in degrees counter-clockwise from
// up, so clockwise movement is negative, whereas speed dial angles grow clockwise. Several scales
// are linear near zero and flatten towards a limit, and the tables probe both parts and the joint.
TEST(GaugeScales, AltimeterHandsTurnClockwiseOncePerTheirUnit) {
    // Heights of the standard atmosphere table in metres and their readings in feet on each hand.
    const struct {
        double metres;
        double hundreds, thousands, tenThousands;  // rotations in degrees
    } cases[] = {
        {0.0, 0, 0, 0},
        {457.2, -540, -54, -5.4},    // 1,500 ft: hundreds hand pointing down, thousands 54 degrees right
        {3048.0, -3600, -360, -36},  // 10,000 ft: ten-thousands hand on the 1
        {-304.8, 360, 36, 3.6},      // -1,000 ft turns the other way
    };
    for (const auto& c : cases) {
        const double feet = metresToFeet(c.metres);
        // Rotations are not reduced to one turn: 1,500 ft is one and a half turns of the hundreds
        // hand, so -540 and not -180. The other hands take 10 and 100 times as many feet per turn.
        EXPECT_NEAR(altimeterHandRotation(feet, kAltimeterHundredsTurn), c.hundreds, 1e-9) << c.metres;
        EXPECT_NEAR(altimeterHandRotation(feet, 10 * kAltimeterHundredsTurn), c.thousands, 1e-9) << c.metres;
        EXPECT_NEAR(altimeterHandRotation(feet, 100 * kAltimeterHundredsTurn), c.tenThousands, 1e-9) << c.metres;
    }
}

TEST(GaugeScales, VerticalSpeedNeedle) {
    const struct {
        double feetPerMinute;
        // Zero points left, at 90. The deflection halves its distance to 180 every 1,500 ft/min:
        // 90 at 1,500, 135 at 3,000, and 180 for huge values, so the needle never passes the far
        // side.
        double rotation;
    } cases[] = {
        {0, 90}, {1500, 0}, {-1500, 180}, {3000, 90 - 135}, {-3000, 90 + 135}, {1e9, 90 - 180},
    };
    for (const auto& c : cases) EXPECT_NEAR(vsiNeedleRotation(c.feetPerMinute), c.rotation, 1e-6) << c.feetPerMinute;
    // 1,500 ft/min is 7.62 m/s.
    EXPECT_NEAR(metresPerSecondToFeetPerMinute(7.62), 1500, 1e-9);
}

TEST(GaugeScales, TurnCoordinatorStandardRateBanksTheSymbolTwentyDegrees) {
    EXPECT_NEAR(turnSymbolRotation(3), -20, 1e-6);
    EXPECT_NEAR(turnSymbolRotation(-3), 20, 1e-6);
    EXPECT_EQ(turnSymbolRotation(0), 0);
    // Ten times the standard rate still stays short of a vertical symbol.
    EXPECT_LT(turnSymbolBank(30), 90);
    EXPECT_GT(turnSymbolBank(30), 82);
    EXPECT_NEAR(turnBallOffset(1), 0.3359 * (1 - std::exp(-1.732875)), 1e-12);
    EXPECT_NEAR(turnBallOffset(1), 0.277, 0.001);
    EXPECT_NEAR(turnBallOffset(-1), -turnBallOffset(1), 1e-12);
}

TEST(GaugeScales, SlipMarkerJoinsItsTwoPartsAtSixDegreesPerSecond) {
    const struct {
        double rate;
        // Up to 6 degrees per second each degree is worth 28 units, so 3 gives 84 and 6 gives 168.
        // Above that the growth slows: 10 gives 254 instead of 280.
        int units;
    } cases[] = {{0, 0}, {3, 84}, {-3, -84}, {6, 168}, {-6, -168}, {10, 254}, {1000, 373}};
    for (const auto& c : cases) EXPECT_EQ(slipMarkerUnits(c.rate), c.units) << c.rate;
    // Just above the joint the curve goes on with the same value.
    EXPECT_NEAR(slipMarkerUnits(6.001), 168, 1);
}

TEST(GaugeScales, SidewaysAccelerationIsTheFirstComponentOverTheLength) {
    EXPECT_DOUBLE_EQ(sidewaysAcceleration(3, -4, 0), 0.6);
    EXPECT_DOUBLE_EQ(sidewaysAcceleration(0, -9.81, 0), 0);
    // A zero vector has no length to divide by; the result is 0, not NaN.
    EXPECT_DOUBLE_EQ(sidewaysAcceleration(0, 0, 0), 0);
    EXPECT_DOUBLE_EQ(sidewaysAcceleration(-2, 0, 0), -1);
}

TEST(GaugeScales, GMeterNeedle) {
    EXPECT_NEAR(gMeterNeedleRotation(0), 90, 1e-9);
    EXPECT_NEAR(gMeterNeedleRotation(1), 63, 1e-9);
    EXPECT_NEAR(gMeterNeedleRotation(-1), 117, 1e-9);
    EXPECT_NEAR(gMeterDeflection(5), 135, 0.001);
    // Each g is worth 27 degrees up to 5 g, where the deflection is 135. Just below the joint it
    // may differ by no more than the slope allows, 0.027 degrees here.
    EXPECT_NEAR(gMeterDeflection(4.999), 135, 0.05);
    EXPECT_NEAR(gMeterDeflection(10), 177.76, 0.01);
}

TEST(GaugeScales, SpeedDialAngles) {
    const struct {
        double speed;
        int low, high;
        double exponent;
        // From low to high the angle is 20 + 320 x fraction ^ exponent: 120 on 40 to 200 is half
        // way, so 180. Below low it shrinks evenly to 0, so 20 gives 10. Above high it runs on,
        // 240 giving 420. A low end at or above the high end gives 340.
        double angle;
    } cases[] = {
        {40, 40, 200, 1.0, 20},    {200, 40, 200, 1.0, 340}, {120, 40, 200, 1.0, 180},
        {20, 40, 200, 1.0, 10},    {0, 40, 200, 1.0, 0},     {120, 40, 200, 0.5, 320 * std::sqrt(0.5) + 20},
        {240, 40, 200, 1.0, 420},  {10, 0, 200, 1.0, 36},    {100, 200, 200, 1.0, 340},
        {100, 250, 200, 1.0, 340},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(speedDialAngle(c.speed, c.low, c.high, c.exponent), c.angle, 1e-9) << c.speed;
}

TEST(GaugeScales, TouchDirection) {
    const struct {
        // Screen rows grow downwards, so a dy of -10 points up and gives 90, and (5, 5) points
        // down right and gives 315. No movement gives 0.
        int dx, dy;
        double h;
    } cases[] = {{10, 0, 0}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}, {0, 0, 0}, {5, 5, 315}};
    for (const auto& c : cases) EXPECT_NEAR(touchDirection(c.dx, c.dy), c.h, 1e-9) << c.dx << "," << c.dy;
}

}  // namespace
}  // namespace altivue
