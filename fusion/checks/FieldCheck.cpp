#include "fusion/checks/FieldCheck.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// Learned over this span (s) after a start or a new fit; a reading this many least bounds off the mean so far
// means the field changed while it was learned, which starts the learning again from it.
constexpr double kLearnS = 10.0;
constexpr double kLearnJump = 2.0;
// The residuals are smoothed over kSmoothS; their scatter is averaged over kScatterS from those within
// kTaughtShare of their bound while the field is trusted.
constexpr double kSmoothS = 1.0;
constexpr double kScatterS = 300.0;
constexpr double kTaughtShare = 0.5;
// A smoothed residual beyond this many of its standard deviations, and at least the least bound (strength uT,
// dip degrees), disagrees; strength and dip count together (an ellipse, not a box), so that iron across the
// field, which moves both by a little, shows.
constexpr double kFieldSigmas = 4.0;
constexpr double kStrengthFloorUt = 3.0;
constexpr double kDipFloorDeg = 4.0;
// The field's direction about the vertical against its mean over kDirectionFollowS, where its horizontal part
// is at least kLeastHorizontalShare of it: its least bound (degrees).
constexpr double kDirectionFloorDeg = 6.0;
constexpr double kDirectionFollowS = 60.0;
constexpr double kLeastHorizontalShare = 0.15;
// Trusted again after agreeing this long (s), where it disagreed most (within kNearDeg of that yaw) or through
// a turn of kSweepDeg while it agreed.
constexpr double kTrustedAfterS = 10.0;
constexpr double kNearDeg = 20.0;
constexpr double kSweepDeg = 90.0;
// The attitude against the field's direction: the field smoothed over kFastS, its dip followed over kFastFollowS
// and its direction about the vertical over kAcrossFollowS (the fusion pulls the heading by a degree or two a
// second, which a tilt error about the meridian, turning the field faster, outruns). Each part of the angle from there
// beyond kAttitudeSigmas of its RMS (over kScatterS, at first with the floor's as if over kPriorS: the attitude settles
// meanwhile) and at least kAttitudeFloorDeg, counted together as an ellipse, doubts the attitude for kAttitudeAgainS.
constexpr double kFastS = 0.1;
constexpr double kFastFollowS = 20.0;
constexpr double kAcrossFollowS = 3.0;
constexpr double kAttitudeSigmas = 3.0;
constexpr double kAttitudeFloorDeg = 2.5;
constexpr double kAttitudeAgainS = 1.0;
constexpr double kPriorS = 30.0;

// The turn about the world's vertical (y up) from one orientation to the next (rad).
double yawBetween(const Matrix3x3& from, const Matrix3x3& to) {
    const Matrix3x3 d = Matrix3x3::multiply(to, Matrix3x3::transpose(from));
    return std::atan2((d(0, 2) - d(2, 0)) / 2.0, (d(0, 0) + d(2, 2)) / 2.0);
}

}  // namespace

