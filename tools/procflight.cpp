// Closed-loop flights of the flight procedures, for the figures: chains of two procedures with Next pressed at
// random moments, and starts aligned with the fix's inbound course. Prints, per sweep, how far from each fix the
// guidance took it off (p50, p95, maximum), how far from its last fix each procedure ended, how much longer the
// routes are than the shortest turn-straight-turn path, and every flight that failed a bound, with its seed.
// The wind sweep flies cases drawn whole from the seed (wind, pilot's turn rate, speed, kind, a jump) and prints
// how many end at their last fix within twice their ideal time plus ten minutes, how far off the fixes are passed
// (apart, where the pilot can fly the drawn turns over the ground) and how much the shown distance to go rose.
//
// The slow sweep forces the case hardest to end: finals, holdings and traffic circuits at 45 to 60 kt in 35 to 40 kt
// of wind, the pilot flying the course as the heading (drawSlowWindCase); per kind, it prints how many end and the
// same figures, and the seeds of those that do not.
//
// procflight trace wind|chain|glitch SEED [chain top speed] flies that sweep's flight of the seed alone and prints its
// route and each step: the step's number, where the aircraft is (metres east and north of the start), its heading, the
// course shown, the active leg and the distance to go.
//
// The chains are flown at 50 kt to the top speed given (250 kt unless told).
//
// Usage: procflight [chain|aligned|wind|all] [flights] [first seed] [chain top speed] |
//        procflight slow [flights] [first seed] [final|holding|circuit] |
//        procflight trace wind|chain|glitch SEED [chain top speed] |
//        procflight trace slow SEED [final|holding|circuit]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProcedureSweep.h"

using namespace altivue;
using namespace altivue::flyer;

namespace {

constexpr std::size_t kWorstShown = 5;

struct Figures {
    std::vector<double> misses, ends, ratios;
    int flights = 0, failed = 0, endsFar = 0, circles = 0;
    double worst = -1.0;
    std::uint32_t worstSeed = 0;
    // The flights that passed a fix farthest off, worst first.
    std::vector<std::pair<double, std::string>> worstFlights;
    void add(const SweepResult& r) {
        ++flights;
        misses.insert(misses.end(), r.fixMisses.begin(), r.fixMisses.end());
        if (!r.fixMisses.empty()) {
            const double most = *std::max_element(r.fixMisses.begin(), r.fixMisses.end());
            worstFlights.emplace_back(most, r.flight.describe());
            std::sort(worstFlights.begin(), worstFlights.end(), std::greater<>());
            if (worstFlights.size() > kWorstShown) worstFlights.pop_back();
        }
        for (const double miss : r.fixMisses) {
            if (miss > worst) {
                worst = miss;
                worstSeed = r.flight.seed;
            }
        }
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
            "end from last fix p95 %.1f m, max %.1f m; route / shortest p95 %.3f, max %.3f, %d above 1.05; "
            "worst fix at seed %u\n",
            name, flights, failed, misses.size(), share(misses, 0.5), share(misses, 0.95), share(misses, 1.0),
            share(ends, 0.95), share(ends, 1.0), share(ratios, 0.95), share(ratios, 1.0), circles, worstSeed);
        for (const auto& [miss, flight] : worstFlights) std::printf("  %.1f m: %s\n", miss, flight.c_str());
    }
};

// Prints each step of one flight, and the route at its first step and whenever it is built anew.
std::function<void(const Flyer&, const IProcedure&)> stepPrinter() {
    auto route = std::make_shared<Route>();
    auto t = std::make_shared<double>(0.0);
    return [route, t](const Flyer& f, const IProcedure& p) {
        const Route now = p.getRoute();
        if (now.size() != route->size() ||
            (!now.empty() && (now[0].longitude != (*route)[0].longitude || now[0].latitude != (*route)[0].latitude))) {
            *route = now;
            for (std::size_t i = 0; i < now.size(); ++i) {
                const Vector2d at = toSphereFrame(kPlaceLon, kPlaceLat, now[i].longitude, now[i].latitude);
                std::printf("  point %2zu  %9.1f %9.1f  course %5.1f\n", i, at.X, at.Y, now[i].course);
            }
        }
        const Vector2d at = toSphereFrame(kPlaceLon, kPlaceLat, f.longitude(), f.latitude());
        std::printf("%7.1f  %9.1f %9.1f  heading %5.1f  course %6.1f  leg %2zu  to go %.3f NM\n", *t, at.X, at.Y,
                    f.heading(), p.getCourse(), p.getActiveLeg(), p.getRemainingDistance());
        *t += 1.0;
    };
}

// The kinds the slow sweep flies, by name; all three for none.
std::vector<Kind> slowKinds(const char* name) {
    std::vector<Kind> kinds;
    for (const Kind k : {Kind::kFinal, Kind::kHolding, Kind::kCircuit}) {
        if (name == nullptr || name == std::string(kindName(k))) kinds.push_back(k);
    }
    return kinds;
}

