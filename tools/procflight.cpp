// Closed-loop flights of the flight procedures, for the figures: chains of two procedures with Next pressed at
// random moments, and starts aligned with the fix's inbound course. Prints, per sweep, how far from each fix the
// guidance took it off (p50, p95, maximum), how far from its last fix each procedure ended, how much longer the
// routes are than the shortest turn-straight-turn path, and every flight that failed a bound, with its seed.
//
// Usage: procflight [chain|aligned|all] [flights] [first seed]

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
    if (which != "chain" && which != "aligned" && which != "all") {
        std::fprintf(stderr, "usage: procflight [chain|aligned|all] [flights] [first seed]\n");
        return 2;
    }
    int failed = 0;
    if (which != "aligned") {
        Figures calm, glitched;
        for (int i = 0; i < flights; ++i) calm.add(flyChain(firstSeed + static_cast<std::uint32_t>(i), false));
        calm.print("chain, calm");
        for (int i = 0; i < flights; ++i) glitched.add(flyChain(firstSeed + static_cast<std::uint32_t>(i), true));
        glitched.print("chain, one glitch");
        failed += calm.failed + glitched.failed;
    }
    if (which != "chain") {
        Figures aligned;
        for (int i = 0; i < flights; ++i) aligned.add(flyAligned(firstSeed + static_cast<std::uint32_t>(i)));
        aligned.print("aligned start");
        failed += aligned.failed;
    }
    return failed == 0 ? 0 : 1;
}
