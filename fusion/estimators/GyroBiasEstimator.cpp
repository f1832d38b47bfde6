/*
 * Measures the gyro's rate error in two ways. At rest, detectRest averages rate and acceleration
 * over quiet windows, and getRestCalibration hands out the last accepted means. Otherwise fuse
 * pulls the gyro orientation towards the references and passes each step to driftStep, and
 * computeAutoCalibration scales the collected drift into a correction. The times given to
 * setCalibrationTimes tie the two together: they hold back the rest search and damp the automatic
 * gain. Drift collection starts over when the reference key changes, on reset and once a
 * correction has been formed.
 */
#include "fusion/estimators/GyroBiasEstimator.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "core/Quaternion.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

constexpr double kRestWindow = 10.0;       // s of uninterrupted rest per calibration window
constexpr double kRestSpeedKnots = 3.0;    // faster is no rest
constexpr double kFusionInterval = 0.025;  // s between fusion steps
// Seconds after a change of reference source in which driftStep collects nothing.
constexpr double kFrozenAfterKeyChange = 30.0;
// Large enough to fail the change limit in computeAutoCalibration. The first drift step still
// takes its difference from this value, so a usable change needs a second step.
constexpr double kNoDrift = 99999.0;
// Keeps the gain small for long: 0.5 of the recovery gives about 0.01, and 0.9 about 0.5.
constexpr double kRampExponent = 6.6439;
constexpr double kSinglePi = 3.1415927410125732;
// A steady turn is as quiet as rest to the filters. A window is a rest window only when its mean rate is one
// a gyro bias can have and the magnetic field did not turn in the device frame.
constexpr double kMaxRestRate = 1.5;       // deg/s
constexpr double kMaxRestFieldTurn = 3.0;  // deg over the window

// The start values are far too large to pass for rest, so a new filter has to settle on real
// samples first.
VectorDerivativeFilter* makeRestFilter() {
    const Vector3d loud(9999.0, 9999.0, 9999.0);
    return new VectorDerivativeFilter(loud, nullptr,
                                      new VectorDerivativeFilter(loud, nullptr, nullptr, false, 0.0, 0.001, 1.0), false,
                                      0.0, 0.001, 1.0);
}

Quaternion quaternionOf(const Matrix3x3& m) {
    Quaternion q;
    q.fromMatrix(m);
    return q;
}

// The unit vector of v, or zero when v has no finite direction.
Vector3d directionOf(const Vector3d& v) {
    const double length = v.getLength();
    if (!(length > 0.0) || !std::isfinite(length)) return {0.0, 0.0, 0.0};
    return v / length;
}

// Clamped into [0, 1] before the power, so that a time before the calibration gives 0, never NaN.
double ramp(double fraction) {
    return std::pow(std::max(0.0, std::min(fraction, 1.0)), kRampExponent);
}

}  // namespace

GyroBiasEstimator::GyroBiasEstimator(double autoCalibFactor, double restAccThreshold, double restGyrThreshold,
                                     double recoveryTime, double now)
    : autoCalibFactor_(autoCalibFactor),
      restAccThreshold_(restAccThreshold),
      restGyrThreshold_(restGyrThreshold),
      recoveryTime_(recoveryTime),
      accelerationFilter_(makeRestFilter()),
      rateFilter_(makeRestFilter()),
      lastFusion_(now),
      driftStart_(now),
      lastKeyChange_(now) {}

GyroBiasEstimator::~GyroBiasEstimator() = default;

void GyroBiasEstimator::setInstallationMatrix(const Matrix3x3& installation) {
    installationTransposed_ = Matrix3x3::transpose(installation);
}

