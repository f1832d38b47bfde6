// The estimators and the automatic mode through the real fusion worker (the device source and one worker pass
// per row, as fusion-replay runs them) on synthetic flights with known truth. The figures on recorded motion
// come from the accuracy report: fusion-replay --report (see the README).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "fusion/estimators/IRotationEstimation.h"
#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/SyntheticFlight.h"
#include "fusion/worker/ReferenceRotations.h"
#include "sensors/ISensor.h"
#include "tests/accuracy/SquareInAWind.h"

namespace altivue {
namespace {

constexpr double kSpeed = 51.4444;  // 100 kt
constexpr double kSpeedKnots = 100.0;
constexpr double kRate = 25.0;

// Straight flight for 30 s, then a standard-rate right turn (15.3 degrees of bank) held for 40 s after its
// roll-in; `turnEnd` is the index of the last row before the roll-out.
std::vector<MotionRow> straightThenTurn(std::size_t& turnEnd) {
    SyntheticFlight flight(kRate, kSpeed, 30.0);
    std::vector<MotionRow> rows;
    flight.fly({30.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    const double bank = toDegrees(std::atan(kSpeed * toRadians(3.0) / kGravity));
    flight.coordinatedTurn(bank, 40.0, rows);
    turnEnd = rows.size() - static_cast<std::size_t>(3.0 * kRate) - 1;
    return rows;
}

TEST(Accuracy, EachFlightEstimatorAloneFindsTheAttitudeInASteadyCoordinatedTurn) {
    // Each estimator's own rotation is the published attitude (estimator only): noise-free, at the turn's end.
    std::size_t end = 0;
    const std::vector<MotionRow> rows = straightThenTurn(end);
    ASSERT_NEAR(rows[end].roll, 15.3, 0.1);
    struct Expectation {
        int index;
        double tolerance;
        double headingTolerance;
    };
    // The course is the velocity's direction at its fix: the delta-rotation estimators, which take their yaw
    // from it, point the nose along the turn's track within a tenth of a degree (dated half a fix interval
    // early, it would lead by 1.5 degrees). The two-fix estimators yaw by the chord of their fixes; estimator 1
    // also carries its lagging mean forward with the gyro.
    for (const Expectation& x :
         {Expectation{EstimatorIndex::GpsAccFiltered, 5.0, 5.0}, Expectation{EstimatorIndex::CoordinatedTurn, 1.0, 1.0},
          Expectation{EstimatorIndex::GpsAccUnfiltered, 3.5, 3.5}, Expectation{EstimatorIndex::DeltaRotation, 2.0, 0.5},
          Expectation{EstimatorIndex::GpsAccTwoFixes, 2.0, 2.0}, Expectation{EstimatorIndex::GpsAccDelta, 2.0, 2.0},
          Expectation{EstimatorIndex::FixedVelocityDelta, 2.0, 0.5}}) {
        const std::vector<ReplayOutput> out =
            replayRows(rows, lmodeFor(FusionMode::EstimatorOnly, x.index), kSpeedKnots);
        const std::string what = "estimator " + std::to_string(x.index);
        EXPECT_NEAR(out[end].roll, rows[end].roll, x.tolerance) << what;
        EXPECT_NEAR(out[end].pitch, rows[end].pitch, x.tolerance) << what;
        EXPECT_NEAR(getAngleDiff(out[end].attitudeHeading, rows[end].heading), 0.0, x.headingTolerance) << what;
    }
    // Gravity alone sees the apparent vertical: level wings in the turn.
    const std::vector<ReplayOutput> gravity =
        replayRows(rows, lmodeFor(FusionMode::EstimatorOnly, EstimatorIndex::AccMagAtRest), kSpeedKnots);
    EXPECT_NEAR(gravity[end].roll, 0.0, 0.5);
}

// The heading is rated GOOD only once it has converged: from the first pass on, every heading rated GOOD is
// within 10 degrees of the truth (the nose's, or the track where it is marked as the track), and it does come
// to be rated GOOD. Synthetic flights towards several headings and the recorded flight's first minute.
TEST(Accuracy, TheHeadingIsNotGoodBeforeItHasConverged) {
    struct Case {
        std::string what;
        std::vector<MotionRow> rows;
    };
    std::vector<Case> cases;
    for (const double heading : {0.0, 140.0, 280.0}) {
        SyntheticFlight flight(kRate, 43.7, heading);
        flight.setWind(6.0, 40.0);
        std::vector<MotionRow> rows;
        flight.fly({20.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        flight.coordinatedTurn(20.0, 15.0, rows);
        flight.fly({25.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        cases.push_back({"synthetic, heading " + std::to_string(int(heading)), rows});
    }
    std::vector<MotionRow> recorded;
    std::string error;
    if (readMotionRecording(std::string(ALTIVUE_TESTDATA_DIR) + "/imu/fg-c172-pattern.csv.gz", recorded, error)) {
        while (!recorded.empty() && recorded.back().t - recorded.front().t > 60.0) recorded.pop_back();
        cases.push_back({"recorded flight", recorded});
    } else {
        ADD_FAILURE() << error;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MotionRow> noisy = c.rows;
        addMotionNoise(noisy, MotionNoise::mems(3));
        const std::vector<ReplayOutput> out = replayRows(noisy, 0, 85.0);
        double lastTrack = -1.0;
        int good = 0;
        double worst = 0.0, worstAt = 0.0;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            if (c.rows[i].hasFix) lastTrack = c.rows[i].track;
            if (out[i].headingLevel != GOOD || !c.rows[i].hasTruth) continue;
            ++good;
            const double truth = out[i].headingIsTrack ? lastTrack : c.rows[i].heading;
            ASSERT_GE(truth, 0.0) << "a track without a fix at " << c.rows[i].t;
            const double e = std::fabs(getAngleDiff(out[i].heading, truth));
            if (e > worst) worst = e, worstAt = c.rows[i].t - c.rows.front().t;
        }
        // GOOD for a good part of the flight: the nose's heading only once the field has been compared with it
        // through a quarter turn after the wind became known.
        EXPECT_GT(good, static_cast<int>(c.rows.size() / 4));
        EXPECT_LE(worst, 10.0) << "at " << worstAt << " s";
    }
}

TEST(Accuracy, GravityAloneLosesTheBankInASustainedTurnTheAutomaticModeKeepsIt) {
    std::size_t end = 0;
    const std::vector<MotionRow> rows = straightThenTurn(end);
    const std::vector<ReplayOutput> gravity = replayRows(rows, gyroWithAtRestMode(), kSpeedKnots);
    const std::vector<ReplayOutput> automatic = replayRows(rows, 0, kSpeedKnots);
    EXPECT_LT(std::fabs(gravity[end].roll), 2.0);
    EXPECT_NEAR(automatic[end].roll, rows[end].roll, 1.0);
    EXPECT_EQ(automatic[end].attitudeLevel, GOOD);
}

TEST(Accuracy, WithAWindTheHeadingIsTheNosesNotTheTrackOnceLegsInSeveralDirectionsShowedTheWind) {
    // 85 kt with 25 kt of wind from the west round a square of 40 s legs, then north again: across the wind
    // the ground track differs from the heading by about 17 degrees; on the last leg the published heading
    // follows the nose.
    std::vector<MotionRow> rows;
    SyntheticFlight flight = flySquareInAWind(kRate, rows);
    flight.fly({10.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    const std::size_t legStart = rows.size();
    flight.fly({30.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    std::vector<MotionRow> noisy = rows;
    addMotionNoise(noisy, MotionNoise::mems(5));
    const std::vector<ReplayOutput> out = replayRows(noisy, 0, kSpeedKnots);
    double worst = 0.0;
    double squares = 0.0;
    double crab = 0.0;
    for (std::size_t i = legStart; i < rows.size(); ++i) {
        const double error = getAngleDiff(out[i].heading, rows[i].heading);
        worst = std::max(worst, std::fabs(error));
        squares += error * error;
        if (rows[i].hasFix) crab = std::max(crab, std::fabs(getAngleDiff(rows[i].track, rows[i].heading)));
    }
    EXPECT_GT(crab, 12.0);
    EXPECT_LT(std::sqrt(squares / static_cast<double>(rows.size() - legStart)), 3.0);
    EXPECT_LT(worst, 4.0);
}

// One full turn shows the wind before any leg in another direction has: on the straight leg after it the
// heading is the nose's, and a steep turn through the wind afterwards keeps its bank (the delta-rotation
// estimator takes the airspeed along the nose, not the ground speed). In the first turn, before the wind is
// known, the bank holds too: the ground speed that swings with the wind is not taken as the airspeed.
TEST(Accuracy, OneTurnShowsTheWindForTheHeadingAndTheBankOfTheNextTurn) {
    SyntheticFlight::Place sydney;
    sydney.latitude = -33.95;
    sydney.longitude = 151.18;
    sydney.dip = -64.0;
    sydney.declination = 12.8;
    SyntheticFlight::Place north;
    north.latitude = 61.2;
    north.longitude = -149.9;
    north.dip = 77.0;
    north.declination = 15.0;
    const struct {
        const char* what;
        SyntheticFlight::Place place;
        double heading, windSpeed, windTowards, firstBank, steepBank;
        std::uint32_t seed;
    } cases[] = {
        {"default place, 25 kt across", SyntheticFlight::Place(), 0.0, 12.9, 90.0, 30.0, 50.0, 3},
        {"Sydney, 25 kt, left turns", sydney, 140.0, 12.9, 60.0, -30.0, -52.0, 7},
        {"high north, 20 kt, right turns", north, 250.0, 10.3, 170.0, 25.0, 45.0, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticFlight flight(kRate, 43.7, c.heading);
        flight.setPlace(c.place);
        flight.setWind(c.windSpeed, c.windTowards);
        flight.setTurbulence(1.0, 0.5, c.seed);
        std::vector<MotionRow> rows;
        flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        const std::size_t firstTurn = rows.size();
        flight.coordinatedTurn(c.firstBank, flight.turnDuration(std::fabs(c.firstBank), 360.0), rows);
        const std::size_t firstTurnEnd = rows.size();
        flight.fly({5.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        const std::size_t legStart = rows.size();
        flight.fly({25.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        const std::size_t legEnd = rows.size();
        flight.coordinatedTurn(c.steepBank, flight.turnDuration(std::fabs(c.steepBank), 180.0), rows);
        flight.fly({15.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        std::vector<MotionRow> noisy = rows;
        addMotionNoise(noisy, MotionNoise::mems(c.seed));
        const std::vector<ReplayOutput> out = replayRows(noisy, 0, 85.0);
        double squares = 0.0, crab = 0.0;
        for (std::size_t i = legStart; i < legEnd; ++i) {
            squares += std::pow(getAngleDiff(out[i].heading, rows[i].heading), 2);
            if (rows[i].hasFix) crab = std::max(crab, std::fabs(getAngleDiff(rows[i].track, rows[i].heading)));
        }
        EXPECT_GT(crab, 10.0);
        EXPECT_LT(std::sqrt(squares / static_cast<double>(legEnd - legStart)), 3.0);
        // Before the turn the published value is the track and is marked so; on the leg after it, the nose's.
        std::size_t lastFix = firstTurn - 1;
        while (lastFix > 0 && !rows[lastFix].hasFix) --lastFix;
        EXPECT_TRUE(out[lastFix].headingIsTrack);
        EXPECT_NEAR(getAngleDiff(out[lastFix].heading, rows[lastFix].track), 0.0, 3.0);
        EXPECT_EQ(std::count_if(out.begin() + static_cast<std::ptrdiff_t>(legStart),
                                out.begin() + static_cast<std::ptrdiff_t>(legEnd),
                                [](const ReplayOutput& o) { return o.headingIsTrack; }),
                  0);
        double worstRoll = 0.0;
        for (std::size_t i = firstTurn; i < firstTurnEnd; ++i) {
            worstRoll = std::max(worstRoll, std::fabs(getAngleDiff(out[i].roll, rows[i].roll)));
        }
        EXPECT_LT(worstRoll, 4.3) << "in the first turn";
        worstRoll = 0.0;
        for (std::size_t i = legEnd; i < rows.size(); ++i) {
            worstRoll = std::max(worstRoll, std::fabs(getAngleDiff(out[i].roll, rows[i].roll)));
        }
        EXPECT_LT(worstRoll, 5.0);
    }
}

// Straight flight in wind and light turbulence (rows: the truth), and the same with a device's noise and the
// given gyro bias (body p, q, r in deg/s).
void straightFlightWithGyroBias(double seconds, const Vector3d& biasDegrees, std::vector<MotionRow>& rows,
                                std::vector<MotionRow>& noisy) {
    SyntheticFlight flight(kRate, 43.7, 140.0);
    flight.setWind(12.9, 60.0);
    flight.setTurbulence(0.7, 0.5, 4);
    rows.clear();
    flight.fly({seconds, Vector3d(0.0, 0.0, 0.0)}, rows);
    MotionNoise noise = MotionNoise::mems(4);
    noise.gyroBias = Vector3d(toRadians(biasDegrees.X), toRadians(biasDegrees.Y), toRadians(biasDegrees.Z));
    noisy = rows;
    addMotionNoise(noisy, noise);
}

// A gyro bias of a few tenths of a degree per second must not tilt the attitude in straight flight: the fusion
// pulls the gyro towards the references, and without an estimate of the bias the pull leaves a steady lag of
// the bias times its time constant (about 3 degrees of roll for 0.45 deg/s about the roll axis). Straight
// flight in wind and light turbulence, from the first half-minute on.
TEST(Accuracy, AGyroBiasDoesNotTiltTheAttitudeInStraightFlight) {
    const struct {
        const char* what;
        Vector3d biasDegrees;  // body p, q, r
    } cases[] = {
        {"roll axis, negative", Vector3d(-0.45, 0.0, 0.0)},
        {"roll axis, positive", Vector3d(0.45, 0.0, 0.0)},
        {"yaw axis", Vector3d(0.0, 0.0, -0.45)},
        {"all axes", Vector3d(-0.43, 0.34, -0.38)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MotionRow> rows, noisy;
        straightFlightWithGyroBias(90.0, c.biasDegrees, rows, noisy);
        const std::vector<ReplayOutput> out = replayRows(noisy, 0, 85.0);
        double squares = 0.0, worst = 0.0;
        int count = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].t < 30.0) continue;
            const double error = getAngleDiff(out[i].roll, rows[i].roll);
            squares += error * error;
            worst = std::max(worst, std::fabs(error));
            ++count;
        }
        ASSERT_GT(count, 0);
        EXPECT_LT(std::sqrt(squares / count), 1.0);
        EXPECT_LT(worst, 2.5);
    }
}

// A gyroscope that stops and comes back may bring another bias: it must be learned again as quickly as at the
// start, not at the slow pace of a bias that has long been known.
TEST(Accuracy, AGyroBiasThatChangedOverAnOutageIsLearnedAgain) {
    std::vector<MotionRow> rows, noisy;
    straightFlightWithGyroBias(300.0, Vector3d(-0.45, 0.0, 0.0), rows, noisy);
    constexpr double kOutageStart = 180.0;
    constexpr double kOutageEnd = 185.0;
    const Vector3d change(toRadians(0.9), 0.0, 0.0);  // back at +0.45 deg/s
    for (MotionRow& row : noisy) {
        if (row.t >= kOutageStart && row.t < kOutageEnd) row.hasRate = false;
        if (row.t >= kOutageEnd) row.rate += change;
    }
    const std::vector<ReplayOutput> out = replayRows(noisy, 0, 85.0);
    double squares = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].t < kOutageEnd + 45.0) continue;
        const double error = getAngleDiff(out[i].roll, rows[i].roll);
        squares += error * error;
        ++count;
    }
    ASSERT_GT(count, 0);
    EXPECT_LT(std::sqrt(squares / count), 0.6);
}

// Without fixes the automatic mode does not know whether the device flies or is carried: its particle-like
// filter tries speeds from 0 to the aircraft's. A device turned by hand at rest (no speed) gets its tilt and
// heading from the speeds whose tilt agrees with the gyro, not from an aircraft's turn at 120 kt; an aircraft
// in a standard-rate turn without fixes still gets its bank.
TEST(Accuracy, WithoutFixesTheAutomaticModeFindsTheSpeedThatTheGyroAgreesWith) {
    // Turned by hand: 20 s still, then rotations of 30 to 60 degrees a second about each axis in turn, each
    // followed by a second of stillness, twice round.
    SyntheticFlight hand(100.0, 0.0, 75.0, false);
    std::vector<MotionRow> rows;
    hand.fly({20.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    const double d = toRadians(1.0);
    for (int round = 0; round < 2; ++round) {
        for (const Vector3d& rate : {Vector3d(40 * d, 0, 0), Vector3d(0, 35 * d, 0), Vector3d(0, 0, 60 * d),
                                     Vector3d(-40 * d, 0, 0), Vector3d(0, -35 * d, 0), Vector3d(30 * d, 0, 30 * d),
                                     Vector3d(-30 * d, 0, -30 * d), Vector3d(0, 0, -60 * d)}) {
            hand.fly({1.5, rate}, rows);
            hand.fly({1.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        }
    }
    hand.fly({10.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    const std::vector<ReplayOutput> out = replayRows(rows, 0, 120.0);
    double tilt2 = 0.0, heading2 = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].t < 20.0) continue;
        tilt2 += std::pow(getAngleDiff(out[i].roll, rows[i].roll), 2) + std::pow(out[i].pitch - rows[i].pitch, 2);
        heading2 += std::pow(getAngleDiff(out[i].attitudeHeading, rows[i].heading), 2);
        ++count;
    }
    ASSERT_GT(count, 0);
    EXPECT_LT(std::sqrt(tilt2 / count), 1.5);
    EXPECT_LT(std::sqrt(heading2 / count), 3.0);

    // An aircraft at 100 kt in a standard-rate turn without fixes, the particle-like filter's top speed 120 kt.
    SyntheticFlight flight(kRate, kSpeed, 30.0, false);
    std::vector<MotionRow> turn;
    flight.fly({30.0, Vector3d(0.0, 0.0, 0.0)}, turn);
    flight.coordinatedTurn(toDegrees(std::atan(kSpeed * toRadians(3.0) / kGravity)), 40.0, turn);
    const std::size_t end = turn.size() - static_cast<std::size_t>(3.0 * kRate) - 1;
    const std::vector<ReplayOutput> flown = replayRows(turn, 0, 120.0);
    EXPECT_NEAR(flown[end].roll, turn[end].roll, 1.5);
}

// Without fixes the heading comes from the field, which a device meets disturbed near iron or turned with its
// attitude. A gyro calibrated at rest holds the heading through a passing disturbance: a device still after
// handling, whose field turns by 4 degrees for 5 s, reads within a few degrees of its heading (at the tilt's pace
// of some 3 s it would follow the field by 3); one turned by 10 degrees is off the gyro's heading and not followed.
// At the start, before any calibration, the heading still comes from the field within seconds.
TEST(Accuracy, WithoutFixesACalibratedGyroHoldsTheHeadingThroughAPassingDisturbanceOfTheField) {
    SyntheticFlight hand(100.0, 0.0, 75.0, false);
    std::vector<MotionRow> rows;
    hand.fly({25.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    const double d = toRadians(1.0);
    for (const Vector3d& rate :
         {Vector3d(40 * d, 0, 0), Vector3d(0, 0, 60 * d), Vector3d(-40 * d, 0, 0), Vector3d(0, 0, -60 * d)}) {
        hand.fly({1.5, rate}, rows);
        hand.fly({1.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    }
    hand.fly({15.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    const double start = rows.back().t;
    hand.fly({5.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    // Still: the specific force is vertical, and the disturbance turns the field about it. One of 10 degrees is
    // plainly off the gyro's heading and not followed at all; one of 4 is within the field's scatter and followed
    // slowly.
    struct Case {
        double degrees, least, most;
    };
    for (const Case& c : {Case{10.0, 0.0, 0.5}, Case{4.0, 0.2, 3.0}}) {
        SCOPED_TRACE(std::to_string(c.degrees) + " degrees");
        std::vector<MotionRow> disturbed = rows;
        const double turn = toRadians(c.degrees);
        for (MotionRow& row : disturbed) {
            if (row.t <= start) continue;
            const Vector3d k = row.specificForce / row.specificForce.getLength();
            const Vector3d f = row.field;
            row.field = f * std::cos(turn) + k.crossProduct(f) * std::sin(turn) +
                        k * (k.dotProduct(f) * (1.0 - std::cos(turn)));
        }
        const std::vector<ReplayOutput> out = replayRows(disturbed, 0, 120.0);
        auto error = [&](std::size_t i) {
            return std::fabs(getAngleDiff(out[i].attitudeHeading, disturbed[i].heading));
        };
        const std::size_t settled = static_cast<std::size_t>(std::lround(20.0 * 100.0));
        ASSERT_LT(settled, disturbed.size());
        EXPECT_LT(error(settled), 1.0);
        EXPECT_GE(error(disturbed.size() - 1), c.least);
        EXPECT_LE(error(disturbed.size() - 1), c.most);
    }
}

// A recorded flight that no setting was chosen on (tests/data/flights/README.md), replayed as recorded: its
// roll meets the goals in turns and at its largest, its heading where published as the heading.
TEST(Accuracy, AFlightHeldOutFromTuningMeetsTheRollAndHeadingGoals) {
    std::vector<MotionRow> rows;
    std::string error;
    ASSERT_TRUE(
        readMotionRecording(std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/flights/fg-c172-steep.csv.gz", rows, error))
        << error;
    const AccuracyFigures f = computeAccuracy(rows, replayRows(rows), 30.0, false);
    EXPECT_GT(f.turnRows, f.rows / 4);
    EXPECT_LE(f.rollTurnRms, 2.0);
    EXPECT_LE(f.rollMax, 5.0);
    EXPECT_GT(f.headingLabelledRows, f.rows / 2);
    EXPECT_LE(f.headingLabelledRms, 3.0);
}

// The same flight through a tablet's sensors: a gyro bias of a few tenths of a degree a second, which the
// references turned with the gyro do not show, must not tip the roll past the goals in the steep turns.
TEST(Accuracy, AFlightHeldOutFromTuningMeetsTheRollGoalsThroughNoisySensors) {
    std::vector<MotionRow> rows;
    std::string error;
    ASSERT_TRUE(
        readMotionRecording(std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/flights/fg-c172-steep.csv.gz", rows, error))
        << error;
    std::vector<MotionRow> noisy = rows;
    addMotionNoise(noisy, MotionNoise::mems(1));
    const AccuracyFigures f = computeAccuracy(rows, replayRows(noisy), 30.0, false);
    EXPECT_GT(f.turnRows, f.rows / 4);
    EXPECT_LE(f.rollTurnRms, 2.0);
    EXPECT_LE(f.rollMax, 5.0);
}

}  // namespace
}  // namespace altivue
