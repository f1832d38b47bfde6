/*
 * Setters keep the newest usable inputs as unit vectors, rates and times, and estimate() turns
 * them into one rotation matrix. The first estimator builds tilt from acceleration, puts a yaw in
 * front of it, then carries the result on from the sample time with the stored delta rotations.
 * The second adds a bank computed from turn rate and assumed speed before it reads the heading.
 * The warning levels are filled separately, from the flags the setters leave behind.
 */
#include "fusion/estimators/LowSpeedEstimations.h"

#include <cmath>

#include "core/Geo.h"
#include "fusion/estimators/EstimationSupport.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

// Ground track and fast speed younger than this are fresh.
constexpr double kGroundTrackTimeout = 5.0;
constexpr double kFastSpeed = 5.0;  // m/s

// The unit vector of v, or false when v has no finite direction.
bool unitOf(const Vector3d& v, Vector3d& unit) {
    const double length = v.getLength();
    // The negated comparison also catches NaN. On false, unit is left as it was, so callers keep
    // their last good direction.
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    unit = v / length;
    return true;
}

}  // namespace

Acc_And_Mag_At_0_Velocity_RotationEstimation::Acc_And_Mag_At_0_Velocity_RotationEstimation() {
    rotations_.init(10.0);
}

void Acc_And_Mag_At_0_Velocity_RotationEstimation::addDeltaRotation(const Matrix3x3& rotation, double start,
                                                                    double end) {
    rotations_.add(rotation, start, end);
}

void Acc_And_Mag_At_0_Velocity_RotationEstimation::setGroundSpeed(double speed, double latest, double previous) {
    // Stamped midway between the two times: 100 and 101 give 100.5. Slower or NaN speeds leave the
    // old stamp to age.
    if (speed >= kFastSpeed) lastFast_ = (latest + previous) / 2.0;
}

void Acc_And_Mag_At_0_Velocity_RotationEstimation::setFilteredAcceleration(const Vector3d& acceleration, double time) {
    if (!unitOf(acceleration, down_)) return;
    hasAcceleration_ = true;
    // Shared with the magnetic field setter: whichever vector was accepted last sets the time from
    // which estimate() carries the attitude on.
    sampleTime_ = time;
}

void Acc_And_Mag_At_0_Velocity_RotationEstimation::setFilteredMagneticField(const Vector3d& field, double time) {
    if (!unitOf(field, field_)) return;
    hasField_ = true;
    sampleTime_ = time;
}

void Acc_And_Mag_At_0_Velocity_RotationEstimation::setCourse(double course, double latest, double previous) {
    course_ = course;
    courseTime_ = (latest + previous) / 2.0;
}

bool Acc_And_Mag_At_0_Velocity_RotationEstimation::estimate(Matrix3x3& out) {
    const Matrix3x3 tilt = rotationFromDownVector(down_);
    // courseTime_ starts at -1, so a positive value means that a course has arrived.
    const bool hasCourse = courseTime_ > 0.0;
    if (!hasCourse && !hasField_) {
        out = tilt;
        return true;
    }
    const double courseAge = time_ - courseTime_;
    const double fastAge = time_ - lastFast_;
    bool useGroundTrack = false;
    if (hasCourse) {
        // With a field, both ages must be under the timeout: a course 2 s old with a fast speed 6
        // s old gives way to the magnetometer. Without a field, a course of any age is used.
        useGroundTrack = (courseAge < kGroundTrackTimeout && fastAge < kGroundTrackTimeout) || !hasField_;
    }
    if (debug_ != nullptr) {
        *debug_ << "useGt: " << (useGroundTrack ? 1 : 0) << " dtgt: " << courseAge << " dtgs: " << fastAge
                << " timeout: " << kGroundTrackTimeout << "\n";
    }
    const double yaw = useGroundTrack ? course_ : headingFromRotation(tilt, field_);
    out = Matrix3x3::multiply(yawByDegrees(yaw), tilt);
    const RotationHistory::Entry* latest = rotations_.getLatest();
    // Ends past the newest entry so that the range takes it in; with no history, the range is
    // empty.
    const double end = latest != nullptr ? latest->end + 1.0 : sampleTime_;
    out = Matrix3x3::multiply(out, rotations_.getRotation(sampleTime_, end, sampleTime_));
    return true;
}

void Acc_And_Mag_At_0_Velocity_RotationEstimation::fillWarningLevels(WarningLevels& levels, bool gpsBad) {
    levels[SensorDataType::Attitude] = levelIf(gpsBad);
    levels[SensorDataType::Heading] = hasField_ ? MAYBE_WRONG : WRONG;
    levels[SensorDataType::Acceleration] = hasAcceleration_ ? GOOD : WRONG;
}

void Gyro_acc_mag_at_Vno_RotationEstimation::setFilteredAcceleration(const Vector3d& acceleration, double) {
    const double length = acceleration.getLength();
    if (!(length > 0.0) || !std::isfinite(length)) {
        // Unlike the estimator above, a bad vector clears the flag, so estimate() falls back to a
        // level down vector and returns false.
        hasAcceleration_ = false;
        return;
    }
    accelerationLength_ = length;
    down_ = acceleration / length;
    hasAcceleration_ = true;
}

void Gyro_acc_mag_at_Vno_RotationEstimation::setFilteredMagneticField(const Vector3d& field, double) {
    if (unitOf(field, field_)) hasField_ = true;
}

void Gyro_acc_mag_at_Vno_RotationEstimation::setFilteredAngularRate(const Vector3d& rate, double) {
    if (!std::isfinite(rate.X) || !std::isfinite(rate.Y) || !std::isfinite(rate.Z)) return;
    rate_ = rate;
    hasRate_ = true;
}

bool Gyro_acc_mag_at_Vno_RotationEstimation::estimate(Matrix3x3& out) {
    // In a coordinated turn the measured acceleration stays along the aircraft's own vertical, so
    // tilt alone shows no bank. Its tangent is turn rate times speed over gravity: 0.05 rad/s at
    // 61.7 m/s gives about 17 degrees.
    const double bank = hasRate_ ? std::atan2(rate_.Y * speed_, kGravity) : 0.0;
    const Matrix3x3 tilt = rotationFromDownVector(hasAcceleration_ ? down_ : Vector3d(0.0, -1.0, 0.0));
    out = Matrix3x3::multiply(tilt, Matrix3x3::rotationAboutZ(-bank));
    // The heading is read in the banked attitude: read level, the field's dip turns a 15 degree bank into a
    // heading error of about 25 degrees.
    if (hasField_) out = Matrix3x3::multiply(yawFromField(out, field_), out);
    // out is filled even when this returns false.
    return hasAcceleration_ && accelerationLength_ > 0.2 && hasRate_;
}

void Gyro_acc_mag_at_Vno_RotationEstimation::fillWarningLevels(WarningLevels& levels, bool) {
    levels[SensorDataType::Attitude] = WRONG;
    levels[SensorDataType::Heading] = WRONG;
    levels[SensorDataType::Acceleration] = hasAcceleration_ ? GOOD : WRONG;
}

// The acceleration entry is left untouched.
void UnitMatrix_RotationEstimation::fillWarningLevels(WarningLevels& levels, bool) {
    levels[SensorDataType::Attitude] = WRONG;
    levels[SensorDataType::Heading] = WRONG;
}

}  // namespace altivue
