// Slow faults against what was learned before them: the cumulative test of a check's residuals, and the learned
// gyro bias against the one learned before.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "core/Geo.h"
#include "fusion/DriftCheck.h"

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

}  // namespace
}  // namespace altivue
