// Single sensor faults drawn at random (sensor x axis x kind x the phase of flight at its onset x seed) on the
// recorded flights and the synthetic rough flight, each replayed through the real sources and the real fusion
// worker with a device's noise. Prints per sensor, kind and phase the largest errors while GOOD after the onset
// (roll, pitch, heading, turn rate) and the time until a level left GOOD, beside the goals (roll and pitch within
// 5 deg, heading within 10 deg, turn rate within 1 deg/s), and the same errors before the onsets. A trial with
// nothing GOOD after its onset is not judged, and counted as such. Per flight, the rows from a minute in to the
// onsets (no fault yet) are held to a typical receiver's availability goals. Exits 1 when a trial or a flight
// misses its goals.
//   fault-campaign [--flights DIR] [--pattern FILE] [--trials N] [--seed N] [--only NAME]

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/FaultInjection.h"
#include "fusion/lab/MotionReplay.h"

using namespace altivue;

namespace {

constexpr double kWarmUpS = 30.0;
// Onsets fall this far into a flight at the earliest (after the fusion settled), and leave this much after them.
constexpr double kEarliestOnsetS = 60.0;
constexpr double kLatestOnsetS = 150.0;

struct Cell {
    int trials = 0;
    GoodErrors worst;
    double slowestFlag = 0.0;
    double longestWrong = 0.0;  // s after the onset a value was still GOOD beyond its goal
    int neverFlagged = 0;
    int failed = 0;
    int notJudged = 0;  // nothing was GOOD after the onset: the trial shows nothing either way
};

// Per flight, the rows from a minute in to the onsets (no fault yet), for the availability goals.
struct Availability {
    GoodErrors sum;
    bool rough = false;
};

void addAvailability(Availability& a, const GoodErrors& e) {
    a.sum.rows += e.rows;
    a.sum.goodAttitudeRows += e.goodAttitudeRows;
    a.sum.goodHeadingRows += e.goodHeadingRows;
    a.sum.goodTurnRateRows += e.goodTurnRateRows;
    for (int k = 0; k < 3; ++k) a.sum.longestNotGood[k] = std::max(a.sum.longestNotGood[k], e.longestNotGood[k]);
}

void keepWorst(GoodErrors& worst, const GoodErrors& e) {
    worst.rollMax = std::max(worst.rollMax, e.rollMax);
    worst.pitchMax = std::max(worst.pitchMax, e.pitchMax);
    worst.headingMax = std::max(worst.headingMax, e.headingMax);
    worst.turnRateMax = std::max(worst.turnRateMax, e.turnRateMax);
}

}  // namespace

