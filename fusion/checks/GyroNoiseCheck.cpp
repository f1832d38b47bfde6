#include "fusion/checks/GyroNoiseCheck.h"

#include <cmath>

#include "core/Geo.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

// s over which the changes are averaged: a burst is seen within about this.
constexpr double kNoiseSmoothingS = 0.5;
// Readings further apart than this (s) start the noise anew.
constexpr double kNoiseGapS = 0.1;
// s over which the walk is reckoned (the tilt's references pull the attitude back over a few seconds), and the
// walk (degrees, one sigma) beyond which the attitude is doubted: three of it reach 0.9 of the tilt's goal of 5.
// A tablet's gyroscope walks 0.1 degree; the recorded rough flight's fastest changes of the rates read as up to 0.7.
constexpr double kWalkS = 5.0;
constexpr double kWalkBoundDeg = 1.5;
// s the noise must keep within its bound before the attitude is vouched for again: the walk it made is still in it.
constexpr double kNoiseAgainAfterS = 5.0;

}  // namespace

void GyroNoiseCheck::add(const Vector3d& reading, bool usable, double now) {
    if (!usable || !isFinite(reading)) {
        lastTime_ = -1.0;
        return;
    }
    const double dt = now - lastTime_;
    const Vector3d change = reading - last_;
    last_ = reading;
    if (lastTime_ < 0.0 || !(dt > 0.0) || dt > kNoiseGapS) {
        lastTime_ = now;
        since_ = now;
        meanSquare_ = 0.0;
        interval_ = 0.0;
        return;
    }
    lastTime_ = now;
    const double share = smoothingShare(dt, kNoiseSmoothingS);
    const double square = change.getLengthSQ();
    if (interval_ <= 0.0) {
        meanSquare_ = square;
        interval_ = dt;
    } else {
        meanSquare_ += (square - meanSquare_) * share;
        interval_ += (dt - interval_) * share;
    }
    // White noise of variance s^2 per reading changes it by 2 s^2; integrated it walks by s sqrt(interval t).
    walkDeg_ = toDegrees(std::sqrt(meanSquare_ / 2.0 * interval_ * kWalkS));
    if (now - since_ >= kNoiseSmoothingS && walkDeg_ > kWalkBoundDeg) doubtedUntil_ = now + kNoiseAgainAfterS;
}

}  // namespace altivue
