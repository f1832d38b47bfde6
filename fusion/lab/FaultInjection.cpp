/*
 * Corrupts copies of recorded flights, replays them and scores the published values against the
 * clean rows. A trial copies the rows, adds seeded noise, writes in receiver errors or one fault,
 * and replays the result into one output per row; errorsWhileGood then pairs truth and output by
 * index. The rows must therefore stay in time order and keep their number, so the fix edits here
 * move data between rows and insert none. The goal checks work on the resulting GoodErrors alone,
 * and the loading and option helpers at the end supply the flights.
 */
#include "fusion/lab/FaultInjection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>

#include "core/Geo.h"
#include "core/Text.h"
#include "fusion/FusionSettings.h"
#include "fusion/lab/AccuracyReport.h"
#include "sensors/ISensor.h"

namespace altivue {
namespace {

constexpr double kPhaseHoldS = 3.0;
constexpr double kRollInTurnDeg = 10.0;
constexpr double kBurstS = 20.0;
constexpr double kTurnRateLagS = 1.0;

// Per motion sensor (gyroscope rad/s, accelerometer m/s^2, magnetometer microtesla): a step bias, a ramp's
// rate per second, a scale error, a noise burst's sigma and the level a reading clips at.
struct FaultSizes {
    double step, ramp, scale, burst, clip;
};
// Indexed by the FaultSensor value, so the order must follow that enum; Fixes has no entry and
// must never reach this table. The accelerometer's clip of 10.5 lies just above 1 g: level flight
// passes nearly untouched, while a level 45 degree bank, about 13.9 m/s^2 on the down axis, is
// cut.
constexpr FaultSizes kSizes[3] = {
    {5.0 / kDegreesPerRadian, 0.1 / kDegreesPerRadian, 1.15, 10.0 / kDegreesPerRadian, 8.0 / kDegreesPerRadian},
    {1.0, 0.05, 1.1, 2.0, 10.5},
    {15.0, 0.5, 1.2, 10.0, 30.0},
};
constexpr double kHardIronUt = 20.0;
constexpr double kFixJumpM = 300.0;
constexpr double kFixDelayS = 2.0;
constexpr double kFixTimeStepS = 1.0;
constexpr double kFixBurstCourseDeg = 10.0;
constexpr double kFixBurstSpeed = 5.0;

// The part of a row that travels when a fix is moved or resampled. The receiver's clock offset is
// not in it, so code that moves a fix to another row copies receiverClockOffset separately.
struct Fix {
    double time, latitude, longitude, altitude, speed, track;
};

Fix fixOf(const MotionRow& r) {
    return {r.fixTime, r.latitude, r.longitude, r.altitude, r.groundSpeed, r.track};
}

// Linear between the two fixes, with f going from 0 at a to 1 at b; two fixes with the same time
// give a's values instead of a division by zero. The track goes the short way round: from 350 to
// 10 degrees at f = 0.75 it is 350 + 20 * 0.75 = 365, wrapped to 5.
Fix interpolate(const Fix& a, const Fix& b, double t) {
    const double f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 0.0;
    const auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return {t,
            mix(a.latitude, b.latitude),
            mix(a.longitude, b.longitude),
            mix(a.altitude, b.altitude),
            mix(a.speed, b.speed),
            wrap360(a.track + getAngleDiff(b.track, a.track) * f)};
}

void setFix(MotionRow& r, const Fix& f) {
    r.hasFix = true;
    r.fixTime = f.time;
    r.latitude = f.latitude;
    r.longitude = f.longitude;
    r.altitude = f.altitude;
    r.groundSpeed = f.speed;
    r.track = f.track;
}

// The first row at or after time t.
std::size_t rowAt(const std::vector<MotionRow>& rows, double t) {
    // Binary search, so the rows must be sorted by t. The microsecond of slack lets a time reached
    // by addition still find its own row when rounding puts it slightly above. Past the last row
    // the result is rows.size(), which callers check before they index.
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), t - 1e-6, [](const MotionRow& r, double v) { return r.t < v; });
    return static_cast<std::size_t>(it - rows.begin());
}

