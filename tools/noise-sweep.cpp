// Replays every flight through the fusion engine with a device's sensor noise and receivers of growing noise, one
// receiver error at a time and all at once, and prints per flight and receiver the roll RMS in turns, the roll
// maximum and the heading RMS where published as the heading, each only while its level is GOOD, beside the
// goals (roll RMS in turns <= 2 deg, maximum <= 5 deg, heading <= 3 deg RMS, turn rate within 1 deg/s), and the share
// of the rows that attitude, heading and turn rate were GOOD with their longest stretch not GOOD (s).
//   noise-sweep [--flights DIR] [--pattern FILE] [--seed N] [--only FLIGHT] [--point RECEIVER] [--why]
// The flights: every recording of DIR (default tests/data/flights of the source tree), the outside recording
// fg-c172-pattern where given, and the synthetic rough flight of the seed. Rows marked "tuning" are the flights
// and receivers the fusion's noise handling was chosen on; the others are held out. --point takes a receiver's
// whole name; --why prints under each row the doubts that held each value below GOOD, with their share of the rows.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/FaultInjection.h"
#include "fusion/lab/MotionReplay.h"

using namespace altivue;

namespace {

constexpr double kWarmUpS = 30.0;

struct Point {
    const char* name;
    ReceiverNoise noise;
    bool tuning;
    const char* tunedOn = "";  // a flight besides the tuning ones on which this receiver was looked into
};

ReceiverNoise receiver(double course, double speed, double position, double rate, double latency) {
    ReceiverNoise n;
    n.courseDeg = course;
    n.speed = speed;
    n.position = position;
    n.rateHz = rate;
    n.latency = latency;
    return n;
}

// A panel-mount receiver (0.1 m/s, 3 m, 1 Hz), then one error grown at a time, then all at their worst, then two
// receivers noisier than any the goals hold for.
const std::vector<Point>& points() {
    static const std::vector<Point> list = {
        {"panel receiver", receiver(0.0, 0.1, 3.0, 1.0, 0.0), true},
        {"course 0.3 deg", receiver(0.3, 0.1, 3.0, 1.0, 0.0), false},
        {"course 0.5 deg", receiver(0.5, 0.1, 3.0, 1.0, 0.0), false},
        {"course 1.0 deg", receiver(1.0, 0.1, 3.0, 1.0, 0.0), true},
        {"course 1.5 deg", receiver(1.5, 0.1, 3.0, 1.0, 0.0), false},
        {"speed 0.3 m/s", receiver(0.0, 0.3, 3.0, 1.0, 0.0), false},
        {"speed 0.5 m/s", receiver(0.0, 0.5, 3.0, 1.0, 0.0), false, "fg-c172-crosswind"},
        {"position 10 m", receiver(0.0, 0.1, 10.0, 1.0, 0.0), false},
        {"2 Hz", receiver(0.0, 0.1, 3.0, 2.0, 0.0), false},
        {"5 Hz", receiver(0.0, 0.1, 3.0, 5.0, 0.0), false, "fg-c172-gusty"},
        {"latency 0.1 s", receiver(0.0, 0.1, 3.0, 1.0, 0.1), false},
        {"latency 0.3 s", receiver(0.0, 0.1, 3.0, 1.0, 0.3), false},
        {"5 Hz, course 1.0 deg", receiver(1.0, 0.3, 3.0, 5.0, 0.1), false},
        {"all at their worst", receiver(1.5, 0.5, 10.0, 1.0, 0.3), false},
        // Beyond the sweep's range: receivers the attitude cannot be vouched for with.
        {"course 3 deg", receiver(3.0, 0.1, 3.0, 1.0, 0.0), false},
        {"course 5 deg, speed 1 m/s", receiver(5.0, 1.0, 3.0, 1.0, 0.0), false},
    };
    return list;
}

// Per value, the doubts that held it below GOOD in at least 1 % of the rows, most first.
void printDoubts(const GoodErrors& e) {
    static const char* const values[3] = {"attitude", "heading", "turn rate"};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::pair<int, int>> held;
        for (int d = 0; d < kDoubtCount; ++d) {
            if (e.doubtRows[k][d] * 100 >= e.rows && e.rows > 0) held.push_back({e.doubtRows[k][d], d});
        }
        std::sort(held.rbegin(), held.rend());
        std::printf("    %-9s not GOOD by:", values[k]);
        for (const auto& [rows, d] : held) {
            std::printf(" %s %.0f%%", doubtName(static_cast<Doubt>(d)), 100.0 * rows / e.rows);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    ProofOptions options;
    options.folder = std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/flights";
    std::vector<ProofFlight> flights;
    if (!parseProofOptions(
            argc, argv,
            "noise-sweep [--flights DIR] [--pattern FILE] [--seed N] [--only FLIGHT] [--point RECEIVER] [--why]",
            options, flights)) {
        return 2;
    }

    int failed = 0;
    std::printf("%-22s %-22s %6s | %9s %8s %9s %9s | %-17s | %-17s | %s\n", "flight", "receiver", "set", "roll turn",
                "roll max", "heading", "turn rate", "GOOD %", "longest not GOOD", "verdict");
    std::printf("%-22s %-22s %6s | %9s %8s %9s %9s | %5s %5s %5s | %5s %5s %5s |\n", "", "", "", "RMS <= 2", "<= 5",
                "RMS <= 3", "max <= 1", "att", "hdg", "turn", "att", "hdg", "turn");
    for (const ProofFlight& f : flights) {
        for (const Point& p : points()) {
            if (!options.point.empty() && options.point != p.name) continue;
            ReceiverNoise noise = p.noise;
            noise.seed = options.seed;
            const GoodErrors e = runNoiseTrial(f.rows, noise, kWarmUpS);
            const bool ok = meetsNoiseGoals(e);
            failed += ok ? 0 : 1;
            const auto share = [&e](int good) { return e.rows > 0 ? 100.0 * good / e.rows : 0.0; };
            std::printf("%-22s %-22s %6s | %9.2f %8.2f %9.2f %9.2f | %5.1f %5.1f %5.1f | %5.0f %5.0f %5.0f | %s\n",
                        f.name.c_str(), p.name, (f.tuning && p.tuning) || f.name == p.tunedOn ? "tuning" : "held",
                        e.rollTurnRms, e.rollMax, e.headingRms, e.turnRateMax, share(e.goodAttitudeRows),
                        share(e.goodHeadingRows), share(e.goodTurnRateRows), e.longestNotGood[0], e.longestNotGood[1],
                        e.longestNotGood[2], ok ? "ok" : "NOT MET");
            if (options.why) printDoubts(e);
            std::fflush(stdout);
        }
    }
    std::printf("%d trials outside the goals\n", failed);
    return failed == 0 ? 0 : 1;
}
