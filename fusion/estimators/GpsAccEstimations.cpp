/*
 * Derives the device's attitude from satellite fixes and measured accelerations. The setters store
 * or filter their input, and estimate combines it into a rotation and returns whether that counts
 * as valid. Measured acceleration points down at rest, so it is negated before
 * alignToSpecificForce pairs it with the expected force; index 6 instead adds the flight
 * acceleration to it and smooths the resulting down vector. Indexes 1 and 6 then carry the answer
 * forward with the delta rotations that followed it. A false return does not mean that out is
 * untouched.
 */
#include "fusion/estimators/GpsAccEstimations.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Geo.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

constexpr double kMinimumAcceleration = 0.2;  // m/s^2: a shorter measured vector is no reading
constexpr double kStaleSpeedSample = 1.5;     // s: index 6 is valid only with a younger speed sample
constexpr double kSlowSpeed = 1.0;            // m/s: slower velocities give no direction

// Confidence of the GPS estimators: full while the fix was not refused.
Vector3d gpsConfidence(int verdict) {
    // The estimators start with verdict 2, so the confidence is low until setGpsFilterResult
    // reports a lower one.
    return verdict < 2 ? Vector3d(1.0, 1.0, 1.0) : Vector3d(0.1, 0.0, 0.0);
}

void fillGpsLevels(WarningLevels& levels, bool gpsBad, bool hasAcceleration) {
    // Either cause takes Attitude no further than MAYBE_WRONG; WRONG is kept for Acceleration
    // itself.
    levels[SensorDataType::Attitude] = gpsBad ? MAYBE_WRONG : levelIf(!hasAcceleration);
    levels[SensorDataType::Heading] = levelIf(gpsBad);
    levels[SensorDataType::Acceleration] = hasAcceleration ? GOOD : WRONG;
}

// The horizontal-and-vertical velocity of a ground speed s (m/s), a course c (degrees) and a vertical speed z.
Vector3d velocityOf(double s, double c, double z) {
    const double r = c / kDegreesPerRadian;
    // X is east, Y up and Z north: 10 m/s on course 90 gives X 10 and Z 0.
    return {s * std::sin(r), z, s * std::cos(r)};
}

// The end time of the newest delta rotation plus one second: the upper bound that takes every entry.
double forwardEnd(const RotationHistory& rotations, double fallback) {
    const RotationHistory::Entry* latest = rotations.getLatest();
    return latest != nullptr ? latest->end + 1.0 : fallback;
}

// v with its component along the unit vector axis removed, normalised; false when nothing finite is left.
bool perpendicularUnit(const Vector3d& v, const Vector3d& axis, Vector3d& out) {
    // When v runs along axis only rounding noise is left, which the 1e-9 limit rejects.
    Vector3d p = v - axis * v.dotProduct(axis);
    const double length = p.getLength();
    if (!(length > 1e-9) || !std::isfinite(length)) return false;
    out = p / length;
    return true;
}

}  // namespace

// With x = T^0.75 * s / (1 - s) this is x / (x + 1). At T = 1 it equals s: 0.98 gives x = 49 and
// 49/50. For s between 0 and 1 a longer interval raises it.
double gpsReferenceQuality(double meanInterval, double slerpPerSecond) {
    const double s = slerpPerSecond;
    return 1.0 - 1.0 / (std::pow(meanInterval, 0.75) / ((1.0 - s) / s) + 1.0);
}

// A first time of 100 stores 97, 98, 99 and 100, a mean of 1. A following 102 pushes out 97 and
// gives (102 - 98) / 3, about 1.33.
void IntervalRing::push(double time) {
    if (!filled_) {
        for (int k = 3; k >= 1; --k) times_.push(time - k);
        filled_ = true;
    }
    times_.push(time);
    mean_ = (times_.get(0) - times_.get(3)) / 3.0;
}

// Index 1.

Gps_and_Acc_at_high_velocities_RotationEstimation::Gps_and_Acc_at_high_velocities_RotationEstimation() {
    // The two filters start with opposite vectors, as for a level device at rest, so estimate has
    // a usable pair before the first fix.
    const double start = getSeconds() - 1.0;
    gpsFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, kGravity, 0.0), nullptr, nullptr, false, start,
                                                          0.001, 1.0);
    measuredFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, -kGravity, 0.0), nullptr, nullptr, false,
                                                               start, 0.001, 1.0);
    rotations_.init(10.0);
}

