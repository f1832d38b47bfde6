#pragma once
// Receiver noise and single sensor faults written into motion rows (the recording format of MotionReplay.h)
// before they are replayed through the real sources and worker, and the errors of the replay while its levels
// were GOOD: what the fault campaign and the receiver-noise sweep (tools/) print, and what their slices in the
// tests check.

#include <cstdint>
#include <string>
#include <vector>

#include "fusion/lab/MotionReplay.h"
#include "fusion/worker/LevelReasons.h"

namespace altivue {

// A receiver's errors, seeded: white noise on the course and the ground speed of each fix, a position wandering
// with a 30 s correlation, a fix rate (fixes interpolated between the recorded ones) and a latency (each fix is
// delivered this long after its own time).
// How a receiver's service hands each fix over: whole; in two parts with the fix's time, the position first
// and the part with the speed and track later (gpsd reports after a GGA and again after the RMC); or whole
// and once more later.
enum class FixDelivery { Whole, PositionThenVelocity, Twice };

struct ReceiverNoise {
    double courseDeg = 0.0;  // 1 sigma
    double speed = 0.0;      // m/s, 1 sigma
    double position = 0.0;   // m, 1 sigma
    double rateHz = 1.0;
    double latency = 0.0;  // s
    std::uint32_t seed = 1;
    FixDelivery delivery = FixDelivery::Whole;
    double partGap = 0.33;  // s between the two deliveries of a fix
};

// Resamples the rows' fixes to the noise's rate and adds its errors. Rows without fixes are left alone.
void addReceiverNoise(std::vector<MotionRow>& rows, const ReceiverNoise& noise);

enum class FaultSensor { Gyroscope, Accelerometer, Magnetometer, Fixes };
enum class FaultKind {
    Stop,
    Freeze,
    StepBias,
    RampBias,
    ScaleError,
    NoiseBurst,
    Saturation,
    HardIron,
    FixJump,
    FixDelay,
    FixTimeStep,
};
enum class FlightPhase { Straight, Turning, Climbing };

constexpr int kFaultSensorCount = 4;
constexpr int kFaultKindCount = 11;
constexpr int kFlightPhaseCount = 3;

const char* faultSensorName(FaultSensor sensor);
const char* faultKindName(FaultKind kind);
const char* flightPhaseName(FlightPhase phase);
// Whether the kind is one the sensor can have (a hard iron only on the magnetometer; jumps, delays and time
// steps only on the fixes, which also stop, freeze and get noisy).
bool faultSuits(FaultSensor sensor, FaultKind kind);

struct Fault {
    FaultSensor sensor = FaultSensor::Gyroscope;
    FaultKind kind = FaultKind::StepBias;
    int axis = 0;        // body axis 0 to 2 (forward, right, down) of a motion sensor
    double sign = 1.0;   // of a bias, a jump, a delay
    double onset = 0.0;  // s of the recording
    std::uint32_t seed = 1;
};

std::string describeFault(const Fault& fault);

// The time of the first row at or after `earliest` (s) from which the flight holds the phase for 3 s: wings
// level (truth) and the fixes' altitude within 1 m/s; bank beyond 15 degrees; climbing by more than 1.5 m/s.
// Negative: none.
double findPhase(const std::vector<MotionRow>& rows, FlightPhase phase, double earliest);

// Writes the fault into the rows from its onset on (a noise burst lasts 20 s; the rest hold to the end).
void injectFault(std::vector<MotionRow>& rows, const Fault& fault);

// The errors of published values against the truth over the rows from `from` on, each only while its level
// was GOOD (degrees and deg/s), and when a level first left GOOD.
struct GoodErrors {
    int rows = 0;
    double rollMax = 0.0, pitchMax = 0.0, headingMax = 0.0, turnRateMax = 0.0;
    double rollTurnRms = 0.0;  // rows with |truth roll| > 10 degrees
    int turnRows = 0;
    double headingRms = 0.0;  // where published as the heading
    int headingRows = 0;
    int goodAttitudeRows = 0;  // rows whose attitude was GOOD
    int goodHeadingRows = 0;   // rows whose heading was GOOD, as the nose's or as the track
    int goodTurnRateRows = 0;  // rows whose turn rate was GOOD
    // The longest stretch (s) that attitude, heading and turn rate were not GOOD.
    double longestNotGood[3] = {0.0, 0.0, 0.0};
    // Per value, the rows not GOOD that each doubt (LevelReasons) held so.
    int doubtRows[3][kDoubtCount] = {};
    // s from `from` until attitude, heading or turn rate, GOOD at `from`, left GOOD (0: none was); -1: never
    double flaggedAfter = -1.0;
    // s from `from` to the last row where a value was GOOD beyond its goal: how long the fault's effect was
    // shown as sound. -1: never.
    double wrongWhileGoodUntil = -1.0;
};
// The heading is compared with the true heading where published as the heading, with the true track where
// published as the track (rows with a fix); the turn rate with the nearest true one of the last second.
GoodErrors errorsWhileGood(const std::vector<MotionRow>& truth, const std::vector<ReplayOutput>& outputs, double from);

// The goals while GOOD.
constexpr double kGoalTiltDeg = 5.0;
constexpr double kGoalHeadingDeg = 10.0;
constexpr double kGoalTurnRateDegS = 1.0;
constexpr double kGoalRollTurnRmsDeg = 2.0;
constexpr double kGoalHeadingRmsDeg = 3.0;

// Whether the errors keep the campaign's goals (roll and pitch, heading, turn rate) and the sweep's (roll RMS
// in turns, heading RMS, and the turn rate while GOOD).
bool meetsFaultGoals(const GoodErrors& e);
bool meetsNoiseGoals(const GoodErrors& e);

// How often a flight without a fault must show each value GOOD after its first minute (shares of the rows), and
// the longest stretch it may show one not GOOD (s): with a typical receiver (course noise up to 0.3 deg) or a poor
// one (1 deg), on a calm or moderate flight or in gusts and rough air. Receivers beyond those have none.
enum class ReceiverClass { Typical, Poor, Beyond };
struct AvailabilityGoals {
    bool apply = false;
    double attitude = 0.0, heading = 0.0, turnRate = 0.0;
    double longestNotGoodS = 0.0;
};
AvailabilityGoals availabilityGoals(ReceiverClass receiver, bool rough);
// Whether the errors' shares and stretches keep the goals; `shortfall` names each value that falls short.
bool meetsAvailability(const GoodErrors& e, const AvailabilityGoals& goals, std::string& shortfall);
// Whether nothing was GOOD in the rows: a fault trial that showed nothing after its onset is not judged.
bool nothingGood(const GoodErrors& e);

// The flights the proof tools run on: every recording of the folder (*.csv, *.csv.gz, in name order), the extra
// recording when given, and the synthetic rough flight of the seed ("synthetic rough"); with `only`, those whose
// name holds it. The tuning flights are the ones the fusion's settings were chosen on (moderate, crosswind and
// pattern); an error names a recording that cannot be read.
struct ProofFlight {
    std::string name;
    std::vector<MotionRow> rows;
    bool tuning = false;
    bool rough = false;  // gusts and rough air: the recordings flown in turbulence of 0.35 or more, the synthetic one
};
std::vector<ProofFlight> loadProofFlights(const std::string& folder, const std::string& extra, const std::string& only,
                                          std::uint32_t seed, std::string& error);

// The proof tools' command line: --flights DIR, --pattern FILE (the extra recording), --seed N, --only FLIGHT,
// --trials N, --point RECEIVER and --why. False, with the tool's usage on standard error, on anything else; flights
// as loadProofFlights gives them, or a reason on standard error, when the options are good.
struct ProofOptions {
    std::string folder;
    std::string pattern;
    std::string only;
    std::string point;
    std::uint32_t seed = 1;
    int trials = 200;
    bool why = false;  // --why: print what held each value below GOOD
};
bool parseProofOptions(int argc, char** argv, const char* usage, ProofOptions& options,
                       std::vector<ProofFlight>& flights);

// The rows replayed in the automatic mode as a device sees them: the seed's MEMS gyroscope, accelerometer and
// field (MotionNoise::mems) with the receiver's errors; the errors while GOOD after warmUp seconds.
// With `afterMinute`, also the errors from a minute into the flight on, which the availability goals judge.
GoodErrors runNoiseTrial(const std::vector<MotionRow>& rows, const ReceiverNoise& receiver, double warmUp,
                         GoodErrors* afterMinute = nullptr);
// The rows with the seed's MEMS noise (fixes 0.1 m/s and 3 m) and the fault, replayed in the automatic mode as a
// physical sensor's (a repeated reading is a frozen one); the errors while GOOD from the fault's onset on, and
// in `before` (when given) those from warmUp to the onset, and in `beforeAfterMinute` those from a minute in to
// the onset, which the availability goals judge.
GoodErrors runFaultTrial(const std::vector<MotionRow>& rows, const Fault& fault, double warmUp,
                         GoodErrors* before = nullptr, GoodErrors* beforeAfterMinute = nullptr);

}  // namespace altivue
