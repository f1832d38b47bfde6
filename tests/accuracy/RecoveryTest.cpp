// After a spell in which a reference could not be trusted (a gyroscope held at the end of its range, fixes away
// for a minute), through the device source and the real fusion worker: nothing is GOOD again before the checks
// agree again, and what is GOOD keeps its goal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Geo.h"
#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/FaultInjection.h"
#include "fusion/lab/MotionReplay.h"
#include "fusion/lab/SyntheticFlight.h"
#include "sensors/ISensor.h"

namespace altivue {
namespace {

constexpr double kHundredKnots = 51.4444;  // 100 kt

std::vector<ReplayOutput> replayAsDevice(const std::vector<MotionRow>& rows) {
    MotionReplayer replayer(FusionSettings(), rows.front().t, true);
    std::vector<ReplayOutput> outputs;
    outputs.reserve(rows.size());
    for (const MotionRow& row : rows) outputs.push_back(replayer.step(row));
    return outputs;
}

// The first time at or after `from` that the attitude and the heading are both GOOD; negative: never.
double goodAgainAt(const std::vector<ReplayOutput>& outputs, double from) {
    for (const ReplayOutput& out : outputs) {
        if (out.t >= from && out.attitudeLevel == GOOD && out.headingLevel == GOOD) return out.t;
    }
    return -1.0;
}

// A fast roll (an aileron roll at 300 deg/s) on a gyroscope whose range ends at 250 deg/s: it loses some 50
// degrees of roll. The attitude is not GOOD from the second clipped reading (one alone cannot be told from a
// fast turn) until well after the last, and what is GOOD afterwards is within its goal.
TEST(Recovery, AGyroscopeClippedInAFastRollIsNotGoodWhileClippedNorRightAfter) {
    constexpr double kRollRateDegS = 300.0;
    constexpr double kRangeDegS = 250.0;
    constexpr double kRollStart = 120.0;
    // The checks need several spans between fixes to agree again.
    constexpr double kNotGoodAfterS = 3.0;
    for (std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        SyntheticFlight flight(50.0, kHundredKnots, 40.0);
        std::vector<MotionRow> rows;
        flight.fly({kRollStart, Vector3d(0.0, 0.0, 0.0)}, rows);
        flight.fly({360.0 / kRollRateDegS, Vector3d(toRadians(kRollRateDegS), 0.0, 0.0)}, rows);
        flight.fly({90.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        std::vector<MotionRow> measured = rows;
        addMotionNoise(measured, MotionNoise::mems(seed));
        std::vector<double> clipped;
        for (MotionRow& r : measured) {
            const double limit = toRadians(kRangeDegS);
            if (std::fabs(r.rate.X) < limit) continue;
            r.rate.X = std::clamp(r.rate.X, -limit, limit);
            clipped.push_back(r.t);
        }
        ASSERT_GE(clipped.size(), 2u);
        const double lastClipped = clipped.back();
        const std::vector<ReplayOutput> outputs = replayAsDevice(measured);
        const double good = goodAgainAt(outputs, clipped[1]);
        EXPECT_TRUE(good < 0.0 || good >= lastClipped + kNotGoodAfterS)
            << "GOOD again " << good - lastClipped << " s after the last clipped reading";
        const GoodErrors e = errorsWhileGood(rows, outputs, clipped.front());
        EXPECT_LE(e.rollMax, kGoalTiltDeg) << "roll while GOOD";
        EXPECT_LE(e.pitchMax, kGoalTiltDeg) << "pitch while GOOD";
        EXPECT_LE(e.headingMax, kGoalHeadingDeg) << "heading while GOOD";
    }
}

// A minute without fixes in a standard-rate turn: the heading and attitude drift meanwhile. When the fixes
// return they are GOOD only once their checks agreed over several spans again, and within their goals.
TEST(Recovery, AfterAMinuteWithoutFixesInATurnNothingIsGoodTheMomentTheyReturn) {
    constexpr double kOutageStart = 200.0, kOutageEnd = 260.0;
    constexpr double kNotGoodAfterS = 3.0;
    const double bank = toDegrees(std::atan(kHundredKnots * toRadians(3.0) / kGravity));
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        SyntheticFlight flight(50.0, kHundredKnots, 30.0);
        flight.setWind(8.0, 100.0);
        std::vector<MotionRow> rows;
        flight.fly({90.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        flight.coordinatedTurn(bank, kOutageEnd + 60.0 - 90.0, rows);
        std::vector<MotionRow> measured = rows;
        addMotionNoise(measured, MotionNoise::mems(seed));
        for (MotionRow& r : measured) {
            if (r.t >= kOutageStart && r.t < kOutageEnd) r.hasFix = false;
        }
        const std::vector<ReplayOutput> outputs = replayAsDevice(measured);
        const double good = goodAgainAt(outputs, kOutageEnd);
        EXPECT_TRUE(good < 0.0 || good >= kOutageEnd + kNotGoodAfterS)
            << "GOOD again " << good - kOutageEnd << " s after the fixes returned";
        const GoodErrors e = errorsWhileGood(rows, outputs, kOutageEnd);
        EXPECT_LE(e.rollMax, kGoalTiltDeg) << "roll while GOOD";
        EXPECT_LE(e.pitchMax, kGoalTiltDeg) << "pitch while GOOD";
        EXPECT_LE(e.headingMax, kGoalHeadingDeg) << "heading while GOOD";
    }
}

}  // namespace
}  // namespace altivue