// verticalSpeed: m/s between the last two fixes.
bool inPhase(const MotionRow& r, double verticalSpeed, FlightPhase phase) {
    // Bank comes from the row's roll, climb from the fixes. The limits leave gaps: a bank between
    // 5 and 15 degrees is neither straight nor turning, and a climb of 1.2 m/s is neither straight
    // nor climbing.
    switch (phase) {
        case FlightPhase::Straight:
            return std::fabs(r.roll) < 5.0 && std::fabs(verticalSpeed) < 1.0;
        case FlightPhase::Turning:
            return std::fabs(r.roll) > 15.0;
        case FlightPhase::Climbing:
            return verticalSpeed > 1.5;
    }
    return false;
}

// The delivery of every fix from `from` on moved `delay` seconds later (its own time kept).
void delayFixes(std::vector<MotionRow>& rows, std::size_t from, double delay) {
    // All the fixes are lifted out before any is put back. Done in one pass, a fix moved ahead
    // would be met again further on and delayed a second time, or would overwrite one not yet
    // moved.
    std::vector<MotionRow> moved;
    for (std::size_t i = from; i < rows.size(); ++i) {
        if (!rows[i].hasFix) continue;
        moved.push_back(rows[i]);
        rows[i].hasFix = false;
    }
    for (const MotionRow& m : moved) {
        const std::size_t at = rowAt(rows, m.t + delay);
        // A fix whose new delivery falls after the last row is dropped. At the other end, the
        // first `delay` seconds after the onset are left without fixes.
        if (at < rows.size()) {
            setFix(rows[at], fixOf(m));
            rows[at].receiverClockOffset = m.receiverClockOffset;
        }
    }
}

// Needs `from` to be a valid row, as injectFault has checked. Works only on rows that carry a fix;
// every kind except the delay is applied in place, one fix at a time.
void injectFixFault(std::vector<MotionRow>& rows, std::size_t from, const Fault& fault) {
    std::mt19937 random(fault.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    if (fault.kind == FaultKind::FixDelay) {
        delayFixes(rows, from, kFixDelayS);
        return;
    }
    // The position to hold is taken from the first fix at or after the onset, since the row at the
    // onset may carry none.
    bool frozen = false;
    Fix held{};
    const double end = rows[from].t + kBurstS;
    for (std::size_t i = from; i < rows.size(); ++i) {
        MotionRow& r = rows[i];
        if (!r.hasFix) continue;
        switch (fault.kind) {
            case FaultKind::Stop:
                r.hasFix = false;
                break;
            case FaultKind::Freeze:
                // The receiver goes on with speed and track while its position stays.
                if (!frozen) held = fixOf(r);
                frozen = true;
                r.latitude = held.latitude;
                r.longitude = held.longitude;
                r.altitude = held.altitude;
                break;
            case FaultKind::NoiseBurst:
                if (r.t < end) {
                    r.track = wrap360(r.track + normal(random) * kFixBurstCourseDeg);
                    // Noise of 5 m/s can take a slow ground speed below zero, and a negative speed
                    // marks an unknown one in these rows, so it stops at 0.
                    r.groundSpeed = std::max(0.0, r.groundSpeed + normal(random) * kFixBurstSpeed);
                }
                break;
            case FaultKind::FixJump:
                // Only the latitude moves, so the jump is 300 m north or south at any longitude,
                // and every later fix keeps the same offset.
                r.latitude += fault.sign * kFixJumpM / kMetresPerDegree;
                break;
            case FaultKind::FixTimeStep:
                // The step goes into the clock offset, and fixTime stays as recorded. Each row
                // gets the same single step, so the offset does not grow from fix to fix.
                r.receiverClockOffset += fault.sign * kFixTimeStepS;
                break;
            default:
                break;
        }
    }
}

// Pointers to the members of a row that hold one motion sensor's reading and its presence flag, so
// that injectFault needs one loop for all three sensors.
struct SensorAccess {
    bool MotionRow::*has;
    Vector3d MotionRow::*value;
};

SensorAccess accessOf(FaultSensor sensor) {
    switch (sensor) {
        case FaultSensor::Accelerometer:
            return {&MotionRow::hasSpecificForce, &MotionRow::specificForce};
        case FaultSensor::Magnetometer:
            return {&MotionRow::hasField, &MotionRow::field};
        default:
            return {&MotionRow::hasRate, &MotionRow::rate};
    }
}

// Returns a reference, so that a fault on one axis is written straight into the row's vector. Any
// axis other than 0 and 1 is taken as Z.
double& component(Vector3d& v, int axis) {
    return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z;
}

}  // namespace

