// The program clock against steps of the wall clock: this test program's clock_gettime shifts the wall clock
// by a step the test sets, as NTP or a time set from a receiver would.

#include <atomic>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Clock.h"

namespace {
std::atomic<long> wallStepSeconds{0};
}

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
    const long r = syscall(SYS_clock_gettime, id, ts);
    if (r == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) ts->tv_sec += wallStepSeconds.load();
    return static_cast<int>(r);
}

TEST(ClockStep, AWallClockStepDoesNotMoveTheProgramClock) {
    for (const long step : {-3600L, 3600L}) {
        wallStepSeconds = 0;
        const double before = altivue::getSeconds();
        const std::int64_t beforeMs = altivue::getMilliseconds();
        wallStepSeconds = step;
        const double after = altivue::getSeconds();
        const std::int64_t afterMs = altivue::getMilliseconds();
        wallStepSeconds = 0;
        EXPECT_GE(after, before) << step;
        EXPECT_LT(after - before, 1.0) << step;
        EXPECT_GE(afterMs, beforeMs) << step;
        EXPECT_LT(afterMs - beforeMs, 1000) << step;
    }
}
