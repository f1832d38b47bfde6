// The check of the force across the wings on made-up streams at 50 Hz: a held force beyond a slip doubts the
// attitude and lets it go a while after it ends; a pilot's slips, the swing of turbulence and a roll-in do not, but
// a bias under that swing or between rolls does; readings across the old axes of a mounting do not count.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fusion/checks/SlipCheck.h"

namespace altivue {
namespace {

constexpr double kPassS = 0.02;

// Feeds reading(t) from `from` to `to` (s); returns the share of the passes after `judgedFrom` that doubted.
double feed(SlipCheck& check, double from, double to, const std::function<double(double)>& reading,
            double judgedFrom = 0.0) {
    int passes = 0, doubted = 0;
    for (double t = from; t < to; t += kPassS) {
        check.add(reading(t), 0.0, true, t);
        if (t >= judgedFrom) {
            ++passes;
            if (check.doubts(t)) ++doubted;
        }
    }
    return passes > 0 ? static_cast<double>(doubted) / passes : 0.0;
}

// A pilot's slip: the ball off by up to 0.45 m/s^2 through a turn, back in the legs.
double slip(double t) {
    return 0.45 * std::sin(2.0 * M_PI * t / 120.0) + 0.05 * std::sin(2.0 * M_PI * t / 1.3);
}

// Turbulence rolling the wings ahead of the path: 3 m/s^2 swings over 8 s, with no mean.
double turbulence(double t) {
    return 3.0 * std::sin(2.0 * M_PI * t / 8.0) + 0.5 * std::sin(2.0 * M_PI * t / 2.1);
}

TEST(SlipCheck, AForceHeldAcrossTheWingsDoubtsTheAttitudeUntilAWhileAfterItEnds) {
    struct Case {
        const char* what;
        double force;  // m/s^2, from 100 s to 200 s
        bool doubted;
    };
    const Case cases[] = {
        {"a bias of 1 m/s^2", 1.0, true},
        {"the other way", -1.0, true},
        {"a bias at the long mean's bound", 0.55, true},
        {"a slip within the bounds", 0.4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlipCheck check;
        EXPECT_EQ(feed(check, 0.0, 100.0, slip), 0.0);
        const auto held = [&](double t) { return slip(t) * 0.2 + c.force; };
        const double share = feed(check, 100.0, 200.0, held, 170.0);
        EXPECT_EQ(share, c.doubted ? 1.0 : 0.0);
        // The doubt outlasts the force by the while the bank takes to go back out, then ends.
        const auto back = [](double t) { return slip(t) * 0.2; };
        EXPECT_EQ(feed(check, 200.0, 202.0, back), c.doubted ? 1.0 : 0.0);
        EXPECT_EQ(feed(check, 202.0, 300.0, back, 280.0), 0.0);
    }
}

TEST(SlipCheck, TurbulenceWidensTheShortBoundButABiasUnderItIsSeen) {
    SlipCheck check;
    // Beyond the short mean's bound before its swing is learned.
    EXPECT_GT(feed(check, 0.0, 100.0, turbulence), 0.0);
    EXPECT_EQ(feed(check, 100.0, 300.0, turbulence), 0.0);
    const auto biased = [](double t) { return turbulence(t) + 0.8; };
    EXPECT_EQ(feed(check, 300.0, 400.0, biased, 330.0), 1.0);
}

TEST(SlipCheck, TheReadingWhileTheWingsRollIsNotTaken) {
    SlipCheck check;
    feed(check, 0.0, 60.0, slip);
    // A roll-in at 8 deg/s over 3 s whose path turns only once the bank is there: the force across the wings grows
    // to the bank's share of gravity meanwhile.
    for (double t = 60.0; t < 63.0; t += kPassS) {
        check.add(-9.8 * std::sin((t - 60.0) * 8.0 / 57.3), 8.0 / 57.3, true, t);
        EXPECT_FALSE(check.doubts(t));
    }
    EXPECT_EQ(feed(check, 63.0, 100.0, slip), 0.0);
    // A bias seen between rolls.
    for (double t = 100.0; t < 160.0; t += kPassS) {
        const bool rolling = std::fmod(t, 10.0) < 5.0;
        check.add(1.0, rolling ? 0.2 : 0.0, true, t);
    }
    EXPECT_TRUE(check.doubts(160.0));
}

TEST(SlipCheck, ReadingsAcrossTheOldAxesOfAMountingDoNotCount) {
    SlipCheck check;
    // Gravity along the old mounting's x until the new one takes over.
    feed(check, 0.0, 0.5, [](double) { return 9.8; });
    check.restart();
    EXPECT_EQ(feed(check, 0.5, 60.0, slip), 0.0);
    // Readings that are missing or not finite are none.
    for (double t = 60.0; t < 70.0; t += kPassS) check.add(9.8, 0.0, false, t);
    for (double t = 70.0; t < 80.0; t += kPassS) check.add(NAN, 0.0, true, t);
    EXPECT_EQ(feed(check, 80.0, 90.0, slip), 0.0);
}

}  // namespace
}  // namespace altivue
