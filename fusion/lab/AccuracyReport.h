#pragma once
// Accuracy of the fusion engine on recorded motion with known truth: the errors of a replay against the
// truth, a seeded MEMS sensor model to make clean recordings look like a device's, and the report over a
// folder of recordings that `fusion-replay --report` prints.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "fusion/FusionSettings.h"
#include "fusion/lab/MotionReplay.h"

namespace altivue {

// A MEMS device's errors, seeded so that the figures repeat.
struct MotionNoise {
    double gyroNoise = 0.0;          // rad/s, white, per sample
    Vector3d gyroBias;               // rad/s, constant
    double accelerationNoise = 0.0;  // m/s^2, white
    double fieldNoise = 0.0;         // microtesla, white
    double positionNoise = 0.0;      // m, wandering with a 30 s correlation
    double speedNoise = 0.0;         // m/s, white on the ground speed
    std::uint32_t seed = 1;

    // A typical tablet: gyro 0.2 deg/s per 50 Hz sample with a bias up to 0.5 deg/s per axis, accelerometer
    // 0.05 m/s^2, field 0.5 uT, fixes wandering by 3 m and 0.1 m/s.
    static MotionNoise mems(std::uint32_t seed);
};

// Adds the noise to the rows' rates, forces, fields and fixes.
void addMotionNoise(std::vector<MotionRow>& rows, const MotionNoise& noise);

struct AccuracyFigures {
    int rows = 0;  // rows with truth after the warm-up
    int turnRows = 0;
    double rollRms = 0.0, pitchRms = 0.0, headingRms = 0.0;
    double rollTurnRms = 0.0, pitchTurnRms = 0.0;  // rows with |truth roll| > 10 degrees
    double rollMax = 0.0, pitchMax = 0.0;
    double inclinationRms = 0.0;  // the angle between the true and the estimated down directions
    // The heading output split by its label: against the true heading where it is published as the heading,
    // against the true ground track (rows with a fix) where it is published as the track.
    int headingLabelledRows = 0, trackLabelledRows = 0;
    double headingLabelledRms = 0.0, trackLabelledRms = 0.0;
    // The turn rate output against the turn rate the rows' body rates define (turnRateFromBodyRates), deg/s.
    double turnRateRms = 0.0;
    // The same output against the truth heading's change over one second (a different quantity in a banked
    // turn, where the yaw rate is the heading rate times cos(bank)), for comparison, deg/s.
    double headingRateRms = 0.0;
};

// The turn rate (deg/s) that the engine publishes for these true body rates (rad/s, x forward, y right,
// z down) of the upright tablet: the device's rate about its up axis less rollContribution times its rate
// about its forward axis, which is the body yaw rate plus rollContribution times the roll rate.
double turnRateFromBodyRates(const Vector3d& bodyRate, double rollContribution);

// The errors of the outputs (one per row) against the rows' truth, skipping the first warmUp seconds; the
// rows' rates count as the true rates (pass the rows as they were before noise was added).
// removeHeadingOffset: the heading errors lose their circular mean first (truth north is not true north).
AccuracyFigures computeAccuracy(const std::vector<MotionRow>& rows, const std::vector<ReplayOutput>& outputs,
                                double warmUp, bool removeHeadingOffset);

// The replay's output as CSV: the header line and one line per output. The heading column is marked by
// heading_is_track (1: the ground track, 0: the nose's heading); heading_level is its warning level.
std::string replayCsvHeader();
std::string replayCsvLine(const ReplayOutput& output);

// Replays the rows through the engine in the fusion mode that lmodeSelected stands for, with the aircraft's
// speed (FallbackSpeed, knots) for the estimators that assume one.
std::vector<ReplayOutput> replayRows(const std::vector<MotionRow>& rows, std::int32_t lmodeSelected = 0,
                                     double fallbackKnots = FusionSettings().fallbackSpeed);
// The lmodeSelected of a fusion mode (FusionMode::GyroWithEstimator or EstimatorOnly) with one estimator
// (EstimatorIndex); 0, the automatic mode, for any other mode.
std::int32_t lmodeFor(int fusionMode, int estimatorIndex);
// The lmodeSelected of "gyro with the acceleration and field at rest" (the estimator for a hand-held device).
std::int32_t gyroWithAtRestMode();

// A rough flight of about six minutes at 50 Hz with fixes once a second, somewhere else than the recordings
// (near Sydney: the field points up, 12.8 degrees east of true north): 85 kt through turbulence with a 25 kt
// wind, turns of 30, 52 and 20 degrees of bank with their roll-outs, a climb and a descent. Clean rows with
// truth; add noise for a device's view.
std::vector<MotionRow> roughFlight(std::uint32_t seed);

// A 60 s fix outage in a standard-rate turn: five minutes of the turn with fixes, the outage, then fixes again.
struct OutageFigures {
    double rollErrorAtEnd = 0.0;    // deg, when the fixes return
    double recoverySeconds = -1.0;  // until the roll is within 1 degree again; -1: not within 30 s
};
OutageFigures runFixOutage(const MotionNoise& noise);

// Replays every recording of the folder (*.csv, *.csv.gz, in name order): recordings with fixes with the noise
// of the seed in the automatic mode, recordings without fixes clean in the automatic mode and with the at-rest
// estimator, then (withOutage) the rough flight of the seed and the fix outage. Prints the figures beside their goals;
// false when the folder has no recording or one cannot be read.
bool printAccuracyReport(const std::string& folder, std::uint32_t seed, std::ostream& out, bool withOutage = true);

}  // namespace altivue