// Works in stages whose order matters: take the recorded fixes out, put resampled ones in at their
// delivery rows, add the errors, then split or repeat deliveries. With the errors added before the
// last stage, both deliveries of a fix carry the same ones.
void addReceiverNoise(std::vector<MotionRow>& rows, const ReceiverNoise& noise) {
    std::vector<Fix> fixes;
    for (MotionRow& r : rows) {
        if (!r.hasFix) continue;
        fixes.push_back(fixOf(r));
        r.hasFix = false;
    }
    // The fixes are already cleared here, so a rate of zero, a negative one or a NaN leaves the
    // rows with no fix at all.
    if (fixes.empty() || !(noise.rateHz > 0.0)) return;
    const double step = 1.0 / noise.rateHz;
    // k is the last recorded fix not later than t. It only moves forward because t only grows, so
    // the resampling is a single pass over the fixes. At the last recorded fix there is nothing to
    // interpolate towards, and it is used as it stands.
    std::size_t k = 0;
    for (double t = fixes.front().time; t <= fixes.back().time + 1e-9; t += step) {
        while (k + 1 < fixes.size() && fixes[k + 1].time <= t + 1e-9) ++k;
        const Fix f = k + 1 < fixes.size() ? interpolate(fixes[k], fixes[k + 1], t) : fixes[k];
        // The fix keeps t as its own time while the row decides when it is delivered: with a
        // latency of 0.5 s, the fix of t = 10 goes into the first row at or after 10.5. Where two
        // fixes land in the same row, the later one replaces the earlier.
        const std::size_t at = rowAt(rows, t + noise.latency);
        if (at < rows.size()) setFix(rows[at], f);
    }
    MotionNoise wander;
    wander.positionNoise = noise.position;
    wander.speedNoise = noise.speed;
    wander.seed = noise.seed;
    addMotionNoise(rows, wander);
    // The offset gives the course noise a different sequence from a generator started with
    // noise.seed itself, as the noise above is.
    std::mt19937 random(noise.seed + 2000u);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (MotionRow& r : rows) {
        if (r.hasFix && r.groundSpeed > 1.0) r.track = wrap360(r.track + normal(random) * noise.courseDeg);
    }
    if (noise.delivery == FixDelivery::Whole) return;
    // The rows are listed before any second delivery is written. Looking for fixes while writing
    // would find the second deliveries too and pass each one on again.
    std::vector<std::size_t> fixRows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].hasFix) fixRows.push_back(i);
    }
    for (std::size_t i : fixRows) {
        const std::size_t at = rowAt(rows, rows[i].t + noise.partGap);
        // A fix whose second delivery would fall past the end, or into a row that already has a
        // fix, stays whole in its one row. This also covers a gap of zero, where the second row
        // would be the first one itself.
        if (at >= rows.size() || rows[at].hasFix) continue;
        // The copy must come before the speed and track are blanked below, or the later part would
        // carry the -1 values instead of the measured ones.
        setFix(rows[at], fixOf(rows[i]));
        rows[at].receiverClockOffset = rows[i].receiverClockOffset;
        // Speed and track not known: negative.
        if (noise.delivery == FixDelivery::PositionThenVelocity) rows[i].groundSpeed = rows[i].track = -1.0;
    }
}

const char* faultSensorName(FaultSensor sensor) {
    // Indexed by the enum value without a check, as in the two functions below: a new enumerator
    // needs its name at the same place in the list.
    static const char* const names[] = {"gyroscope", "accelerometer", "magnetometer", "fixes"};
    return names[static_cast<int>(sensor)];
}

