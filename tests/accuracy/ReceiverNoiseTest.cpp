// Receivers of different noise, and single sensor faults, through the device source and the real fusion worker:
// what is shown as GOOD keeps its accuracy. Short slices of what tools/noise-sweep and tools/fault-campaign run
// over every flight.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/FaultInjection.h"
#include "fusion/lab/MotionReplay.h"

namespace altivue {
namespace {

constexpr double kWarmUpS = 30.0;

std::vector<MotionRow> recorded(const char* name, double seconds) {
    std::vector<MotionRow> rows;
    std::string error;
    EXPECT_TRUE(readMotionRecording(std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/flights/" + name, rows, error))
        << error;
    while (!rows.empty() && rows.back().t - rows.front().t > seconds) rows.pop_back();
    return rows;
}

ReceiverNoise receiver(double courseDeg, double speed, double rateHz, double latency, std::uint32_t seed) {
    ReceiverNoise n;
    n.courseDeg = courseDeg;
    n.speed = speed;
    n.position = 3.0;
    n.rateHz = rateHz;
    n.latency = latency;
    n.seed = seed;
    return n;
}

// The heading's RMS where GOOD as the nose's, on a whole recorded flight with each receiver.
void expectHeadingWithinGoal(const char* flight, const std::vector<std::pair<const char*, ReceiverNoise>>& receivers) {
    const std::vector<MotionRow> rows = recorded(flight, 1e9);
    for (const auto& [what, noise] : receivers) {
        SCOPED_TRACE(what);
        EXPECT_LE(runNoiseTrial(rows, noise, kWarmUpS).headingRms, kGoalHeadingRmsDeg);
    }
}

void expectGoals(const GoodErrors& e) {
    EXPECT_LE(e.rollMax, kGoalTiltDeg);
    EXPECT_LE(e.rollTurnRms, kGoalRollTurnRmsDeg);
    EXPECT_LE(e.headingRms, kGoalHeadingRmsDeg);
}

// A tablet's own receiver reads the course with a degree of noise: the tilt measured from its fixes is then
// several times noisier than a panel-mount one's, and taken at a panel receiver's weight it rolled the attitude
// 5 to 11 degrees off while GOOD.
TEST(ReceiverNoise, ANoisyCourseDoesNotRollTheAttitudeOffWhileGood) {
    const struct {
        const char* what;
        std::vector<MotionRow> rows;
        ReceiverNoise noise;
    } cases[] = {
        {"moderate flight, course 1 deg", recorded("fg-c172-moderate.csv.gz", 1e9), receiver(1.0, 0.1, 1.0, 0.0, 1)},
        {"synthetic rough flight, course 1 deg", roughFlight(3), receiver(1.0, 0.1, 1.0, 0.0, 3)},
        // Its spans' tilt scatters by 3 to 4 degrees: an attitude error as large hides in their residuals (roll RMS
        // in turns 2.24 degrees while GOOD).
        {"crosswind flight, course 1 deg", recorded("fg-c172-crosswind.csv.gz", 1e9), receiver(1.0, 0.1, 1.0, 0.0, 6)},
        // Too noisy for the attitude's accuracy: it is not GOOD.
        {"moderate flight, course 3 deg", recorded("fg-c172-moderate.csv.gz", 1e9), receiver(3.0, 0.1, 1.0, 0.0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GoodErrors e = runNoiseTrial(c.rows, c.noise, kWarmUpS);
        expectGoals(e);
    }
}

// A slice of the receiver sweep: held-out flights under receivers nobody tuned on. On the rough flight (turbulence,
// a pilot correcting all the time) a receiver with half a degree of course noise showed the roll 8.3 degrees off
// while GOOD: its tilt then scatters about the fixes' by more than their own noise, which leaves it below GOOD.
TEST(ReceiverNoise, SweepSliceKeepsTheGoalsWhereGood) {
    const std::vector<MotionRow> steep = recorded("fg-c172-steep.csv.gz", 150.0);
    const std::vector<MotionRow> rough = recorded("fg-c172-rough.csv.gz", 1e9);
    const struct {
        const char* what;
        const std::vector<MotionRow>* rows;
        ReceiverNoise noise;
    } cases[] = {
        {"steep, course 1.5 deg, speed 0.5 m/s, latency 0.3 s", &steep, receiver(1.5, 0.5, 1.0, 0.3, 5)},
        {"steep, 5 Hz, course 0.5 deg", &steep, receiver(0.5, 0.1, 5.0, 0.0, 6)},
        {"rough, course 0.5 deg", &rough, receiver(0.5, 0.1, 1.0, 0.0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectGoals(runNoiseTrial(*c.rows, c.noise, kWarmUpS));
    }
}

// A fix handed over in two parts with its time (gpsd reports after the GGA, without a track, and again after the
// RMC) or twice (a copy a third of a second later) is the same fix: the attitude and heading are as good, and
// as often GOOD, as with each fix delivered once when its velocity arrives. Taken as new fixes, the copies left
// the attitude amber for good and the parts rolled it to 6 degrees in a 27 degree turn.
TEST(ReceiverNoise, AFixInTwoPartsOrTwiceIsOneFix) {
    const std::vector<MotionRow> rows = recorded("fg-c172-moderate.csv.gz", 1e9);
    const struct {
        const char* what;
        FixDelivery delivery;
        double gap;      // s from the first delivery to the second
        double latency;  // s: the whole fix delivered once this late is the reference
    } cases[] = {
        {"position, then velocity 0.1 s later", FixDelivery::PositionThenVelocity, 0.1, 0.1},
        {"position, then velocity 0.2 s later", FixDelivery::PositionThenVelocity, 0.2, 0.2},
        {"twice, 0.33 s apart", FixDelivery::Twice, 0.33, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GoodErrors whole = runNoiseTrial(rows, receiver(0.3, 0.1, 1.0, c.latency, 2), kWarmUpS);
        ASSERT_GT(whole.goodAttitudeRows, whole.rows / 5);
        ReceiverNoise noise = receiver(0.3, 0.1, 1.0, 0.0, 2);
        noise.delivery = c.delivery;
        noise.partGap = c.gap;
        const GoodErrors e = runNoiseTrial(rows, noise, kWarmUpS);
        expectGoals(e);
        EXPECT_GE(e.goodAttitudeRows, 0.9 * whole.goodAttitudeRows) << "once: " << whole.goodAttitudeRows;
        EXPECT_GE(e.headingRows, 0.9 * whole.headingRows) << "once: " << whole.headingRows;
    }
}

// Until the wind is known the heading is the track's, off the nose's by a crab that hides tilt in a turn. A receiver
// whose speed scatters by half a metre a second: as the turn steepened its tilt spans, flown shallower, vouched for
// the roll (their noise hides 2 degrees RMS), which went 3.5 degrees off at once (roll RMS in turns 2.21 while
// GOOD). Five fixes a second on gusty: a turn flown before the field had measured the crab, 2.05. Two fixes a second
// on crosswind: the turn's spans had flown a crab that the field then showed turning by 4 degrees a second as the
// track swung through the wind; the roll went 3 degrees off (3.07).
TEST(ReceiverNoise, ATurnTheTiltSpansHaveNotFlownIsNotGoodWhileTheCrabHides) {
    const struct {
        const char* what;
        const char* flight;
        ReceiverNoise noise;
    } cases[] = {
        {"crosswind, speed 0.5 m/s", "fg-c172-crosswind.csv.gz", receiver(0.0, 0.5, 1.0, 0.0, 1)},
        {"gusty, 5 Hz", "fg-c172-gusty.csv.gz", receiver(0.0, 0.1, 5.0, 0.0, 1)},
        {"crosswind, 2 Hz", "fg-c172-crosswind.csv.gz", receiver(0.0, 0.1, 2.0, 0.0, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectGoals(runNoiseTrial(recorded(c.flight, 1e9), c.noise, kWarmUpS));
    }
}

// The nose's heading is compared with the field only once the attitude has come to the heading the track and the
// wind steer it to. In a steep turn the receiver's track a second old is 10 degrees behind the nose: the heading,
// right within 2 degrees, was possibly wrong from the wind's finding until the turns ended (56 % of the flight).
TEST(ReceiverNoise, TheNosesHeadingIsGoodInSteepTurnsWhereItIsRight) {
    const std::vector<MotionRow> steep = recorded("fg-c172-steep.csv.gz", 1e9);
    const GoodErrors e = runNoiseTrial(steep, receiver(0.0, 0.1, 1.0, 0.0, 1), kWarmUpS);
    EXPECT_GE(e.headingRows, 0.7 * e.rows);
    EXPECT_LE(e.headingRms, kGoalHeadingRmsDeg);
    EXPECT_LE(e.headingMax, kGoalHeadingDeg);
}

// In turbulence the crab changes faster than the attitude, steered to the track less the wind, follows: the nose's
// heading was GOOD 4 to 7 degrees off for seconds at a time while the field, smoothed and turned by the tilt's error
// in the turns, did not show it (heading RMS while GOOD 3.16 at a panel receiver, 3.99 at two fixes a second).
TEST(ReceiverNoise, TheNosesHeadingIsNotGoodWhileGustsMoveTheCrab) {
    expectHeadingWithinGoal("fg-c172-rough.csv.gz", {{"panel receiver", receiver(0.0, 0.1, 1.0, 0.0, 4)},
                                                     {"2 Hz", receiver(0.0, 0.1, 2.0, 0.0, 2)}});
}

// Across a strong wind the first turn's ground speeds, the airspeed changing through it, gave a wind 4 m/s off: the
// nose's heading, steered by it, was off by 4 to 5 degrees on the legs either side of the next turn of 100 to 140
// degrees alike, and the field's check, its mean learned on the first of them, showed nothing (heading RMS while
// GOOD 4.05 at a panel receiver, 3.18 with a course of 0.3 degrees).
TEST(ReceiverNoise, TheNosesHeadingIsNotGoodOnLegsThatAWrongWindTurnsAlike) {
    expectHeadingWithinGoal("fg-c172-racetrack.csv.gz", {{"panel receiver", receiver(0.0, 0.1, 1.0, 0.0, 3)},
                                                         {"course 0.3 deg", receiver(0.3, 0.1, 1.0, 0.0, 2)}});
}

// In gusts at two and five fixes a second the nose's heading was GOOD 4 to 11 degrees off for up to 8 s (RMS while
// GOOD 3.73, 4.02 and 8.83) while the attitude was not: turned about the apparent vertical, it carried a pitch error
// the tilt's checks doubted, and the field, seen through that tilt, turned by the dip's tangent the other way.
TEST(ReceiverNoise, TheNosesHeadingIsNotGoodWhileTheAttitudeIsNot) {
    expectHeadingWithinGoal("fg-c172-gusty.csv.gz", {{"2 Hz", receiver(0.0, 0.1, 2.0, 0.0, 2)},
                                                     {"5 Hz", receiver(0.0, 0.1, 5.0, 0.0, 5)},
                                                     {"5 Hz, another seed", receiver(0.0, 0.1, 5.0, 0.0, 4)}});
}

// A slice of the fault campaign: sensors that stop, on a tuning flight whose turns keep the turn rate within its
// goal without a fault, fixes whose timing goes wrong, and the held-out rough flight, whose turbulence left the
// published turn rate 4.6 deg/s off the gyroscope's (its smoothing lags the gusts) and the roll 5.6 degrees off, both
// GOOD: the turn rate's gap from the unsmoothed one and the tilt's scatter about the fixes' now bound them.
TEST(FaultCampaign, SliceKeepsTheGoalsWhileGood) {
    const std::vector<MotionRow> moderate = recorded("fg-c172-moderate.csv.gz", 200.0);
    const std::vector<MotionRow> wholeModerate = recorded("fg-c172-moderate.csv.gz", 1e9);
    const std::vector<MotionRow> rough = recorded("fg-c172-rough.csv.gz", 1e9);
    const std::vector<MotionRow> crosswind = recorded("fg-c172-crosswind.csv.gz", 1e9);
    const std::vector<MotionRow> synthetic = roughFlight(1);
    const std::vector<MotionRow> gusty = recorded("fg-c172-gusty.csv.gz", 1e9);
    const std::vector<MotionRow> steep = recorded("fg-c172-steep.csv.gz", 1e9);
    const std::vector<MotionRow> synthetic7 = roughFlight(7);
    const std::vector<MotionRow> synthetic21 = roughFlight(21);
    const std::vector<MotionRow> synthetic67 = roughFlight(67);
    const struct {
        const char* what;
        const std::vector<MotionRow>* rows;
        Fault fault;
        FlightPhase phase;
        double earliest;  // s into the flight
        // The rough flights' brisk turns leave the smoothed turn rate beyond its goal without a fault: there only
        // the attitude and heading are judged.
        bool turnRateJudged;
    } cases[] = {
        {"gyroscope stops, straight",
         &moderate,
         {FaultSensor::Gyroscope, FaultKind::Stop, 0, -1.0, 0.0, 7},
         FlightPhase::Straight,
         60.0,
         true},
        {"magnetometer stops, straight",
         &moderate,
         {FaultSensor::Magnetometer, FaultKind::Stop, 1, 1.0, 0.0, 9},
         FlightPhase::Straight,
         60.0,
         true},
        // A gyroscope bias growing by 0.1 deg/s each second about the yaw axis, in a turn: absorbed into what was
        // learned, it left the turn rate 3.6 deg/s off while GOOD.
        {"gyroscope bias ramp, turning",
         &wholeModerate,
         {FaultSensor::Gyroscope, FaultKind::RampBias, 2, -1.0, 0.0, 1082},
         FlightPhase::Turning,
         194.0,
         true},
        // The same ramp from the campaign's onset, and a gyroscope reading 15 % too much about the yaw axis in a
        // 6 deg/s turn: the yaw check's mean showed the gyro 0.6 to 0.9 deg/s off the track's, within what it
        // lets pass, while the turn rate's bound held only the mean's scatter: 1.0 deg/s off while GOOD.
        {"gyroscope bias ramp from the campaign's onset, turning",
         &wholeModerate,
         {FaultSensor::Gyroscope, FaultKind::RampBias, 2, -1.0, 0.0, 1082},
         FlightPhase::Turning,
         193.0,
         true},
        {"gyroscope scale error about the yaw axis, turning",
         &wholeModerate,
         {FaultSensor::Gyroscope, FaultKind::ScaleError, 2, 1.0, 0.0, 7057},
         FlightPhase::Turning,
         114.0,
         true},
        // A gyroscope bias growing by 0.1 deg/s each second about the yaw axis for two minutes: the fixes taught
        // it in steps of a few deg/s as the yaw check saw it, the learned bias stood still between them and was
        // taken as a new one after 20 s, while the gyroscope's went on growing: the pitch 6.7 degrees off, GOOD.
        {"gyroscope bias ramp learned in steps, turning",
         &crosswind,
         {FaultSensor::Gyroscope, FaultKind::RampBias, 2, -1.0, 0.0, 12150},
         FlightPhase::Turning,
         150.0,
         true},
        // An accelerometer bias growing by 0.05 m/s^2 each second to the right, in a turn: the fusion followed it,
        // so that the tilt measured from the fixes kept agreeing while the roll went 8.4 degrees off, GOOD.
        {"accelerometer bias ramp, turning",
         &wholeModerate,
         {FaultSensor::Accelerometer, FaultKind::RampBias, 1, -1.0, 0.0, 1021},
         FlightPhase::Turning,
         193.5,
         true},
        // A gyroscope that repeats one reading in gusts: until it counted as frozen (2 s) the attitude turned at
        // the held rate, 12.7 degrees of roll off while GOOD.
        {"gyroscope frozen, straight",
         &crosswind,
         {FaultSensor::Gyroscope, FaultKind::Freeze, 0, -1.0, 0.0, 1028},
         FlightPhase::Straight,
         279.0,
         true},
        // A gyroscope whose range ends at 8 deg/s, in the rough flight's steep turns: held at its range about the
        // yaw axis it left the pitch 8.4 degrees off while GOOD.
        {"gyroscope saturated about the yaw axis, turning",
         &rough,
         {FaultSensor::Gyroscope, FaultKind::Saturation, 2, 1.0, 0.0, 1033},
         FlightPhase::Turning,
         76.0,
         false},
        // Fixes delivered 2 s late from then on: taken as measured when they came, they rolled the attitude
        // 15 degrees off and put the heading 26 off while GOOD.
        {"fixes 2 s late, straight",
         &rough,
         {FaultSensor::Fixes, FaultKind::FixDelay, 0, -1.0, 0.0, 1037},
         FlightPhase::Straight,
         161.0,
         false},
        // The receiver's clock a second ahead: the heading was 17 degrees off while GOOD.
        {"receiver clock steps, straight",
         &synthetic,
         {FaultSensor::Fixes, FaultKind::FixTimeStep, 0, 1.0, 0.0, 1088},
         FlightPhase::Straight,
         112.0,
         false},
        // An accelerometer bias of 1 m/s^2 appearing in a turn or a climb: the attitude took it within seconds
        // and, in the straight flight after, agreed with the fixes again while 7 to 8 degrees off, GOOD.
        {"accelerometer bias step, turning",
         &rough,
         {FaultSensor::Accelerometer, FaultKind::StepBias, 0, 1.0, 0.0, 1074},
         FlightPhase::Turning,
         75.5,
         false},
        {"accelerometer bias step across the wings, turning",
         &steep,
         {FaultSensor::Accelerometer, FaultKind::StepBias, 1, -1.0, 0.0, 1080},
         FlightPhase::Turning,
         113.5,
         false},
        // An accelerometer bias growing by 0.05 m/s^2 each second across the wings in a climb with no turn to
        // show it: the attitude and the inertial reference both took it, the fixes' checks share it, and the roll
        // went 22 degrees off while GOOD. The field's dip moved with it while its strength held, and the field was
        // merely no longer believed.
        {"accelerometer bias ramp across the wings, climbing",
         &synthetic21,
         {FaultSensor::Accelerometer, FaultKind::RampBias, 1, -1.0, 0.0, 21004},
         FlightPhase::Climbing,
         169.5,
         false},
        {"accelerometer bias step, climbing",
         &synthetic7,
         {FaultSensor::Accelerometer, FaultKind::StepBias, 1, -1.0, 0.0, 7018},
         FlightPhase::Climbing,
         141.5,
         false},
        {"accelerometer bias ramp, turning",
         &crosswind,
         {FaultSensor::Accelerometer, FaultKind::RampBias, 1, 1.0, 0.0, 1046},
         FlightPhase::Turning,
         100.5,
         false},
        // An accelerometer whose range ends at 10.5 m/s^2, held there about its vertical axis in the turns: taken
        // for the force it read, it rolled the attitude 5.3 degrees off while GOOD.
        {"accelerometer saturated, turning",
         &crosswind,
         {FaultSensor::Accelerometer, FaultKind::Saturation, 2, -1.0, 0.0, 1058},
         FlightPhase::Turning,
         80.0,
         true},
        // A gyroscope bias of 5 deg/s about the roll axis as the aircraft rolls into a turn, either way: the tilt
        // from the fixes, one span a second, took 2.7 s to see it, while the roll went 12.2 and 9.8 degrees off,
        // GOOD. The nose pointed along the magnetic meridian, where the roll error turns the field about the
        // vertical and leaves its dip.
        {"gyroscope bias step about the roll axis at a roll-in",
         &wholeModerate,
         {FaultSensor::Gyroscope, FaultKind::StepBias, 0, 1.0, 0.0, 7033},
         FlightPhase::Turning,
         78.5,
         true},
        {"gyroscope bias step about the roll axis at a roll-in, the other way",
         &wholeModerate,
         {FaultSensor::Gyroscope, FaultKind::StepBias, 0, -1.0, 0.0, 7033},
         FlightPhase::Turning,
         78.5,
         true},
        {"rough, magnetometer stops, turning",
         &rough,
         {FaultSensor::Magnetometer, FaultKind::Stop, 1, -1.0, 0.0, 1067},
         FlightPhase::Turning,
         140.0,
         true},
        // The turbulent flights' own errors, before the fault as after: in a turn a heading error turns the
        // attitude about the apparent vertical with a pitch error that the tilt from the fixes cannot see (the
        // pitch 6.1 degrees off and the heading 10.6 off while GOOD on gusty; on crosswind, whose wind is not
        // known, the roll 5.4 off), and a gust's crab that the track less the wind follows.
        {"gusty, magnetometer bias step, climbing",
         &gusty,
         {FaultSensor::Magnetometer, FaultKind::StepBias, 1, -1.0, 0.0, 1029},
         FlightPhase::Climbing,
         187.0,
         false},
        {"crosswind, magnetometer stops, turning",
         &crosswind,
         {FaultSensor::Magnetometer, FaultKind::Stop, 0, 1.0, 0.0, 1056},
         FlightPhase::Turning,
         96.0,
         false},
        // An accelerometer bias growing by 0.05 m/s^2 each second along the nose in the rough flight's turns: the
        // inertial reference took it for tilt (known, it said, to 0.4 degrees) and the pitch against the flight path
        // learned it into the angle of attack; the pitch went 13 degrees off while GOOD, as the field's direction,
        // which that tilt turns by the dip's tangent, stood 7 to 11 degrees off its mean with the heading on the track
        // less the wind.
        {"rough, accelerometer bias ramp along the nose, turning",
         &rough,
         {FaultSensor::Accelerometer, FaultKind::RampBias, 0, -1.0, 0.0, 43017},
         FlightPhase::Turning,
         143.48,
         false},
        // Doubts that lapsed for a pass or two between others: an accelerometer bias of 1 m/s^2 to the left, the
        // roll 5.5 degrees off and GOOD for a moment 78 s later; a gyroscope bias of 5 deg/s about the roll axis in a
        // gusty climb, 5.6 off and GOOD within the first second.
        {"accelerometer bias step to the left, straight",
         &wholeModerate,
         {FaultSensor::Accelerometer, FaultKind::StepBias, 1, -1.0, 0.0, 21031},
         FlightPhase::Straight,
         125.3,
         true},
        {"gusty, gyroscope bias step about the roll axis, climbing",
         &gusty,
         {FaultSensor::Gyroscope, FaultKind::StepBias, 0, -1.0, 0.0, 37050},
         FlightPhase::Climbing,
         187.0,
         false},
        // An accelerometer bias across the wings, a step of 1 m/s^2 in a turn or a ramp in straight flight: the
        // attitude took it for bank, agreed with the fixes and the gyroscope again, and was GOOD for minutes with
        // the roll 5.5 to 6.4 degrees off. The bank against the fixes' turn saw it, but learned it as its scatter.
        {"moderate, accelerometer bias step across the wings, turning",
         &wholeModerate,
         {FaultSensor::Accelerometer, FaultKind::StepBias, 1, 1.0, 0.0, 47048},
         FlightPhase::Turning,
         93.5,
         true},
        {"synthetic rough, accelerometer bias step across the wings, straight",
         &synthetic67,
         {FaultSensor::Accelerometer, FaultKind::StepBias, 1, 1.0, 0.0, 67089},
         FlightPhase::Straight,
         190.5,
         false},
        {"rough, accelerometer bias ramp across the wings, straight",
         &rough,
         {FaultSensor::Accelerometer, FaultKind::RampBias, 1, 1.0, 0.0, 59022},
         FlightPhase::Straight,
         170.5,
         false},
        // An accelerometer reading 10 % too much along the vertical in a 45 degree turn: the fusion took the extra
        // force for gravity pulled sideways, and the roll was 5.2 degrees off while GOOD for nearly two minutes.
        {"steep, accelerometer scale error along the vertical, turning",
         &steep,
         {FaultSensor::Accelerometer, FaultKind::ScaleError, 2, 1.0, 0.0, 73019},
         FlightPhase::Turning,
         141.5,
         true},
        // Noise of 10 deg/s on the gyroscope's pitch axis for 20 s in a turn: the fixes pulled the attitude back
        // only as fast as the noise walked it away, and the pitch was 5.4 degrees off while GOOD.
        {"rough, gyroscope noise burst about the pitch axis, turning",
         &rough,
         {FaultSensor::Gyroscope, FaultKind::NoiseBurst, 1, -1.0, 0.0, 97052},
         FlightPhase::Turning,
         142.5,
         false},
        // A gyroscope bias of 5 deg/s about the roll axis in a climb: the roll was 6.9 degrees off while GOOD for
        // 1.4 s before the fixes showed it.
        {"crosswind, gyroscope bias step about the roll axis, climbing",
         &crosswind,
         {FaultSensor::Gyroscope, FaultKind::StepBias, 0, -1.0, 0.0, 97088},
         FlightPhase::Climbing,
         81.5,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fault fault = c.fault;
        fault.onset = findPhase(*c.rows, c.phase, c.rows->front().t + c.earliest);
        ASSERT_GT(fault.onset, 0.0);
        const GoodErrors e = runFaultTrial(*c.rows, fault, kWarmUpS);
        const std::string figures = "roll " + std::to_string(e.rollMax) + ", pitch " + std::to_string(e.pitchMax) +
                                    ", heading " + std::to_string(e.headingMax) + ", turn rate " +
                                    std::to_string(e.turnRateMax);
        EXPECT_LE(e.rollMax, kGoalTiltDeg) << figures;
        EXPECT_LE(e.pitchMax, kGoalTiltDeg) << figures;
        EXPECT_LE(e.headingMax, kGoalHeadingDeg) << figures;
        if (c.turnRateJudged) EXPECT_LE(e.turnRateMax, kGoalTurnRateDegS) << figures;
    }
}

// Fixes that jumped 300 m leave the fixes bad for a few seconds, and the wind, first known afterwards in a
// climbing turn, turned the nose's heading 3 degrees from the track: the heading, still where the track had
// steered it, was that near for a moment as the angle between the two grew, was marked as the nose's at once and
// lagged it by 10.3 degrees while GOOD.
TEST(FaultCampaign, TheHeadingIsMarkedAsTheNosesOnlyOnceItKeptThere) {
    const std::vector<MotionRow> crosswind = recorded("fg-c172-crosswind.csv.gz", 1e9);
    Fault fault{FaultSensor::Fixes, FaultKind::FixJump, 0, 1.0, 0.0, 1057};
    fault.onset = findPhase(crosswind, FlightPhase::Climbing, crosswind.front().t + 82.0);
    ASSERT_GT(fault.onset, 0.0);
    EXPECT_LE(runFaultTrial(crosswind, fault, kWarmUpS).headingMax, kGoalHeadingDeg);
}

// Until the wind is known the heading is published as the track, which is the receiver's own: it is GOOD while the
// fixes are, whatever the checks doubt of the attitude, and not GOOD while the track turns otherwise than the
// gyroscope (a receiver's bad spell). On the crosswind flight, whose wind is found only at its end, the track was
// amber with the attitude for 90 % of the flight although within a degree of the truth; a burst of 10 degrees of
// course noise must not pass as GOOD.
TEST(ReceiverNoise, TheTrackIsGoodWhileTheFixesAreAndNotWhileTheyScatter) {
    const std::vector<MotionRow> rows = recorded("fg-c172-crosswind.csv.gz", 1e9);
    for (const double course : {0.3, 1.0}) {
        SCOPED_TRACE(course);
        const GoodErrors e = runNoiseTrial(rows, receiver(course, 0.2, 1.0, 0.0, 1), kWarmUpS);
        EXPECT_GE(e.goodHeadingRows, 0.85 * e.rows);
        EXPECT_LE(e.headingMax, kGoalHeadingDeg);
    }
    for (const double onset : {82.0, 137.0}) {
        SCOPED_TRACE(onset);
        Fault burst;
        burst.sensor = FaultSensor::Fixes;
        burst.kind = FaultKind::NoiseBurst;
        burst.onset = rows.front().t + onset;
        burst.seed = 131141;
        const GoodErrors e = runFaultTrial(rows, burst, kWarmUpS);
        EXPECT_LE(e.headingMax, kGoalHeadingDeg);
        // The replay names why: the track's own noise held the heading.
        EXPECT_GT(e.doubtRows[1][static_cast<int>(Doubt::TrackNoisy)], 0);
    }
}

}  // namespace
}  // namespace altivue
