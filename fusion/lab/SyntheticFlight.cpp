#include "fusion/lab/SyntheticFlight.h"

#include <cmath>

#include "core/Geo.h"
#include "sensors/DeviceBackends.h"

namespace altivue {
namespace {

// Smoothing times of the turbulence, seconds: each stage of the attitude wobble, each stage of the gust.
constexpr double kWobbleTime = 1.0;
constexpr double kGustTime = 1.0;
// The pilot's levelling of the wings between manoeuvres, seconds.
constexpr double kLevelTime = 2.0;

}  // namespace

SyntheticFlight::SyntheticFlight(double sampleRate, double speed, double headingDegrees, bool fixes)
    : dt_(1.0 / sampleRate),
      speed_(speed),
      fixes_(fixes),
      samplesPerFix_(static_cast<std::int64_t>(std::llround(sampleRate))) {
    const double h = toRadians(headingDegrees);
    // Columns: forward, right, down in the world.
    attitude_ = Matrix3x3{{std::sin(h), std::cos(h), 0.0, 0.0, 0.0, -1.0, std::cos(h), -std::sin(h), 0.0}};
}

Matrix3x3 SyntheticFlight::getDeviceAttitude() const {
    // Device x right = body y, device y up = body -z, device z forward = body x.
    const Matrix3x3 deviceToBody{{0, 0, 1, 1, 0, 0, 0, -1, 0}};
    return Matrix3x3::multiply(attitude_, deviceToBody);
}

void SyntheticFlight::setWind(double speed, double towardsDegrees) {
    const double d = toRadians(towardsDegrees);
    wind_.set(speed * std::sin(d), 0.0, speed * std::cos(d));
}

void SyntheticFlight::setTurbulence(double attitudeDegrees, double gustSpeed, std::uint32_t seed) {
    wobble_ = toRadians(attitudeDegrees);
    gustSpeed_ = gustSpeed;
    random_.seed(seed);
}

double SyntheticFlight::turnDuration(double bankDegrees, double degrees) const {
    const double yawRate = kGravity * std::tan(toRadians(std::fabs(bankDegrees))) / speed_;
    return toRadians(std::fabs(degrees)) / yawRate;
}

Vector3d SyntheticFlight::turbulenceRate() {
    if (wobble_ == 0.0 && gustSpeed_ == 0.0) return Vector3d(0.0, 0.0, 0.0);
    // Two first-order stages each: the second follows the first, so the wobble's rate stays smooth. The
    // drive of the first stage is scaled so that the second one's deviation is about the asked one.
    const auto stage = [this](double time) { return std::exp(-dt_ / time); };
    const double a = stage(kWobbleTime);
    const double drive = wobble_ * std::sqrt(2.0 * (1.0 - a * a));
    const Vector3d before = wobbleSecond_;
    wobbleFirst_ = wobbleFirst_ * a + Vector3d{normal_(random_), normal_(random_), normal_(random_)} * drive;
    wobbleSecond_ = wobbleSecond_ * a + wobbleFirst_ * (1.0 - a);
    const double g = stage(kGustTime);
    gustFirst_ = gustFirst_ * g + normal_(random_) * gustSpeed_ * std::sqrt(2.0 * (1.0 - g * g));
    gust_ = gust_ * g + gustFirst_ * (1.0 - g);
    return (wobbleSecond_ - before) / dt_;
}

MotionRow SyntheticFlight::makeRow(const Vector3d& rate) const {
    MotionRow row;
    row.t = time_;
    row.rate = rate;
    const Matrix3x3 toBody = Matrix3x3::transpose(attitude_);
    row.specificForce = Matrix3x3::transform(toBody, acceleration_ + Vector3d(0.0, kGravity, 0.0));
    const double dip = toRadians(place_.dip);
    const double declination = toRadians(place_.declination);
    const double horizontal = kFieldStrength * std::cos(dip);
    const Vector3d field(horizontal * std::sin(declination), -kFieldStrength * std::sin(dip),
                         horizontal * std::cos(declination));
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
        const Vector3d ground = Matrix3x3::transform(attitude_, Vector3d(1.0, 0.0, 0.0)) * speed_ + windNow();
        row.hasFix = true;
        row.fixTime = time_;
        row.latitude = place_.latitude + position_.Z / kMetresPerDegree;
        row.longitude = place_.longitude + position_.X / (kMetresPerDegree * std::cos(toRadians(place_.latitude)));
        row.altitude = place_.altitude + position_.Y;
        row.groundSpeed = std::sqrt(ground.X * ground.X + ground.Z * ground.Z);
        row.track = wrap360(toDegrees(std::atan2(ground.X, ground.Z)));
    }
    return row;
}

void SyntheticFlight::fly(const Manoeuvre& m, std::vector<MotionRow>& rows) {
    const std::int64_t n = std::llround(m.duration / dt_);
    for (std::int64_t i = 0; i < n; ++i) {
        const Vector3d before = Matrix3x3::transform(attitude_, Vector3d(1.0, 0.0, 0.0)) * speed_ + windNow();
        Vector3d rate = m.rate + turbulenceRate();
        if (m.rate.X == 0.0 && m.rate.Z == 0.0 && (wobble_ != 0.0 || gustSpeed_ != 0.0)) {
            // Between manoeuvres the pilot holds the wings level against the turbulence.
            const double roll = std::atan2(-attitude_(1, 1), -attitude_(1, 2));
            rate.X -= roll / kLevelTime;
        }
        attitude_ = Matrix3x3::multiply(attitude_, Matrix3x3::rotationBy(rate * dt_));
        const Vector3d after = Matrix3x3::transform(attitude_, Vector3d(1.0, 0.0, 0.0)) * speed_ + windNow();
        acceleration_ = (after - before) / dt_;
        position_ += (before + after) * (dt_ / 2.0);
        ++sample_;
        time_ = static_cast<double>(sample_) * dt_;
        rows.push_back(makeRow(rate));
    }
}

void SyntheticFlight::coordinatedTurn(double bankDegrees, double duration, std::vector<MotionRow>& rows) {
    constexpr double kRollTime = 3.0;
    const double bank = toRadians(bankDegrees);
    fly({kRollTime, Vector3d(bank / kRollTime, 0.0, 0.0)}, rows);
    // Level coordinated turn: yaw rate g tan(bank) / V about the vertical, seen in the banked body.
    const double yawRate = kGravity * std::tan(bank) / speed_;
    fly({duration, Vector3d(0.0, yawRate * std::sin(bank), yawRate * std::cos(bank))}, rows);
    fly({kRollTime, Vector3d(-bank / kRollTime, 0.0, 0.0)}, rows);
}

}  // namespace altivue
