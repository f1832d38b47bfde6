#include "core/SlopeFilter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

struct SlopeSample {
    double value, time;
};

void feed(SlopeFilter& filter, const std::vector<SlopeSample>& samples) {
    for (const SlopeSample& s : samples) filter.addSample(s.value, s.time);
}

}  // namespace

// A straight line read at uneven times gives its slope exactly, in angle mode across north too.
TEST(SlopeFilter, LineAtUnevenTimesGivesItsSlope) {
    const struct {
        const char* what;
        bool angleMode;
        std::vector<SlopeSample> samples;
        double slope;
    } cases[] = {
        {"two samples", false, {{1.0, 10.0}, {2.5, 10.5}}, 3.0},
        {"uneven", false, {{0.0, 0.0}, {0.12, 0.04}, {0.42, 0.14}, {0.51, 0.17}, {1.53, 0.51}}, 3.0},
        {"falling", false, {{5.0, 2.0}, {4.8, 2.1}, {4.0, 2.5}, {3.9, 2.55}}, -2.0},
        {"right across north", true, {{355.0, 1.0}, {358.0, 2.0}, {1.0, 3.0}, {2.5, 3.5}, {7.0, 5.0}}, 3.0},
        {"left across north", true, {{2.0, 1.0}, {359.0, 1.5}, {356.0, 2.0}, {344.0, 4.0}}, -6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlopeFilter filter(c.angleMode, 0.001, 1.0);
        feed(filter, c.samples);
        EXPECT_NEAR(filter.getValue(), c.slope, 1e-9);
    }
}

// Time stamps that lag the moment a value was taken by a varying delay, at intervals of 36 to 100 ms: each
// short interval's own slope is far off, the fit over the window is not.
TEST(SlopeFilter, SteadyRateHoldsOnJitteredTimeStamps) {
    const struct {
        double maxDelay;  // s
        std::uint32_t seed;
    } cases[] = {{0.0, 1u}, {0.01, 2u}, {0.02, 3u}, {0.02, 4u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        std::uint32_t seed = c.seed;
        const auto uniform = [&seed](double low, double high) {
            seed = seed * 1664525u + 1013904223u;
            return low + (high - low) * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
        };
        SlopeFilter filter(false, 0.01, 1.0);
        double taken = 0.0;
        while (taken < 8.0) {
            taken += uniform(0.036, 0.1);
            filter.addSample(3.0 * taken, taken + uniform(0.0, c.maxDelay));
            if (taken > 3.5) ASSERT_NEAR(filter.getValue(), 3.0, 0.02) << taken;
        }
    }
}

// The window reaches 3 tau back: once a change of rate lies further back, the slope is the new rate alone.
TEST(SlopeFilter, ForgetsSamplesOlderThanTheWindow) {
    SlopeFilter filter(false, 0.001, 0.5);
    double value = 0.0;
    for (int i = 0; i <= 100; ++i) filter.addSample(value = 0.1 * i, 0.1 * i);     // 1 per second up to 10 s
    for (int i = 1; i <= 10; ++i) filter.addSample(value += 0.5, 10.0 + 0.1 * i);  // then 5 per second
    EXPECT_GT(filter.getValue(), 1.0);
    EXPECT_LT(filter.getValue(), 5.0);
    filter.addSample(value += 2.75, 11.55);  // the last sample of the slow part is now 1.55 s back
    EXPECT_NEAR(filter.getValue(), 5.0, 1e-9);
    EXPECT_EQ(filter.getCount(), 11);
}

TEST(SlopeFilter, RefusesWhatItCannotUse) {
    SlopeFilter filter(false, 0.01, 1.0);
    EXPECT_EQ(filter.getValue(), 0.0);
    filter.addSample(1.0, 1.0);
    EXPECT_EQ(filter.getValue(), 0.0);  // one sample has no slope
    filter.addSample(2.0, 1.005);       // within the minimum interval
    EXPECT_EQ(filter.getCount(), 1);
    filter.addSample(std::numeric_limits<double>::quiet_NaN(), 1.5);
    filter.addSample(2.0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(filter.getCount(), 1);
    filter.addSample(2.0, 2.0);
    EXPECT_NEAR(filter.getValue(), 1.0, 1e-12);
    // A clock that went backwards starts the window afresh.
    filter.addSample(50.0, 0.5);
    EXPECT_EQ(filter.getCount(), 1);
    EXPECT_EQ(filter.getValue(), 0.0);
    filter.addSample(49.0, 1.0);
    EXPECT_NEAR(filter.getValue(), -2.0, 1e-12);
}
