// Accuracy of the automatic mode on synthetic turns and on recorded motion with known truth: the recorded
// flight with MEMS noise added, seeded, and the BROAD benchmark trials (no satellite fixes).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MotionHarness.h"
#include "SyntheticFlight.h"
#include "core/Geo.h"

namespace altivue {
namespace {

using namespace test;

struct Angles {
    double roll, pitch, heading;
};

Angles anglesOf(const Matrix3x3& r) {
    Angles a{};
    attitudeAngles(r, a.roll, a.pitch, a.heading);
    return a;
}

void expectAttitude(const Matrix3x3& estimate, const Matrix3x3& truth, double tolerance, const char* what) {
    const Angles e = anglesOf(estimate), t = anglesOf(truth);
    EXPECT_NEAR(e.roll, t.roll, tolerance) << what;
    EXPECT_NEAR(e.pitch, t.pitch, tolerance) << what;
    EXPECT_NEAR(getAngleDiff(e.heading, t.heading), 0.0, tolerance) << what;
}

// Steady coordinated turn, noise-free, gyro started at the truth: each flight estimator finds the attitude.
TEST(Accuracy, EachFlightEstimatorFindsTheAttitudeInASteadyCoordinatedTurn) {
    CoordinatedTurn turn;
    turn.speed = 51.4444;
    turn.rate = 3.0;
    FusionHarness harness(FusionMode::GyroWithEstimator, 6, 0.0, NoiseModel{});
    harness.setFallbackSpeed(turn.speed);
    harness.setOrientation(turn.attitude(0.0));
    const double end = 30.0;
    test::fly(harness, turn, 0.0, end, 100.0);
    const Matrix3x3 truth = turn.attitude(end);
    struct Expectation {
        int index;
        double tolerance;
    };
    // Courses are stored at the middle of their fix interval, so the ground-track yaw lags by half a second
    // of turn (1.5 degrees); estimator 1 also carries its lagging mean forward with the gyro.
    for (const Expectation& x : {Expectation{1, 5.0}, Expectation{2, 1.0}, Expectation{3, 3.5}, Expectation{4, 2.0},
                                 Expectation{5, 2.0}, Expectation{6, 2.0}, Expectation{7, 2.0}}) {
        WarningLevels levels;
        harness.estimator(x.index)->fillWarningLevels(levels, false);
        Matrix3x3 r;
        EXPECT_TRUE(harness.estimator(x.index)->computeRotation(r)) << x.index;
        expectAttitude(r, truth, x.tolerance, std::to_string(x.index).c_str());
    }
    // Gravity alone sees the apparent vertical: level wings in the turn.
    Matrix3x3 r0;
    harness.estimator(0)->computeRotation(r0);
    EXPECT_NEAR(anglesOf(r0).roll, 0.0, 0.5);
    EXPECT_NEAR(turn.bank(), 15.3, 0.1);
}

double rollOf(const Matrix3x3& r) {
    double roll, pitch, heading;
    attitudeAngles(r, roll, pitch, heading);
    return roll;
}

TEST(Accuracy, GravityAloneLosesTheBankInASustainedTurnTheAutomaticModeKeepsIt) {
    CoordinatedTurn turn;  // 100 kt at standard rate: 15.3 degrees of bank
    FusionHarness gravity(FusionMode::GyroWithEstimator, EstimatorIndex::AccMagAtRest, 0.0, NoiseModel{});
    FusionHarness automatic(FusionMode::Automatic, 6, 0.0, NoiseModel{});
    for (FusionHarness* h : {&gravity, &automatic}) h->setOrientation(turn.attitude(0.0));
    const HarnessOutput g = fly(gravity, turn, 0.0, 60.0, 50.0);
    const HarnessOutput a = fly(automatic, turn, 0.0, 60.0, 50.0);
    EXPECT_LT(std::fabs(rollOf(g.attitude)), 2.0);
    EXPECT_NEAR(rollOf(a.attitude), turn.bank(), 1.0);
    EXPECT_EQ(a.state, ReferenceState::FastGoodFix);
}

// The outage and the recordings take a minute in an optimised build and far longer under the sanitizers:
// the report runs in a Release build (see the README).
#ifdef NDEBUG
#define SKIP_UNLESS_OPTIMISED()
#else
#define SKIP_UNLESS_OPTIMISED() GTEST_SKIP() << "accuracy report: run test_accuracy of a Release build"
#endif

TEST(Accuracy, ASixtySecondFixOutageInATurn) {
    SKIP_UNLESS_OPTIMISED();
    // A MEMS gyro with a bias up to 0.5 deg/s: five minutes of turning with fixes let the auto-calibration take
    // most of it out, then the fixes stop for 60 s and come back.
    CoordinatedTurn turn;
    FusionHarness harness(FusionMode::Automatic, 6, 0.0, NoiseModel::mems(5));
    harness.setOrientation(turn.attitude(0.0));
    fly(harness, turn, 0.0, 300.0, 100.0);
    HarnessOutput out = fly(harness, turn, 300.0, 360.0, 100.0, 1e9);
    EXPECT_EQ(out.state, ReferenceState::FastBadFix);
    const double endOfOutage = std::fabs(rollOf(out.attitude) - turn.bank());
    double recovered = -1.0;
    for (double t = 360.0; t < 390.0 && recovered < 0; t += 0.5) {
        out = fly(harness, turn, t, t + 0.5, 100.0, 360.0);
        if (std::fabs(rollOf(out.attitude) - turn.bank()) < 1.0) recovered = t + 0.5 - 360.0;
    }
    std::printf(
        "fix outage of 60 s in a standard-rate turn: roll error %.2f deg at its end (goal 5), within 1 deg "
        "again after %.1f s (goal 10)\n",
        endOfOutage, recovered);
    EXPECT_LT(endOfOutage, 5.0);
    EXPECT_GE(recovered, 0.0);
    EXPECT_LE(recovered, 10.0);
}

// The figures of one recording.
struct Figures {
    double rollRms = 0, pitchRms = 0, headingRms = 0, rollTurnRms = 0, pitchTurnRms = 0, rollMax = 0, pitchMax = 0,
           turnRateRms = 0, inclinationRms = 0;
    int rows = 0, turnRows = 0;
};

double rms(double sum, int n) {
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

// Runs the automatic mode over the file; statistics skip the first warmUp seconds (the start from an unknown
// attitude). Heading errors lose their mean when removeHeadingOffset (truth north is magnetic north).
bool replay(const std::string& path, const NoiseModel& noise, double warmUp, bool removeHeadingOffset, Figures& f,
            int mode = FusionMode::Automatic, int chosen = 6) {
    std::vector<MotionRow> rows;
    if (!readMotionFile(path, rows)) return false;
    FusionHarness harness(mode, chosen, rows.front().t, noise);

    std::vector<double> estimatedRate(rows.size(), 0.0);
    std::vector<double> headingError;
    std::vector<size_t> used;
    double roll2 = 0, pitch2 = 0, rollTurn2 = 0, pitchTurn2 = 0, incl2 = 0;
    double prev = rows.front().t;
    for (size_t i = 0; i < rows.size(); ++i) {
        const MotionRow& row = rows[i];
        const double dt = i > 0 ? row.t - prev : 0.0;
        prev = row.t;
        const HarnessOutput out = harness.step(
            row.t, deviceAcceleration(row.force), deviceAxial(row.field), row.hasField,
            i + 1 < rows.size() ? deviceAxial(rows[i].rate) : deviceAxial(row.rate), row.hasFix ? &row : nullptr);
        (void)dt;
        estimatedRate[i] = out.turnRate;
        if (!row.hasTruth || row.t - rows.front().t < warmUp) continue;
        double roll, pitch, heading;
        attitudeAngles(out.attitude, roll, pitch, heading);
        const double er = getAngleDiff(roll, row.roll), ep = pitch - row.pitch;
        roll2 += er * er;
        pitch2 += ep * ep;
        f.rollMax = std::max(f.rollMax, std::fabs(er));
        f.pitchMax = std::max(f.pitchMax, std::fabs(ep));
        if (std::fabs(row.roll) > 10.0) {
            rollTurn2 += er * er;
            pitchTurn2 += ep * ep;
            ++f.turnRows;
        }
        const Vector3d trueUp =
            Matrix3x3::getSecondColumn(Matrix3x3::transpose(attitudeMatrix(row.roll, row.pitch, row.heading)));
        const Vector3d up = Matrix3x3::getSecondColumn(Matrix3x3::transpose(out.attitude));
        incl2 += std::pow(std::acos(std::max(-1.0, std::min(1.0, trueUp.dotProduct(up)))) * kDeg, 2);
        headingError.push_back(getAngleDiff(heading, row.heading));
        used.push_back(i);
        ++f.rows;
    }
    f.rollRms = rms(roll2, f.rows);
    f.pitchRms = rms(pitch2, f.rows);
    f.rollTurnRms = rms(rollTurn2, f.turnRows);
    f.pitchTurnRms = rms(pitchTurn2, f.turnRows);
    f.inclinationRms = rms(incl2, f.rows);
    double offset = 0.0;
    if (removeHeadingOffset && !headingError.empty()) {
        double s = 0, c = 0;
        for (double e : headingError) s += std::sin(e / kDeg), c += std::cos(e / kDeg);
        offset = std::atan2(s, c) * kDeg;
    }
    double heading2 = 0.0;
    for (double e : headingError) heading2 += std::pow(getAngleDiff(e, offset), 2);
    f.headingRms = rms(heading2, static_cast<int>(headingError.size()));
    // Turn rate against the truth heading's change over one second.
    double rate2 = 0.0;
    int rateRows = 0;
    size_t j = 0;
    for (size_t k = 0; k < used.size(); ++k) {
        const size_t i = used[k];
        while (j < rows.size() && rows[j].t < rows[i].t - 0.5) ++j;
        size_t l = i;
        while (l + 1 < rows.size() && rows[l + 1].t <= rows[i].t + 0.5) ++l;
        if (l <= j || !rows[j].hasTruth || !rows[l].hasTruth) continue;
        const double truth = getAngleDiff(rows[l].heading, rows[j].heading) / (rows[l].t - rows[j].t);
        rate2 += std::pow(estimatedRate[i] - truth, 2);
        ++rateRows;
    }
    f.turnRateRms = rms(rate2, rateRows);
    return true;
}

const std::string kImu = std::string(ALTIVUE_TESTDATA_DIR) + "/imu/";

TEST(Accuracy, RecordedFlightWithMemsNoise) {
    SKIP_UNLESS_OPTIMISED();
    Figures f;
    ASSERT_TRUE(replay(kImu + "fg-c172-pattern.csv.gz", NoiseModel::mems(1), 30.0, false, f));
    std::printf(
        "fg-c172-pattern (MEMS noise, seed 1, after 30 s): roll RMS %.2f (goal 2), pitch RMS %.2f (2), "
        "in turns roll %.2f / pitch %.2f (2.5), max roll %.2f / pitch %.2f (5), heading RMS %.2f (3), "
        "turn rate RMS %.2f deg/s (0.5)\n",
        f.rollRms, f.pitchRms, f.rollTurnRms, f.pitchTurnRms, f.rollMax, f.pitchMax, f.headingRms, f.turnRateRms);
    EXPECT_GT(f.turnRows, 1000);
    EXPECT_LT(f.rollRms, 2.0);
    EXPECT_LT(f.pitchRms, 2.0);
    EXPECT_LT(f.headingRms, 3.0);
}

// Published RMS errors (inclination / heading, degrees) of the classic filters with one parameter set.
struct BroadTrial {
    const char* file;
    double madgwickInclination, madgwickHeading, mahonyInclination, mahonyHeading;
};

void checkBroadTrial(const BroadTrial& trial) {
    // Without fixes the automatic mode stays in its start state (the particle-like filter, made for an aircraft
    // of unknown speed); a hand-held device is what the acc+mag at v=0 estimator describes.
    Figures automatic, atRest;
    ASSERT_TRUE(replay(kImu + trial.file, NoiseModel{}, 10.0, true, automatic)) << trial.file;
    ASSERT_TRUE(replay(kImu + trial.file, NoiseModel{}, 10.0, true, atRest, FusionMode::GyroWithEstimator,
                       EstimatorIndex::AccMagAtRest));
    std::printf(
        "%s: inclination / heading RMS, automatic %.2f / %.2f, gyro+(acc+mag at v=0) %.2f / %.2f; "
        "Madgwick %.2f / %.2f, Mahony %.2f / %.2f\n",
        trial.file, automatic.inclinationRms, automatic.headingRms, atRest.inclinationRms, atRest.headingRms,
        trial.madgwickInclination, trial.madgwickHeading, trial.mahonyInclination, trial.mahonyHeading);
    EXPECT_GT(atRest.rows, 1000);
    EXPECT_LT(atRest.inclinationRms, 1.1 * std::max(trial.madgwickInclination, trial.mahonyInclination));
    EXPECT_LT(atRest.headingRms, 2.0 * std::max(trial.madgwickHeading, trial.mahonyHeading));
    EXPECT_TRUE(std::isfinite(automatic.inclinationRms));
}

TEST(Accuracy, BroadTrial02WithoutGps) {
    SKIP_UNLESS_OPTIMISED();
    checkBroadTrial({"broad-02-undisturbed-slow-rotation-B.csv.gz", 0.80, 1.26, 0.66, 2.89});
}

TEST(Accuracy, BroadTrial10WithoutGps) {
    SKIP_UNLESS_OPTIMISED();
    checkBroadTrial({"broad-10-undisturbed-slow-translation-A.csv.gz", 3.13, 1.71, 2.32, 1.50});
}

TEST(Accuracy, BroadTrial24WithoutGps) {
    SKIP_UNLESS_OPTIMISED();
    checkBroadTrial({"broad-24-disturbed-tapping-A.csv.gz", 1.26, 1.24, 1.01, 1.89});
}

}  // namespace
}  // namespace altivue
