// The fixes' own times on the worker's clock: a receiver clock that steps is placed again by the distance flown,
// a delivery that lags is a delay, and neither is mistaken for the other or for a position that jumps.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "fusion/fixes/FixTiming.h"

namespace altivue {
namespace {

constexpr double kFlightSpeed = 50.0;  // m/s, flying north
constexpr double kMetresPerDegreeLatitude = 6371000.0 * 3.14159265358979 / 180.0;
constexpr double kFaultAt = 60.0;  // s: the fault's first fix

// One fix a second as a receiver sends it: when it is measured (s), what its clock says, when it arrives,
// where it is (north of the start, m).
struct SentFix {
    double measured, receiverTime, arrival, north;
};

struct Outcome {
    std::vector<double> placed;  // the fixes' times on the worker's clock
    std::vector<bool> doubted;   // right after each fix
    std::vector<bool> changed;
};

Outcome run(const std::function<void(SentFix&)>& fault, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::normal_distribution<double> jitter(0.0, 0.02);
    FixTiming timing;
    Outcome o;
    for (int i = 0; i < 120; ++i) {
        // The receiver's clock runs 1000 s ahead of the worker's; fixes take 0.15 s, give or take.
        SentFix f{double(i), 1000.0 + i, i + 0.15 + std::fabs(jitter(random)), kFlightSpeed * i};
        if (f.measured >= kFaultAt) fault(f);
        const double placed =
            timing.add(f.arrival, f.receiverTime, 48.0 + f.north / kMetresPerDegreeLatitude, 11.0, kFlightSpeed);
        o.placed.push_back(placed);
        o.doubted.push_back(timing.doubted(f.arrival));
        o.changed.push_back(timing.changed());
    }
    return o;
}

TEST(FixTiming, EachFixIsPlacedOnItsOwnTimeAndATimingFaultIsDoubted) {
    const struct Case {
        const char* what;
        std::function<void(SentFix&)> fault;
        double doubtedFor;   // s: the fault's fixes are still in doubt this long after its onset
        double placedShift;  // s: the placed times after the fault less before, on the measured time
    } cases[] = {
        {"no fault", [](SentFix&) {}, 0.0, 0.0},
        // The clock steps; the fixes still arrive as they are measured: placed again, doubted for a moment.
        {"receiver clock 1 s ahead", [](SentFix& f) { f.receiverTime += 1.0; }, 0.0, 0.0},
        {"receiver clock 1 s behind", [](SentFix& f) { f.receiverTime -= 1.0; }, 0.0, 0.0},
        // The fixes arrive late: on their own time, in doubt while the delay is new, and the receiver's
        // latency once it has held for half a minute (kept in doubt, a 0.4 s latency left the attitude amber for
        // the rest of the flight).
        {"delivery 2 s late", [](SentFix& f) { f.arrival += 2.0; }, 20.0, 0.0},
        {"delivery 0.6 s late", [](SentFix& f) { f.arrival += 0.6; }, 20.0, 0.0},
        // A position that jumps is no clock step.
        {"position 300 m north", [](SentFix& f) { f.north += 300.0; }, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.fault);
        const std::size_t before = static_cast<std::size_t>(kFaultAt) - 1, after = o.placed.size() - 1;
        EXPECT_FALSE(o.doubted[before]) << "before the fault";
        if (c.doubtedFor > 0.0) {
            EXPECT_TRUE(o.doubted[static_cast<std::size_t>(kFaultAt + c.doubtedFor)]) << "while the fault is new";
        }
        EXPECT_FALSE(o.doubted[after]) << "60 s after its onset";
        // The interval between placed times is the interval between the fixes' measurements.
        const double interval = o.placed[after] - o.placed[before];
        EXPECT_NEAR(interval, double(after - before) + c.placedShift, 0.05);
        const bool faulty = std::string(c.what) != "no fault" && std::string(c.what) != "position 300 m north";
        EXPECT_EQ(o.changed[static_cast<std::size_t>(kFaultAt)], faulty) << "at the fault's first fix";
        if (faulty) EXPECT_TRUE(o.doubted[static_cast<std::size_t>(kFaultAt)]) << "at the fault's first fix";
    }
}

// The same fix seen by several passes is judged once; arrivals that scatter are learned, not taken as delays.
TEST(FixTiming, ArrivalsThatScatterAreNoDelay) {
    FixTiming timing;
    std::mt19937 random(3);
    std::normal_distribution<double> jitter(0.0, 0.08);
    int doubted = 0;
    for (int i = 0; i < 600; ++i) {
        const double arrival = i + 0.3 + std::fabs(jitter(random));
        for (int pass = 0; pass < 3; ++pass) {
            timing.add(arrival, 5000.0 + i, 48.0 + kFlightSpeed * i / kMetresPerDegreeLatitude, 11.0, kFlightSpeed);
        }
        if (timing.doubted(arrival)) ++doubted;
    }
    EXPECT_EQ(doubted, 0);
}

}  // namespace
}  // namespace altivue