Vector3d Gps_and_Acc_at_high_velocities_RotationEstimation::getConfidence() const {
    return gpsConfidence(verdict_);
}

void Gps_and_Acc_at_high_velocities_RotationEstimation::addDeltaRotation(const Matrix3x3& rotation, double start,
                                                                         double end) {
    rotations_.add(rotation, start, end);
}

void Gps_and_Acc_at_high_velocities_RotationEstimation::addAcceleration(const Vector3d& acceleration, double time) {
    accelerations_.add(acceleration, time);
    hasAcceleration_ = true;
}

void Gps_and_Acc_at_high_velocities_RotationEstimation::setGpsAcceleration(const Vector3d& acceleration, double older,
                                                                           double newer) {
    const double lo = std::min(older, newer);
    const double hi = std::max(older, newer);
    // The times may come in either order. The negated test also rejects NaN times along with an
    // empty interval.
    if (!(lo + 1e-8 < hi) || !isFinite(acceleration)) return;
    const double mid = (lo + hi) / 2.0;
    gpsFilter_->addSample(acceleration, mid);
    Vector3d measured;
    // The measured side is averaged over the same interval and stamped with the same mid time as
    // the GPS side, so that both filters lag alike. Without an average the last sample is
    // repeated, which keeps the two in step.
    if (!accelerations_.getAverage(lo, hi, hi, 1e-8, measured)) measured = measuredFilter_->getNewestValue();
    measuredFilter_->addSample(measured, mid);
    intervals_.push(mid);
    // Both filters get one width that follows the fix rate: a mean interval of 1 s and the initial
    // k_ of 3 give 3. Unequal widths would compare forces from different times.
    const double tau = intervals_.getMeanInterval() * k_;
    gpsFilter_->setWidth(tau, 0.001);
    measuredFilter_->setWidth(tau, 0.001);
}

bool Gps_and_Acc_at_high_velocities_RotationEstimation::estimate(Matrix3x3& out) {
    const Vector3d gps = gpsFilter_->getValue();
    const double gpsTime = gpsFilter_->getMeanTime();
    const Vector3d measured = measuredFilter_->getValue();
    if (!alignToSpecificForce(-measured, gps, course_, out)) return false;
    // The alignment belongs to the filter's mean time, which lies in the past; the delta rotations
    // since then bring it up to date. They multiply on the right because they turn the device
    // about its own axes.
    out = Matrix3x3::multiply(out, rotations_.getRotation(gpsTime, forwardEnd(rotations_, gpsTime), gpsTime));
    return measured.getLength() > kMinimumAcceleration && verdict_ < 2;
}

bool Gps_and_Acc_at_high_velocities_RotationEstimation::getQuality(double& quality) {
    quality = gpsReferenceQuality(intervals_.getMeanInterval(), slerpPerSecond_);
    return true;
}

void Gps_and_Acc_at_high_velocities_RotationEstimation::fillWarningLevels(WarningLevels& levels, bool gpsBad) {
    fillGpsLevels(levels, gpsBad, hasAcceleration_);
}

// Index 3.

Vector3d GPSAccHighVelNoBlur_RotationEstimation::getConfidence() const {
    return gpsConfidence(verdict_);
}

void GPSAccHighVelNoBlur_RotationEstimation::setFilteredAcceleration(const Vector3d& acceleration, double) {
    // measuredLength_ is 0 until this first runs, so the start value of measured_ never passes the
    // length test in estimate.
    measured_ = acceleration;
    measuredLength_ = acceleration.getLength();
    hasAcceleration_ = true;
}

bool GPSAccHighVelNoBlur_RotationEstimation::estimate(Matrix3x3& out) {
    // This tests the raw vertical force in m/s^2. alignToSpecificForce normalises first, so it
    // would accept a tiny but upright vector such as (0, 0.01, 0).
    if (!(std::fabs(gps_.Y) >= 0.02)) return false;
    if (!alignToSpecificForce(-measured_, gps_, course_, out)) return false;
    return measuredLength_ > kMinimumAcceleration && verdict_ < 2;
}

void GPSAccHighVelNoBlur_RotationEstimation::fillWarningLevels(WarningLevels& levels, bool gpsBad) {
    fillGpsLevels(levels, gpsBad, hasAcceleration_);
}

