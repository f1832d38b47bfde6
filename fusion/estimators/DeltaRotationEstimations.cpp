#include "fusion/estimators/DeltaRotationEstimations.h"

#include <cmath>

#include "core/Clock.h"
#include "core/Geo.h"
#include "fusion/estimators/EstimationSupport.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

constexpr double kWindow = 2.0;  // s: the turn is measured over the last two seconds

// The half turn over [t - 2, t] from the gyro's delta rotations; the measured mean over the same window
// replaces mean when there is one (mean keeps the last one for passes without). Each measured sample is first
// turned into the device frame of the window's middle: a device that turns fast would otherwise average
// vectors of different frames.
void measureTurn(RotationHistory& rotations, VectorHistory& history, RotationHistory::Run& run, double t,
                 Matrix3x3& half, Vector3d& mean) {
    const Matrix3x3 turn = rotations.getRotation(t - kWindow, t, t - kWindow);
    half = halfRotation(turn);
    Vector3d measured;
    if (!rotations.getRun(t - kWindow, t, run)) {
        if (history.getAverage(t - kWindow, t, t - kWindow, 1e-8, measured) && isFinite(measured)) mean = measured;
        return;
    }
    if (!history.getAverage(t - kWindow, t, t - kWindow, 1e-8, run, measured)) return;
    // From the start's frame to the middle's: the turn takes the frame of now to the start's, the half turn
    // now's to the middle's.
    measured = Matrix3x3::transform(half, Matrix3x3::transform(Matrix3x3::transpose(turn), measured));
    if (isFinite(measured)) mean = measured;
}

// The tilt whose down vector is the measured mean plus the manoeuvre acceleration of a velocity along the
// device's z axis that went from startSpeed to endSpeed through the turn. Both describe the middle of the
// window; the second half of the turn carries the tilt to now (left at the middle, the reference would lag a
// second behind every rotation).
Matrix3x3 tiltFromTurn(const Matrix3x3& half, const Vector3d& mean, double startSpeed, double endSpeed) {
    const Vector3d forward(0.0, 0.0, 1.0);
    const Vector3d manoeuvre = (Matrix3x3::transform(half, forward) * endSpeed -
                                Matrix3x3::transform(Matrix3x3::transpose(half), forward) * startSpeed) /
                               kWindow;
    // rotationFromDownVector normalises, and gives the identity for a zero or non-finite vector.
    return Matrix3x3::multiply(rotationFromDownVector(mean + manoeuvre), half);
}

// A filtered field of the given mean time turned into the current device frame by the gyro's rotation since
// then (the rotation history's entries are kept for the window), for the heading of the current tilt.
Vector3d fieldNow(RotationHistory& rotations, const Vector3d& field, double fieldTime, double t) {
    const Matrix3x3 since = rotations.getRotation(fieldTime, t, std::min(fieldTime, t - kWindow));
    return Matrix3x3::transform(Matrix3x3::transpose(since), field);
}

}  // namespace

// Index 4.

DeltaRotationEstimation::DeltaRotationEstimation()
    : speeds_(nullptr, nullptr, false, 0.0, getSeconds(), 0.001, 1.0),
      courses_(Vector3d(0.0, 0.0, 1.0), nullptr, nullptr, false, getSeconds(), 0.001, 1.0) {
    rotations_.init(10.0);
}

void DeltaRotationEstimation::addDeltaRotation(const Matrix3x3& rotation, double start, double end) {
    rotations_.add(rotation, start, end);
    hasDeltaRotation_ = true;
}

void DeltaRotationEstimation::setGroundSpeed(double speed, double latest, double previous) {
    if (std::isfinite(speed)) speeds_.addSample(speed, (latest + previous) / 2.0);
}

void DeltaRotationEstimation::addAcceleration(const Vector3d& acceleration, double time) {
    accelerations_.add(acceleration, time);
    hasAcceleration_ = true;
}

void DeltaRotationEstimation::setFilteredMagneticField(const Vector3d& field, double time) {
    field_ = field;
    fieldTime_ = time;
    hasField_ = true;
}

void DeltaRotationEstimation::setCourse(double course, double latest, double previous) {
    const double c = course / kDegreesPerRadian;
    if (std::isfinite(c)) courses_.addSample(Vector3d(std::sin(c), 0.0, std::cos(c)), (latest + previous) / 2.0);
}

