// Slow faults against what was learned before them: the cumulative test of a check's residuals, the learned
// gyro bias against the one learned before, and the fusion's pulls against the gyroscope's own turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "core/Geo.h"
#include "core/Quaternion.h"
#include "fusion/checks/DriftCheck.h"

namespace altivue {
namespace {

// The index of the first residual that alarms; -1: none.
int firstAlarm(const std::function<double(int)>& residual, int count, double scatter = 1.0) {
    CumulativeTest test;
    for (int i = 0; i < count; ++i) {
        test.add(residual(i), scatter);
        if (test.alarm()) return i;
    }
    return -1;
}

TEST(CumulativeTest, ASlowDriftAlarmsWhereNoiseOfTheLearnedScatterDoesNot) {
    std::mt19937 random(5);
    std::normal_distribution<double> normal(0.0, 1.0);
    const struct {
        const char* what;
        std::function<double(int)> residual;
        int latest;  // the alarm comes at this residual at the latest; -1: never
    } cases[] = {
        {"noise of the scatter", [&](int) { return normal(random); }, -1},
        {"nothing", [](int) { return 0.0; }, -1},
        {"two scatters, steady", [](int) { return 2.0; }, 9},
        {"minus two scatters, steady", [](int) { return -2.0; }, 9},
        {"a residual far off once", [](int i) { return i == 10 ? 50.0 : 0.0; }, -1},
        // A ramp of a tenth of a scatter per residual: beyond the bound of a window's mean (four scatters) only
        // after 40.
        {"a ramp under noise", [&](int i) { return 0.1 * i + normal(random); }, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int alarm = firstAlarm(c.residual, 20000);
        if (c.latest < 0) {
            EXPECT_EQ(alarm, -1);
        } else {
            EXPECT_GE(alarm, 0);
            EXPECT_LE(alarm, c.latest);
        }
    }
}

// The scatter a check learns widens with a residual that drifts: the sum is judged by the one before.
TEST(CumulativeTest, AScatterThatWidensWithTheDriftDoesNotHideIt) {
    CumulativeTest test;
    int alarmAt = -1;
    for (int i = 0; i < 100 && alarmAt < 0; ++i) {
        const double residual = 0.1 * i;
        test.add(residual, 1.0 + residual);
        if (test.alarm()) alarmAt = i;
    }
    EXPECT_GE(alarmAt, 0);
    EXPECT_LE(alarmAt, 30);
    test.restart();
    EXPECT_FALSE(test.alarm());
    EXPECT_FALSE(test.accumulating());
}

// The learned bias (deg/s about one axis) at each second.
struct BiasRun {
    const char* what;
    std::function<double(double)> bias;
    bool drifting;  // at the end (200 s)
    double leftBy;  // s: it was drifting at some time up to this; below 0: never
};

TEST(DriftCheck, ALearnedBiasThatMovesFasterThanAGyroscopesIsADriftUntilBackOrSteady) {
    std::mt19937 random(2);
    std::normal_distribution<double> wander(0.0, 0.03);
    const BiasRun runs[] = {
        {"steady with noise", [&](double) { return 0.3 + wander(random); }, false, -1.0},
        // A gyroscope's own drift with temperature: 0.3 deg/s over the flight.
        {"a slow drift", [](double t) { return 0.3 + 0.0015 * t; }, false, -1.0},
        // A ramp of 0.1 deg/s a second from 60 s on, followed by the fixes.
        {"a ramp", [](double t) { return t < 60.0 ? 0.3 : 0.3 + 0.1 * (t - 60.0); }, true, 80.0},
        // A jump of 5 deg/s for 20 s that ends.
        {"a jump that ends", [](double t) { return t >= 60.0 && t < 80.0 ? 5.3 : 0.3; }, false, 61.0},
        // A jump that stays: a new bias once it held.
        {"a jump that stays", [](double t) { return t < 60.0 ? 0.3 : 2.3; }, false, 61.0},
        // A ramp that the fixes teach in steps of 4.5 deg/s as the checks see it (at 60, 105 and 150 s): the
        // learned bias stands still for 45 s between them while the gyroscope's goes on growing. It was taken
        // as a new bias 20 s after each step.
        {"a ramp learned in steps",
         [](double t) { return 0.3 + 4.5 * std::clamp(std::floor((t - 15.0) / 45.0), 0.0, 3.0); }, true, 61.0},
    };
    for (const BiasRun& r : runs) {
        SCOPED_TRACE(r.what);
        DriftCheck check;
        double firstDrift = -1.0;
        for (double t = 0.0; t <= 200.0; t += 0.1) {
            check.add(Vector3d(toRadians(r.bias(t)), 0.0, 0.0), t >= 10.0, t);
            if (check.drifting() && firstDrift < 0.0) firstDrift = t;
        }
        EXPECT_EQ(check.drifting(), r.drifting) << "at the end";
        if (r.leftBy < 0.0) {
            EXPECT_LT(firstDrift, 0.0) << "drifting at " << firstDrift << " s";
        } else {
            EXPECT_GE(firstDrift, 0.0) << "never drifting";
            EXPECT_LE(firstDrift, r.leftBy);
        }
    }
}

// A gyroscope turning the device at 6 deg/s about its own up axis, and the fusion pulling the attitude away from
// it about a world axis at a rate that the pulls' noise scatters: a bias it has not learned shows as a steady
// pull; the pulls of references scattering about a calm flight do not.
TEST(PullCheck, ASteadyPullIsABiasTheFusionDoesNotKnowNoisyPullsAreNot) {
    std::mt19937 random(3);
    std::normal_distribution<double> normal(0.0, 1.0);
    const struct {
        const char* what;
        Vector3d axis;      // world axis of the pull (x east, y up, z north)
        double steadyDegS;  // from 150 s on
        double noiseDegS;   // each pass's pull, one sigma, at 100 Hz
        bool drifting;
    } cases[] = {
        {"references' noise alone", Vector3d(1.0, 0.0, 0.0), 0.0, 3.0, false},
        {"a bias of a tenth of a degree a second", Vector3d(0.0, 0.0, 1.0), 0.1, 3.0, false},
        {"a tilt bias of 1.5 deg/s", Vector3d(1.0, 0.0, 0.0), 1.5, 3.0, true},
        {"a yaw bias of -1.5 deg/s", Vector3d(0.0, 1.0, 0.0), -1.5, 3.0, true},
    };
    const double dt = 0.01;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PullCheck check;
        Matrix3x3 attitude;
        attitude.identity();
        const Matrix3x3 turn = Matrix3x3::rotationAboutY(toRadians(6.0) * dt);
        bool driftingBefore = false, driftingAfter = false;
        for (double t = 0.0; t < 180.0; t += dt) {
            // The source's orientation: the fused one of the pass before turned by the gyroscope.
            attitude = Matrix3x3::multiply(attitude, turn);
            check.add(attitude, turn, true, t);
            const double pull = (t >= 150.0 ? c.steadyDegS : 0.0) + normal(random) * c.noiseDegS;
            Quaternion q;
            q.fromAxisAngle(c.axis.X, c.axis.Y, c.axis.Z, toRadians(pull) * dt);
            attitude = Matrix3x3::multiply(q.toMatrix(), attitude);
            if (check.drifting(t)) (t < 150.0 ? driftingBefore : driftingAfter) = true;
        }
        EXPECT_FALSE(driftingBefore);
        EXPECT_EQ(driftingAfter, c.drifting);
    }
}

}  // namespace
}  // namespace altivue
