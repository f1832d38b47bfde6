// The gyroscope's noise check on made-up readings: a tablet's noise and a brisk flight's rates pass, a burst of noise
// doubts the attitude at once and until a while after it ends, and the sample interval scales what passes.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/Geo.h"
#include "fusion/checks/GyroNoiseCheck.h"

namespace altivue {
namespace {

// Feeds readings every `interval` s from `from` to `to`: rates of a brisk flight (rad/s) with white noise of
// `sigmaDegS` on one axis. Returns the share of the readings after `judgedFrom` that doubted.
double feed(GyroNoiseCheck& check, std::mt19937& random, double from, double to, double interval, double sigmaDegS,
            double judgedFrom) {
    std::normal_distribution<double> normal(0.0, 1.0);
    const double tablet = toRadians(0.2);
    int readings = 0, doubted = 0;
    for (double t = from; t < to; t += interval) {
        // Rolls of 30 deg/s back and forth every 4 s, pitching and yawing with them.
        const double roll = toRadians(30.0) * std::sin(2.0 * M_PI * t / 4.0);
        const double tabletX = tablet * normal(random);
        const double noiseX = toRadians(sigmaDegS) * normal(random);
        const Vector3d rate{roll + tabletX + noiseX, 0.3 * roll + tablet * normal(random),
                            0.2 * roll + tablet * normal(random)};
        check.add(rate, true, t);
        if (t >= judgedFrom) {
            ++readings;
            if (check.doubts(t)) ++doubted;
        }
    }
    return readings > 0 ? static_cast<double>(doubted) / readings : 0.0;
}

TEST(GyroNoiseCheck, ABurstOfNoiseDoubtsTheAttitudeWhileItLastsAndAWhileAfter) {
    struct Case {
        const char* what;
        double interval;  // s
        double sigmaDegS;
        bool doubted;
    };
    const Case cases[] = {
        {"a burst of 10 deg/s at 50 Hz", 0.02, 10.0, true},
        {"a burst of 7 deg/s at 50 Hz", 0.02, 7.0, true},
        {"noise of 2 deg/s at 50 Hz", 0.02, 2.0, false},
        // At 100 Hz each reading's noise walks the attitude by less.
        {"a burst of 10 deg/s at 100 Hz", 0.01, 10.0, true},
        {"noise of 5 deg/s at 100 Hz", 0.01, 5.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        GyroNoiseCheck check;
        EXPECT_EQ(feed(check, random, 0.0, 30.0, c.interval, 0.0, 0.0), 0.0);
        EXPECT_EQ(feed(check, random, 30.0, 50.0, c.interval, c.sigmaDegS, 31.0), c.doubted ? 1.0 : 0.0);
        // The doubt lasts a few seconds beyond the burst, then ends.
        EXPECT_EQ(feed(check, random, 50.0, 52.0, c.interval, 0.0, 50.0), c.doubted ? 1.0 : 0.0);
        EXPECT_EQ(feed(check, random, 52.0, 70.0, c.interval, 0.0, 58.0), 0.0);
    }
}

TEST(GyroNoiseCheck, ReadingsAcrossAGapAreNotCompared) {
    GyroNoiseCheck check;
    // Readings a second apart that differ by a turn's worth: no noise is read from them.
    for (int i = 0; i < 60; ++i) {
        check.add(Vector3d(i % 2 == 0 ? 0.5 : -0.5, 0.0, 0.0), true, i * 1.0);
        EXPECT_FALSE(check.doubts(i * 1.0)) << i;
    }
    // Nor across a reading that was not usable.
    GyroNoiseCheck gapped;
    for (int i = 0; i < 3000; ++i) {
        gapped.add(Vector3d(i % 2 == 0 ? 0.5 : -0.5, 0.0, 0.0), i % 2 == 0, i * 0.02);
        EXPECT_FALSE(gapped.doubts(i * 0.02)) << i;
    }
}

}  // namespace
}  // namespace altivue