bool DeltaRotationEstimation::estimate(Matrix3x3& out) {
    const double t = time_;
    double startSpeed = speeds_.getNewestValue();
    double endSpeed = startSpeed;
    if (!(t - speeds_.getNewestTime() > 1.0) && gpsGood_) {
        startSpeed = speeds_.interpolate(t - kWindow);
        endSpeed = speeds_.interpolate(t);
    }
    double gap = 0.0;
    if (gpsGood_) {
        lastGood_ = t;
    } else {
        gap = t - lastGood_;
    }
    Matrix3x3 half;
    measureTurn(rotations_, accelerations_, run_, t, half, measuredMean_);
    const Matrix3x3 tilt = tiltFromTurn(half, measuredMean_, startSpeed, endSpeed);
    Matrix3x3 yaw;
    if ((endSpeed > 2.5 && startSpeed > 2.5 && gap < 3.0) || !hasField_) {
        if (debug_ != nullptr) *debug_ << "Using groundvec\n";
        Vector3d f = courses_.interpolate(t - 1.0);
        normalize(f);
        yaw = yawTowards(f);
        confidence_.set(1.0, 1.0, 1.0);
    } else {
        if (debug_ != nullptr) *debug_ << "Using heading\n";
        yaw = yawFromField(tilt, fieldNow(rotations_, field_, fieldTime_, t));
        confidence_.set(1.0, 0.1, gpsGood_ ? 1.0 : 0.5);
    }
    out = Matrix3x3::multiply(yaw, tilt);
    return hasDeltaRotation_ && hasAcceleration_;
}

void DeltaRotationEstimation::fillWarningLevels(WarningLevels& levels, bool gpsBad) {
    gpsGood_ = !gpsBad;
    levels[SensorDataType::Attitude] = gpsBad || !hasAcceleration_ ? MAYBE_WRONG : levelIf(!hasDeltaRotation_);
    levels[SensorDataType::Heading] = levelIf(gpsBad);
    levels[SensorDataType::Acceleration] = hasAcceleration_ ? GOOD : WRONG;
}

// Index 7.

FixedVelocityDeltaRotationEstimation::FixedVelocityDeltaRotationEstimation() {
    rotations_.init(4.0);
}

void FixedVelocityDeltaRotationEstimation::addDeltaRotation(const Matrix3x3& rotation, double start, double end) {
    rotations_.add(rotation, start, end);
    hasDeltaRotation_ = true;
    turnStale_ = true;
}

void FixedVelocityDeltaRotationEstimation::setGroundSpeed(double speed, double latest, double previous) {
    if (speed > 5.0) lastFast_ = (latest + previous) / 2.0;
}

void FixedVelocityDeltaRotationEstimation::addAcceleration(const Vector3d& acceleration, double time) {
    accelerations_.add(acceleration, time);
    hasAcceleration_ = true;
    turnStale_ = true;
}

void FixedVelocityDeltaRotationEstimation::setFilteredMagneticField(const Vector3d& field, double time) {
    field_ = field;
    fieldTime_ = time;
    turnStale_ = true;
}

void FixedVelocityDeltaRotationEstimation::setCourse(double course, double latest, double previous) {
    if (course == -1.0) {
        courseTime_ = 0.0;
        courseRate_ = 0.0;
        course_ = -1.0;
        return;
    }
    if (!std::isfinite(course)) return;
    const double mid = (latest + previous) / 2.0;
    // Two courses at one time give no rate: the old rate stays.
    if (mid - courseTime_ > 1e-6) courseRate_ = getAngleDiff(course, course_) / (mid - courseTime_);
    course_ = course;
    courseTime_ = mid;
}

bool FixedVelocityDeltaRotationEstimation::estimate(Matrix3x3& out) {
    const double t = time_;
    // The particle-like filter asks for many speeds in one pass: the turn and the field are measured once per
    // pass.
    if (turnStale_ || t != turnTime_) {
        measureTurn(rotations_, accelerations_, run_, t, half_, measuredMean_);
        fieldNow_ = fieldNow(rotations_, field_, fieldTime_, t);
        turnTime_ = t;
        turnStale_ = false;
    }
    const Matrix3x3 tilt = tiltFromTurn(half_, measuredMean_, speed_, speed_);
    const double age = t - courseTime_;
    if (age > 3.0) {
        // Extrapolated once by the last rate, then held.
        course_ += age * courseRate_;
        courseRate_ = 0.0;
    }
    const bool talk = debug_ != nullptr && speed_ <= 1.0;
    Matrix3x3 yaw;
    if (age < 6.0 && t - lastFast_ < 6.0 && course_ != -1.0) {
        if (talk) *debug_ << "using groundtrack\n";
        // The tilt turns the device's forward direction of the window's middle to north: the course then.
        const double heading = course_ + (age - kWindow / 2.0) * courseRate_;
        if (heading != yawHeading_) {
            yaw_ = yawByDegrees(heading);
            yawHeading_ = heading;
        }
        yaw = yaw_;
        confidence_.set(1.0, 0.5, 1.0);
    } else {
        if (talk) *debug_ << "using heading\n";
        yaw = yawFromField(tilt, fieldNow_);
        confidence_.set(1.0, 0.1, 1.0);
    }
    out = Matrix3x3::multiply(yaw, tilt);
    return hasDeltaRotation_ && hasAcceleration_;
}

void FixedVelocityDeltaRotationEstimation::fillWarningLevels(WarningLevels& levels, bool) {
    levels[SensorDataType::Attitude] = MAYBE_WRONG;
    levels[SensorDataType::Heading] = MAYBE_WRONG;
    levels[SensorDataType::Acceleration] = hasAcceleration_ ? GOOD : WRONG;
}

}  // namespace altivue