const char* faultKindName(FaultKind kind) {
    static const char* const names[] = {"stop",        "freeze",      "step bias",    "ramp bias",
                                        "scale error", "noise burst", "saturation",   "hard iron",
                                        "fix jump",    "fix delay",   "fix-time step"};
    return names[static_cast<int>(kind)];
}

const char* flightPhaseName(FlightPhase phase) {
    static const char* const names[] = {"straight", "turning", "climbing"};
    return names[static_cast<int>(phase)];
}

bool faultSuits(FaultSensor sensor, FaultKind kind) {
    switch (kind) {
        case FaultKind::Stop:
        case FaultKind::Freeze:
        case FaultKind::NoiseBurst:
            return true;
        case FaultKind::HardIron:
            return sensor == FaultSensor::Magnetometer;
        case FaultKind::FixJump:
        case FaultKind::FixDelay:
        case FaultKind::FixTimeStep:
            return sensor == FaultSensor::Fixes;
        // Step bias, ramp bias, scale error and saturation: they change one axis of a vector
        // reading, which a fix does not have.
        default:
            return sensor != FaultSensor::Fixes;
    }
}

std::string describeFault(const Fault& fault) {
    std::string text = std::string(faultSensorName(fault.sensor)) + " " + faultKindName(fault.kind);
    // Faults of the fixes have no axis, and a hard iron shifts the whole field vector in a
    // direction drawn from the seed. A full text reads "gyroscope step bias axis z (negative)".
    // The axis must be 0 to 2.
    if (fault.sensor != FaultSensor::Fixes && fault.kind != FaultKind::HardIron) {
        text += std::string(" axis ") + "xyz"[fault.axis];
    }
    if (fault.sign < 0.0) text += " (negative)";
    return text;
}

double findPhase(const std::vector<MotionRow>& rows, FlightPhase phase, double earliest) {
    // `since` is the time the current hold began, with -1 for no hold, so row times must not be
    // negative. The vertical speed stays 0 until two fixes with increasing times have been seen,
    // and between fixes it keeps its last value.
    double since = -1.0, verticalSpeed = 0.0, lastFixTime = 0.0, lastAltitude = 0.0;
    bool hasFix = false;
    for (const MotionRow& r : rows) {
        // Fixes before `earliest` are read as well, so that the vertical speed is already known
        // when the search begins.
        if (r.hasFix) {
            if (hasFix && r.fixTime > lastFixTime)
                verticalSpeed = (r.altitude - lastAltitude) / (r.fixTime - lastFixTime);
            hasFix = true;
            lastFixTime = r.fixTime;
            lastAltitude = r.altitude;
        }
        // One row outside the phase, or one without truth, ends the hold, and the 3 s start again
        // from the next row that fits.
        if (r.t < earliest || !r.hasTruth || !inPhase(r, verticalSpeed, phase)) {
            since = -1.0;
            continue;
        }
        if (since < 0.0) since = r.t;
        // The start of the hold is returned, not the row that completes it: a bank held from 40.0
        // s is confirmed at 43.0 s and reported as 40.0.
        if (r.t - since >= kPhaseHoldS) return since;
    }
    return -1.0;
}

