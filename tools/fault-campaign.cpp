// Single sensor faults drawn at random (sensor x axis x kind x the phase of flight at its onset x seed) on the
// recorded flights and the synthetic rough flight, each replayed through the real sources and the real fusion
// worker with a device's noise. Prints per sensor, kind and phase the largest errors while GOOD after the onset
// (roll, pitch, heading, turn rate) and the time until a level left GOOD, beside the goals (roll and pitch within
// 5 deg, heading within 10 deg, turn rate within 1 deg/s), and the same errors before the onsets.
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
};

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
    // How often the attitude was GOOD before the onsets: checks that flag a sound flight keep the goals by
    // showing nothing.
    int rowsBefore = 0, goodBefore = 0, headingBefore = 0, turnRateBefore = 0;
    std::printf(
        "trial: flight, fault, phase at onset (s): roll pitch heading turn rate max while GOOD, flagged after, "
        "wrong while GOOD until\n");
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
        GoodErrors before;
        const GoodErrors e = runFaultTrial(flight.rows, fault, kWarmUpS, &before);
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
        std::printf("%3d: %s, %s, %s at %.0f: %.1f %.1f %.1f %.1f, %s%.1f, %.1f\n", trial, flight.name.c_str(),
                    describeFault(fault).c_str(), flightPhaseName(phase), fault.onset - flight.rows.front().t,
                    e.rollMax, e.pitchMax, e.headingMax, e.turnRateMax, e.flaggedAfter < 0.0 ? "never " : "",
                    e.flaggedAfter, std::max(0.0, e.wrongWhileGoodUntil));
        std::fflush(stdout);
    }

    std::printf("\n%-14s %-13s %-9s %6s | %6s %6s %7s %6s | %-16s | %-9s | %s\n", "sensor", "kind", "onset", "trials",
                "roll", "pitch", "heading", "turn", "flagged after", "wrong, s", "within goals");
    std::printf("%-14s %-13s %-9s %6s | %6s %6s %7s %6s | %-16s | %-9s |\n", "", "", "", "", "<= 5", "<= 5", "<= 10",
                "<= 1", "slowest s, never", "longest");
    int failed = 0;
    for (const auto& [key, cell] : cells) {
        failed += cell.failed;
        std::printf("%-14s %-13s %-9s %6d | %6.1f %6.1f %7.1f %6.2f | %7.1f %8d | %9.1f | %d of %d\n",
                    faultSensorName(static_cast<FaultSensor>(std::get<0>(key))),
                    faultKindName(static_cast<FaultKind>(std::get<1>(key))),
                    flightPhaseName(static_cast<FlightPhase>(std::get<2>(key))), cell.trials, cell.worst.rollMax,
                    cell.worst.pitchMax, cell.worst.headingMax, cell.worst.turnRateMax, cell.slowestFlag,
                    cell.neverFlagged, cell.longestWrong, cell.trials - cell.failed, cell.trials);
    }
    const auto share = [rowsBefore](int good) { return rowsBefore > 0 ? 100.0 * good / rowsBefore : 0.0; };
    std::printf(
        "before the onsets (no fault): roll %.1f, pitch %.1f, heading %.1f, turn rate %.2f; GOOD in %.1f%% "
        "(attitude), %.1f%% (heading), %.1f%% (turn rate) of the rows\n",
        beforeOnsets.rollMax, beforeOnsets.pitchMax, beforeOnsets.headingMax, beforeOnsets.turnRateMax,
        share(goodBefore), share(headingBefore), share(turnRateBefore));
    std::printf("%d trials outside the goals\n", failed);
    return failed == 0 ? 0 : 1;
}
