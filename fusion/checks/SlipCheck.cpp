#include "fusion/checks/SlipCheck.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// s over which the reading is smoothed: the fusion takes a bias in within a few seconds, a roll-in's adverse yaw
// lasts about one. The long mean holds a bias across which turbulence swings the short one.
constexpr double kSmoothingS = 4.0;
constexpr double kLongSmoothingS = 20.0;
// A gap in the readings longer than this (s) starts the means anew; each counts once its run spans its smoothing.
constexpr double kSlipReadingGapS = 0.25;
// m/s^2 across the wings that coordinated flight keeps within: the short mean's bound is a bank error of 4.1
// degrees, 0.8 of the tilt's goal of 5; the long mean's, 2.9 degrees. The recorded flights' own slips reach 0.52 and
// 0.25 in the two means.
constexpr double kBound = 0.7;
constexpr double kLongBound = 0.5;
// The short mean's swing about the long one (a roll that the path has not followed yet) widens its bound to this
// many of its RMS, learned over kSwingS.
constexpr double kSwingSigmas = 3.0;
constexpr double kSwingS = 60.0;
// rad/s of roll beyond which the reading is not taken (5 degrees a second).
constexpr double kRollingRadS = 5.0 / kDegreesPerRadian;
// s the means must keep within their bounds before the attitude is vouched for again: the bank the fusion took in
// takes a while to go back out.
constexpr double kAgainAfterS = 5.0;

}  // namespace

void SlipCheck::add(double acrossWings, double rollRate, bool usable, double now) {
    if (!usable || !std::isfinite(acrossWings) || !std::isfinite(rollRate)) return;
    const double dt = now - lastPass_;
    if (lastPass_ >= 0.0 && dt >= 0.0 && dt <= kSlipReadingGapS && std::fabs(rollRate) > kRollingRadS) {
        // The means hold across the roll.
        lastPass_ = now;
        return;
    }
    if (lastPass_ < 0.0 || dt > kSlipReadingGapS || dt < 0.0) {
        mean_ = longMean_ = acrossWings;
        since_ = now;
    } else {
        mean_ += (acrossWings - mean_) * smoothingShare(dt, kSmoothingS);
        longMean_ += (acrossWings - longMean_) * smoothingShare(dt, kLongSmoothingS);
    }
    lastPass_ = now;
    const double run = now - since_;
    const bool shortOff = run >= kSmoothingS && std::fabs(mean_) > std::max(kBound, kSwingSigmas * std::sqrt(swing_));
    const bool longOff = run >= kLongSmoothingS && std::fabs(longMean_) > kLongBound;
    if (shortOff || longOff) doubtedUntil_ = now + kAgainAfterS;
    // The swing is learned while the long mean shows no force held: a bias, as it sets in, moves the short mean
    // apart from the long one too, and must not widen the bound that should see it.
    if (run >= kLongSmoothingS && std::fabs(longMean_) < kLongBound / 2.0) {
        const double d = mean_ - longMean_;
        swing_ += (d * d - swing_) * smoothingShare(dt, kSwingS);
    }
}

}  // namespace altivue