int GyroBiasEstimator::detectRest(const Vector3d& acceleration, const Vector3d& magneticField, Vector3d& rate,
                                  double groundSpeedKnots, double time) {
    rate = Matrix3x3::transform(installationTransposed_, rate);
    // Both filters are fed even while moving, so that they are current when the speed drops.
    accelerationFilter_->addSample(acceleration, time);
    rateFilter_->addSample(rate, time);
    // Moving, the answer is "not at rest" whether quiet or not: the filters' means (the costly part) are only
    // formed when they can matter. Written so that a NaN anywhere fails the test.
    const bool slow = groundSpeedKnots < kRestSpeedKnots;
    const bool quiet = slow && time - lastGyroCalibration_ > recoveryTime_ / 2.0 &&
                       accelerationFilter_->getDerivative()->getValue().getLength() < restAccThreshold_ &&
                       rateFilter_->getDerivative()->getValue().getLength() * kDegreesPerRadian < restGyrThreshold_;
    if (!quiet) {
        // One loud sample abandons the window; the next quiet one opens a new one.
        atRest_ = false;
        return NotAtRest;
    }
    const bool wasAtRest = atRest_;
    atRest_ = true;

    const Vector3d field = directionOf(magneticField);
    int result = RestCollecting;
    if (wasAtRest) {
        if (time - windowStart_ < kRestWindow) {
            addRestSample(acceleration, rate);
            return RestCollecting;
        }
        // Compares the field now with the one at the window's start; an unknown direction counts
        // as steady. A turn of 1 deg/s passes the rate test, but over 10 s it swings a field at
        // right angles to its axis by 10 degrees and fails here. The clamp keeps rounding from
        // pushing acos out of its domain.
        const bool fieldSteady =
            field.getLength() == 0.0 || windowField_.getLength() == 0.0 ||
            std::acos(std::max(-1.0, std::min(1.0, field.dotProduct(windowField_)))) * kDegreesPerRadian <=
                kMaxRestFieldTurn;
        const bool rateSmall = rateMean_.getLength() * kDegreesPerRadian <= kMaxRestRate;
        if (fieldSteady && rateSmall && isFinite(rateMean_) && isFinite(accelerationMean_)) {
            lastAccelerationMean_ = accelerationMean_;
            lastRateMean_ = rateMean_;
            result = RestWindowDone;
        }
    }
    // Runs for a new, an accepted and a dropped window alike. The means must be zeroed, not just
    // the count, since a NaN times 0 stays NaN. The current sample belongs to the new window, not
    // to the finished one.
    accelerationMean_.set(0.0, 0.0, 0.0);
    rateMean_.set(0.0, 0.0, 0.0);
    sampleCount_ = 0;
    windowStart_ = time;
    windowField_ = field;
    addRestSample(acceleration, rate);
    return result;
}

void GyroBiasEstimator::addRestSample(const Vector3d& acceleration, const Vector3d& rate) {
    // Running mean: with three samples held, the old mean counts 3/4 and the new sample 1/4.
    const double n = sampleCount_;
    accelerationMean_ = accelerationMean_ * (n / (n + 1.0)) + acceleration / (n + 1.0);
    rateMean_ = rateMean_ * (n / (n + 1.0)) + rate / (n + 1.0);
    ++sampleCount_;
}

void GyroBiasEstimator::getRestCalibration(Vector3d& biasCorrection, double& accelerationLengthBias) const {
    // Until a window has been accepted, the start values yield no correction of either kind.
    biasCorrection = -lastRateMean_;
    accelerationLengthBias = 9.81 - lastAccelerationMean_.getLength();
}

void GyroBiasEstimator::setCalibrationTimes(double lastGyroCalibration, double lastRestCalibration) {
    lastGyroCalibration_ = lastGyroCalibration;
    lastRestCalibration_ = lastRestCalibration;
}

void GyroBiasEstimator::restartDrift(double time) {
    driftSum_.set(0.0, 0.0, 0.0);
    driftRate_.set(kNoDrift, kNoDrift, kNoDrift);
    driftChange_.set(kNoDrift, kNoDrift, kNoDrift);
    driftStart_ = time;
}

void GyroBiasEstimator::reset(double time) {
    restartDrift(time);
}