void injectFault(std::vector<MotionRow>& rows, const Fault& fault) {
    const std::size_t from = rowAt(rows, fault.onset);
    // An onset after the last row leaves the rows as they were.
    if (from >= rows.size()) return;
    if (fault.sensor == FaultSensor::Fixes) {
        injectFixFault(rows, from, fault);
        return;
    }
    const int s = static_cast<int>(fault.sensor);
    const FaultSizes& size = kSizes[s];
    const SensorAccess access = accessOf(fault.sensor);
    std::mt19937 random(fault.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    // Drawn for every fault kind, though only the hard iron uses it. The draws of a noise burst
    // come after these three, so moving them would change the burst a given seed produces.
    Vector3d ironDirection{normal(random), normal(random), normal(random)};
    ironDirection.normalize();
    Vector3d held = rows[from].*access.value;
    // Time is counted from the first faulted row, not from fault.onset, so a ramp starts at
    // exactly 0 there. A gyroscope ramp of 0.1 deg/s per second has reached 6 deg/s after 60 s.
    const double start = rows[from].t;
    for (std::size_t i = from; i < rows.size(); ++i) {
        MotionRow& r = rows[i];
        Vector3d& v = r.*access.value;
        double& a = component(v, fault.axis);
        const double since = r.t - start;
        switch (fault.kind) {
            case FaultKind::Stop:
                r.*access.has = false;
                break;
            case FaultKind::Freeze:
                // The whole vector is held, not just the fault's axis, so each later row repeats
                // the reading of the first faulted row exactly.
                v = held;
                break;
            case FaultKind::StepBias:
                a += fault.sign * size.step;
                break;
            case FaultKind::RampBias:
                a += fault.sign * size.ramp * since;
                break;
            case FaultKind::ScaleError:
                a *= size.scale;
                break;
            case FaultKind::NoiseBurst:
                if (since < kBurstS) a += normal(random) * size.burst;
                break;
            case FaultKind::Saturation:
                a = std::clamp(a, -size.clip, size.clip);
                break;
            case FaultKind::HardIron:
                // The sign does not reverse the direction here; it selects the size, 20 microtesla
                // for a positive sign and 30 for a negative one.
                v += ironDirection * (kHardIronUt * (fault.sign < 0.0 ? 1.5 : 1.0));
                break;
            default:
                break;
        }
    }
}

// Walks truth and outputs side by side, row i against output i, and skips rows without truth.
// Truth may be the shorter list: runFaultTrial passes only the rows before the onset, and the walk
// ends with them.
GoodErrors errorsWhileGood(const std::vector<MotionRow>& truth, const std::vector<ReplayOutput>& outputs, double from) {
    GoodErrors e;
    const double rollContribution = FusionSettings().rollContribution;
    const std::size_t n = std::min(truth.size(), outputs.size());
    double rollTurn2 = 0.0, heading2 = 0.0;
    // The levels GOOD at `from`: the flag is the first of them to leave GOOD; with none GOOD there, at once.
    bool goodAtFrom[3] = {false, false, false};
    bool first = true;
    // Starting at `from` makes a value that is not GOOD in the first row count its stretch from
    // `from` itself. A GOOD row stores from - 1 as a marker, and the next row not GOOD replaces it
    // with its own time. Not GOOD in the rows from 120.0 to 123.9 s thus gives a stretch of 3.9 s.
    double notGoodSince[3] = {from, from, from};  // below `from`: GOOD in the row before
    for (std::size_t i = rowAt(truth, from); i < n; ++i) {
        const MotionRow& row = truth[i];
        const ReplayOutput& out = outputs[i];
        if (!row.hasTruth) continue;
        ++e.rows;
        const bool good[3] = {out.attitudeLevel == GOOD, out.headingLevel == GOOD, out.turnRateLevel == GOOD};
        for (int k = 0; k < 3; ++k) {
            if (good[k]) {
                notGoodSince[k] = from - 1.0;
            } else if (notGoodSince[k] < from) {
                notGoodSince[k] = row.t;
            }
            if (!good[k]) e.longestNotGood[k] = std::max(e.longestNotGood[k], row.t - notGoodSince[k]);
        }
        const DoubtSet why[3] = {out.why.attitude, out.why.heading, out.why.turnRate};
        for (int k = 0; k < 3; ++k) {
            // One row can count for several doubts at once, so the counts of a value may add up to
            // more than its rows not GOOD.
            for (int d = 0; d < kDoubtCount && !good[k]; ++d) {
                if (why[k] & doubtBit(static_cast<Doubt>(d))) ++e.doubtRows[k][d];
            }
        }
        e.goodHeadingRows += good[1] ? 1 : 0;
        e.goodTurnRateRows += good[2] ? 1 : 0;
        // The first row with truth settles which levels can raise the flag later. A value that was
        // not GOOD there cannot raise it, even if it turns GOOD and drops out again.
        if (first) {
            std::copy(good, good + 3, goodAtFrom);
            if (!good[0] && !good[1] && !good[2]) e.flaggedAfter = 0.0;
            first = false;
        }
        if (e.flaggedAfter < 0.0 &&
            ((goodAtFrom[0] && !good[0]) || (goodAtFrom[1] && !good[1]) || (goodAtFrom[2] && !good[2]))) {
            e.flaggedAfter = row.t - from;
        }
        bool wrong = false;  // a value GOOD beyond its goal in this row
        if (out.attitudeLevel == GOOD) {
            ++e.goodAttitudeRows;
            const double roll = std::fabs(getAngleDiff(out.roll, row.roll));
            wrong = roll > kGoalTiltDeg || std::fabs(out.pitch - row.pitch) > kGoalTiltDeg;
            e.rollMax = std::max(e.rollMax, roll);
            e.pitchMax = std::max(e.pitchMax, std::fabs(out.pitch - row.pitch));
            if (std::fabs(row.roll) > kRollInTurnDeg) {
                rollTurn2 += roll * roll;
                ++e.turnRows;
            }
        }
        if (out.headingLevel == GOOD) {
            if (!out.headingIsTrack) {
                const double error = getAngleDiff(out.heading, row.heading);
                wrong = wrong || std::fabs(error) > kGoalHeadingDeg;
                e.headingMax = std::max(e.headingMax, std::fabs(error));
                heading2 += error * error;
                // Only a heading published as such enters the RMS. One published as the track
                // counts towards headingMax and the wrong rows, and only where the row has a fix
                // to compare with.
                ++e.headingRows;
            } else if (row.hasFix) {
                const double error = std::fabs(getAngleDiff(out.heading, row.track));
                wrong = wrong || error > kGoalHeadingDeg;
                e.headingMax = std::max(e.headingMax, error);
            }
        }
        if (out.turnRateLevel == GOOD) {
            // The published rate is smoothed: it may be any true rate of the last second.
            double low = HUGE_VAL, high = -HUGE_VAL;
            // Counts down from row i to row 0 with an unsigned index: j is tested before it is
            // lowered, so the loop ends at 0 without reading past it. Row i is always in the
            // window, so low and high are always set, and the window may reach back before `from`.
            for (std::size_t j = i + 1; j-- > 0 && truth[j].t >= row.t - kTurnRateLagS;) {
                const double rate = turnRateFromBodyRates(truth[j].rate, rollContribution);
                low = std::min(low, rate);
                high = std::max(high, rate);
            }
            // Zero inside the range, otherwise the distance to its nearer end: with true rates
            // from 2.0 to 3.0 deg/s, a published 3.4 gives max(0, -1.4, 0.4) = 0.4.
            const double error = std::max({0.0, low - out.turnRate, out.turnRate - high});
            wrong = wrong || error > kGoalTurnRateDegS;
            e.turnRateMax = std::max(e.turnRateMax, error);
        }
        // Overwritten by each wrong row, so the last one stays, even if the values were right for
        // a while in between.
        if (wrong) e.wrongWhileGoodUntil = row.t - from;
    }
    // With no rows to average, the RMS is 0 and so keeps its goal; the row counts tell that apart
    // from a perfect result.
    e.rollTurnRms = e.turnRows > 0 ? std::sqrt(rollTurn2 / e.turnRows) : 0.0;
    e.headingRms = e.headingRows > 0 ? std::sqrt(heading2 / e.headingRows) : 0.0;
    return e;
}

// Errors exist only for GOOD rows, so a trial with nothing GOOD has all maxima at 0 and passes
// here. nothingGood tells such a trial apart.
bool meetsFaultGoals(const GoodErrors& e) {
    return e.rollMax <= kGoalTiltDeg && e.pitchMax <= kGoalTiltDeg && e.headingMax <= kGoalHeadingDeg &&
           e.turnRateMax <= kGoalTurnRateDegS;
}

// Judges roll in turns and heading by their RMS, with roll also held to the 5 degree maximum;
// pitchMax and headingMax are not tested.
bool meetsNoiseGoals(const GoodErrors& e) {
    return e.rollTurnRms <= kGoalRollTurnRmsDeg && e.rollMax <= kGoalTiltDeg && e.headingRms <= kGoalHeadingRmsDeg &&
           e.turnRateMax <= kGoalTurnRateDegS;
}

AvailabilityGoals availabilityGoals(ReceiverClass receiver, bool rough) {
    AvailabilityGoals g;
    // Returned with apply still false, which meetsAvailability takes as nothing to fall short of.
    if (receiver == ReceiverClass::Beyond) return g;
    const bool typical = receiver == ReceiverClass::Typical;
    g.apply = true;
    // Rough air lowers the share asked of the attitude and doubles the stretch allowed; the shares
    // for heading and turn rate depend on the receiver alone.
    g.attitude = rough ? (typical ? 0.85 : 0.70) : (typical ? 0.95 : 0.90);
    g.heading = g.turnRate = typical ? 0.90 : 0.70;
    g.longestNotGoodS = rough ? 30.0 : 15.0;
    return g;
}

bool meetsAvailability(const GoodErrors& e, const AvailabilityGoals& goals, std::string& shortfall) {
    shortfall.clear();
    // Passes when no row was scored, which also keeps the division below from meeting a zero.
    if (!goals.apply || e.rows <= 0) return true;
    static const char* const names[3] = {"attitude", "heading", "turn rate"};
    const int good[3] = {e.goodAttitudeRows, e.goodHeadingRows, e.goodTurnRateRows};
    const double share[3] = {goals.attitude, goals.heading, goals.turnRate};
    char text[96];
    for (int k = 0; k < 3; ++k) {
        const double got = double(good[k]) / e.rows;
        // The comparison uses the unrounded share while the text rounds to whole percent: 946 GOOD
        // rows of 1000 against 0.95 fall short and print as "attitude 95% < 95%".
        if (got < share[k]) {
            std::snprintf(text, sizeof text, "%s%s %.0f%% < %.0f%%", shortfall.empty() ? "" : ", ", names[k],
                          100.0 * got, 100.0 * share[k]);
            shortfall += text;
        }
        if (e.longestNotGood[k] > goals.longestNotGoodS) {
            std::snprintf(text, sizeof text, "%s%s %.0f s > %.0f s", shortfall.empty() ? "" : ", ", names[k],
                          e.longestNotGood[k], goals.longestNotGoodS);
            shortfall += text;
        }
    }
    return shortfall.empty();
}

bool nothingGood(const GoodErrors& e) {
    return e.goodAttitudeRows == 0 && e.goodHeadingRows == 0 && e.goodTurnRateRows == 0;
}

namespace {

// Gives exactly one output per row in the same order, which the pairing by index in
// errorsWhileGood relies on. One replayer takes all the rows, so its state carries over from row
// to row.
std::vector<ReplayOutput> replayAsMeasured(const std::vector<MotionRow>& rows) {
    std::vector<ReplayOutput> outputs;
    if (rows.empty()) return outputs;
    MotionReplayer replayer(FusionSettings(), rows.front().t, true);
    outputs.reserve(rows.size());
    for (const MotionRow& row : rows) outputs.push_back(replayer.step(row));
    return outputs;
}

}  // namespace

std::vector<ProofFlight> loadProofFlights(const std::string& folder, const std::string& extra, const std::string& only,
                                          std::uint32_t seed, std::string& error) {
    std::vector<std::string> paths;
    std::error_code code;
    // With the error code, a folder that cannot be opened gives an empty listing instead of an
    // exception; the extra recording and the synthetic flight can still follow.
    for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
        if (entry.path().filename().string().find(".csv") != std::string::npos) paths.push_back(entry.path().string());
    }
    // A directory is listed in no fixed order; sorting makes every run take the flights in the
    // same one. The extra recording is put in front afterwards and so comes first whatever its
    // name.
    std::sort(paths.begin(), paths.end());
    if (!extra.empty()) paths.insert(paths.begin(), extra);
    std::vector<ProofFlight> flights;
    for (const std::string& path : paths) {
        ProofFlight f;
        f.name = std::filesystem::path(path).filename().string();
        // Cut at the first dot, so that "calm.csv.gz" and "calm.csv" both become "calm". The
        // filter and the flags below look at this short name only.
        f.name = f.name.substr(0, f.name.find('.'));
        if (!only.empty() && f.name.find(only) == std::string::npos) continue;
        // One unreadable recording gives up the whole list, including flights already read, so a
        // caller never works on a partial set without knowing. Recordings that `only` leaves out
        // are not opened.
        if (!readMotionRecording(path, f.rows, error)) return {};
        f.tuning = f.name.find("moderate") != std::string::npos || f.name.find("crosswind") != std::string::npos ||
                   f.name.find("pattern") != std::string::npos;
        f.rough = f.name.find("rough") != std::string::npos || f.name.find("gusty") != std::string::npos ||
                  f.name.find("crosswind") != std::string::npos;
        flights.push_back(std::move(f));
    }
    const std::string synthetic = "synthetic rough";
    if (only.empty() || synthetic.find(only) != std::string::npos) {
        flights.push_back({synthetic, roughFlight(seed), false, true});
    }
    return flights;
}