// Flies the slow sweep of each kind; returns how many flights failed.
int slowSweep(const std::vector<Kind>& kinds, int flights, std::uint32_t firstSeed) {
    int failed = 0;
    for (const Kind kind : kinds) {
        Figures figures;
        std::vector<double> overTime;
        std::vector<std::uint32_t> failedSeeds;
        for (int i = 0; i < flights; ++i) {
            const auto seed = firstSeed + static_cast<std::uint32_t>(i);
            const WindCase c = drawSlowWindCase(seed, kind);
            const SweepResult r = flyInWind(seed, c);
            figures.add(r);
            if (!r.failure.empty()) {
                failedSeeds.push_back(seed);
                if (figures.failed <= 20) std::printf("    (%s)\n", c.describe().c_str());
            }
            overTime.push_back(r.seconds / windTimeBound(r.idealSeconds));
        }
        const std::string name = std::string("slow, ") + kindName(kind);
        figures.print(name.c_str());
        std::printf("%s: %d of %d ended; time over bound p50 %.2f, p95 %.2f, max %.2f; failed seeds:", name.c_str(),
                    figures.flights - figures.failed, figures.flights, share(overTime, 0.5), share(overTime, 0.95),
                    share(overTime, 1.0));
        for (const std::uint32_t seed : failedSeeds) std::printf(" %u", seed);
        std::printf("\n");
        failed += figures.failed;
    }
    return failed;
}

int trace(const std::string& which, std::uint32_t seed, double topSpeed, const char* kind) {
    SweepResult r;
    if (which == "slow") {
        const std::vector<Kind> kinds = slowKinds(kind != nullptr ? kind : "final");
        if (kinds.empty()) {
            std::fprintf(stderr, "trace slow: final, holding or circuit\n");
            return 2;
        }
        const WindCase c = drawSlowWindCase(seed, kinds.front());
        std::printf("seed %u: %s\n", seed, c.describe().c_str());
        r = flyInWind(seed, c, stepPrinter());
    } else if (which == "wind") {
        const WindCase c = drawWindCase(seed);
        std::printf("seed %u: %s\n", seed, c.describe().c_str());
        r = flyInWind(seed, c, stepPrinter());
    } else if (which == "chain" || which == "glitch") {
        r = flyChain(seed, which == "glitch", stepPrinter(), topSpeed);
    } else {
        std::fprintf(stderr, "trace: wind, slow, chain or glitch\n");
        return 2;
    }
    std::printf("%s\nfixes passed at", r.flight.describe().c_str());
    for (const double miss : r.fixMisses) std::printf(" %.1f m", miss);
    std::printf("; %.0f s (ideal %.0f s); %s\n", r.seconds, r.idealSeconds,
                r.failure.empty() ? "ended" : r.failure.c_str());
    return r.failure.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    if (which == "trace" && argc > 3) {
        const bool slow = std::string(argv[2]) == "slow";
        return trace(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                     argc > 4 && !slow ? std::atof(argv[4]) : 250.0, argc > 4 && slow ? argv[4] : nullptr);
    }
    const int flights = argc > 2 ? std::atoi(argv[2]) : 2000;
    const auto firstSeed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    if (which == "slow") {
        const std::vector<Kind> kinds = slowKinds(argc > 4 ? argv[4] : nullptr);
        if (!kinds.empty()) return slowSweep(kinds, flights, firstSeed) == 0 ? 0 : 1;
    }
    const double topSpeed = argc > 4 ? std::atof(argv[4]) : 250.0;
    if (which != "chain" && which != "aligned" && which != "wind" && which != "all") {
        std::fprintf(stderr,
                     "usage: procflight [chain|aligned|wind|all] [flights] [first seed] [chain top speed]\n"
                     "       procflight slow [flights] [first seed] [final|holding|circuit]\n"
                     "       procflight trace wind|chain|glitch SEED [chain top speed]\n"
                     "       procflight trace slow SEED [final|holding|circuit]\n");
        return 2;
    }
    int failed = 0;
    if (which == "wind" || which == "all") {
        Figures calm, windy, asDrawnCalm, asDrawnWind;
        std::vector<double> rises, overTime;
        for (int i = 0; i < flights; ++i) {
            const auto seed = firstSeed + static_cast<std::uint32_t>(i);
            const WindCase c = drawWindCase(seed);
            const SweepResult r = flyInWind(seed, c);
            const bool inCalm = c.windKt < 1.0 && c.jumpMetres <= 0.0;
            Figures& into = inCalm ? calm : windy;
            into.add(r);
            if (!r.failure.empty() && into.failed <= 20) std::printf("    (%s)\n", c.describe().c_str());
            if (c.turnsAsDrawn() && c.jumpMetres <= 0.0) (inCalm ? asDrawnCalm : asDrawnWind).add(r);
            rises.push_back(r.worstRise);
            overTime.push_back(r.seconds / windTimeBound(r.idealSeconds));
        }
        calm.print("wind sweep, calm, no jump");
        windy.print("wind sweep, wind or a jump");
        asDrawnCalm.print("wind sweep, the pilot turning as drawn, calm, no jump");
        asDrawnWind.print("wind sweep, the pilot turning as drawn over the ground, wind, no jump");
        std::printf(
            "wind sweep: shown distance to go rose p95 %.1f m, max %.1f m; time over bound p95 %.2f, max %.2f\n",
            share(rises, 0.95), share(rises, 1.0), share(overTime, 0.95), share(overTime, 1.0));
        failed += calm.failed + windy.failed;
    }
    if (which == "chain" || which == "all") {
        Figures calm, glitched;
        for (int i = 0; i < flights; ++i) {
            calm.add(flyChain(firstSeed + static_cast<std::uint32_t>(i), false, nullptr, topSpeed));
        }
        calm.print("chain, calm");
        for (int i = 0; i < flights; ++i) {
            glitched.add(flyChain(firstSeed + static_cast<std::uint32_t>(i), true, nullptr, topSpeed));
        }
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
