#include <gtest/gtest.h>

#include <cmath>

#include "core/Geo.h"
#include "core/Quaternion.h"
#include "fusion/TiltFromFixes.h"

namespace altivue {
namespace {

constexpr double kGravity = 9.81;
constexpr double kSpeed = 50.0;  // m/s
constexpr double kRowStep = 0.02;

Matrix3x3 turnOf(const Vector3d& rotationVector) {
    const double angle = rotationVector.getLength();
    Quaternion q;
    if (angle > 0.0) q.fromAxisAngle(rotationVector.X / angle, rotationVector.Y / angle, rotationVector.Z / angle, angle);
    return q.toMatrix();
}

// A level coordinated turn at a constant speed (turnRate 0: straight), the device mounted askew. The attitude
// handed over is the true one turned by `error` (world rotation vector, deg). Returns the last measurement
// after `seconds` with a fix a second; around passGapAt (s) the passes are missing.
TiltMeasurement fly(double turnRateDeg, const Vector3d& errorDeg, double seconds, double passGapAt = -1.0) {
    TiltFromFixes tilt;
    const Matrix3x3 mounting = turnOf(Vector3d(0.3, -1.1, 0.2));
    const Matrix3x3 wrong = turnOf(errorDeg / kDegreesPerRadian);
    const double omega = toRadians(turnRateDeg);
    const double bank = std::atan(kSpeed * omega / kGravity);
    TiltMeasurement last;
    for (double t = 0.0; t <= seconds + 1e-9; t += kRowStep) {
        const double track = toRadians(20.0) + omega * t;
        // Gravity less the centripetal acceleration (towards the turn's centre), world frame.
        const Vector3d centre(std::cos(track), 0.0, -std::sin(track));
        const Vector3d reading = Vector3d(0.0, -kGravity, 0.0) - centre * (kSpeed * omega);
        const Matrix3x3 body = Matrix3x3::multiply(
            Matrix3x3::rotationAboutY(-track), turnOf(Vector3d(0.0, 0.0, -bank)));
        const Matrix3x3 truth = Matrix3x3::multiply(body, mounting);
        const Vector3d device = Matrix3x3::transform(Matrix3x3::transpose(truth), reading);
        const bool gap = passGapAt >= 0.0 && std::fabs(t - passGapAt) < 0.15;
        if (!gap) tilt.addPass(Matrix3x3::multiply(wrong, truth), device, true, t);
        const long row = std::lround(t / kRowStep);
        if (row % 50 == 0 && row > 0) {
            last = tilt.addFix(t, kSpeed, toDegrees(track), t);
        }
    }
    return last;
}

TEST(TiltFromFixes, MeasuresTheTiltOfTheAttitudeApartFromItsHeading) {
    const struct {
        const char* what;
        double turnRate;   // deg/s
        Vector3d errorDeg;  // world rotation vector: x east, y up, z north
    } cases[] = {
        {"straight, right", 0.0, Vector3d(0.0, 0.0, 0.0)},
        {"straight, tilted about north", 0.0, Vector3d(0.0, 0.0, 3.0)},
        {"straight, tilted about east", 0.0, Vector3d(-2.0, 0.0, 0.0)},
        {"30 deg bank, right", 10.0, Vector3d(0.0, 0.0, 0.0)},
        {"30 deg bank, tilted both ways", 10.0, Vector3d(1.5, 0.0, -2.5)},
        {"left turn, tilted", -6.0, Vector3d(-1.0, 0.0, 2.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TiltMeasurement m = fly(c.turnRate, c.errorDeg, 6.0);
        ASSERT_TRUE(m.valid);
        EXPECT_NEAR(toDegrees(m.error.X), c.errorDeg.X, 0.1);
        EXPECT_NEAR(toDegrees(m.error.Z), c.errorDeg.Z, 0.1);
        EXPECT_EQ(m.error.Y, 0.0);
        EXPECT_GT(m.largestVariance(), 0.0);
        EXPECT_LT(m.largestVariance(), toRadians(2.0) * toRadians(2.0));
    }
}

TEST(TiltFromFixes, AHeadingErrorInATurnReadsAsTheTiltItsSpreadStates) {
    for (double turnRate : {0.0, 10.0, -6.0}) {
        SCOPED_TRACE(turnRate);
        const double headingError = 2.0;
        const TiltMeasurement m = fly(turnRate, Vector3d(0.0, headingError, 0.0), 6.0);
        ASSERT_TRUE(m.valid);
        const Vector3d expected = m.headingSpread * headingError;
        EXPECT_NEAR(toDegrees(m.error.X), expected.X, 0.1);
        EXPECT_NEAR(toDegrees(m.error.Z), expected.Z, 0.1);
        // A turn's acceleration over gravity; none straight ahead.
        EXPECT_NEAR(m.headingSpread.getLength(), kSpeed * std::fabs(toRadians(turnRate)) / kGravity, 0.01);
    }
}

TEST(TiltFromFixes, TakesNoSpanWithAHoleOrTimedApartFromThePasses) {
    EXPECT_FALSE(fly(10.0, Vector3d(0.0, 0.0, 0.0), 1.0).valid);  // the first fix only starts a span
    EXPECT_TRUE(fly(10.0, Vector3d(0.0, 0.0, 0.0), 2.0).valid);
    EXPECT_FALSE(fly(10.0, Vector3d(0.0, 0.0, 0.0), 2.0, 1.5).valid);  // passes missing inside it
    EXPECT_TRUE(fly(10.0, Vector3d(0.0, 0.0, 0.0), 3.0, 1.5).valid);   // the next span is whole

    // Straight and level: fixes at the receiver's times, seen at the worker's; a pass without a reading, or a
    // restart, ends the span.
    const struct {
        const char* what;
        double secondFixTime;
        bool readingLost;
        bool restart;
        bool valid;
    } cases[] = {
        {"the receiver's clock apart from the worker's", 101.0, false, false, true},
        {"a span of 1.5 s on the receiver's clock, 1 s of passes", 101.5, false, false, false},
        {"a pass without a reading", 101.0, true, false, false},
        {"restarted", 101.0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TiltFromFixes tilt;
        const Matrix3x3 level;
        const Vector3d reading(0.0, -kGravity, 0.0);
        tilt.addPass(level, reading, true, 0.0);
        tilt.addFix(100.0, kSpeed, 90.0, 0.0);
        for (int row = 1; row <= 50; ++row) tilt.addPass(level, reading, !(c.readingLost && row == 20), row * kRowStep);
        if (c.restart) tilt.restart();
        EXPECT_EQ(tilt.addFix(c.secondFixTime, kSpeed, 90.0, 1.0).valid, c.valid);
    }
}

}  // namespace
}  // namespace altivue