bool GyroBiasEstimator::fuse(const Matrix3x3& gyroOrientation, const std::vector<Matrix3x3>& references,
                             const void* key, const Vector3d& confidence, Matrix3x3& fused, double time,
                             double slerpPerSecond) {
    // Checked before the interval test, so a change of source is noticed even on a call that makes
    // no step.
    if (key != referenceKey_) {
        restartDrift(time);
        referenceKey_ = key;
        lastKeyChange_ = time;
    }
    confidence_ = confidence;
    const double dt = time - lastFusion_;
    if (!(dt >= kFusionInterval)) return false;

    const Quaternion gyro = quaternionOf(gyroOrientation);
    // Heading is removed on both sides, so a reference is weighted by its pitch and roll error
    // alone.
    const Quaternion gyroTilt = quaternionOf(Matrix3x3::removeHeading(gyroOrientation));
    // The power makes the pull independent of the step rate: with 0.5 per second, two steps of 0.5
    // s leave 0.707 * 0.707 = 0.5 of the gap, as one step of 1 s does.
    const double pull = 1.0 - std::pow(slerpPerSecond, dt);
    Quaternion mean;
    double weightSum = 0.0;
    bool first = true;
    for (const Matrix3x3& reference : references) {
        const Quaternion step = Quaternion::slerp(gyro, quaternionOf(reference), pull, 0.05);
        const double tiltError = Quaternion::angleTo(gyroTilt, quaternionOf(Matrix3x3::removeHeading(reference)));
        // Falls off steeply: a tilt error of 18 degrees gives 0.9^32, about 0.034. The floor keeps
        // the weight above zero.
        const double weight = std::max(std::pow(1.0 - tiltError / kSinglePi, 32.0), 1e-7);
        if (first) {
            mean = step;
            weightSum = weight;
            first = false;
            continue;
        }
        const double sum = weightSum + weight;
        if (sum < 1e-6) continue;
        // Folds the step into a running weighted mean; three equal weights enter as 1, 1/2 and
        // 1/3. The mean starts from the first reference, so callers need to pass at least one.
        mean = Quaternion::slerp(mean, step, weight / sum, 0.05);
        weightSum = sum;
    }
    const Matrix3x3 result = mean.toMatrix();
    // On failure lastFusion_ stays as it was, so the next step covers the longer gap.
    if (!isFinite(result)) return false;
    fused = result;
    driftStep(gyroOrientation, fused, time, dt);
    lastFusion_ = time;
    lastStep_ = dt;
    lastPull_ = pull;
    return true;
}

Vector3d GyroBiasEstimator::correctionOf(const Matrix3x3& gyro, const Matrix3x3& fused) const {
    Vector3d axis;
    double angle = 0.0;
    quaternionOf(Matrix3x3::multiply(Matrix3x3::transpose(gyro), fused)).toAxisAngle(axis, angle);
    return Matrix3x3::transform(installationTransposed_, axis * angle);
}

void GyroBiasEstimator::driftStep(const Matrix3x3& gyro, const Matrix3x3& fused, double time, double dt) {
    if (time - lastKeyChange_ <= kFrozenAfterKeyChange) {
        // Moving the start along makes the drift window begin when the freeze ends.
        driftStart_ = time;
        return;
    }
    driftSum_ += correctionOf(gyro, fused);
    // The summed corrections over the elapsed time are a rate: 40 steps of 0.0001 rad in 1 s make
    // 0.004 rad/s.
    const Vector3d rate = driftSum_ / (time - driftStart_);
    driftChange_ = (rate - driftRate_) / dt;
    driftRate_ = rate;
}

bool GyroBiasEstimator::computeAutoCalibration(Vector3d& correction, double time, double minWindow, double maxChange) {
    correction.set(0.0, 0.0, 0.0);
    const double window = time - driftStart_;
    if (!(window > minWindow)) return false;
    const double limit = maxChange / kDegreesPerRadian;
    for (double change : {driftChange_.X, driftChange_.Y, driftChange_.Z}) {
        // NaN fails this test too. These early refusals leave the drift data in place, so
        // collection goes on.
        if (!(std::fabs(change) <= limit)) return false;
    }
    const double k = std::min(window / 120.0, 1.0);
    // Three factors damp the correction: a window under 120 s, a recent gyro calibration and a
    // recent rest calibration. With a recovery time of 600 s the second is gone after 600 s and
    // the third after 240 s.
    const double gain = k * autoCalibFactor_ * ramp((time - lastGyroCalibration_) / recoveryTime_) *
                        ramp(2.5 * (time - lastRestCalibration_) / recoveryTime_);
    const Vector3d out(gain * driftRate_.X * confidence_.X, gain * driftRate_.Y * confidence_.Y,
                       gain * driftRate_.Z * confidence_.Z);
    // The drift is spent once a correction is formed, even a non-finite one, so that it is not
    // corrected twice.
    restartDrift(time);
    if (!isFinite(out)) return false;
    correction = out;
    return true;
}

}  // namespace altivue
