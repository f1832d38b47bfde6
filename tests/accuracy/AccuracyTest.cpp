// The estimators and the automatic mode on a synthetic coordinated turn with known truth. The figures on
// recorded motion come from the accuracy report: fusion-replay --report (see the README).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MotionHarness.h"
#include "SyntheticFlight.h"
#include "core/Geo.h"

namespace altivue {
namespace {

using namespace test;

struct Angles {
    double roll, pitch, heading;
};

Angles anglesOf(const Matrix3x3& r) {
    Angles a{};
    attitudeAngles(r, a.roll, a.pitch, a.heading);
    return a;
}

void expectAttitude(const Matrix3x3& estimate, const Matrix3x3& truth, double tolerance, const char* what) {
    const Angles e = anglesOf(estimate), t = anglesOf(truth);
    EXPECT_NEAR(e.roll, t.roll, tolerance) << what;
    EXPECT_NEAR(e.pitch, t.pitch, tolerance) << what;
    EXPECT_NEAR(getAngleDiff(e.heading, t.heading), 0.0, tolerance) << what;
}

// Steady coordinated turn, noise-free, gyro started at the truth: each flight estimator finds the attitude.
TEST(Accuracy, EachFlightEstimatorFindsTheAttitudeInASteadyCoordinatedTurn) {
    CoordinatedTurn turn;
    turn.speed = 51.4444;
    turn.rate = 3.0;
    FusionHarness harness(FusionMode::GyroWithEstimator, 6, 0.0, MotionNoise{});
    harness.setFallbackSpeed(turn.speed);
    harness.setOrientation(turn.attitude(0.0));
    const double end = 30.0;
    test::fly(harness, turn, 0.0, end, 100.0);
    const Matrix3x3 truth = turn.attitude(end);
    struct Expectation {
        int index;
        double tolerance;
    };
    // Courses are stored at the middle of their fix interval, so the ground-track yaw lags by half a second
    // of turn (1.5 degrees); estimator 1 also carries its lagging mean forward with the gyro.
    for (const Expectation& x : {Expectation{1, 5.0}, Expectation{2, 1.0}, Expectation{3, 3.5}, Expectation{4, 2.0},
                                 Expectation{5, 2.0}, Expectation{6, 2.0}, Expectation{7, 2.0}}) {
        WarningLevels levels;
        harness.estimator(x.index)->fillWarningLevels(levels, false);
        Matrix3x3 r;
        EXPECT_TRUE(harness.estimator(x.index)->computeRotation(r)) << x.index;
        expectAttitude(r, truth, x.tolerance, std::to_string(x.index).c_str());
    }
    // Gravity alone sees the apparent vertical: level wings in the turn.
    Matrix3x3 r0;
    harness.estimator(0)->computeRotation(r0);
    EXPECT_NEAR(anglesOf(r0).roll, 0.0, 0.5);
    EXPECT_NEAR(turn.bank(), 15.3, 0.1);
}

double rollOf(const Matrix3x3& r) {
    double roll, pitch, heading;
    attitudeAngles(r, roll, pitch, heading);
    return roll;
}

TEST(Accuracy, GravityAloneLosesTheBankInASustainedTurnTheAutomaticModeKeepsIt) {
    CoordinatedTurn turn;  // 100 kt at standard rate: 15.3 degrees of bank
    FusionHarness gravity(FusionMode::GyroWithEstimator, EstimatorIndex::AccMagAtRest, 0.0, MotionNoise{});
    FusionHarness automatic(FusionMode::Automatic, 6, 0.0, MotionNoise{});
    for (FusionHarness* h : {&gravity, &automatic}) h->setOrientation(turn.attitude(0.0));
    const HarnessOutput g = fly(gravity, turn, 0.0, 60.0, 50.0);
    const HarnessOutput a = fly(automatic, turn, 0.0, 60.0, 50.0);
    EXPECT_LT(std::fabs(rollOf(g.attitude)), 2.0);
    EXPECT_NEAR(rollOf(a.attitude), turn.bank(), 1.0);
    EXPECT_EQ(a.state, ReferenceState::FastGoodFix);
}

}  // namespace
}  // namespace altivue
