#include <gtest/gtest.h>

#include <cmath>

#include "core/Geo.h"
#include "fusion/estimators/GyroBiasEstimator.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

constexpr double kDegreesPerRad = 57.29577950560105;

// Feeds a constant reading at hz from start to end; returns the last result and how many windows completed.
int feed(GyroBiasEstimator& e, const Vector3d& acceleration, const Vector3d& field, const Vector3d& rate, double knots,
         double start, double end, double hz, int* windows = nullptr, double fieldTurn = 0.0) {
    int result = -1;
    for (double t = start; t <= end + 1e-9; t += 1.0 / hz) {
        Vector3d r = rate;
        // The field turns about the vertical as it would in a turn.
        const Vector3d f = Matrix3x3::transform(Matrix3x3::rotationAboutY(-fieldTurn * (t - start)), field);
        result = e.detectRest(acceleration, f, r, knots, t);
        if (windows != nullptr && result == GyroBiasEstimator::RestWindowDone) ++*windows;
    }
    return result;
}

const Vector3d kDown(0.0, -9.7, 0.0);
const Vector3d kField(0.0, 24.0, -43.0);

TEST(RestDetection, AnInjectedBiasIsMeasuredAtRest) {
    GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
    const Vector3d bias(0.3 / kDegreesPerRad, -0.45 / kDegreesPerRad, 0.2 / kDegreesPerRad);
    int windows = 0;
    // The start value (9999) ages out of the filters after a few seconds; then windows of 10 s complete.
    feed(e, kDown, kField, bias, 0.0, 0.0, 40.0, 20.0, &windows);
    EXPECT_GE(windows, 2);
    Vector3d correction;
    double lengthBias = 0.0;
    e.getRestCalibration(correction, lengthBias);
    EXPECT_NEAR(correction.X, -bias.X, 1e-12);
    EXPECT_NEAR(correction.Y, -bias.Y, 1e-12);
    EXPECT_NEAR(correction.Z, -bias.Z, 1e-12);
    EXPECT_NEAR(lengthBias, 0.11, 1e-12);
}

TEST(RestDetection, WindowCompletesOnTheFirstCallTenSecondsAfterItBegan) {
    GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
    // Let the loud start value age out while moving.
    feed(e, kDown, kField, {0, 0, 0}, 10.0, 0.0, 10.0, 20.0);
    Vector3d r(0, 0, 0);
    EXPECT_EQ(e.detectRest(kDown, kField, r, 0.0, 20.0), GyroBiasEstimator::RestCollecting);
    EXPECT_EQ(feed(e, kDown, kField, {0, 0, 0}, 0.0, 20.05, 29.95, 20.0), GyroBiasEstimator::RestCollecting);
    r.set(0, 0, 0);
    EXPECT_EQ(e.detectRest(kDown, kField, r, 0.0, 30.0), GyroBiasEstimator::RestWindowDone);
    // Moving (3 knots or more) is never rest.
    r.set(0, 0, 0);
    EXPECT_EQ(e.detectRest(kDown, kField, r, 3.0, 30.01), GyroBiasEstimator::NotAtRest);
    r.set(0, 0, 0);
    EXPECT_EQ(e.detectRest(kDown, kField, r, NAN, 30.02), GyroBiasEstimator::NotAtRest);
}

TEST(RestDetection, NoRestForHalfTheRecoveryTimeAfterAGyroCalibration) {
    GyroBiasEstimator e(0.4, 1.0, 2.5, 100.0, 0.0);
    e.setCalibrationTimes(0.0, -100.0);
    int windows = 0;
    EXPECT_EQ(feed(e, kDown, kField, {0, 0, 0}, 0.0, 0.0, 49.9, 20.0, &windows), GyroBiasEstimator::NotAtRest);
    EXPECT_EQ(windows, 0);
    feed(e, kDown, kField, {0, 0, 0}, 0.0, 50.0, 70.0, 20.0, &windows);
    EXPECT_GE(windows, 1);
}

TEST(RestDetection, ASteadyTurnWithoutGpsIsNotTakenForRest) {
    // Without a fix the ground speed reads 0 and a steady turn is as quiet as rest to the filters.
    const double turn = 3.0 / kDegreesPerRad;
    const Vector3d turning(0.0, turn, 0.0);
    const Vector3d banked(0.0, -9.81 / std::cos(15.3 / kDegreesPerRad), 0.0);
    {
        GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
        int windows = 0;
        feed(e, banked, kField, turning, 0.0, 0.0, 60.0, 20.0, &windows, turn);
        EXPECT_EQ(windows, 0) << "field turning with the rate";
    }
    {
        GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
        int windows = 0;
        feed(e, banked, Vector3d(0, 0, 0), turning, 0.0, 0.0, 60.0, 20.0, &windows);
        EXPECT_EQ(windows, 0) << "no field, a turn rate no gyro bias has";
    }
    {
        // A gentle turn shows in the field even when its rate could be a bias.
        GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
        int windows = 0;
        feed(e, kDown, kField, {0, 1.0 / kDegreesPerRad, 0}, 0.0, 0.0, 60.0, 20.0, &windows, 1.0 / kDegreesPerRad);
        EXPECT_EQ(windows, 0);
    }
}

