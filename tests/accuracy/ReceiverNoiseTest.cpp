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

// A slice of the receiver sweep: a held-out flight's first minutes under receivers nobody tuned on.
TEST(ReceiverNoise, SweepSliceKeepsTheGoalsWhereGood) {
    const std::vector<MotionRow> rows = recorded("fg-c172-steep.csv.gz", 150.0);
    const struct {
        const char* what;
        ReceiverNoise noise;
    } cases[] = {
        {"course 1.5 deg, speed 0.5 m/s, latency 0.3 s", receiver(1.5, 0.5, 1.0, 0.3, 5)},
        {"5 Hz, course 0.5 deg", receiver(0.5, 0.1, 5.0, 0.0, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectGoals(runNoiseTrial(rows, c.noise, kWarmUpS));
    }
}

// A slice of the fault campaign: sensors that stop, on a tuning flight whose turns keep the turn rate within its
// goal without a fault.
TEST(FaultCampaign, SliceKeepsTheGoalsWhileGood) {
    const std::vector<MotionRow> moderate = recorded("fg-c172-moderate.csv.gz", 200.0);
    const struct {
        const char* what;
        const std::vector<MotionRow>* rows;
        Fault fault;
        FlightPhase phase;
    } cases[] = {
        {"gyroscope stops, straight",
         &moderate,
         {FaultSensor::Gyroscope, FaultKind::Stop, 0, -1.0, 0.0, 7},
         FlightPhase::Straight},
        {"magnetometer stops, straight",
         &moderate,
         {FaultSensor::Magnetometer, FaultKind::Stop, 1, 1.0, 0.0, 9},
         FlightPhase::Straight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fault fault = c.fault;
        fault.onset = findPhase(*c.rows, c.phase, c.rows->front().t + 60.0);
        ASSERT_GT(fault.onset, 0.0);
        const GoodErrors e = runFaultTrial(*c.rows, fault, kWarmUpS);
        EXPECT_TRUE(meetsFaultGoals(e)) << "roll " << e.rollMax << ", pitch " << e.pitchMax << ", heading "
                                        << e.headingMax << ", turn rate " << e.turnRateMax;
    }
}

}  // namespace
}  // namespace altivue