// Indexes 5 and 6.

Vector3d FixRingEstimation::getConfidence() const {
    return gpsConfidence(verdict_);
}

void FixRingEstimation::setGpsVelocity(const Vector3d& velocity, double previous, double latest) {
    // The start of the interval is the gate here: 10 to 11 is stored at 10.5 and, given again, is
    // dropped because 10 is earlier.
    pushTimed(rings_.vertical, velocity.Y, previous, latest);
}

void FixRingEstimation::setGroundSpeed(double speed, double latest, double previous) {
    pushTimed(rings_.speed, speed, latest, previous);
}

void FixRingEstimation::setCourse(double course, double latest, double previous) {
    pushTimed(rings_.course, course, latest, previous);
}

void FixRingEstimation::addAcceleration(const Vector3d& acceleration, double time) {
    accelerations_.add(acceleration, time);
    hasAcceleration_ = true;
}

void FixRingEstimation::fillWarningLevels(WarningLevels& levels, bool gpsBad) {
    fillGpsLevels(levels, gpsBad, hasAcceleration_);
}

// Index 5.

bool GPSAccHighVelLowSD_RotationEstimation::estimate(Matrix3x3& out) {
    const auto& s1 = rings_.speed.get(0);
    const auto& s0 = rings_.speed.get(1);
    const double c1 = rings_.course.get(0).first;
    const double c0 = rings_.course.get(1).first;
    const double z1 = rings_.vertical.get(0).first;
    const double z0 = rings_.vertical.get(1).first;
    // The speed ring's times stand for all three rings, so speed, course and velocity have to be
    // set from the same fixes.
    const double t1 = s1.second;
    const double t0 = s0.second;
    Vector3d a(0.0, 0.0, 0.0);
    // Equal times, as in the untouched rings where both are 0, leave the acceleration at zero
    // instead of dividing by zero.
    if (t1 != t0) a = (velocityOf(s1.first, c1, z1) - velocityOf(s0.first, c0, z0)) / (t1 - t0);
    // The clamp keeps the expected Y between 0 and 2 * kGravity, so the force never points down.
    // Free fall gives 0, and the next test then refuses an estimate.
    const Vector3d expected(a.X, std::max(-kGravity, std::min(kGravity, a.Y)) + kGravity, a.Z);
    if (!(std::fabs(expected.Y) >= 0.02)) return false;
    Vector3d measured;
    if (!accelerations_.getAverage(t0, t1, t0, 0.01, measured)) return false;
    if (!alignToSpecificForce(-measured, expected, midCourse(c0, c1), out)) return false;
    return measured.getLength() > kMinimumAcceleration && verdict_ < 2;
}

// Index 6.

GPSAccDelta_RotationEstimation::GPSAccDelta_RotationEstimation() {
    // The older entries start one second back, so the first fix makes an interval.
    for (TimedRing* ring : {&rings_.course, &rings_.speed, &rings_.vertical}) {
        *ring = TimedRing({0.0, -1.0});
        ring->push({0.0, 0.0});
    }
    rotations_.init(10.0);
}

void GPSAccDelta_RotationEstimation::addDeltaRotation(const Matrix3x3& rotation, double start, double end) {
    rotations_.add(rotation, start, end);
    hasDeltaRotation_ = true;
}

void GPSAccDelta_RotationEstimation::setGpsVelocity(const Vector3d& velocity, double previous, double latest) {
    FixRingEstimation::setGpsVelocity(velocity, previous, latest);
    // This counts even when the ring drops the sample as late; the intervals feed only getQuality.
    intervals_.push(latest);
}

