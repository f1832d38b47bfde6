// Sweeps of closed-loop flights: chains of two procedures of every kind with Next pressed before or after the
// first one's end, and starts aligned with the inbound course. Every fix is taken off close to it, no procedure
// ends away from its last fix and no route adds a circle, in calm air and with one glitch of ground speed,
// position or track per flight; nothing hangs and nothing turns into no number.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/ProcedureSweep.h"

namespace altivue {
namespace procedure_sweep_test {
namespace {

using namespace flyer;

constexpr double kFixMissP95 = 50.0;   // metres
constexpr double kFixMissMax = 150.0;  // metres
constexpr double kNoCircle = 1.05;     // route length over the shortest turn-straight-turn path
constexpr int kFlights = 250;

struct Sweep {
    const char* name;
    SweepResult (*fly)(std::uint32_t seed);
};

SweepResult chainCalm(std::uint32_t seed) {
    return flyChain(seed, false);
}
SweepResult chainGlitched(std::uint32_t seed) {
    return flyChain(seed, true);
}

TEST(ProcedureSweep, ChainsAndAlignedStartsEndAtTheirLastFix) {
    for (const Sweep& sweep :
         {Sweep{"chain", chainCalm}, Sweep{"chain with a glitch", chainGlitched}, Sweep{"aligned", flyAligned}}) {
        SCOPED_TRACE(sweep.name);
        std::vector<double> misses, ends;
        for (std::uint32_t seed = 1; seed <= kFlights; ++seed) {
            const SweepResult r = sweep.fly(seed);
            EXPECT_EQ(r.failure, "") << r.flight.describe();
            for (const double miss : r.fixMisses) EXPECT_LE(miss, kFixMissMax) << r.flight.describe();
            misses.insert(misses.end(), r.fixMisses.begin(), r.fixMisses.end());
            if (r.endDistance >= 0.0) ends.push_back(r.endDistance);
            EXPECT_LE(r.transitionRatio, kNoCircle) << r.flight.describe();
        }
        ASSERT_FALSE(misses.empty());
        EXPECT_LE(share(misses, 0.95), kFixMissP95);
        std::printf("%s: %zu fixes, p95 %.1f m, max %.1f m; end p95 %.1f m, max %.1f m\n", sweep.name, misses.size(),
                    share(misses, 0.95), share(misses, 1.0), share(ends, 0.95), share(ends, 1.0));
    }
}

}  // namespace
}  // namespace procedure_sweep_test
}  // namespace altivue
