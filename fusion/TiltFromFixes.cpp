#include "fusion/TiltFromFixes.h"

#include <cmath>

namespace altivue {
namespace {

// Passes further apart than this leave a hole in the integral.
constexpr double kMaxPassGap = 0.25;  // s
// Spans between fixes that the measurement takes, and how far the worker's span may differ from the fixes'.
constexpr double kMinSpan = 0.5;
constexpr double kMaxSpan = 2.5;
constexpr double kMaxSpanMismatch = 0.25;
// The mismatch's own error: the fixes' speed noise (0.1 m/s) over a second, with the passes' timing.
constexpr double kForceSigma = 0.2;  // m/s^2
// A specific force this far from 1 g vertically is no flight the measurement suits.
constexpr double kMinVertical = 4.0;  // m/s^2

}  // namespace

double TiltMeasurement::sigma() const {
    const double heading = headingSigma * headingSpread.getLength();
    return std::sqrt(variance + heading * heading);
}

void TiltFromFixes::restart() {
    forceSum_.set(0.0, 0.0, 0.0);
    forceTime_ = 0.0;
    broken_ = true;
    hasFix_ = false;
}

void TiltFromFixes::addPass(const Matrix3x3& attitude, const Vector3d& reading, bool hasReading, double now) {
    const double dt = now - lastPass_;
    const bool joined = lastPass_ >= 0.0 && dt >= 0.0 && dt <= kMaxPassGap;
    lastPass_ = now;
    if (!hasReading || !joined) {
        broken_ = true;
        return;
    }
    const Vector3d world = Matrix3x3::transform(attitude, reading);
    if (!(std::isfinite(world.X) && std::isfinite(world.Y) && std::isfinite(world.Z))) {
        broken_ = true;
        return;
    }
    forceSum_ += world * dt;
    forceTime_ += dt;
}

TiltMeasurement TiltFromFixes::addFix(double fixTime, double speed, double track, double now) {
    TiltMeasurement m;
    const double c = track / kDegreesPerRadian;
    const Vector3d velocity(speed * std::sin(c), 0.0, speed * std::cos(c));
    const bool usable = std::isfinite(fixTime) && std::isfinite(velocity.X) && std::isfinite(velocity.Z);
    const double span = fixTime - fixTime_;
    if (usable && hasFix_ && !broken_ && span >= kMinSpan && span <= kMaxSpan &&
        std::fabs((now - fixArrival_) - span) <= kMaxSpanMismatch && std::fabs(forceTime_ - span) <= kMaxSpanMismatch) {
        // The reading is gravity less the acceleration: compare the horizontal parts, the vertical being the
        // reading's own (a tilt error changes it only to the second order).
        const Vector3d read = forceSum_ / forceTime_;
        const Vector3d acceleration = (velocity - velocity_) / span;
        const double g = -read.Y;
        if (g >= kMinVertical) {
            const double east = read.X + acceleration.X;
            const double north = read.Z + acceleration.Z;
            m.valid = true;
            m.error.set(-north / g, 0.0, east / g);
            m.variance = (kForceSigma / g) * (kForceSigma / g);
            m.headingSpread.set(-acceleration.X / g, 0.0, -acceleration.Z / g);
        }
    }
    forceSum_.set(0.0, 0.0, 0.0);
    forceTime_ = 0.0;
    broken_ = !usable;
    hasFix_ = usable;
    fixTime_ = fixTime;
    fixArrival_ = now;
    velocity_ = velocity;
    return m;
}

}  // namespace altivue