int main(int argc, char** argv) {
    ProofOptions options;
    options.folder = std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/flights";
    std::vector<ProofFlight> flights;
    if (!parseProofOptions(argc, argv,
                           "fault-campaign [--flights DIR] [--pattern FILE] [--trials N] [--seed N] [--only FLIGHT]",
                           options, flights)) {
        return 2;
    }
    const std::uint32_t seed = options.seed;
    const int trials = options.trials;

    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::map<std::tuple<int, int, int>, Cell> cells;
    GoodErrors beforeOnsets;
    std::map<std::string, Availability> availability;
    // How often the attitude was GOOD before the onsets: checks that flag a sound flight keep the goals by
    // showing nothing.
    int rowsBefore = 0, goodBefore = 0, headingBefore = 0, turnRateBefore = 0;
    std::printf(
        "trial: flight, fault, phase at onset (s): roll pitch heading turn rate max while GOOD, flagged after, "
        "wrong while GOOD until; share of the rows after the onset that attitude/heading/turn rate were GOOD\n");
    for (int trial = 0; trial < trials; ++trial) {
        Fault fault;
        do {
            fault.sensor = static_cast<FaultSensor>(pick(kFaultSensorCount));
            fault.kind = static_cast<FaultKind>(pick(kFaultKindCount));
        } while (!faultSuits(fault.sensor, fault.kind));
        fault.axis = pick(3);
        fault.sign = pick(2) == 0 ? 1.0 : -1.0;
        fault.seed = seed * 1000u + static_cast<std::uint32_t>(trial);
        const FlightPhase phase = static_cast<FlightPhase>(pick(kFlightPhaseCount));
        const ProofFlight& flight = flights[static_cast<std::size_t>(pick(static_cast<int>(flights.size())))];
        const double earliest = flight.rows.front().t + kEarliestOnsetS +
                                std::uniform_real_distribution<double>(0.0, kLatestOnsetS - kEarliestOnsetS)(random);
        fault.onset = findPhase(flight.rows, phase, earliest);
        if (fault.onset < 0.0) fault.onset = findPhase(flight.rows, phase, flight.rows.front().t + kEarliestOnsetS);
        if (fault.onset < 0.0) continue;  // the flight has no such phase
        GoodErrors before, beforeAfterMinute;
        const GoodErrors e = runFaultTrial(flight.rows, fault, kWarmUpS, &before, &beforeAfterMinute);
        Availability& available = availability[flight.name];
        available.rough = flight.rough;
        addAvailability(available, beforeAfterMinute);
        keepWorst(beforeOnsets, before);
        rowsBefore += before.rows;
        goodBefore += before.goodAttitudeRows;
        headingBefore += before.goodHeadingRows;
        turnRateBefore += before.goodTurnRateRows;
        Cell& cell = cells[{static_cast<int>(fault.sensor), static_cast<int>(fault.kind), static_cast<int>(phase)}];
        ++cell.trials;
        keepWorst(cell.worst, e);
        if (e.flaggedAfter < 0.0) {
            ++cell.neverFlagged;
        } else {
            cell.slowestFlag = std::max(cell.slowestFlag, e.flaggedAfter);
        }
        cell.longestWrong = std::max(cell.longestWrong, e.wrongWhileGoodUntil);
        if (!meetsFaultGoals(e)) ++cell.failed;
        const bool judged = !nothingGood(e);
        if (!judged) ++cell.notJudged;
        const auto share = [&e](int good) { return e.rows > 0 ? 100.0 * good / e.rows : 0.0; };
        std::printf("%3d: %s, %s, %s at %.0f: %.1f %.1f %.1f %.1f, %s%.1f, %.1f; GOOD %.0f/%.0f/%.0f%%%s\n", trial,
                    flight.name.c_str(), describeFault(fault).c_str(), flightPhaseName(phase),
                    fault.onset - flight.rows.front().t, e.rollMax, e.pitchMax, e.headingMax, e.turnRateMax,
                    e.flaggedAfter < 0.0 ? "never " : "", e.flaggedAfter, std::max(0.0, e.wrongWhileGoodUntil),
                    share(e.goodAttitudeRows), share(e.goodHeadingRows), share(e.goodTurnRateRows),
                    judged ? "" : ", not judged");
        std::fflush(stdout);
    }

    std::printf("\n%-14s %-13s %-9s %6s | %6s %6s %7s %6s | %-16s | %-9s | %s\n", "sensor", "kind", "onset", "trials",
                "roll", "pitch", "heading", "turn", "flagged after", "wrong, s", "within goals");
    std::printf("%-14s %-13s %-9s %6s | %6s %6s %7s %6s | %-16s | %-9s |\n", "", "", "", "", "<= 5", "<= 5", "<= 10",
                "<= 1", "slowest s, never", "longest");
    int failed = 0, notJudged = 0;
    for (const auto& [key, cell] : cells) {
        failed += cell.failed;
        notJudged += cell.notJudged;
        std::printf("%-14s %-13s %-9s %6d | %6.1f %6.1f %7.1f %6.2f | %7.1f %8d | %9.1f | %d of %d judged%s\n",
                    faultSensorName(static_cast<FaultSensor>(std::get<0>(key))),
                    faultKindName(static_cast<FaultKind>(std::get<1>(key))),
                    flightPhaseName(static_cast<FlightPhase>(std::get<2>(key))), cell.trials, cell.worst.rollMax,
                    cell.worst.pitchMax, cell.worst.headingMax, cell.worst.turnRateMax, cell.slowestFlag,
                    cell.neverFlagged, cell.longestWrong, cell.trials - cell.notJudged - cell.failed,
                    cell.trials - cell.notJudged,
                    cell.notJudged > 0 ? (", " + std::to_string(cell.notJudged) + " not judged").c_str() : "");
    }
    // The flights before the onsets, a panel receiver's fixes: as often GOOD as a typical receiver must give.
    int unavailable = 0;
    std::printf(
        "\nbefore the onsets, from a minute in: GOOD %% of the rows (attitude, heading, turn rate), longest "
        "stretch not GOOD (s)\n");
    for (const auto& entry : availability) {
        const std::string& name = entry.first;
        const Availability& a = entry.second;
        std::string shortfall;
        const bool met = meetsAvailability(a.sum, availabilityGoals(ReceiverClass::Typical, a.rough), shortfall);
        unavailable += met ? 0 : 1;
        const auto share = [&a](int good) { return a.sum.rows > 0 ? 100.0 * good / a.sum.rows : 0.0; };
        std::printf("%-22s %-6s %5.1f %5.1f %5.1f | %5.0f %5.0f %5.0f | %s%s\n", name.c_str(),
                    a.rough ? "rough" : "calm", share(a.sum.goodAttitudeRows), share(a.sum.goodHeadingRows),
                    share(a.sum.goodTurnRateRows), a.sum.longestNotGood[0], a.sum.longestNotGood[1],
                    a.sum.longestNotGood[2], met ? "ok" : "too rarely GOOD: ", shortfall.c_str());
    }
    const auto share = [rowsBefore](int good) { return rowsBefore > 0 ? 100.0 * good / rowsBefore : 0.0; };
    std::printf(
        "before the onsets (no fault): roll %.1f, pitch %.1f, heading %.1f, turn rate %.2f; GOOD in %.1f%% "
        "(attitude), %.1f%% (heading), %.1f%% (turn rate) of the rows\n",
        beforeOnsets.rollMax, beforeOnsets.pitchMax, beforeOnsets.headingMax, beforeOnsets.turnRateMax,
        share(goodBefore), share(headingBefore), share(turnRateBefore));
    std::printf(
        "%d trials outside the goals, %d not judged (nothing GOOD after the onset); %d flights below the "
        "availability goals before the onsets\n",
        failed, notJudged, unavailable);
    return failed == 0 && unavailable == 0 ? 0 : 1;
}
