// Receivers of different noise, and single sensor faults, through the device source and the real fusion worker:
// what is shown as GOOD keeps its accuracy. Short slices of what tools/noise-sweep and tools/fault-campaign run
// over every flight.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fusion/AccuracyReport.h"
#include "fusion/FaultInjection.h"
#include "fusion/MotionReplay.h"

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

// A slice of the fault campaign: sensors that stop, on a tuning flight whose turns keep the turn rate within its
// goal without a fault, and on the held-out rough flight, whose turbulence left the published turn rate 4.6 deg/s
// off the gyroscope's (its smoothing lags the gusts) and the roll 5.6 degrees off, both GOOD: the turn rate's gap
// from the unsmoothed one and the tilt's scatter about the fixes' now bound them.
TEST(FaultCampaign, SliceKeepsTheGoalsWhileGood) {
    const std::vector<MotionRow> moderate = recorded("fg-c172-moderate.csv.gz", 200.0);
    const std::vector<MotionRow> rough = recorded("fg-c172-rough.csv.gz", 1e9);
    const struct {
        const char* what;
        const std::vector<MotionRow>* rows;
        Fault fault;
        FlightPhase phase;
        double after;  // s into the flight: the onset is the first such phase from here
    } cases[] = {
        {"gyroscope stops, straight",
         &moderate,
         {FaultSensor::Gyroscope, FaultKind::Stop, 0, -1.0, 0.0, 7},
         FlightPhase::Straight,
         60.0},
        {"magnetometer stops, straight",
         &moderate,
         {FaultSensor::Magnetometer, FaultKind::Stop, 1, 1.0, 0.0, 9},
         FlightPhase::Straight,
         60.0},
        {"rough, magnetometer stops, turning",
         &rough,
         {FaultSensor::Magnetometer, FaultKind::Stop, 1, -1.0, 0.0, 1067},
         FlightPhase::Turning,
         140.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fault fault = c.fault;
        fault.onset = findPhase(*c.rows, c.phase, c.rows->front().t + c.after);
        ASSERT_GT(fault.onset, 0.0);
        const GoodErrors e = runFaultTrial(*c.rows, fault, kWarmUpS);
        EXPECT_TRUE(meetsFaultGoals(e)) << "roll " << e.rollMax << ", pitch " << e.pitchMax << ", heading "
                                        << e.headingMax << ", turn rate " << e.turnRateMax;
    }
}

}  // namespace
}  // namespace altivue
