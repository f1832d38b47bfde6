#include "fusion/checks/GyroFieldCheck.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

// s of the direction's smoothing against the field's noise.
constexpr double kFieldSmoothingS = 0.2;
// The window (s) over which the smoothed direction must keep still, kept in steps of kStepS.
constexpr double kFieldWindowS = 1.0;
constexpr double kStepS = kFieldWindowS / 20.0;
// Rates further apart than this (s), or fields further apart than kFieldGapS, start the run anew.
constexpr double kRateGapS = 0.25;
constexpr double kFieldGapS = 0.5;
// The bound (degrees): at least the floor (a jump of 2 deg/s across the field turns it by that over the window), the
// field's noise times kNoiseSigmas and the agreeing angles' RMS times kScatterSigmas. A tablet's magnetometer of 0.5 uT
// in a field of 50 makes 0.26 degrees of noise over the window; a bias the fusion has not learned yet (up to about
// 0.9 deg/s) turns the field by that much.
constexpr double kFieldFloorDeg = 2.0;
constexpr double kNoiseSigmas = 3.5;
constexpr double kScatterSigmas = 3.0;
// s over which the field's noise and the agreeing angles' scatter are averaged.
constexpr double kFieldNoiseS = 1.0;
constexpr double kFieldScatterS = 30.0;
// s the field must keep within its bound before the attitude is vouched for again: what the wrong rates turned it
// by stays in it until the references pull it back.
constexpr double kFieldAgainS = 5.0;
// Integrations after which the gyroscope's turn is made orthonormal again.
constexpr int kTurnsPerOrthonormal = 100;

}  // namespace

void GyroFieldCheck::restart() {
    turned_.identity();
    turns_ = 0;
    lastRate_ = lastField_ = -1.0;
    hasDirection_ = false;
    stored_ = next_ = 0;
}

void GyroFieldCheck::add(const Vector3d& rate, bool gyro, const Vector3d& field, bool fieldNew, double now) {
    // Without the gyroscope the turn is not followed: the gap starts the run anew.
    if (!gyro || !isFinite(rate)) return;
    const double dt = now - lastRate_;
    if (lastRate_ < 0.0 || !(dt >= 0.0) || dt > kRateGapS) {
        restart();
    } else {
        turned_ = Matrix3x3::multiply(turned_, Matrix3x3::rotationBy(rate * dt));
        if (++turns_ >= kTurnsPerOrthonormal) {
            turned_ = Matrix3x3::orthonormal(turned_);
            turns_ = 0;
        }
    }
    lastRate_ = now;
    const double strength = field.getLength();
    if (!fieldNew || !(strength > 0.0) || !std::isfinite(strength)) return;
    const double fieldDt = now - lastField_;
    lastField_ = now;
    const Vector3d direction = Matrix3x3::transform(turned_, field * (1.0 / strength));
    if (!hasDirection_ || !(fieldDt > 0.0) || fieldDt > kFieldGapS) {
        hasDirection_ = true;
        last_ = smoothed_ = direction;
        noise_ = 0.0;
        share_ = 0.0;
        stored_ = next_ = 0;
        nextStore_ = now;
        return;
    }
    // A reading's noise from its change since the previous one (both share it).
    const double change = (direction - last_).getLengthSQ();
    last_ = direction;
    // It grows as fast as the smoothed direction follows a burst, and falls slowly.
    const double noiseShare = smoothingShare(fieldDt, change / 2.0 > noise_ ? kFieldSmoothingS / 2.0 : kFieldNoiseS);
    noise_ += (change / 2.0 - noise_) * noiseShare;
    share_ += (smoothingShare(fieldDt, kFieldSmoothingS) - share_) * noiseShare;
    smoothed_ = smoothed_ + (direction - smoothed_) * smoothingShare(fieldDt, kFieldSmoothingS);
    if (now >= nextStore_) {
        history_[next_] = smoothed_;
        next_ = (next_ + 1) % kHistory;
        stored_ = std::min(stored_ + 1, kHistory);
        nextStore_ += kStepS;
        if (nextStore_ < now) nextStore_ = now + kStepS;
    }
    if (stored_ < kHistory) return;
    // The oldest entry, a window back.
    const Vector3d& before = history_[next_];
    const double cosine = smoothed_.dotProduct(before) / (smoothed_.getLength() * before.getLength());
    angleDeg_ = toDegrees(std::acos(std::clamp(cosine, -1.0, 1.0)));
    // Two independent smoothed directions apart by the noise of each: variance share / (2 - share) per reading.
    const double noiseDeg = toDegrees(std::sqrt(2.0 * noise_ * share_ / std::max(1e-9, 2.0 - share_)));
    boundDeg_ = std::max({kFieldFloorDeg, kNoiseSigmas * noiseDeg, kScatterSigmas * std::sqrt(scatter_)});
    if (angleDeg_ > boundDeg_) {
        doubtedUntil_ = now + kFieldAgainS;
    } else {
        scatter_ += (angleDeg_ * angleDeg_ - scatter_) * smoothingShare(fieldDt, kFieldScatterS);
    }
}

}  // namespace altivue
