/*
 * Checks that the two time readings agree, that a manual clock in scope replaces real time, and
 * that a sleep on another thread leaves that clock alone.
 */
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace altivue;

TEST(Clock, MillisecondsAndSecondsAgree) {
    const std::int64_t ms = getMilliseconds();
    const double s = getSeconds();
    EXPECT_GE(ms, 0);
    // The readings are taken one after the other, hence the 2 ms allowance.
    EXPECT_NEAR(s * 1000.0, static_cast<double>(ms), 2.0);
}

TEST(Clock, BlinkPulseFollowsAngleTable) {
    ManualClock clock;
    ScopedManualClock scope(clock);
    struct Case {
        std::int64_t ms;
        double pulse;
    };
    const Case cases[] = {{0, 0.0}, {900, 0.0016}, {450, 1.0}, {1350, 1.0}, {1800, 0.0}};
    for (const Case& c : cases) {
        clock.set(c.ms);
        // The tolerance is below 0.0016, so an exact zero at 900 ms fails, while 1800 ms must be
        // back at zero.
        EXPECT_NEAR(getBlinkPulse(), c.pulse, 0.001) << c.ms;
    }
}

TEST(Clock, ManualClockAdvancesOnSleep) {
    ManualClock clock(100);
    ScopedManualClock scope(clock);
    sleepMs(36);
    EXPECT_EQ(getMilliseconds(), 136);
    sleepMs(0);
    EXPECT_EQ(getMilliseconds(), 136);
    EXPECT_DOUBLE_EQ(getSeconds(), 0.136);
}

TEST(Clock, OtherThreadsSleepForRealWithoutMovingTheManualClock) {
    ManualClock clock(500);
    ScopedManualClock scope(clock);
    std::thread worker([] { sleepMs(20); });
    worker.join();
    EXPECT_EQ(getMilliseconds(), 500);
}