void FieldCheck::add(const Vector3d& field, const Matrix3x3& orientation, bool centreChanged, bool steersHeading,
                     double now, bool settled) {
    lost_ = false;
    const double strength = field.getLength();
    if (!(strength > 1e-6) || !std::isfinite(strength) || !std::isfinite(now)) return;
    const Vector3d world = Matrix3x3::transform(orientation, field);
    const double dip = toDegrees(std::asin(std::clamp(-world.Y / strength, -1.0, 1.0)));
    if (!std::isfinite(dip)) return;
    if (hasOrientation_) {
        const double turn = yawBetween(lastOrientation_, orientation);
        if (std::isfinite(turn)) yaw_ += turn;
    }
    lastOrientation_ = orientation;
    hasOrientation_ = true;
    const double dt = std::clamp(now - last_, 0.0, kSmoothS);
    last_ = now;
    // The dip is the orientation's: one still tilted off (a start in a turn, the attitude swinging in) teaches a
    // dip that the settled attitude then leaves, and the field is not believed for the rest of the flight.
    const bool learning = learnedFrom_ >= 0.0 && now - learnedFrom_ < kLearnS;
    if (centreChanged || learnedFrom_ < 0.0 || (learning && !settled)) {
        learnedFrom_ = now;
        samples_ = 0;
        trusted_ = true;
    }
    if (now - learnedFrom_ < kLearnS) {
        learn(strength, dip, now);
        return;
    }
    const double k = dt / kSmoothS;
    residualStrength_ += (strength - strength_ - residualStrength_) * k;
    residualDip_ += (dip - dip_ - residualDip_) * k;
    if (trusted_) {
        checkAttitude(world * (1.0 / strength), dt, now);
    } else {
        hasFastField_ = false;
    }
    const double strengthBound = std::max(kStrengthFloorUt, kFieldSigmas * std::sqrt(strengthVariance_));
    const double dipBound = std::max(kDipFloorDeg, kFieldSigmas * std::sqrt(dipVariance_));
    double off = std::pow(residualStrength_ / strengthBound, 2) + std::pow(residualDip_ / dipBound, 2);
    // The dip is the attitude's as much as the field's: off while the strength holds, it may be a tilt error
    // (an accelerometer bias that the fixes' checks share) as well as iron.
    dipOff_ = std::fabs(residualDip_) > dipBound && std::fabs(residualStrength_) <= strengthBound;
    // The direction about the vertical, where the field steers the heading and has a horizontal part.
    const double horizontal = std::hypot(world.X, world.Z);
    const double directionBound = std::max(toRadians(kDirectionFloorDeg), kFieldSigmas * std::sqrt(directionVariance_));
    if (steersHeading && horizontal > kLeastHorizontalShare * strength) {
        const double direction = std::atan2(world.X, world.Z);
        if (!hasDirection_) direction_ = direction;
        hasDirection_ = true;
        residualDirection_ += (std::remainder(direction - direction_, toRadians(360.0)) - residualDirection_) * k;
        if (trusted_) direction_ += std::remainder(direction - direction_, toRadians(360.0)) * dt / kDirectionFollowS;
        off += std::pow(residualDirection_ / directionBound, 2);
    } else {
        hasDirection_ = false;
        residualDirection_ = 0.0;
    }
    if (off > 1.0) {
        if (trusted_) {
            lost_ = true;
            trusted_ = false;
            mostOff_ = 0.0;
        }
        agreesSince_ = -1.0;
        if (off > mostOff_) {
            mostOff_ = off;
            yawWhereOff_ = yaw_;
        }
        return;
    }
    if (!trusted_) {
        if (agreesSince_ < 0.0) {
            agreesSince_ = now;
            yawLeast_ = yawMost_ = yaw_;
            agreedWhereOff_ = false;
        }
        yawLeast_ = std::min(yawLeast_, yaw_);
        yawMost_ = std::max(yawMost_, yaw_);
        if (std::fabs(std::remainder(yaw_ - yawWhereOff_, toRadians(360.0))) <= toRadians(kNearDeg)) {
            agreedWhereOff_ = true;
        }
        trusted_ =
            now - agreesSince_ >= kTrustedAfterS && (agreedWhereOff_ || yawMost_ - yawLeast_ >= toRadians(kSweepDeg));
        return;
    }
    // Only residuals well within their bound teach the scatter: iron whose effect grows as the aircraft turns
    // would otherwise widen the bound as fast as it moves the field.
    const double slow = dt / kScatterS;
    if (std::fabs(residualStrength_) <= kTaughtShare * strengthBound) {
        strengthVariance_ += (residualStrength_ * residualStrength_ - strengthVariance_) * slow;
    }
    if (std::fabs(residualDip_) <= kTaughtShare * dipBound) {
        dipVariance_ += (residualDip_ * residualDip_ - dipVariance_) * slow;
    }
    if (hasDirection_ && std::fabs(residualDirection_) <= kTaughtShare * directionBound) {
        directionVariance_ += (residualDirection_ * residualDirection_ - directionVariance_) * slow;
    }
}

void FieldCheck::checkAttitude(const Vector3d& unit, double dt, double now) {
    if (!hasFastField_) {
        fastField_ = unit;
        fastDirection_ = std::atan2(unit.X, unit.Z);
        fastDip_ = dip_;
        hasFastField_ = true;
    }
    fastField_ = fastField_ + (unit - fastField_) * std::min(1.0, dt / kFastS);
    const double length = fastField_.getLength();
    if (!(length > 1e-6)) return;
    // The angle between the field and its means split in two: up and down (the dip's, which only a tilt error
    // moves) and about the vertical (by the cosine of the dip, where a heading error shows as well).
    const double horizontal = std::hypot(fastField_.X, fastField_.Z);
    const double direction = std::atan2(fastField_.X, fastField_.Z);
    const double dip = toDegrees(std::atan2(-fastField_.Y, horizontal));
    const double along = dip - fastDip_;
    const double across = toDegrees(std::remainder(direction - fastDirection_, toRadians(360.0))) * horizontal / length;
    const double off =
        std::pow(along / fastBound(fastDipSquare_), 2) + std::pow(across / fastBound(fastAcrossSquare_), 2);
    if (off > 1.0) attitudeDoubtedUntil_ = now + kAttitudeAgainS;
    fastDip_ += along * dt / kFastFollowS;
    if (horizontal > kLeastHorizontalShare * length) {
        fastDirection_ += std::remainder(direction - fastDirection_, toRadians(360.0)) * dt / kAcrossFollowS;
    }
    if (fastTaught_ <= 0.0) fastDipSquare_ = fastAcrossSquare_ = std::pow(kAttitudeFloorDeg / kAttitudeSigmas, 2);
    fastTaught_ += dt;
    const double taught = std::min(1.0, dt / std::min(kScatterS, kPriorS + fastTaught_));
    fastDipSquare_ += (along * along - fastDipSquare_) * taught;
    fastAcrossSquare_ += (across * across - fastAcrossSquare_) * taught;
}

double FieldCheck::fastBound(double square) {
    return std::max(kAttitudeFloorDeg, kAttitudeSigmas * std::sqrt(square));
}

void FieldCheck::learn(double strength, double dip, double now) {
    if (samples_ > 0 && (std::fabs(strength - strength_) > kLearnJump * kStrengthFloorUt ||
                         std::fabs(dip - dip_) > kLearnJump * kDipFloorDeg)) {
        learnedFrom_ = now;
        samples_ = 0;
    }
    ++samples_;
    if (samples_ == 1) strength_ = dip_ = 0.0;
    strength_ += (strength - strength_) / samples_;
    dip_ += (dip - dip_) / samples_;
    residualStrength_ = residualDip_ = 0.0;
    dipOff_ = false;
    agreesSince_ = -1.0;
    hasFastField_ = false;
}

}  // namespace altivue