bool GPSAccDelta_RotationEstimation::estimate(Matrix3x3& out) {
    const double s1 = rings_.speed.get(0).first;
    const double s0 = rings_.speed.get(1).first;
    const double t1 = rings_.speed.get(0).second;
    const double t0 = rings_.speed.get(1).second;
    const double c1 = rings_.course.get(0).first;
    const double c0 = rings_.course.get(1).first;
    Vector3d v1 = velocityOf(s1, c1, rings_.vertical.get(0).first);
    Vector3d v0 = velocityOf(s0, c0, rings_.vertical.get(1).first);
    // The length includes the vertical speed, and the negated test makes a NaN velocity count as
    // slow.
    const bool short1 = !(v1.getLength() >= kSlowSpeed);
    const bool short0 = !(v0.getLength() >= kSlowSpeed);
    if (short1 && short0) {
        v1.set(0.0, 0.0, 1.0);
        v0.set(0.0, 0.0, 1.0);
    } else if (short1) {
        // Only the direction is borrowed; s0 and s1 keep the real ground speeds. A change from 3
        // to 0.5 m/s thus becomes a straight deceleration without a turn.
        v1 = v0;
    } else if (short0) {
        v0 = v1;
    }
    const Vector3d d1 = v1 / v1.getLength();
    const Vector3d d0 = v0 / v0.getLength();

    // The turn between the two velocities, taken without roll about them. A vertical velocity has no such
    // frame: no estimate.
    const Vector3d up(0.0, 1.0, 0.0);
    Vector3d e0;
    if (!perpendicularUnit(up, d0, e0)) return false;
    Matrix3x3 b0;
    b0.fromColumns(e0, d0);
    // b0 is the frame of the older velocity, so r is the newer direction seen from there, and b1
    // below is the turn between the two.
    Vector3d r = Matrix3x3::transform(Matrix3x3::transpose(b0), d1);
    r /= r.getLength();
    Vector3d e1;
    if (!perpendicularUnit(up, r, e1)) return false;
    Matrix3x3 b1;
    b1.fromColumns(e1, r);
    const Matrix3x3 half = halfRotation(b1);

    const Vector3d forward(0.0, 0.0, 1.0);
    // Both velocities are expressed in the frame halfway through the turn. A level turn from
    // course 0 to 20 at 20 m/s within 1 s gives X of -3.47 and 3.47 and equal Z, hence about 6.9
    // m/s^2 sideways and nothing forward.
    const Vector3d start = Matrix3x3::transform(Matrix3x3::transpose(half), forward) * s0;
    const Vector3d end = Matrix3x3::transform(half, forward) * s1;
    Vector3d a(0.0, 0.0, 0.0);
    if (t1 != t0) a = (end - start) / (t1 - t0);
    a.Y = std::max(-2.0 * kGravity, std::min(2.0 * kGravity, a.Y));

    Vector3d measured;
    if (!accelerations_.getAverage(t0, t1, t0, 1e-8, measured)) measured.set(0.0, -kGravity, 0.0);
    // The measurement holds gravity minus the flight acceleration, so adding a leaves the down
    // direction. a is in the halfway frame and is added as if the device's axes were the same.
    Vector3d g = measured + a;
    const double gLength = g.getLength();
    if (!(gLength > 1e-9) || !std::isfinite(gLength)) return false;
    const double mid = (t0 + t1) / 2.0;
    // Unit length keeps a large reading from weighing more in the smoothing. A call that gets this
    // far adds a sample even if it later returns false.
    downFilter_.addSample(g / gLength, mid);
    Matrix3x3 rotation = rotationFromDownVector(downFilter_.getValue());

    const double m = midCourse(c0, c1) / kDegreesPerRadian;
    // A down vector fixes no heading, so the course supplies it. The yaw goes on the left to act
    // about the world's vertical.
    rotation = Matrix3x3::multiply(yawTowards(Vector3d(std::sin(m), 0.0, std::cos(m))), rotation);
    rotation = Matrix3x3::multiply(rotation, rotations_.getRotation(mid, forwardEnd(rotations_, mid), mid));
    out = rotation;
    // t1 is the middle of a fix interval, not its end: fixes at 10 and 11 s give 10.5, so the
    // result expires at 12, one second after the newer fix.
    return s1 >= kSlowSpeed && s0 >= kSlowSpeed && verdict_ < 2 && !gpsBad_ && hasAcceleration_ && quality_ == 2 &&
           time_ - t1 < kStaleSpeedSample;
}

bool GPSAccDelta_RotationEstimation::getQuality(double& quality) {
    quality = gpsReferenceQuality(intervals_.getMeanInterval(), slerpPerSecond_);
    return true;
}

void GPSAccDelta_RotationEstimation::fillWarningLevels(WarningLevels& levels, bool gpsBad) {
    // estimate reads this flag, so its verdict follows the latest call made here.
    gpsBad_ = gpsBad;
    fillGpsLevels(levels, gpsBad, hasAcceleration_);
}

}  // namespace altivue
