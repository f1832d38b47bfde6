#pragma once
// Keeps the gyroscope honest: detects rest on the ground and measures the mean rate and acceleration over
// ten-second rest windows, fuses the gyro orientation with the estimators' reference rotations, and measures
// the slow drift between the two, from which it derives gyro-bias corrections (auto-calibration). Lives on the
// fusion worker's thread; nothing here locks.

#include <memory>
#include <vector>

#include "core/DerivativeFilter.h"
#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

class GyroBiasEstimator {
public:
    // Results of detectRest.
    enum RestResult : int {
        RestCollecting = 0,  // at rest, the window runs
        RestWindowDone = 1,  // a ten-second window completed: getRestCalibration has new values
        NotAtRest = 2,
    };

    // recoveryTime: seconds after a gyro-rate calibration during which rest is not sought (half of it) and
    // auto-calibration ramps up. now: the construction time.
    GyroBiasEstimator(double autoCalibFactor, double restAccThreshold, double restGyrThreshold, double recoveryTime,
                      double now);
    ~GyroBiasEstimator();
    GyroBiasEstimator(const GyroBiasEstimator&) = delete;
    GyroBiasEstimator& operator=(const GyroBiasEstimator&) = delete;

    // Rates are expressed in the device frame through this matrix's transpose.
    void setInstallationMatrix(const Matrix3x3& installation);

    // acceleration m/s^2, rate rad/s (rotated in place into the device frame), groundSpeedKnots from the fix
    // (0 without one; not a number counts as moving). Returns a RestResult. A window whose mean rate exceeds
    // 1.5 deg/s, or in which the magnetic field turned by more than 3 degrees in the device frame, is a steady
    // turn rather than rest: it is dropped and a new window starts.
    int detectRest(const Vector3d& acceleration, const Vector3d& magneticField, Vector3d& rate, double groundSpeedKnots,
                   double time);
    // The gyro-bias correction (negated mean rate, rad/s) and acceleration-length bias (9.81 - |mean
    // acceleration|) of the last completed rest window.
    void getRestCalibration(Vector3d& biasCorrection, double& accelerationLengthBias) const;
    void setCalibrationTimes(double lastGyroCalibration, double lastRestCalibration);

    // Blends the gyro orientation with the references; key identifies the reference source (compared only for
    // identity). False (nothing written) within 0.025 s of the previous step or when the result would not be
    // finite.
    bool fuse(const Matrix3x3& gyroOrientation, const std::vector<Matrix3x3>& references, const void* key,
              const Vector3d& confidence, Matrix3x3& fused, double time, double slerpPerSecond);
    // A gyro-bias correction (rad/s, to be added to the offsets) from the drift measured over at least
    // minWindow seconds, when the drift rate changes by less than maxChange degrees per second per second.
    bool computeAutoCalibration(Vector3d& correction, double time, double minWindow, double maxChange);
    // The last fused step: its length (s) and the fraction of the gap to the references it applied.
    double lastStep() const { return lastStep_; }
    double lastPull() const { return lastPull_; }
    // The rotation vector (radians, device frame) that turns the gyro orientation into the fused one.
    Vector3d correctionOf(const Matrix3x3& gyro, const Matrix3x3& fused) const;
    // Restarts the drift integration.
    void reset(double time);

private:
    void addRestSample(const Vector3d& acceleration, const Vector3d& rate);
    void restartDrift(double time);
    void driftStep(const Matrix3x3& gyro, const Matrix3x3& fused, double time, double dt);

    double autoCalibFactor_;
    double restAccThreshold_;
    double restGyrThreshold_;
    double recoveryTime_;

    std::unique_ptr<VectorDerivativeFilter> accelerationFilter_;
    std::unique_ptr<VectorDerivativeFilter> rateFilter_;
    Matrix3x3 installationTransposed_;

    bool atRest_ = false;
    double windowStart_ = 0.0;
    Vector3d accelerationMean_{0.0, 0.0, 0.0};
    Vector3d rateMean_{0.0, 0.0, 0.0};
    int sampleCount_ = 0;
    Vector3d windowField_{0.0, 0.0, 0.0};  // unit field at the window's start; zero when unknown
    Vector3d lastAccelerationMean_{0.0, -9.81, 0.0};
    Vector3d lastRateMean_{0.0, 0.0, 0.0};

    double lastFusion_;
    double lastStep_ = 0.0;
    double lastPull_ = 0.0;
    const void* referenceKey_ = nullptr;
    Vector3d confidence_{0.0, 0.0, 0.0};

    double driftStart_;
    double lastKeyChange_;
    Vector3d driftSum_{0.0, 0.0, 0.0};
    Vector3d driftRate_{99999.0, 99999.0, 99999.0};
    Vector3d driftChange_{99999.0, 99999.0, 99999.0};

    double lastGyroCalibration_ = -3.15576e8;
    double lastRestCalibration_ = -3.15576e8;
};

}  // namespace altivue
