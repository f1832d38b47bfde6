#pragma once
// The reference-rotation step of the fusion worker: which estimators supply reference rotations in a pass (by
// fusion mode and, in the automatic mode, by a four-state machine of ground speed and fix quality), the
// collection of their rotations and confidence, and the calibration and fusion step that blends them with the
// gyro orientation. Also the two attitude helpers the estimators build their references with.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "fusion/checks/TiltFromFixes.h"
#include "fusion/estimators/GyroBiasFilter.h"
#include "fusion/estimators/IRotationEstimation.h"

namespace altivue {

class GyroBiasEstimator;
class IRawSource;

// The rotation that maps the device vector `down` to world down (0, -1, 0) and a device vector perpendicular to
// it to world north. The input need not be unit length; the result is orthonormal for every finite input
// other than zero (a zero or non-finite input gives the identity).
Matrix3x3 rotationFromDownVector(const Vector3d& down);
// The heading in degrees [0, 360) of the device-frame vector `field` turned into the world by `rotation`.
double headingFromRotation(const Matrix3x3& rotation, const Vector3d& field);
// yawByDegrees(headingFromRotation(rotation, field)) without the angle: the heading's sine and cosine come
// from the turned field's horizontal part (a field with none gives 180 degrees, as the angle does).
Matrix3x3 yawFromField(const Matrix3x3& rotation, const Vector3d& field);
// The reference turned about the vertical so that its heading differs from the gyro orientation's by only
// `keep` (0 to 1) of the difference it had; its tilt stays. A fusion step towards it pulls the heading in
// `keep` times as fast as the tilt.
Matrix3x3 keepHeadingDifference(const Matrix3x3& reference, const Matrix3x3& gyro, double keep);
// True when all nine elements are finite.
bool isFinite(const Matrix3x3& matrix);
bool isFinite(const Vector3d& v);

namespace FusionMode {
enum Id : int {
    Automatic = 0,          // estimators chosen by the reference state
    GyroWithEstimator = 1,  // gyro fused with the chosen estimator
    EstimatorOnly = 2,      // the chosen estimator's rotation is the attitude
    ParticleFilter = 3,     // estimator 7 at 50 assumed speeds
    Combination = 4,        // estimators 6 and 4
};
}  // namespace FusionMode

namespace ReferenceState {
enum Id : int {
    Start = 0,        // particle-like filter
    FastGoodFix = 1,  // combination of estimators 6 and 4
    FastBadFix = 2,   // estimator 4
    Slow = 3,         // estimator 0
};
}  // namespace ReferenceState

// The references of one pass.
struct ReferenceSet {
    std::vector<Matrix3x3> rotations;
    Vector3d confidence{0.0, 0.0, 0.0};
    // Whether the references may drive the gyro-bias auto-calibration.
    bool valid = false;
    // References from fixes in flight, steady enough to track the gyro bias with every fusion step.
    bool tracksBias = false;
    // Identifies the source of the references (an estimator or the combination); null when there is none.
    const void* key = nullptr;
    // The tilt measured from the fixes in this pass, apart from the gyroscope.
    TiltMeasurement tilt;
};

using RotationEstimations = std::array<IRotationEstimation*, kRotationEstimationCount>;

// The speeds of the particle-like filter: 0 to its top speed in this many steps.
constexpr int kParticleCount = 50;

class ReferenceSelector {
public:
    // mode: a FusionMode; estimatorIndex: the chosen estimator (modes 1 and 2); startTime: the worker's start.
    ReferenceSelector(int mode, int estimatorIndex, double startTime);

    // The particle-like filter's top speed in m/s (60 until set); a negative or non-finite speed (an aircraft
    // without Vno) keeps the one before.
    void setMaximumAssumedSpeed(double speed) {
        if (speed >= 0.0 && speed < 1e6) maximumAssumedSpeed_ = speed;
    }
    double getMaximumAssumedSpeed() const { return maximumAssumedSpeed_; }

    // The state transition of a pass: groundSpeedKnots from the fix (slow below 5), gpsGood the quality test.
    // Runs in every mode; only the automatic mode uses the state.
    void updateState(double groundSpeedKnots, bool gpsGood, double now);
    int getState() const { return state_; }
    double getStateTime() const { return stateTime_; }

    // The gyro's orientation of the pass (device to world) at the time now, before collect: the particle-like
    // filter compares each speed's tilt with it.
    void setGyroOrientation(const Matrix3x3& orientation, double now);

    // Asks the estimators the mode and state select (fillWarningLevels, computeRotation, getConfidence) and
    // fills out. Never leaves the list empty: an invalid choice or a missing estimator gives the identity.
    void collect(const RotationEstimations& estimators, WarningLevels& levels, bool gpsStale, ReferenceSet& out);

    // The attitude the worker publishes: the device rotation when the gyroscope delivered (all modes but
    // EstimatorOnly), otherwise the first reference.
    Matrix3x3 chooseAttitude(bool gyroDelivered, const Matrix3x3& deviceRotation, const ReferenceSet& set) const;

    int getMode() const { return mode_; }

private:
    void collectSingle(IRotationEstimation* estimator, WarningLevels& levels, bool gpsStale, bool checkAutoCalib,
                       ReferenceSet& out);
    void collectCombination(const RotationEstimations& estimators, WarningLevels& levels, bool gpsStale,
                            ReferenceSet& out);
    void collectParticles(IRotationEstimation* estimator, WarningLevels& levels, bool gpsStale, ReferenceSet& out);

    int mode_;
    int estimatorIndex_;
    int state_ = ReferenceState::Start;
    double stateTime_;
    double maximumAssumedSpeed_ = 60.0;
    char combinationKey_ = 0;  // its address is the combination's reference key
    // The particle-like filter's memory: per assumed speed, the disagreement (1 - cosine) of its tilt with the
    // gyro's, averaged over a few seconds; the time of its last update; the gyro's orientation of the pass.
    std::array<double, kParticleCount> particleMismatch_{};
    double particleTime_ = -1.0;
    Matrix3x3 gyroOrientation_;
    double gyroTime_ = 0.0;
    bool hasGyroOrientation_ = false;
};

// The engine's calibration state that the calibration and fusion step reads and writes; the engine guards it
// with its calibration mutex and holds that mutex around runCalibrationAndFusion.
struct FusionCalibration {
    Matrix3x3 installation;
    bool installationChanged = false;
    Vector3d gyroBias{0.0, 0.0, 0.0};      // rad/s
    double accelerationLengthBias = 0.0;   // m/s^2
    std::int64_t lastGyroCalibration = 0;  // whole seconds of the program clock
    std::int64_t lastRestCalibration = 0;
    bool calibrationChanged = false;
    double lastBiasTracking = -1.0;  // s: the last fusion step; below 0 before the first
    GyroBiasFilter biasFilter;
};

// The calibration and fusion step of a pass, for a pass with an active source, no gyro-rate calibration in
// progress and both acceleration and rotation rate available (the caller checks these). Hands changed
// calibration to the source and the estimator, or fuses the references with the device rotation, writes the
// fused orientation back to the source and applies an auto-calibration correction. Clears both changed flags.
void runCalibrationAndFusion(FusionCalibration& calibration, IRawSource& source, GyroBiasEstimator& gyroBias,
                             const ReferenceSet& references, const Matrix3x3& deviceRotation, double now,
                             double slerpPerSecond);

}  // namespace altivue
