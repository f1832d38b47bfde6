#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Geo.h"
#include "core/Quaternion.h"
#include "fusion/checks/TiltFromFixes.h"

namespace altivue {
namespace {

constexpr double kGravity = 9.81;
constexpr double kSpeed = 50.0;  // m/s
constexpr double kRowStep = 0.02;

Matrix3x3 turnOf(const Vector3d& rotationVector) {
    const double angle = rotationVector.getLength();
    Quaternion q;
    if (angle > 0.0)
        q.fromAxisAngle(rotationVector.X / angle, rotationVector.Y / angle, rotationVector.Z / angle, angle);
    return q.toMatrix();
}

// A level coordinated turn at a constant speed (turnRate 0: straight), the device mounted askew. The attitude
// handed over is the true one turned by `error` (world rotation vector, deg). Returns the last measurement
// after `seconds` with a fix a second; around passGapAt (s) the passes are missing; from lateFrom (s) on the fixes
// arrive `late` seconds after their time.
TiltMeasurement fly(double turnRateDeg, const Vector3d& errorDeg, double seconds, double passGapAt = -1.0,
                    double lateFrom = 1e9, double late = 0.0) {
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
        const Matrix3x3 body =
            Matrix3x3::multiply(Matrix3x3::rotationAboutY(-track), turnOf(Vector3d(0.0, 0.0, -bank)));
        const Matrix3x3 truth = Matrix3x3::multiply(body, mounting);
        const Vector3d device = Matrix3x3::transform(Matrix3x3::transpose(truth), reading);
        const bool gap = passGapAt >= 0.0 && std::fabs(t - passGapAt) < 0.15;
        if (!gap) tilt.addPass(Matrix3x3::multiply(wrong, truth), device, true, t);
        const double delay = t >= lateFrom ? late : 0.0;
        const long row = std::lround((t - delay) / kRowStep);
        if (row % 50 == 0 && row > 0) {
            const double fixTime = t - delay;
            last = tilt.addFix(fixTime, kSpeed, toDegrees(toRadians(20.0) + omega * fixTime), t);
        }
    }
    return last;
}

TEST(TiltFromFixes, MeasuresTheTiltOfTheAttitudeApartFromItsHeading) {
    const struct {
        const char* what;
        double turnRate;    // deg/s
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

TEST(TiltFromFixes, FixesThatArriveLateAreComparedWithThePassesOfTheirOwnTime) {
    // In a turn the acceleration turns with the track: a fix compared with the passes of its arrival reads as
    // a tilt of a degree or more. The least delay seen creeps up, which leaves a few hundredths of a degree.
    for (double late : {0.0, 0.5, 2.0}) {
        SCOPED_TRACE(late);
        const Vector3d errorDeg(1.0, 0.0, -2.0);
        const TiltMeasurement m = fly(10.0, errorDeg, 12.0, -1.0, 4.5, late);
        ASSERT_TRUE(m.valid);
        EXPECT_NEAR(toDegrees(m.error.X), errorDeg.X, 0.25);
        EXPECT_NEAR(toDegrees(m.error.Z), errorDeg.Z, 0.25);
    }
}

// Straight and level north at kSpeed with the true attitude, a fix a second whose velocity has white noise along
// (speed) and across (course) the track; once, at jumpAt (s), the speed is off by `jump`.
TiltFromFixes flyNoisy(double speedSigma, double courseSigmaDeg, double seconds, double jumpAt = -1.0,
                       double jump = 0.0) {
    TiltFromFixes tilt;
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    const Matrix3x3 level;
    const Vector3d reading(0.0, -kGravity, 0.0);
    for (long row = 0; row * kRowStep <= seconds; ++row) {
        const double t = row * kRowStep;
        tilt.addPass(level, reading, true, t);
        if (row % 50 != 0) continue;
        const double speed = kSpeed + normal(random) * speedSigma + (std::fabs(t - jumpAt) < 0.01 ? jump : 0.0);
        tilt.addFix(t, speed, normal(random) * courseSigmaDeg, t);
    }
    return tilt;
}

TEST(TiltFromFixes, MeasuresTheNoiseOfTheFixesAlongAndAcrossTheTrack) {
    const double least = flyNoisy(0.0, 0.0, 10.0).alongTrackNoise();
    EXPECT_GT(least, 0.0);
    const struct { double speedSigma, courseSigmaDeg; } cases[] = {{0.05, 0.0}, {0.5, 0.0}, {0.1, 1.0}, {0.3, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.courseSigmaDeg);
        const TiltFromFixes tilt = flyNoisy(c.speedSigma, c.courseSigmaDeg, 600.0);
        const double across = kSpeed * toRadians(c.courseSigmaDeg);
        EXPECT_NEAR(tilt.alongTrackNoise(), std::max(least, c.speedSigma), 0.3 * std::max(least, c.speedSigma));
        EXPECT_NEAR(tilt.acrossTrackNoise(), std::max(least, across), 0.3 * std::max(least, across));
    }
    // One wild fix is a fault, not a noisy receiver.
    EXPECT_LT(flyNoisy(0.0, 0.0, 100.0, 50.0, 5.0).alongTrackNoise(), 2.0 * least);
    // A receiver too noisy for the attitude's accuracy says so.
    EXPECT_FALSE(flyNoisy(0.1, 1.0, 300.0).tooNoisy());
    EXPECT_TRUE(flyNoisy(0.1, 3.0, 300.0).tooNoisy());
}

TEST(TiltFromFixes, NoisyFixesWeighLessAboutTheAxisTheyAreNoisyOn) {
    // Flying north, course noise is east-west: a tilt about the north axis (error.Z).
    TiltFromFixes tilt = flyNoisy(0.05, 1.0, 300.0);
    const Matrix3x3 level;
    const Vector3d reading(0.0, -kGravity, 0.0);
    // Noisy fixes make spans of two seconds.
    for (int row = 1; row <= 100; ++row) tilt.addPass(level, reading, true, 300.0 + row * kRowStep);
    EXPECT_FALSE(tilt.addFix(301.0, kSpeed, 0.0, 301.0).valid);
    const TiltMeasurement m = tilt.addFix(302.0, kSpeed, 0.0, 302.0);
    ASSERT_TRUE(m.valid);
    const TiltMeasurement quiet = fly(0.0, Vector3d(0.0, 0.0, 0.0), 6.0);
    EXPECT_GT(m.varianceAbout(Vector3d(0.0, 0.0, 1.0)), 10.0 * quiet.varianceAbout(Vector3d(0.0, 0.0, 1.0)));
    EXPECT_NEAR(m.varianceAbout(Vector3d(1.0, 0.0, 0.0)), quiet.varianceAbout(Vector3d(1.0, 0.0, 0.0)),
                0.5 * quiet.varianceAbout(Vector3d(1.0, 0.0, 0.0)));
    EXPECT_DOUBLE_EQ(m.largestVariance(), m.varianceAbout(Vector3d(0.0, 0.0, 1.0)));
}

}  // namespace
}  // namespace altivue
