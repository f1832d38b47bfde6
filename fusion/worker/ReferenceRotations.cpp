#include "fusion/worker/ReferenceRotations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Quaternion.h"
#include "fusion/estimators/EstimationSupport.h"
#include "fusion/estimators/GyroBiasEstimator.h"
#include "fusion/worker/FusionWorkerPrivate.h"
#include "sensors/IRawSource.h"

namespace altivue {
namespace {

// Bad fixes for this long fall back to the particle-like filter.
constexpr double kFastBadFixTimeout = 18000.0;
constexpr double kSlowBadFixTimeout = 10800.0;
// The particle-like filter passes on the speeds whose tilt has agreed with the gyro's over about this many
// seconds: those within kParticleKeep times the best one's mean disagreement, or within kParticleFloor
// (1 - cosine, about 1.5 degrees) when all agree, as in straight flight or at rest.
constexpr double kParticleMemory = 3.0;
constexpr double kParticleKeep = 4.0;
constexpr double kParticleFloor = 3.4e-4;
// Auto-calibration: drift measured over at least this window, with this largest change of the drift rate
// (degrees per second per second).
constexpr double kAutoCalibrationWindow = 60.0;
constexpr double kAutoCalibrationMaxChange = 0.1;
// A fusion step longer than this follows an outage (of the gyroscope, or of the accelerometer the fusion needs):
// the bias was not followed meanwhile, and a gyroscope that comes back may bring another.
constexpr double kGyroOutage = 1.0;  // s
// How well a calibration just measured knows the bias (rad/s), and how recent it must be (s).
constexpr double kCalibratedBiasSigma = 0.05 / kDegreesPerRadian;
constexpr double kFreshCalibration = 5.0;
// Steps that turn faster than this (rad/s) are the fusion settling or a reference's lag in a manoeuvre, not a
// bias: they leave the bias alone.
constexpr double kMaxTrackedRate = 1.0 / kDegreesPerRadian;

}  // namespace

bool isFinite(const Vector3d& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool isFinite(const Matrix3x3& matrix) {
    for (double value : matrix.m) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

Matrix3x3 rotationFromDownVector(const Vector3d& downVector) {
    const double length = downVector.getLength();
    if (!(length > 0.0) || !std::isfinite(length)) return Matrix3x3{};
    const Vector3d d = downVector / length;
    Vector3d w;
    if (std::fabs(d.Y) < 1e-8) {
        w.set(-d.X * d.Z, -d.Y * d.Z, 1.0 - d.Z * d.Z);
    } else {
        w.set(0.0, -d.Z / d.Y, 1.0);
    }
    double wLength = w.getLength();
    if (!(wLength > 1e-9)) {
        // Down along the device's z axis: any horizontal direction will do; take the device's y axis.
        w.set(0.0, 1.0, 0.0);
        w -= d * d.Y;
        wLength = w.getLength();
    }
    w /= wLength;
    const Vector3d up = -d;
    const Vector3d east = up.crossProduct(w);
    Matrix3x3 r;
    r.m[0] = east.X, r.m[1] = east.Y, r.m[2] = east.Z;
    r.m[3] = up.X, r.m[4] = up.Y, r.m[5] = up.Z;
    r.m[6] = w.X, r.m[7] = w.Y, r.m[8] = w.Z;
    return r;
}

double headingFromRotation(const Matrix3x3& rotation, const Vector3d& field) {
    const Vector3d p = Matrix3x3::transform(rotation, field);
    return wrap360(std::atan2(p.X, p.Z) * -kDegreesPerRadian + 180.0);
}

Matrix3x3 yawFromField(const Matrix3x3& rotation, const Vector3d& field) {
    // The heading is 180 deg less the field's angle a = atan2(x, z): its cosine is -cos a, its sine sin a.
    const Vector3d p = Matrix3x3::transform(rotation, field);
    const double length = std::sqrt(p.X * p.X + p.Z * p.Z);
    if (!std::isfinite(length)) return yawByDegrees(headingFromRotation(rotation, field));
    const double c = length > 0.0 ? -p.Z / length : -1.0;
    const double s = length > 0.0 ? p.X / length : 0.0;
    return Matrix3x3{{c, 0, s, 0, 1, 0, -s, 0, c}};
}

Matrix3x3 keepHeadingDifference(const Matrix3x3& reference, const Matrix3x3& gyro, double keep) {
    // The turn from the gyro's orientation to the reference's, in the world; its twist about the vertical is
    // the heading difference, taken the short way round (q and -q are the same turn).
    Quaternion q;
    q.fromMatrix(Matrix3x3::multiply(reference, Matrix3x3::transpose(gyro)));
    const double sign = q.w < 0.0 ? -1.0 : 1.0;
    const double twist = 2.0 * std::atan2(sign * q.y, sign * q.w);
    const Matrix3x3 kept = Matrix3x3::multiply(Matrix3x3::rotationAboutY(-(1.0 - keep) * twist), reference);
    return std::isfinite(twist) && isFinite(kept) ? kept : reference;
}

ReferenceSelector::ReferenceSelector(int mode, int estimatorIndex, double startTime)
    : mode_(mode), estimatorIndex_(estimatorIndex), stateTime_(startTime) {}

void ReferenceSelector::updateState(double groundSpeedKnots, bool gpsGood, double now) {
    // A speed that is not a number counts as fast: slow must be shown, not assumed.
    const bool slow = groundSpeedKnots < kSlowKnots;
    switch (state_) {
        case ReferenceState::Start:
            if (gpsGood) {
                state_ = slow ? ReferenceState::Slow : ReferenceState::FastGoodFix;
                if (slow) stateTime_ = now;
            }
            break;
        case ReferenceState::FastGoodFix:
            if (slow) {
                state_ = ReferenceState::Slow;
                stateTime_ = now;
            } else if (!gpsGood) {
                state_ = ReferenceState::FastBadFix;
                stateTime_ = now;
            }
            break;
        case ReferenceState::FastBadFix:
            if (slow) {
                state_ = ReferenceState::Slow;
                stateTime_ = now;
            } else if (gpsGood) {
                state_ = ReferenceState::FastGoodFix;
            } else if (now - stateTime_ > kFastBadFixTimeout) {
                state_ = ReferenceState::Start;
            }
            break;
        case ReferenceState::Slow:
            if (!slow) {
                state_ = gpsGood ? ReferenceState::FastGoodFix : ReferenceState::FastBadFix;
            } else if (gpsGood) {
                stateTime_ = now;
            } else if (now - stateTime_ > kSlowBadFixTimeout) {
                state_ = ReferenceState::Start;
            }
            break;
        default:
            break;
    }
}

void ReferenceSelector::collect(const RotationEstimations& estimators, WarningLevels& levels, bool gpsStale,
                                ReferenceSet& out) {
    out.rotations.clear();
    out.confidence.set(0.0, 0.0, 0.0);
    out.valid = false;
    out.tracksBias = false;
    out.key = nullptr;
    out.tilt = TiltMeasurement();
    const bool chosenInRange = estimatorIndex_ >= 0 && estimatorIndex_ < kRotationEstimationCount;
    if ((mode_ == FusionMode::GyroWithEstimator || mode_ == FusionMode::EstimatorOnly) && chosenInRange) {
        collectSingle(estimators[estimatorIndex_], levels, gpsStale, true, out);
    } else if (mode_ == FusionMode::Automatic && state_ == ReferenceState::FastBadFix) {
        collectSingle(estimators[EstimatorIndex::DeltaRotation], levels, gpsStale, false, out);
    } else if (mode_ == FusionMode::Automatic && state_ == ReferenceState::Slow) {
        collectSingle(estimators[EstimatorIndex::AccMagAtRest], levels, gpsStale, false, out);
    } else if (mode_ == FusionMode::Combination ||
               (mode_ == FusionMode::Automatic && state_ == ReferenceState::FastGoodFix)) {
        collectCombination(estimators, levels, gpsStale, out);
    } else if (mode_ == FusionMode::ParticleFilter ||
               (mode_ == FusionMode::Automatic && state_ == ReferenceState::Start)) {
        collectParticles(estimators[EstimatorIndex::FixedVelocityDelta], levels, gpsStale, out);
    } else {
        out.rotations.emplace_back();
    }
    if (out.rotations.empty()) out.rotations.emplace_back();
}

void ReferenceSelector::collectSingle(IRotationEstimation* estimator, WarningLevels& levels, bool gpsStale,
                                      bool checkAutoCalib, ReferenceSet& out) {
    if (estimator == nullptr) return;
    estimator->fillWarningLevels(levels, gpsStale);
    Matrix3x3 r;
    bool valid = estimator->computeRotation(r);
    out.rotations.push_back(r);
    out.confidence = estimator->getConfidence();
    if (checkAutoCalib && valid) valid = estimator->allowsAutoCalibration();
    out.valid = valid;
    out.key = estimator;
}

void ReferenceSelector::collectCombination(const RotationEstimations& estimators, WarningLevels& levels, bool gpsStale,
                                           ReferenceSet& out) {
    int validCount = 0;
    bool deltaValid = false;
    for (int index : {EstimatorIndex::GpsAccDelta, EstimatorIndex::DeltaRotation}) {
        IRotationEstimation* estimator = estimators[index];
        if (estimator == nullptr) continue;
        estimator->fillWarningLevels(levels, gpsStale);
        Matrix3x3 r;
        if (!estimator->computeRotation(r)) continue;
        out.rotations.push_back(r);
        ++validCount;
        const double k = validCount;
        out.confidence = out.confidence * ((k - 1.0) / k) + estimator->getConfidence() / k;
        if (index == EstimatorIndex::DeltaRotation) deltaValid = true;
    }
    out.valid = deltaValid;
    out.tracksBias = deltaValid;
    out.key = &combinationKey_;
}

void ReferenceSelector::setGyroOrientation(const Matrix3x3& orientation, double now) {
    gyroOrientation_ = orientation;
    gyroTime_ = now;
    hasGyroOrientation_ = isFinite(orientation);
}

void ReferenceSelector::collectParticles(IRotationEstimation* estimator, WarningLevels& levels, bool gpsStale,
                                         ReferenceSet& out) {
    if (estimator == nullptr) return;
    estimator->fillWarningLevels(levels, gpsStale);
    std::array<Matrix3x3, kParticleCount> rotations;
    for (int j = 0; j < kParticleCount; ++j) {
        estimator->setAssumedSpeed(maximumAssumedSpeed_ * j / (kParticleCount - 1));
        estimator->computeRotation(rotations[j]);
    }
    // A speed whose tilt keeps disagreeing with the gyro's is not the device's: a hand-held device turned at
    // an aircraft's speed would see accelerations of several g. The memory is the mean disagreement of each
    // speed's up direction (the device-frame vector that the rotation takes to world up) with the gyro's.
    double best = 0.0;
    if (hasGyroOrientation_) {
        const double dt = gyroTime_ - particleTime_;
        const double keep =
            particleTime_ >= 0.0 && dt >= 0.0 && dt < kParticleMemory ? std::exp(-dt / kParticleMemory) : 0.0;
        particleTime_ = gyroTime_;
        const Matrix3x3& g = gyroOrientation_;
        best = HUGE_VAL;
        for (int j = 0; j < kParticleCount; ++j) {
            const Matrix3x3& r = rotations[j];
            const double agreement = r(1, 0) * g(1, 0) + r(1, 1) * g(1, 1) + r(1, 2) * g(1, 2);
            const double mismatch = std::isfinite(agreement) ? 1.0 - agreement : 2.0;
            particleMismatch_[j] = particleMismatch_[j] * keep + mismatch * (1.0 - keep);
            best = std::min(best, particleMismatch_[j]);
        }
    }
    for (int j = 0; j < kParticleCount; ++j) {
        if (hasGyroOrientation_ && particleMismatch_[j] > kParticleKeep * best + kParticleFloor) continue;
        out.rotations.push_back(rotations[j]);
    }
    out.confidence = estimator->getConfidence();
    out.valid = false;
    out.key = estimator;
}

Matrix3x3 ReferenceSelector::chooseAttitude(bool gyroDelivered, const Matrix3x3& deviceRotation,
                                            const ReferenceSet& set) const {
    if (mode_ != FusionMode::EstimatorOnly && gyroDelivered) return deviceRotation;
    return set.rotations.empty() ? Matrix3x3{} : set.rotations.front();
}

namespace {

// The gyro offsets follow the bias filter's estimate; the step's correction is the part of the gap to the
// references that the fusion applied.
void trackBias(FusionCalibration& calibration, IRawSource& source, const GyroBiasEstimator& gyroBias,
               const ReferenceSet& references, const Matrix3x3& deviceRotation, const Matrix3x3& fused, double now) {
    const double since = now - calibration.lastBiasTracking;
    const bool first = calibration.lastBiasTracking < 0.0;
    calibration.lastBiasTracking = now;
    if (!first && since > kGyroOutage) calibration.biasFilter.restart();
    const double pull = gyroBias.lastPull();
    if (!(pull > 0.0)) return;
    const Vector3d correction = gyroBias.correctionOf(deviceRotation, fused);
    const bool measure = references.tracksBias && correction.getLength() <= kMaxTrackedRate * gyroBias.lastStep();
    const Vector3d change =
        calibration.biasFilter.step(correction / pull, pull, references.confidence, gyroBias.lastStep(), measure);
    if (!isFinite(change) || (change.X == 0.0 && change.Y == 0.0 && change.Z == 0.0)) return;
    calibration.gyroBias += change;
    const Vector3d& b = calibration.gyroBias;
    source.setGyroOffsets(nullptr, b.X, b.Y, b.Z, calibration.accelerationLengthBias);
}

// The tilt measured apart from the gyroscope corrects the attitude and the bias at once. Per gyro axis, the
// error is the tilt's part about that axis; the heading, which the tilt does not see, is noise on it.
void applyTilt(FusionCalibration& calibration, IRawSource& source, const TiltMeasurement& tilt,
               const Matrix3x3& fused) {
    const Matrix3x3 axes = Matrix3x3::multiply(fused, calibration.installation);
    double errors[3];
    double variances[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3d a(axes(0, i), axes(1, i), axes(2, i));
        const double spread = a.Y - a.dotProduct(tilt.headingSpread);
        errors[i] = -a.dotProduct(tilt.error);
        variances[i] = tilt.varianceAbout(a) + tilt.headingSigma * tilt.headingSigma * spread * spread;
    }
    Vector3d biasChange(0.0, 0.0, 0.0);
    const Vector3d turn = calibration.biasFilter.measure(
        Vector3d(errors[0], errors[1], errors[2]), Vector3d(variances[0], variances[1], variances[2]), biasChange);
    const Vector3d device = Matrix3x3::transform(calibration.installation, turn);
    const double angle = device.getLength();
    if (!(angle > 0.0) || !std::isfinite(angle) || !isFinite(biasChange)) return;
    Quaternion q;
    q.fromAxisAngle(device.X / angle, device.Y / angle, device.Z / angle, angle);
    const Matrix3x3 corrected = Matrix3x3::multiply(fused, q.toMatrix());
    if (!isFinite(corrected)) return;
    source.setRotation(nullptr, corrected);
    calibration.gyroBias += biasChange;
    const Vector3d& b = calibration.gyroBias;
    source.setGyroOffsets(nullptr, b.X, b.Y, b.Z, calibration.accelerationLengthBias);
}

}  // namespace

void runCalibrationAndFusion(FusionCalibration& calibration, IRawSource& source, GyroBiasEstimator& gyroBias,
                             const ReferenceSet& references, const Matrix3x3& deviceRotation, double now,
                             double slerpPerSecond) {
    if (calibration.installationChanged) {
        source.setInstallationMatrix(nullptr, calibration.installation);
        gyroBias.setInstallationMatrix(calibration.installation);
    }
    if (calibration.calibrationChanged) {
        const Vector3d& b = calibration.gyroBias;
        source.setGyroOffsets(nullptr, b.X, b.Y, b.Z, calibration.accelerationLengthBias);
        gyroBias.reset(now);
        gyroBias.setCalibrationTimes(static_cast<double>(calibration.lastGyroCalibration),
                                     static_cast<double>(calibration.lastRestCalibration));
        const bool measured =
            now - static_cast<double>(std::max(calibration.lastGyroCalibration, calibration.lastRestCalibration)) <
            kFreshCalibration;
        if (measured) {
            calibration.biasFilter.restart(kCalibratedBiasSigma);
        } else {
            calibration.biasFilter.restart();
        }
    } else {
        Matrix3x3 fused = deviceRotation;
        if (gyroBias.fuse(deviceRotation, references.rotations, references.key, references.confidence, fused, now,
                          slerpPerSecond)) {
            source.setRotation(nullptr, fused);
            trackBias(calibration, source, gyroBias, references, deviceRotation, fused, now);
        }
        // A tilt comes once a fix: taken in its pass whether or not the references' step ran.
        if (references.tilt.valid) applyTilt(calibration, source, references.tilt, fused);
        Vector3d correction;
        if (references.valid &&
            gyroBias.computeAutoCalibration(correction, now, kAutoCalibrationWindow, kAutoCalibrationMaxChange)) {
            calibration.gyroBias += correction;
            std::ostringstream line;
            line << "autocalib: " << correction.X * kDegreesPerRadian << ", " << correction.Y * kDegreesPerRadian
                 << ", " << correction.Z * kDegreesPerRadian;
            logMessage(line.str(), kLogToBoth, 0);
            const Vector3d& b = calibration.gyroBias;
            source.setGyroOffsets(nullptr, b.X, b.Y, b.Z, calibration.accelerationLengthBias);
        }
    }
    calibration.calibrationChanged = false;
    calibration.installationChanged = false;
}

}  // namespace altivue
