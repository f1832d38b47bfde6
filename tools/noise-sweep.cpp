// Replays every flight through the fusion engine with a device's sensor noise and receivers of growing noise, one
// receiver error at a time and all at once, and prints per flight and receiver the roll RMS in turns, the roll
// maximum and the heading RMS where published as the heading, each only while its level is GOOD, beside the
// goals (roll RMS in turns <= 2 deg, maximum <= 5 deg, heading <= 3 deg RMS, turn rate within 1 deg/s), and the share
// of the rows after the first minute that attitude, heading and turn rate were GOOD with their longest stretch not
// GOOD (s), against the availability goals of the receiver's class (typical: course noise up to 0.3 deg; poor: up
// to 1 deg; none beyond) on a calm or a rough flight. Exits 1 when a row misses either kind of goal.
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
    // The availability goals it is held to: a typical receiver's, a poor one's, or none.
    ReceiverClass receiverClass = ReceiverClass::Typical;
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
        {"course 0.5 deg", receiver(0.5, 0.1, 3.0, 1.0, 0.0), false, "", ReceiverClass::Poor},
        {"course 1.0 deg", receiver(1.0, 0.1, 3.0, 1.0, 0.0), true, "", ReceiverClass::Poor},
        {"course 1.5 deg", receiver(1.5, 0.1, 3.0, 1.0, 0.0), false, "", ReceiverClass::Beyond},
        {"speed 0.3 m/s", receiver(0.0, 0.3, 3.0, 1.0, 0.0), false, "", ReceiverClass::Poor},
        {"speed 0.5 m/s", receiver(0.0, 0.5, 3.0, 1.0, 0.0), false, "fg-c172-crosswind", ReceiverClass::Beyond},
        {"position 10 m", receiver(0.0, 0.1, 10.0, 1.0, 0.0), false, "", ReceiverClass::Poor},
        {"2 Hz", receiver(0.0, 0.1, 3.0, 2.0, 0.0), false},
        {"5 Hz", receiver(0.0, 0.1, 3.0, 5.0, 0.0), false, "fg-c172-gusty"},
        {"latency 0.1 s", receiver(0.0, 0.1, 3.0, 1.0, 0.1), false},
        {"latency 0.3 s", receiver(0.0, 0.1, 3.0, 1.0, 0.3), false, "", ReceiverClass::Poor},
        {"5 Hz, course 1.0 deg", receiver(1.0, 0.3, 3.0, 5.0, 0.1), false, "", ReceiverClass::Poor},
        {"all at their worst", receiver(1.5, 0.5, 10.0, 1.0, 0.3), false, "", ReceiverClass::Beyond},
        // Beyond the sweep's range: receivers the attitude cannot be vouched for with.
        {"course 3 deg", receiver(3.0, 0.1, 3.0, 1.0, 0.0), false, "", ReceiverClass::Beyond},
        {"course 5 deg, speed 1 m/s", receiver(5.0, 1.0, 3.0, 1.0, 0.0), false, "", ReceiverClass::Beyond},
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

    int failed = 0, unavailable = 0;
    std::printf("%-22s %-22s %6s | %9s %8s %9s %9s | %-17s | %-17s | %s\n", "flight", "receiver", "set", "roll turn",
                "roll max", "heading", "turn rate", "GOOD % after 1 min", "longest not GOOD", "verdict");
    std::printf("%-22s %-22s %6s | %9s %8s %9s %9s | %5s %5s %5s | %5s %5s %5s |\n", "", "", "", "RMS <= 2", "<= 5",
                "RMS <= 3", "max <= 1", "att", "hdg", "turn", "att", "hdg", "turn");
    for (const ProofFlight& f : flights) {
        for (const Point& p : points()) {
            if (!options.point.empty() && options.point != p.name) continue;
            ReceiverNoise noise = p.noise;
            noise.seed = options.seed;
            GoodErrors minute;
            const GoodErrors e = runNoiseTrial(f.rows, noise, kWarmUpS, &minute);
            const bool ok = meetsNoiseGoals(e);
            failed += ok ? 0 : 1;
            std::string shortfall;
            const bool available = meetsAvailability(minute, availabilityGoals(p.receiverClass, f.rough), shortfall);
            unavailable += available ? 0 : 1;
            const auto share = [&minute](int good) { return minute.rows > 0 ? 100.0 * good / minute.rows : 0.0; };
            std::printf("%-22s %-22s %6s | %9.2f %8.2f %9.2f %9.2f | %5.1f %5.1f %5.1f | %5.0f %5.0f %5.0f | %s%s%s\n",
                        f.name.c_str(), p.name, (f.tuning && p.tuning) || f.name == p.tunedOn ? "tuning" : "held",
                        e.rollTurnRms, e.rollMax, e.headingRms, e.turnRateMax, share(minute.goodAttitudeRows),
                        share(minute.goodHeadingRows), share(minute.goodTurnRateRows), minute.longestNotGood[0],
                        minute.longestNotGood[1], minute.longestNotGood[2], ok ? "ok" : "NOT MET",
                        available ? "" : "; too rarely GOOD: ", shortfall.c_str());
            if (options.why) printDoubts(e);
            std::fflush(stdout);
        }
    }
    std::printf("%d trials outside the goals while GOOD; %d below the availability goals\n", failed, unavailable);
    return failed == 0 && unavailable == 0 ? 0 : 1;
}