TEST(GyroFusion, StepsTowardsTheReferenceBySlerpPerSecond) {
    GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
    const std::vector<Matrix3x3> refs{Matrix3x3::rotationAboutX(0.5)};
    Matrix3x3 fused = Matrix3x3::rotationAboutZ(1.0);
    const Vector3d weights(1, 1, 1);
    int key = 0;
    EXPECT_FALSE(e.fuse(Matrix3x3{}, refs, &key, weights, fused, 0.02, 0.7));  // under 0.025 s
    EXPECT_NEAR(fused(0, 1), Matrix3x3::rotationAboutZ(1.0)(0, 1), 0.0);
    ASSERT_TRUE(e.fuse(Matrix3x3{}, refs, &key, weights, fused, 2.0, 0.5));
    // Two seconds at 0.5 per second keep a quarter of the gap (blended linearly this close: within 1e-3).
    EXPECT_NEAR(std::atan2(fused(2, 1), fused(1, 1)), 0.75 * 0.5, 1e-3);
}

TEST(GyroFusion, AReferenceUpsideDownWeighsAlmostNothing) {
    GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
    const std::vector<Matrix3x3> refs{Matrix3x3::rotationAboutX(0.2), Matrix3x3::rotationAboutX(3.14159265)};
    Matrix3x3 fused;
    int key = 0;
    ASSERT_TRUE(e.fuse(Matrix3x3{}, refs, &key, {1, 1, 1}, fused, 1.0, 0.5));
    // The upside-down reference (weight 1e-7) barely moves the mean of the good one (half way to 0.2).
    EXPECT_NEAR(std::atan2(fused(2, 1), fused(1, 1)), 0.1, 1e-5);
}

TEST(GyroFusion, AutoCalibrationRemovesAGyroBiasThroughTheReference) {
    // A gyro with a bias about its y axis drifts away from a level reference; fusion pulls it back, and the
    // measured drift becomes a correction of the opposite sign, scaled by the axis weights.
    for (const Vector3d& weights : {Vector3d(1, 1, 1), Vector3d(0.1, 0, 0)}) {
        GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
        e.setCalibrationTimes(-36000.0, -36000.0);
        const double bias = 0.5 / kDegreesPerRad;
        const std::vector<Matrix3x3> refs{Matrix3x3::rotationAboutX(0.1)};
        Matrix3x3 orientation = refs[0];
        int key = 0;
        Vector3d correction;
        bool corrected = false;
        for (double t = 0.05; t < 200.0 && !corrected; t += 0.05) {
            orientation = Matrix3x3::multiply(orientation, Matrix3x3::rotationAboutX(bias * 0.05));
            Matrix3x3 fused;
            if (e.fuse(orientation, refs, &key, weights, fused, t, 0.7)) orientation = fused;
            corrected = e.computeAutoCalibration(correction, t, 60.0, 0.1);
        }
        ASSERT_TRUE(corrected);
        EXPECT_LT(correction.X, 0.0);
        EXPECT_NEAR(correction.X, -bias * 0.4 * weights.X * 0.5, bias * 0.1 * weights.X);
        EXPECT_EQ(correction.Y, 0.0);
        EXPECT_EQ(correction.Z, 0.0);
    }
}

TEST(GyroFusion, NoCorrectionRightAfterARestCalibration) {
    GyroBiasEstimator e(0.4, 1.0, 2.5, 36000.0, 0.0);
    e.setCalibrationTimes(-36000.0, 0.0);
    const std::vector<Matrix3x3> refs{Matrix3x3{}};
    Matrix3x3 orientation;
    int key = 0;
    Vector3d correction(1, 1, 1);
    bool corrected = false;
    for (double t = 0.05; t < 200.0 && !corrected; t += 0.05) {
        orientation = Matrix3x3::multiply(orientation, Matrix3x3::rotationAboutX(0.01 * 0.05));
        Matrix3x3 fused;
        if (e.fuse(orientation, refs, &key, {1, 1, 1}, fused, t, 0.7)) orientation = fused;
        corrected = e.computeAutoCalibration(correction, t, 60.0, 0.1);
    }
    ASSERT_TRUE(corrected);
    // ramp2 = (2.5 x 91 / 36000)^6.6 is about 1e-15.
    EXPECT_LT(correction.getLength(), 1e-12);
}

}  // namespace
}  // namespace altivue