bool parseProofOptions(int argc, char** argv, const char* usage, ProofOptions& options,
                       std::vector<ProofFlight>& flights) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of the branches and ends in
        // the usage text.
        const bool value = i + 1 < argc;
        if (arg == "--flights" && value) {
            options.folder = argv[++i];
        } else if (arg == "--pattern" && value) {
            options.pattern = argv[++i];
        } else if (arg == "--seed" && value) {
            options.seed = stringToUnsigned(argv[++i]);
        } else if (arg == "--only" && value) {
            options.only = argv[++i];
        } else if (arg == "--point" && value) {
            options.point = argv[++i];
        } else if (arg == "--why") {
            options.why = true;
        } else if (arg == "--trials" && value) {
            options.trials = static_cast<int>(stringToUnsigned(argv[++i]));
        } else {
            std::cerr << "usage: " << usage << "\n";
            return false;
        }
    }
    std::string error;
    flights = loadProofFlights(options.folder, options.pattern, options.only, options.seed, error);
    // An empty list has two causes: a recording that could not be read, which left its message in
    // error, or no flight matching the options, which left none.
    if (flights.empty()) std::cerr << (error.empty() ? "no flight" : error) << "\n";
    return !flights.empty();
}

GoodErrors runNoiseTrial(const std::vector<MotionRow>& rows, const ReceiverNoise& receiver, double warmUp,
                         GoodErrors* afterMinute) {
    std::vector<MotionRow> noisy = rows;
    MotionNoise device = MotionNoise::mems(receiver.seed);
    // addReceiverNoise puts its own position and speed errors on the fixes, so the device's are
    // switched off here; otherwise the fixes would carry both.
    device.positionNoise = 0.0;
    device.speedNoise = 0.0;
    addMotionNoise(noisy, device);
    addReceiverNoise(noisy, receiver);
    const std::vector<ReplayOutput> outputs = replayAsMeasured(noisy);
    const double start = rows.empty() ? 0.0 : rows.front().t;
    // Both results come from the same replay and differ only in where the scoring starts. The
    // truth is the untouched `rows`, not the noisy copy.
    if (afterMinute) *afterMinute = errorsWhileGood(rows, outputs, start + 60.0);
    return errorsWhileGood(rows, outputs, start + warmUp);
}

GoodErrors runFaultTrial(const std::vector<MotionRow>& rows, const Fault& fault, double warmUp, GoodErrors* before,
                         GoodErrors* beforeAfterMinute) {
    std::vector<MotionRow> noisy = rows;
    addMotionNoise(noisy, MotionNoise::mems(fault.seed));
    // The fault goes in after the noise, so that a frozen reading repeats exactly and a saturated
    // one stays at its limit. Noise added later would blur both.
    injectFault(noisy, fault);
    const std::vector<ReplayOutput> outputs = replayAsMeasured(noisy);
    if ((before || beforeAfterMinute) && !rows.empty()) {
        // The rows before the first faulted one. Passing this shortened truth with the full
        // outputs ends the scoring just before the fault, so the two results share no row.
        std::vector<MotionRow> head(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rowAt(rows, fault.onset)));
        if (before) *before = errorsWhileGood(head, outputs, rows.front().t + warmUp);
        if (beforeAfterMinute) *beforeAfterMinute = errorsWhileGood(head, outputs, rows.front().t + 60.0);
    }
    return errorsWhileGood(rows, outputs, fault.onset);
}

}  // namespace altivue
