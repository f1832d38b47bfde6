/*
 * Simulates the sensors of a flying device and runs their samples through the estimators, the
 * reference selection and the gyro fusion. The free functions turn body vectors into device axes
 * and build rotation matrices. Each step corrupts the given samples with noise, integrates the
 * rate into the orientation, hands filtered values to the estimators and collects their
 * references, from which the fusion may replace the orientation that the next step starts from.
 * Learned gyro offsets carry over in the same way, so steps must come in time order. GPS values
 * reach the estimators from the third fix on.
 */
#include "MotionHarness.h"

#include <cstdlib>

#include "core/Geo.h"
#include "fusion/RotationEstimationFactories.h"

namespace altivue {
namespace test {

// Body axes are forward, right, down. Level and unaccelerated, the body force (0, 0, -9.81)
// becomes (0, -9.81, 0), which points down in the device frame.
Vector3d deviceAcceleration(const Vector3d& f) {
    return {-f.Y, f.Z, -f.X};
}

// Right, up, forward is a left-handed frame, so an axial vector changes sign on the way into it.
// The formula therefore equals the one for acceleration, and a right turn (positive body Z) gives
// a positive device Y.
Vector3d deviceAxial(const Vector3d& w) {
    return {-w.Y, w.Z, -w.X};
}

Matrix3x3 attitudeMatrix(double roll, double pitch, double heading) {
    const double phi = roll / kDeg, theta = pitch / kDeg, psi = heading / kDeg;
    const double cf = std::cos(phi), sf = std::sin(phi), ct = std::cos(theta), st = std::sin(theta);
    const double cp = std::cos(psi), sp = std::sin(psi);
    // Body axes in north, east, down (columns of Rz(psi) Ry(theta) Rx(phi)).
    const Vector3d xNed(ct * cp, ct * sp, -st);
    const Vector3d yNed(sf * st * cp - cf * sp, sf * st * sp + cf * cp, sf * ct);
    const Vector3d zNed(cf * st * cp + sf * sp, cf * st * sp - sf * cp, cf * ct);
    auto world = [](const Vector3d& ned) { return Vector3d(ned.Y, -ned.Z, ned.X); };
    // The columns are the device's axes seen in the world. At roll, pitch and heading 0 they form
    // the identity; at heading 90 forward becomes (1, 0, 0), east.
    const Vector3d right = world(yNed), up = world(-zNed), forward = world(xNed);
    Matrix3x3 r;
    r(0, 0) = right.X, r(1, 0) = right.Y, r(2, 0) = right.Z;
    r(0, 1) = up.X, r(1, 1) = up.Y, r(2, 1) = up.Z;
    r(0, 2) = forward.X, r(1, 2) = forward.Y, r(2, 2) = forward.Z;
    return r;
}

// Rodrigues' formula: the length of w is the angle, its direction the axis.
Matrix3x3 rotationOf(const Vector3d& w) {
    const double angle = w.getLength();
    // A zero vector has no axis, and dividing by its length would fill the matrix with NaN.
    if (angle < 1e-15) return Matrix3x3{};
    const Vector3d a = w / angle;
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    Matrix3x3 r;
    r(0, 0) = c + a.X * a.X * k, r(0, 1) = a.X * a.Y * k - a.Z * s, r(0, 2) = a.X * a.Z * k + a.Y * s;
    r(1, 0) = a.Y * a.X * k + a.Z * s, r(1, 1) = c + a.Y * a.Y * k, r(1, 2) = a.Y * a.Z * k - a.X * s;
    r(2, 0) = a.Z * a.X * k - a.Y * s, r(2, 1) = a.Z * a.Y * k + a.X * s, r(2, 2) = c + a.Z * a.Z * k;
    return r;
}

FusionHarness::FusionHarness(int mode, int estimatorIndex, double startTime, const MotionNoise& noise)
    : factories_(createRotationEstimationFactories()),
      estimators_(createRotationEstimations(factories_)),
      selector_(mode, estimatorIndex, startTime),
      gyroBias_(std::make_unique<GyroBiasEstimator>(0.4, 1.0, 2.5, 36000.0, startTime)),
      noise_(noise),
      random_(noise.seed),
      lastTime_(startTime),
      accelerationFilter_(
          std::make_unique<VectorDerivativeFilter>(Vector3d(0, -1, 0), nullptr, nullptr, false, 0.0, 0.001, 0.33)),
      fieldFilter_(
          std::make_unique<VectorDerivativeFilter>(Vector3d(0, -1, 0), nullptr, nullptr, false, 0.0, 0.001, 0.33)),
      rateFilter_(
          std::make_unique<VectorDerivativeFilter>(Vector3d(0, 0, 0), nullptr, nullptr, false, 0.0, 0.001, 1.5)),
      velocityFilter_(
          std::make_unique<VectorDerivativeFilter>(Vector3d(0, 0, 0), nullptr, nullptr, false, 0.0, 0.05, 1.0 / 3.0)),
      gpsAccelerationFilter_(
          std::make_unique<VectorDerivativeFilter>(Vector3d(0, 0, 0), nullptr, nullptr, false, 0.0, 0.05, 1.0)) {
    // Borrowed pointers for the loops and the selector; estimators_ keeps the ownership.
    for (int i = 0; i < kRotationEstimationCount; ++i) raw_[i] = estimators_[i].get();
    gyroBias_->setCalibrationTimes(-36000.0, -36000.0);
    for (IRotationEstimation* e : raw_) {
        e->setAssumedSpeed(120.0 * 0.514444444);
        e->setSlerpPerSecond(0.7);
        e->setGpsK(1.0);
    }
    selector_.setMaximumAssumedSpeed(120.0 * 0.514444444);
}

FusionHarness::~FusionHarness() = default;

void FusionHarness::setFallbackSpeed(double metresPerSecond) {
    for (IRotationEstimation* e : raw_) e->setAssumedSpeed(metresPerSecond);
    selector_.setMaximumAssumedSpeed(metresPerSecond);
}

// A zero sigma draws nothing from random_, so switching one noise on or off shifts the numbers the
// others get under the same seed.
Vector3d FusionHarness::gaussian3(double sigma) {
    if (sigma == 0.0) return {0.0, 0.0, 0.0};
    return Vector3d(normal_(random_), normal_(random_), normal_(random_)) * sigma;
}

void FusionHarness::newFix(double t, const MotionRow& fix) {
    // Position error wandering with a 30 s correlation time.
    const double dt = fixCount_ > 0 ? t - fixTime_[0] : 1.0;
    // The fresh noise is scaled so that the error's variance settles at positionNoise squared
    // whatever the fix interval. At 1 s, keep is 0.967 and the fresh share 0.254.
    const double keep = std::exp(-dt / 30.0);
    positionError_ = positionError_ * keep + gaussian3(noise_.positionNoise * std::sqrt(1.0 - keep * keep));
    const double speed = std::max(0.0, fix.groundSpeed + normal_(random_) * noise_.speedNoise);
    // Speed noise across the track, as an angle: 0.1 m/s at 50 m/s is 0.11 degrees. Near
    // standstill the quotient would blow up, so the track stays exact there.
    const double track =
        fix.track + (fix.groundSpeed > 1.0 ? normal_(random_) * noise_.speedNoise / fix.groundSpeed * kDeg : 0.0);
    fixTime_[1] = fixTime_[0], fixTime_[0] = t;
    altitude_[1] = altitude_[0], altitude_[0] = fix.altitude + positionError_.Y;
    ++fixCount_;
    groundSpeedKnots_ = speed * 1.9438444924406046;
    lastFixTime_ = t;
    if (fixCount_ < 2) return;
    const double c = track / kDeg;
    const double vz = (altitude_[0] - altitude_[1]) / (fixTime_[0] - fixTime_[1]);
    const double tv = (fixTime_[0] + fixTime_[1]) / 2.0;
    // The climb rate is the mean between two fixes, hence the time stamp midway. Fix times must
    // differ, or the division above fails.
    velocityFilter_->addSample(Vector3d(speed * std::sin(c), vz, speed * std::cos(c)), tv);
    velocity_[1] = velocity_[0], velocity_[0] = velocityFilter_->getValue();
    velocityTime_[1] = velocityTime_[0], velocityTime_[0] = tv;
    // An acceleration needs two velocities, and each of those needs two fixes.
    if (fixCount_ < 3) return;
    const Vector3d a = (velocity_[0] - velocity_[1]) / (velocityTime_[0] - velocityTime_[1]);
    gpsAccelerationFilter_->addSample(a, (velocityTime_[0] + velocityTime_[1]) / 2.0);
    // Adds the reaction to gravity, so steady flight gives (0, 9.81, 0).
    const Vector3d g = gpsAccelerationFilter_->getValue() + Vector3d(0.0, 9.81, 0.0);
    for (IRotationEstimation* e : raw_) {
        e->setGpsAcceleration(g, velocityTime_[1], velocityTime_[0]);
        e->setGpsVelocity(velocity_[0], fixTime_[1], fixTime_[0]);
        e->setCourse(track, fixTime_[0], fixTime_[1]);
        e->setGroundSpeed(speed, fixTime_[0], fixTime_[1]);
    }
}

HarnessOutput FusionHarness::step(double t, const Vector3d& acceleration, const Vector3d& field, bool hasField,
                                  const Vector3d& deviceRate, const MotionRow* fix) {
    const double dt = t - lastTime_;
    lastTime_ = t;
    const Vector3d rate = deviceRate + noise_.gyroBias + gaussian3(noise_.gyroNoise) + gyroOffsets_;
    const Matrix3x3 delta = rotationOf(rate * dt);
    // The rate is measured in device axes, so the increment multiplies from the right.
    orientation_ = Matrix3x3::multiply(orientation_, delta);
    const Vector3d measured = acceleration + gaussian3(noise_.accelerationNoise);
    const Vector3d measuredField = field + gaussian3(noise_.fieldNoise);

    bool calibrationChanged = false;
    Vector3d restRate = rate;
    // Sees the ground speed of an earlier pass, as newFix runs further down. A correction found
    // here takes effect from the next pass, since this pass's rate is already integrated.
    if (gyroBias_->detectRest(measured, measuredField, restRate, groundSpeedKnots_, t) ==
        GyroBiasEstimator::RestWindowDone) {
        Vector3d correction;
        double lengthBias = 0.0;
        gyroBias_->getRestCalibration(correction, lengthBias);
        gyroOffsets_ += correction;
        calibrationChanged = true;
    }
    for (IRotationEstimation* e : raw_) {
        e->setGpsFilterResult(0);
        e->setGpsQuality(2);
    }
    if (fix != nullptr) newFix(t, *fix);
    // Three fixes are what newFix needs before it passes anything on. At one fix a second, a
    // single missed one is tolerated.
    const bool gpsGood = fixCount_ >= 3 && t - lastFixTime_ <= 2.0;

    accelerationFilter_->addSample(measured, t);
    const Vector3d filteredAcceleration = accelerationFilter_->getValue();
    const double accelerationTime = accelerationFilter_->getMeanTime();
    fieldFilter_->addSample(measuredField, t);
    const Vector3d filteredField = fieldFilter_->getValue();
    const double fieldTime = fieldFilter_->getMeanTime();
    rateFilter_->addSample(rate, t);
    const Vector3d filteredRate = rateFilter_->getValue();
    const double rateTime = rateFilter_->getMeanTime();
    for (IRotationEstimation* e : raw_) {
        e->setTime(t);
        e->addAcceleration(measured, t);
        e->setFilteredAcceleration(filteredAcceleration, accelerationTime);
        if (hasField) {
            e->addMagneticField(measuredField, t);
            e->setFilteredMagneticField(filteredField, fieldTime);
        }
        e->addAngularRate(rate, t);
        e->setFilteredAngularRate(filteredRate, rateTime);
        e->addDeltaRotation(delta, t - dt, t);
    }

    WarningLevels levels;
    levels.fill(WRONG);
    selector_.updateState(fixCount_ > 0 ? groundSpeedKnots_ : 0.0, gpsGood, t);
    ReferenceSet references;
    selector_.collect(raw_, levels, !gpsGood, references);
    HarnessOutput out;
    // Chosen before the fusion below, so a fused orientation shows in the output one pass later.
    out.attitude = selector_.chooseAttitude(true, orientation_, references);
    out.state = selector_.getState();
    // Device Z is the negated roll rate, so rolling right at 4 deg/s adds 1 deg/s to the yaw rate.
    out.turnRate = (filteredRate.Y - 0.25 * filteredRate.Z) * kDeg;

    // After a rest calibration the estimator starts afresh, and this pass skips both the fusion
    // and the automatic calibration.
    if (calibrationChanged) {
        gyroBias_->reset(t);
        gyroBias_->setCalibrationTimes(-36000.0, t);
        return out;
    }
    Matrix3x3 fused;
    if (gyroBias_->fuse(orientation_, references.rotations, references.key, references.confidence, fused, t, 0.7)) {
        orientation_ = fused;
    }
    Vector3d correction;
    // Without valid references the automatic calibration is not even called. Its correction adds
    // to the same offsets as the one found at rest.
    if (references.valid && gyroBias_->computeAutoCalibration(correction, t, 60.0, 0.1)) gyroOffsets_ += correction;
    return out;
}

}  // namespace test
}  // namespace altivue
