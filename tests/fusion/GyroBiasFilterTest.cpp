#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Geo.h"
#include "fusion/estimators/GyroBiasFilter.h"

namespace altivue {
namespace {

constexpr double kStep = 0.025;   // s, the fusion's pace
constexpr double kPull = 0.0089;  // 0.7 of the gap kept per second

// The fusion loop on one axis: the gyro orientation drifts by the bias left after the offsets, the fusion pulls it
// a fixed fraction of the way to a noisy reference, the filter moves the offsets. Returns the bias left.
double closeLoop(GyroBiasFilter& filter, double bias, double seconds, double referenceNoise, bool measure,
                 std::mt19937& random) {
    std::normal_distribution<double> noise(0.0, referenceNoise);
    double error = 0.0;  // gyro orientation minus truth, rad
    double offset = 0.0;
    for (double t = 0.0; t < seconds; t += kStep) {
        error -= (bias - offset) * kStep;
        const double gap = -error + noise(random);
        error += kPull * gap;
        offset += filter.step(Vector3d(gap, 0.0, 0.0), kPull, Vector3d(1.0, 1.0, 1.0), kStep, measure).X;
    }
    return bias - offset;
}

TEST(GyroBiasFilter, LearnsAConstantBiasAndKnowsHowWellUntilItRestarts) {
    std::mt19937 random(3);
    const double bias = toRadians(0.45);
    GyroBiasFilter filter;
    const double start = filter.biasSigma(0);
    // Without measurements nothing is learned and nothing becomes known.
    EXPECT_DOUBLE_EQ(closeLoop(filter, bias, 30.0, toRadians(1.0), false, random), bias);
    EXPECT_DOUBLE_EQ(filter.biasSigma(0), start);
    // With them most of the bias is found within a minute, and the filter says how well.
    const double left = closeLoop(filter, bias, 60.0, toRadians(1.0), true, random);
    EXPECT_LT(std::fabs(left), toRadians(0.1));
    EXPECT_LT(filter.biasSigma(0), 0.2 * start);
    EXPECT_LT(std::fabs(left), 3.0 * filter.biasSigma(0));
    EXPECT_DOUBLE_EQ(filter.biasSigma(1), filter.biasSigma(0));
    // Once known, a step does not move it far on a single wrong reference.
    const double change =
        filter.step(Vector3d(toRadians(2.0), 0.0, 0.0), kPull, Vector3d(1.0, 1.0, 1.0), kStep, true).X;
    EXPECT_LT(std::fabs(change), toRadians(0.005));
    filter.restart();
    EXPECT_DOUBLE_EQ(filter.biasSigma(0), start);
    filter.restart(toRadians(0.05));
    EXPECT_NEAR(filter.biasSigma(2), toRadians(0.05), 1e-12);
}

// References that are themselves turned with the gyro agree with it whatever its bias: only a measurement taken
// apart from the gyro, once a second, shows the bias, and its corrections hold the attitude near the truth.
TEST(GyroBiasFilter, AMeasurementApartFromTheGyroFindsTheBiasItsReferencesHide) {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, toRadians(1.0));
    const double bias = toRadians(0.45);
    const Vector3d variance(toRadians(1.0) * toRadians(1.0), toRadians(1.0) * toRadians(1.0), 0.0);
    for (bool measured : {false, true}) {
        SCOPED_TRACE(measured);
        GyroBiasFilter filter;
        double error = 0.0;  // attitude minus truth, rad
        double offset = 0.0;
        double worst = 0.0;
        for (int step = 1; step <= 4800; ++step) {
            error -= (bias - offset) * kStep;
            offset += filter.step(Vector3d(0.0, 0.0, 0.0), kPull, Vector3d(1.0, 1.0, 1.0), kStep, true).X;
            if (measured && step % 40 == 0) {
                Vector3d change(0.0, 0.0, 0.0);
                const Vector3d turn = filter.measure(Vector3d(-error + noise(random), 0.0, 0.0), variance, change);
                error += turn.X;
                offset += change.X;
                EXPECT_EQ(turn.Z, 0.0);  // no variance, no measurement
                EXPECT_EQ(change.Z, 0.0);
            }
            if (step * kStep > 60.0) worst = std::max(worst, std::fabs(error));
        }
        if (measured) {
            EXPECT_LT(std::fabs(bias - offset), toRadians(0.1));
            EXPECT_LT(std::fabs(bias - offset), 3.0 * filter.biasSigma(0));
            EXPECT_LT(worst, toRadians(2.0));
        } else {
            EXPECT_DOUBLE_EQ(offset, 0.0);
            EXPECT_GT(worst, toRadians(20.0));
        }
    }
}

// The attitude error that noisy measurements leave through the gains the filter applied, with and without the
// fusion's pulls to exact references between them: the variance the filter reports is the one the loop shows.
TEST(GyroBiasFilter, KnowsTheAttitudeErrorItsMeasurementsNoiseLeaves) {
    const struct {
        double sigmaDeg;
        double pull;
    } cases[] = {{1.0, 0.0}, {4.0, 0.0}, {4.0, kPull}, {8.0, kPull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sigmaDeg << " deg, pull " << c.pull);
        std::mt19937 random(11);
        const double sigma = toRadians(c.sigmaDeg);
        std::normal_distribution<double> noise(0.0, sigma);
        GyroBiasFilter filter;
        double error = 0.0;  // orientation minus truth, rad
        double seen = 0.0, reported = 0.0;
        int samples = 0;
        for (int second = 0; second < 3000; ++second) {
            for (int i = 0; i < 40; ++i) {
                error -= c.pull * error;
                filter.step(Vector3d(-error, 0.0, 0.0), c.pull, Vector3d(c.pull > 0.0 ? 1.0 : 0.0, 0.0, 0.0), kStep,
                            false);
            }
            Vector3d bias(0.0, 0.0, 0.0);
            const double variance = sigma * sigma;
            error += filter.measure(Vector3d(-error + noise(random), 0.0, 0.0), Vector3d(variance, 0.0, 0.0), bias).X;
            if (second < 300) continue;
            seen += error * error;
            reported += filter.measurementNoise().X;
            ++samples;
        }
        ASSERT_GT(reported, 0.0);
        EXPECT_NEAR(std::sqrt(seen / reported), 1.0, 0.1);
    }
}

}  // namespace
}  // namespace altivue
