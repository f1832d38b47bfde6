#pragma once
// Test support for the estimators: the axes of an aircraft's body and of the fusion's device frame, and a
// small driver that feeds the estimators, the reference
// selection and the gyro fusion in the order of the fusion worker's pass.

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/DerivativeFilter.h"
#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "fusion/AccuracyReport.h"
#include "fusion/GyroBiasEstimator.h"
#include "fusion/IRotationEstimation.h"
#include "fusion/ReferenceRotations.h"

namespace altivue {
namespace test {

constexpr double kDeg = 57.29577950560105;

// The fusion's device frame for a device upright in front of the pilot, screen to the pilot: x right, y up, z
// forward, mirrored as the raw source delivers it: the polar acceleration negated (it points towards
// gravity), the axial rate and field taken over.
Vector3d deviceAcceleration(const Vector3d& bodyForce);
Vector3d deviceAxial(const Vector3d& bodyAxial);

// The rotation (device to world, world x east, y up, z north) of an attitude in the aviation convention:
// roll right wing down, pitch nose up, heading clockwise from north, all degrees.
Matrix3x3 attitudeMatrix(double roll, double pitch, double heading);
// The exponential of the rotation vector w (rad) as a matrix, R(t + dt) = R(t) x rotationOf(w dt).
Matrix3x3 rotationOf(const Vector3d& w);

// The outputs of one step.
struct HarnessOutput {
    Matrix3x3 attitude;
    double turnRate = 0.0;  // deg/s
    int state = 0;
};

// Drives estimators, reference selection and the gyro fusion as the fusion worker does, pass by pass.
class FusionHarness {
public:
    FusionHarness(int mode, int estimatorIndex, double startTime, const MotionNoise& noise);
    ~FusionHarness();

    // One pass at time t with the device-frame samples (before noise), the true device rotation over the pass
    // (gyro), and a fix when one arrived.
    HarnessOutput step(double t, const Vector3d& acceleration, const Vector3d& field, bool hasField,
                       const Vector3d& deviceRate, const MotionRow* fix);
    // Starts the gyro orientation at the given attitude (as a calibrated device would after levelling).
    void setOrientation(const Matrix3x3& r) { orientation_ = r; }
    IRotationEstimation* estimator(int index) { return estimators_[index].get(); }
    GyroBiasEstimator& gyroBias() { return *gyroBias_; }
    Vector3d getGyroOffsets() const { return gyroOffsets_; }
    void setFallbackSpeed(double metresPerSecond);

private:
    void newFix(double t, const MotionRow& fix);
    Vector3d gaussian3(double sigma);

    std::vector<std::unique_ptr<IRotationEstimationFactory>> factories_;
    std::array<std::unique_ptr<IRotationEstimation>, kRotationEstimationCount> estimators_;
    RotationEstimations raw_{};
    ReferenceSelector selector_;
    std::unique_ptr<GyroBiasEstimator> gyroBias_;
    MotionNoise noise_;
    std::mt19937 random_;
    std::normal_distribution<double> normal_{0.0, 1.0};

    Matrix3x3 orientation_;
    Vector3d gyroOffsets_;
    double lastTime_;
    std::unique_ptr<VectorDerivativeFilter> accelerationFilter_;
    std::unique_ptr<VectorDerivativeFilter> fieldFilter_;
    std::unique_ptr<VectorDerivativeFilter> rateFilter_;
    std::unique_ptr<VectorDerivativeFilter> velocityFilter_;
    std::unique_ptr<VectorDerivativeFilter> gpsAccelerationFilter_;

    // GPS state: the last two fixes and velocities.
    int fixCount_ = 0;
    double fixTime_[2] = {0.0, 0.0};
    double altitude_[2] = {0.0, 0.0};
    Vector3d velocity_[2];
    double velocityTime_[2] = {0.0, 0.0};
    double lastFixTime_ = -100.0;
    double groundSpeedKnots_ = 0.0;
    Vector3d positionError_;
};

}  // namespace test
}  // namespace altivue
