// Iron near the device and other magnetometer faults, through the device source and the real fusion worker: a
// field off its calibrated strength or dip steers neither the wind nor the heading, and no magnetometer fault
// moves the roll.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/FaultInjection.h"
#include "fusion/lab/MotionReplay.h"
#include "sensors/ISensor.h"
#include "sensors/ISensorData.h"
#include "tests/accuracy/SquareInAWind.h"

namespace altivue {
namespace {

constexpr double kGoodHeadingWithinDeg = 10.0;

std::vector<MotionRow> readRecording(const std::string& path) {
    std::vector<MotionRow> rows;
    std::string error;
    EXPECT_TRUE(readMotionRecording(std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/" + path, rows, error)) << error;
    return rows;
}

// The rows with the seed's device noise (none for seed 0) and, from onset on, a hard iron (uT, body axes).
std::vector<ReplayOutput> replayWithIron(const std::vector<MotionRow>& clean, double onset, const Vector3d& iron,
                                         std::uint32_t seed) {
    std::vector<MotionRow> rows = clean;
    if (seed != 0) addMotionNoise(rows, MotionNoise::mems(seed));
    for (MotionRow& r : rows) {
        if (r.t >= onset && r.hasField) r.field += iron;
    }
    MotionReplayer replayer(FusionSettings(), 0.0, true);
    std::vector<ReplayOutput> out;
    out.reserve(rows.size());
    for (const MotionRow& r : rows) out.push_back(replayer.step(r));
    return out;
}

// On the square in a wind: a hard iron that appears in flight, on a heading where it lies across the magnetic
// meridian and moves the field's strength and dip by only 2 uT and 4 degrees (the heading by 31), or while the
// field is being learned: the wind taken against such headings put the nose's heading 24 and 29 degrees off, rated
// GOOD. Whatever is GOOD stays within the goal against the truth its mark names; without iron the wind from the
// legs still gives the nose's heading.
TEST(FieldCheck, IronNearTheDeviceDoesNotSteerTheWindOrAGoodHeading) {
    struct Case {
        const char* what;
        double onset;   // s
        Vector3d iron;  // uT, body axes
    };
    const std::vector<Case> cases = {
        {"no iron", 0.0, Vector3d(0.0, 0.0, 0.0)},
        {"15 uT along the wing on the first leg", 20.0, Vector3d(0.0, 15.0, 0.0)},
        {"15 uT along the nose while the field is learned", 5.0, Vector3d(15.0, 0.0, 0.0)},
        {"30 uT along the wing", 20.0, Vector3d(0.0, 30.0, 0.0)},
    };
    std::vector<MotionRow> rows;
    flySquareInAWind(50.0, rows).fly({60.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ReplayOutput> out = replayWithIron(rows, c.onset, c.iron, 5);
        double worst = 0.0, track = -1.0;
        int asHeading = 0, lastLeg = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].hasFix) track = rows[i].track;
            if (out[i].headingLevel != GOOD || (out[i].headingIsTrack && track < 0.0)) continue;
            worst = std::max(worst,
                             std::fabs(getAngleDiff(out[i].heading, out[i].headingIsTrack ? track : rows[i].heading)));
            if (rows[i].t >= rows.back().t - 30.0) {
                ++lastLeg;
                if (!out[i].headingIsTrack) ++asHeading;
            }
        }
        EXPECT_LE(worst, kGoodHeadingWithinDeg) << "heading while GOOD";
        if (c.iron.getLength() == 0.0) EXPECT_EQ(asHeading, lastLeg) << "the nose's heading on the last leg";
    }
}

// Without fixes (a hand-held device, or fixes lost in flight) the heading comes from the field: a gyro whose bias
// is known holds it while iron near the device puts the field off its strength or dip. Before, the heading
// followed the field by 18 to 180 degrees within the minute. (30 uT across the field that turns it about the
// vertical alone is not seen by its strength and dip: such a field is believed.)
TEST(FieldCheck, WithoutFixesIronNearTheDeviceDoesNotTurnTheHeading) {
    struct Case {
        const char* what;
        std::vector<MotionRow> rows;
        double onset;        // s from the first row
        std::uint32_t seed;  // device noise; 0: none (a real device's recording)
        double withinDeg;    // the heading's change against the truth's over the minute after the onset
    };
    std::vector<MotionRow> flight = readRecording("flights/fg-c172-moderate.csv.gz");
    for (MotionRow& r : flight) {
        if (r.t >= 120.0) r.hasFix = false;
    }
    // The gyro's bias learned from the fixes leaves a few degrees of drift over the minute.
    const std::vector<Case> cases = {
        {"hand-held (BROAD trial 10)", readRecording("imu/broad-10-undisturbed-slow-translation-A.csv.gz"), 100.0, 0,
         5.0},
        {"fixes lost 30 s before, in flight", flight, 150.0, 1, 12.0},
    };
    for (const Case& c : cases) {
        for (const Vector3d& iron : {Vector3d(15.0, 0.0, 0.0), Vector3d(0.0, 15.0, 0.0), Vector3d(9.0, -12.0, 0.0),
                                     Vector3d(30.0, 0.0, 0.0), Vector3d(18.0, -24.0, 0.0)}) {
            SCOPED_TRACE(std::string(c.what) + ", iron " + std::to_string(iron.X) + " " + std::to_string(iron.Y));
            const double onset = c.rows.front().t + c.onset;
            const std::vector<ReplayOutput> out = replayWithIron(c.rows, onset, iron, c.seed);
            double offset = 0.0, worst = 0.0;
            int offsetRows = 0;
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                const MotionRow& r = c.rows[i];
                if (!r.hasTruth || r.t < onset - 20.0 || r.t >= onset + 60.0) continue;
                const double error = getAngleDiff(out[i].attitudeHeading, r.heading);
                if (r.t < onset) {
                    offset += error;
                    ++offsetRows;
                } else {
                    worst = std::max(worst, std::fabs(wrap180(error - offset / std::max(offsetRows, 1))));
                }
            }
            ASSERT_GT(offsetRows, 0);
            EXPECT_LE(worst, c.withinDeg);
        }
    }
}

// A magnetometer that stops, freezes, jumps or meets iron moves no roll: on recorded flights with fixes, the roll
// with the fault stays within a tenth of a degree of the roll without it.
TEST(FieldCheck, AMagnetometerFaultMovesNoRoll) {
    for (const char* name : {"fg-c172-crosswind", "fg-c172-moderate"}) {
        std::vector<MotionRow> rows = readRecording(std::string("flights/") + name + ".csv.gz");
        addMotionNoise(rows, MotionNoise::mems(3));
        const double onset = rows.front().t + 80.0;
        std::vector<ReplayOutput> clean;
        {
            MotionReplayer replayer(FusionSettings(), 0.0, true);
            for (const MotionRow& r : rows) clean.push_back(replayer.step(r));
        }
        for (const FaultKind kind : {FaultKind::Stop, FaultKind::Freeze, FaultKind::StepBias, FaultKind::HardIron}) {
            Fault fault;
            fault.sensor = FaultSensor::Magnetometer;
            fault.kind = kind;
            fault.axis = 1;
            fault.onset = onset;
            SCOPED_TRACE(std::string(name) + ", " + describeFault(fault));
            std::vector<MotionRow> faulty = rows;
            injectFault(faulty, fault);
            MotionReplayer replayer(FusionSettings(), 0.0, true);
            double moved = 0.0;
            for (std::size_t i = 0; i < faulty.size(); ++i) {
                const ReplayOutput out = replayer.step(faulty[i]);
                moved = std::max(moved, std::fabs(wrap180(out.roll - clean[i].roll)));
            }
            EXPECT_LE(moved, 0.1) << "roll moved by the fault";
        }
    }
}

// A magnet brought near the device in flight, after the field had checked the nose's heading: the field is no longer
// believed, and the heading, held by the track less the wind it was checked with, is GOOD again once that agrees.
// Before, the heading stayed possibly wrong for the rest of the flight although right (GOOD in none of the rows
// after the onset; now in some 80 %).
TEST(FieldCheck, AHeadingTheFieldCheckedIsGoodAgainAfterAMagnetComesNear) {
    for (const char* name : {"fg-c172-moderate", "fg-c172-steep"}) {
        SCOPED_TRACE(name);
        const std::vector<MotionRow> rows = readRecording(std::string("flights/") + name + ".csv.gz");
        Fault fault;
        fault.sensor = FaultSensor::Magnetometer;
        fault.kind = FaultKind::HardIron;
        fault.onset = rows.front().t + 170.0;
        fault.seed = 1;
        GoodErrors before;
        const GoodErrors after = runFaultTrial(rows, fault, 60.0, &before);
        ASSERT_GT(before.goodHeadingRows, before.rows / 3) << "the field checked the heading before the magnet";
        EXPECT_GE(after.goodHeadingRows, after.rows / 2) << "heading GOOD after the magnet";
        EXPECT_LE(after.headingMax, kGoodHeadingWithinDeg);
        EXPECT_LE(after.headingRms, kGoalHeadingRmsDeg);
    }
}

}  // namespace
}  // namespace altivue
