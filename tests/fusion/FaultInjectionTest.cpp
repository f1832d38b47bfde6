/*
 * Builds a synthetic straight flight and runs the fault-injection helpers on it, so that expected
 * results can be worked out by hand. The first two tests alter a copy of the rows and compare it
 * with the undisturbed motion, once for receiver noise and once per fault. The next two pair the
 * rows with hand-made engine outputs, index by index, to check how errors and flags are timed from
 * an onset. The last one judges availability from made-up row counts alone and needs no flight.
 */
#include "fusion/lab/FaultInjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Geo.h"

namespace altivue {
namespace {

// Seconds between rows, so 50 rows make a second. The `i % 50` in straightRows and the 100 rows
// subtracted for a 2 s onset below depend on this value.
constexpr double kRowStep = 0.02;

// Straight flight east at 50 m/s for `seconds`, a fix at every whole second, truth level.
std::vector<MotionRow> straightRows(double seconds) {
    std::vector<MotionRow> rows;
    // Time is computed from the index, so rounding does not add up, and the 1e-9 keeps the last
    // row if its product lands just above `seconds`. Both ends are included: 10 s gives 501 rows.
    for (int i = 0; i * kRowStep <= seconds + 1e-9; ++i) {
        MotionRow r;
        r.t = i * kRowStep;
        r.rate.set(0.0, 0.0, 0.0);
        // A level device that does not accelerate reads the reaction to gravity, which is negative
        // here because Z points down.
        r.specificForce.set(0.0, 0.0, -9.81);
        r.hasField = true;
        r.field.set(25.0, 0.0, 43.0);
        r.hasTruth = true;
        r.heading = 90.0;
        if (i % 50 == 0) {
            r.hasFix = true;
            r.fixTime = r.t;
            r.latitude = 49.0;
            // The metres flown east, divided by the length of a degree of longitude at 49 degrees
            // north. The receiver-noise test inverts this same formula.
            r.longitude = -7.0 + 50.0 * r.t / (kMetresPerDegree * std::cos(toRadians(49.0)));
            r.groundSpeed = 50.0;
            r.track = 90.0;
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(FaultInjection, ReceiverNoiseDeliversFixesAtItsRateAndLatencyWithItsCourseNoise) {
    const struct { double rateHz, latency, courseDeg; } cases[] = {{1.0, 0.0, 0.0}, {5.0, 0.0, 1.0}, {2.0, 0.3, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rateHz);
        std::vector<MotionRow> rows = straightRows(400.0);
        ReceiverNoise noise;
        noise.rateHz = c.rateHz;
        noise.latency = c.latency;
        noise.courseDeg = c.courseDeg;
        addReceiverNoise(rows, noise);
        int fixes = 0;
        double lastFix = -1.0, track2 = 0.0;
        for (const MotionRow& r : rows) {
            if (!r.hasFix) continue;
            ++fixes;
            // A fix can only be delivered on a row, so its delay matches the latency to within one
            // row step.
            EXPECT_NEAR(r.t - r.fixTime, c.latency, kRowStep);
            if (lastFix >= 0.0) EXPECT_NEAR(r.fixTime - lastFix, 1.0 / c.rateHz, 1e-6);
            lastFix = r.fixTime;
            // The recorded longitude grows with the fix's own time, interpolated between the whole seconds.
            EXPECT_NEAR((r.longitude + 7.0) * kMetresPerDegree * std::cos(toRadians(49.0)), 50.0 * r.fixTime, 1e-6);
            track2 += std::pow(getAngleDiff(r.track, 90.0), 2);
        }
        // Fixes at both ends count, less those still under way when the rows end: 2 Hz with 0.3 s
        // latency gives 800 + 1 - ceil(0.6) = 800.
        EXPECT_NEAR(fixes, 400.0 * c.rateHz + 1.0 - std::ceil(c.latency * c.rateHz), 1.0);
        // The root mean square of the course errors. The 1e-9 leaves room for rounding in the case
        // without noise, where the relative tolerance is zero.
        EXPECT_NEAR(std::sqrt(track2 / fixes), c.courseDeg, 0.1 * c.courseDeg + 1e-9);
    }
}

TEST(FaultInjection, AFaultChangesOnlyItsSensorFromItsOnset) {
    const std::vector<MotionRow> clean = straightRows(60.0);
    constexpr double onset = 30.0;
    const struct {
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        Fault fault;
        // Whether row r (after the onset) shows the fault against the clean row c.
        bool (*shows)(const MotionRow& r, const MotionRow& c);
    } cases[] = {
        {{FaultSensor::Gyroscope, FaultKind::Stop, 0, 1.0, onset, 1}, [](auto& r, auto&) { return !r.hasRate; }},
        {{FaultSensor::Gyroscope, FaultKind::StepBias, 2, -1.0, onset, 1},
         [](auto& r, auto& c) { return std::fabs(toDegrees(r.rate.Z - c.rate.Z) + 5.0) < 1e-9; }},
        {{FaultSensor::Accelerometer, FaultKind::ScaleError, 2, 1.0, onset, 1},
         [](auto& r, auto& c) { return std::fabs(r.specificForce.Z / c.specificForce.Z - 1.1) < 1e-9; }},
        {{FaultSensor::Magnetometer, FaultKind::Saturation, 2, 1.0, onset, 1},
         [](auto& r, auto& c) { return r.field.Z == 30.0 && r.field.X == c.field.X; }},
        {{FaultSensor::Magnetometer, FaultKind::HardIron, 0, 1.0, onset, 1},
         [](auto& r, auto& c) { return std::fabs((r.field - c.field).getLength() - 20.0) < 1e-9; }},
        {{FaultSensor::Fixes, FaultKind::FixJump, 0, 1.0, onset, 1},
         [](auto& r, auto& c) {
             // Only one row in 50 carries a fix, so rows without one pass; otherwise the count of
             // rows showing the fault could not reach the count after the onset.
             return !c.hasFix || std::fabs((r.latitude - c.latitude) * kMetresPerDegree - 300.0) < 1e-6;
         }},
        {{FaultSensor::Fixes, FaultKind::FixTimeStep, 0, -1.0, onset, 1},
         [](auto& r, auto& c) { return !c.hasFix || r.receiverClockOffset == -1.0; }},
        {{FaultSensor::Fixes, FaultKind::FixDelay, 0, 1.0, onset, 1},
         [](auto& r, auto& c) { return r.t < 32.0 ? !r.hasFix : r.hasFix == c.hasFix; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describeFault(c.fault));
        std::vector<MotionRow> rows = clean;
        injectFault(rows, c.fault);
        int shown = 0, after = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The tolerance puts the row at 30 s on the faulty side even if its time rounds
            // slightly low.
            if (rows[i].t < onset - 1e-9) {
                // Exact equality is meant: rows before the onset must be untouched, not merely
                // close.
                EXPECT_EQ(rows[i].hasFix, clean[i].hasFix);
                EXPECT_EQ(rows[i].rate.Z, clean[i].rate.Z);
                EXPECT_EQ(rows[i].specificForce.Z, clean[i].specificForce.Z);
                EXPECT_EQ(rows[i].field.X, clean[i].field.X);
                continue;
            }
            ++after;
            shown += c.shows(rows[i], clean[i]) ? 1 : 0;
        }
        // The fault must show in each row from the onset to the end, 1501 of them, so one that
        // fades or starts late fails.
        EXPECT_EQ(shown, after);
    }
}

// What a sound engine publishes on the straight rows: the true attitude and heading, every level GOOD.
std::vector<ReplayOutput> soundOutputs(const std::vector<MotionRow>& truth) {
    std::vector<ReplayOutput> outputs(truth.size());
    for (ReplayOutput& o : outputs) {
        o.heading = 90.0;
        o.attitudeLevel = o.headingLevel = o.turnRateLevel = 0;
    }
    return outputs;
}

TEST(FaultInjection, ErrorsCountOnlyWhileGoodAndTheFlagFromTheStart) {
    const std::vector<MotionRow> truth = straightRows(10.0);
    std::vector<ReplayOutput> outputs = soundOutputs(truth);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        ReplayOutput& o = outputs[i];
        if (truth[i].t >= 6.0) {
            o.roll = 20.0;  // far off, but flagged
            o.attitudeLevel = 1;
        } else if (truth[i].t >= 4.0) {
            o.roll = 3.0;
        }
    }
    const GoodErrors e = errorsWhileGood(truth, outputs, 2.0);
    // The 20 degrees from 6 s on are flagged and must not count, which leaves the 3 degrees
    // between 4 s and 6 s.
    EXPECT_DOUBLE_EQ(e.rollMax, 3.0);
    // Counted from the onset: flagged at 6 s, less 2 s.
    EXPECT_NEAR(e.flaggedAfter, 4.0, 1e-9);
    // The 100 rows before 2 s are left out, the row at the onset is counted: 501 - 100 = 401.
    EXPECT_EQ(e.rows, static_cast<int>(truth.size()) - 100);
    EXPECT_TRUE(meetsFaultGoals(e));
    // From 7 s the attitude is flagged already; the heading and turn rate, GOOD then, never leave GOOD.
    EXPECT_EQ(errorsWhileGood(truth, outputs, 7.0).flaggedAfter, -1.0);
    for (ReplayOutput& o : outputs) o.headingLevel = o.turnRateLevel = 1;
    // With all three values below GOOD at the onset, the flag counts as immediate.
    EXPECT_EQ(errorsWhileGood(truth, outputs, 7.0).flaggedAfter, 0.0);
    // `e` was taken before the levels changed. Its 3 degree roll is not beyond the goal, so no
    // time is recorded.
    EXPECT_EQ(e.wrongWhileGoodUntil, -1.0);
}

TEST(FaultInjection, TheLastValueOffBeyondItsGoalWhileGoodIsTimed) {
    const std::vector<MotionRow> truth = straightRows(10.0);
    std::vector<ReplayOutput> outputs = soundOutputs(truth);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        ReplayOutput& o = outputs[i];
        // The turn rate is below GOOD from the onset; the pitch is off while GOOD until 5 s, then flagged.
        if (truth[i].t >= 2.0) o.turnRateLevel = 1;
        // The pitch stays off to the end, but from 5 s it is flagged and no longer counts as wrong
        // while GOOD.
        if (truth[i].t >= 3.0) o.pitch = 8.0;
        if (truth[i].t >= 5.0) o.attitudeLevel = 1;
    }
    const GoodErrors e = errorsWhileGood(truth, outputs, 2.0);
    // 5 s less the onset at 2 s. The turn rate, already below GOOD at the onset, does not count as
    // the flag, or this would be 0.
    EXPECT_NEAR(e.flaggedAfter, 3.0, 1e-9);
    // The last wrong row still GOOD is at 4.98 s, 2.98 s after the onset, hence the wider
    // tolerance.
    EXPECT_NEAR(e.wrongWhileGoodUntil, 3.0, 0.05);
    EXPECT_FALSE(meetsFaultGoals(e));
}

// A flight without a fault is held to the share of time each value must be GOOD for its receiver and its air, and
// the shortfall names what missed; a receiver beyond the goals' range has none.
TEST(FaultInjection, AvailabilityIsJudgedByReceiverAndAir) {
    const auto errors = [](int attitude, int heading, int turnRate, double longest) {
        GoodErrors e;
        // Out of 100 rows, the counts read directly as percentages.
        e.rows = 100;
        e.goodAttitudeRows = attitude;
        e.goodHeadingRows = heading;
        e.goodTurnRateRows = turnRate;
        // Index 0 is the attitude's longest stretch, as the "attitude 16 s > 15 s" case shows.
        e.longestNotGood[0] = longest;
        return e;
    };
    // The limits are inclusive: a 15 s stretch passes where 16 s fails, and the poor receiver's
    // 70% attitude passes beside a heading of 69%.
    const struct {
        const char* what;
        GoodErrors e;
        ReceiverClass receiver;
        bool rough;
        const char* shortfall;  // "" when met
    } cases[] = {
        {"typical, calm, all met", errors(96, 91, 90, 15.0), ReceiverClass::Typical, false, ""},
        {"typical, calm, attitude short", errors(94, 91, 90, 15.0), ReceiverClass::Typical, false,
         "attitude 94% < 95%"},
        {"typical, rough, 86 % will do", errors(86, 91, 90, 30.0), ReceiverClass::Typical, true, ""},
        {"typical, calm, a 16 s stretch", errors(96, 91, 90, 16.0), ReceiverClass::Typical, false,
         "attitude 16 s > 15 s"},
        {"poor, rough", errors(70, 69, 70, 10.0), ReceiverClass::Poor, true, "heading 69% < 70%"},
        {"beyond", errors(0, 0, 0, 300.0), ReceiverClass::Beyond, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shortfall;
        const bool met = meetsAvailability(c.e, availabilityGoals(c.receiver, c.rough), shortfall);
        // The result and the text are checked separately, so a failure without a reason, or a
        // reason without a failure, is caught.
        EXPECT_EQ(met, std::string(c.shortfall).empty());
        EXPECT_EQ(shortfall, c.shortfall);
    }
    EXPECT_TRUE(nothingGood(errors(0, 0, 0, 0.0)));
    // A single GOOD row of one value is enough.
    EXPECT_FALSE(nothingGood(errors(0, 0, 1, 0.0)));
}

}  // namespace
}  // namespace altivue
