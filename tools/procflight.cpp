// Closed-loop flights of the flight procedures, for the figures: chains of two procedures with Next pressed at
// random moments, and starts aligned with the fix's inbound course. Prints, per sweep, how far from each fix the
// guidance took it off (p50, p95, maximum), how far from its last fix each procedure ended, how much longer the
// routes are than the shortest turn-straight-turn path, and every flight that failed a bound, with its seed.
// The wind sweep flies cases drawn whole from the seed (wind, pilot's turn rate, speed, kind, a jump) and prints
// how many end at their last fix within twice their ideal time plus ten minutes, how far off the fixes are passed
// (apart, where the pilot can fly the drawn turns over the ground) and how much the shown distance to go rose.
//
// Usage: procflight [chain|aligned|wind|all] [flights] [first seed]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ProcedureSweep.h"

using namespace altivue;
using namespace altivue::flyer;

namespace {

struct Figures {
    std::vector<double> misses, ends, ratios;
    int flights = 0, failed = 0, endsFar = 0, circles = 0;
    void add(const SweepResult& r) {
        ++flights;
        misses.insert(misses.end(), r.fixMisses.begin(), r.fixMisses.end());
        if (r.endDistance >= 0.0) ends.push_back(r.endDistance);
        ratios.push_back(r.transitionRatio);
        if (r.transitionRatio > 1.05) ++circles;
        if (!r.failure.empty()) {
            ++failed;
            if (failed <= 20) std::printf("  FAILED %s: %s\n", r.flight.describe().c_str(), r.failure.c_str());
        }
    }
    void print(const char* name) const {
        std::printf(
            "%s: %d flights, %d failed; %zu fixes taken off at p50 %.1f m, p95 %.1f m, max %.1f m; "
            "end from last fix p95 %.1f m, max %.1f m; route / shortest p95 %.3f, max %.3f, %d above 1.05\n",
            name, flights, failed, misses.size(), share(misses, 0.5), share(misses, 0.95), share(misses, 1.0),
            share(ends, 0.95), share(ends, 1.0), share(ratios, 0.95), share(ratios, 1.0), circles);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    const int flights = argc > 2 ? std::atoi(argv[2]) : 2000;
    const auto firstSeed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    if (which != "chain" && which != "aligned" && which != "wind" && which != "all") {
        std::fprintf(stderr, "usage: procflight [chain|aligned|wind|all] [flights] [first seed]\n");
        return 2;
    }
    int failed = 0;
    if (which == "wind" || which == "all") {
        Figures calm, windy, asDrawn;
        std::vector<double> rises, overTime;
        for (int i = 0; i < flights; ++i) {
            const auto seed = firstSeed + static_cast<std::uint32_t>(i);
            const WindCase c = drawWindCase(seed);
            const SweepResult r = flyInWind(seed, c);
            const bool inCalm = c.windKt < 1.0 && c.jumpMetres <= 0.0;
            Figures& into = inCalm ? calm : windy;
            into.add(r);
            if (!r.failure.empty() && into.failed <= 20) std::printf("    (%s)\n", c.describe().c_str());
            if (c.turnsAsDrawn() && c.jumpMetres <= 0.0) asDrawn.add(r);
            rises.push_back(r.worstRise);
            overTime.push_back(r.seconds / windTimeBound(r.idealSeconds));
        }
        calm.print("wind sweep, calm, no jump");
        windy.print("wind sweep, wind or a jump");
        asDrawn.print("wind sweep, the pilot turning as drawn over the ground, no jump");
        std::printf(
            "wind sweep: shown distance to go rose p95 %.1f m, max %.1f m; time over bound p95 %.2f, max %.2f\n",
            share(rises, 0.95), share(rises, 1.0), share(overTime, 0.95), share(overTime, 1.0));
        failed += calm.failed + windy.failed;
    }
    if (which == "chain" || which == "all") {
        Figures calm, glitched;
        for (int i = 0; i < flights; ++i) calm.add(flyChain(firstSeed + static_cast<std::uint32_t>(i), false));
        calm.print("chain, calm");
        for (int i = 0; i < flights; ++i) glitched.add(flyChain(firstSeed + static_cast<std::uint32_t>(i), true));
        glitched.print("chain, one glitch");
        failed += calm.failed + glitched.failed;
    }
    if (which == "aligned" || which == "all") {
        Figures aligned;
        for (int i = 0; i < flights; ++i) aligned.add(flyAligned(firstSeed + static_cast<std::uint32_t>(i)));
        aligned.print("aligned start");
        failed += aligned.failed;
    }
    return failed == 0 ? 0 : 1;
}
