/*
 * Generates motion sensor rows with known true angles by flying a simulated aircraft at constant
 * speed. Each manoeuvre turns the attitude step by step with a body rate, derives acceleration and
 * position from the change in velocity, and has makeRow express the state as sensor readings.
 * Attitude, position and time carry over between manoeuvres, so successive calls form one
 * continuous flight.
 */
#include "fusion/SyntheticFlight.h"

#include <cmath>

#include "core/Geo.h"
#include "sensors/DeviceBackends.h"

namespace altivue {

SyntheticFlight::SyntheticFlight(double sampleRate, double speed, double headingDegrees, bool fixes)
    : dt_(1.0 / sampleRate),
      speed_(speed),
      fixes_(fixes),
      samplesPerFix_(static_cast<std::int64_t>(std::llround(sampleRate))) {
    // World axes are X east, Y up and Z north, so heading 90 makes the forward column (1, 0, 0).
    const double h = toRadians(headingDegrees);
    // Columns: forward, right, down in the world.
    attitude_ = Matrix3x3{{std::sin(h), std::cos(h), 0.0, 0.0, 0.0, -1.0, std::cos(h), -std::sin(h), 0.0}};
}

Matrix3x3 SyntheticFlight::bodyRotation(const Vector3d& rate, double dt) {
    const double angle = rate.getLength() * dt;
    // Without rotation there is no axis, and normalising the rate would divide by zero.
    if (angle == 0.0) return Matrix3x3();
    const Vector3d k = rate / rate.getLength();
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double v = 1.0 - c;
    return Matrix3x3{{c + k.X * k.X * v, k.X * k.Y * v - k.Z * s, k.X * k.Z * v + k.Y * s, k.Y * k.X * v + k.Z * s,
                      c + k.Y * k.Y * v, k.Y * k.Z * v - k.X * s, k.Z * k.X * v - k.Y * s, k.Z * k.Y * v + k.X * s,
                      c + k.Z * k.Z * v}};
}

Matrix3x3 SyntheticFlight::getDeviceAttitude() const {
    // Device x right = body y, device y up = body -z, device z forward = body x.
    const Matrix3x3 deviceToBody{{0, 0, 1, 1, 0, 0, 0, -1, 0}};
    return Matrix3x3::multiply(attitude_, deviceToBody);
}

MotionRow SyntheticFlight::makeRow(const Vector3d& rate) const {
    MotionRow row;
    row.t = time_;
    row.rate = rate;
    const Matrix3x3 toBody = Matrix3x3::transpose(attitude_);
    // An accelerometer at rest feels the upward push against gravity, so g is added along Y. In
    // level, steady flight the body reading is (0, 0, -g), because body z points down.
    row.specificForce = Matrix3x3::transform(toBody, acceleration_ + Vector3d(0.0, kGravity, 0.0));
    const double dip = toRadians(kDip);
    const Vector3d field(0.0, -kFieldStrength * std::sin(dip), kFieldStrength * std::cos(dip));
    row.hasField = true;
    row.field = Matrix3x3::transform(toBody, field);
    double roll = 0;
    double pitch = 0;
    double heading = 0;
    attitudeAngles(getDeviceAttitude(), roll, pitch, heading);
    row.hasTruth = true;
    row.roll = roll;
    row.pitch = pitch;
    row.heading = heading;
    if (fixes_ && sample_ % samplesPerFix_ == 0) {
        const Vector3d forward = Matrix3x3::transform(attitude_, Vector3d(1.0, 0.0, 0.0)) * speed_;
        row.hasFix = true;
        row.fixTime = time_;
        row.latitude = kLatitude + position_.Z / kMetresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude.
        row.longitude = kLongitude + position_.X / (kMetresPerDegree * std::cos(toRadians(kLatitude)));
        row.altitude = kAltitude + position_.Y;
        row.groundSpeed = std::sqrt(forward.X * forward.X + forward.Z * forward.Z);
        row.track = wrap360(toDegrees(std::atan2(forward.X, forward.Z)));
    }
    return row;
}

void SyntheticFlight::fly(const Manoeuvre& m, std::vector<MotionRow>& rows) {
    const std::int64_t n = std::llround(m.duration / dt_);
    for (std::int64_t i = 0; i < n; ++i) {
        const Vector3d before = Matrix3x3::transform(attitude_, Vector3d(1.0, 0.0, 0.0)) * speed_;
        // The step multiplies from the right because the rate is given in body axes.
        attitude_ = Matrix3x3::multiply(attitude_, bodyRotation(m.rate, dt_));
        const Vector3d after = Matrix3x3::transform(attitude_, Vector3d(1.0, 0.0, 0.0)) * speed_;
        acceleration_ = (after - before) / dt_;
        position_ += (before + after) * (dt_ / 2.0);
        ++sample_;
        // Computed from the count, so rounding errors do not add up.
        time_ = static_cast<double>(sample_) * dt_;
        rows.push_back(makeRow(m.rate));
    }
}

void SyntheticFlight::coordinatedTurn(double bankDegrees, double duration, std::vector<MotionRow>& rows) {
    constexpr double kRollTime = 3.0;
    const double bank = toRadians(bankDegrees);
    fly({kRollTime, Vector3d(bank / kRollTime, 0.0, 0.0)}, rows);
    // Level coordinated turn: yaw rate g tan(bank) / V about the vertical, seen in the banked body.
    const double yawRate = kGravity * std::tan(bank) / speed_;
    // At 50 m/s and 30 degrees of bank the yaw rate is about 0.113 rad/s, split into 0.057 about
    // body y and 0.098 about body z.
    fly({duration, Vector3d(0.0, yawRate * std::sin(bank), yawRate * std::cos(bank))}, rows);
    fly({kRollTime, Vector3d(-bank / kRollTime, 0.0, 0.0)}, rows);
}

}  // namespace altivue
