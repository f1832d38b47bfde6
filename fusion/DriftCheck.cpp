#include "fusion/DriftCheck.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// The learned bias further than this (deg/s) from the one learned before is no gyroscope's drift. In turbulence
// the learned bias settles by up to 1 deg/s over the first minutes after it counts as known.
constexpr double kDriftDegS = 1.5;
// The bias learned before follows the learned one over this time constant (s): a drift of 1.5 deg/s a minute
// stays within the bound.
constexpr double kFollowS = 60.0;
// After it moved, the bias must have held within half the bound over this long (s), known all the while, and
// at least kHoldS after it left, before what depends on it is believed again.
constexpr double kSteadyS = 20.0;
constexpr double kHoldS = 30.0;
constexpr double kSampleS = 1.0;
// The cumulative test: the scatters per residual that the sum forgives, the sum (in scatters) beyond which the
// residuals disagree, and the most one residual counts. A steady residual of two scatters alarms after 9
// residuals, one of four after 3; noise of the scatter learned alone takes many thousands.
constexpr double kForgivenShare = 1.0;
constexpr double kAlarmSum = 8.0;
constexpr double kLargestShare = 4.0;
// The most the scatter learned before widens per residual.
constexpr double kScatterGrowth = 1.01;

}  // namespace

void CumulativeTest::add(double excess, double scatter) {
    if (!std::isfinite(excess) || !(scatter > 0.0)) return;
    // The scatter learned before follows the check's, but widens only slowly: a drift widens the check's with it.
    if (reference_ < 0.0) {
        reference_ = scatter;
    } else if (!accumulating()) {
        reference_ = std::min(scatter, reference_ * kScatterGrowth);
    }
    // One residual far off counts as a few scatters: the window's mean judges it alone.
    const double z = std::clamp(excess / reference_, -kLargestShare, kLargestShare);
    high_ = std::max(0.0, high_ + z - kForgivenShare);
    low_ = std::max(0.0, low_ - z - kForgivenShare);
    alarm_ = high_ > kAlarmSum || low_ > kAlarmSum;
}

void CumulativeTest::restart() {
    high_ = low_ = 0.0;
    alarm_ = false;
}

void DriftCheck::add(const Vector3d& bias, bool known, double now) {
    const double dt = std::clamp(now - lastAdd_, 0.0, 1.0);
    lastAdd_ = now;
    if (!known) {
        history_.clear();
    } else if (history_.empty() || now - history_.back().time >= kSampleS) {
        history_.push_back({now, bias});
        while (now - history_.front().time > kSteadyS + kSampleS) history_.pop_front();
    }
    if (!hasBefore_) {
        hasBefore_ = known;
        before_ = bias;
        return;
    }
    moved_ = toDegrees((bias - before_).getLength());
    if (!drifting_ && moved_ > kDriftDegS) {
        drifting_ = true;
        driftingSince_ = now;
    }
    // Back at the bias learned before (a jump that ended), or held steady at a new one.
    if (drifting_ && ((known && moved_ <= kDriftDegS) || (now - driftingSince_ >= kHoldS && steady(bias, now)))) {
        drifting_ = false;
        before_ = bias;
    }
    if (!drifting_ && known) before_ += (bias - before_) * (dt / kFollowS);
}

bool DriftCheck::steady(const Vector3d& bias, double now) const {
    if (history_.empty() || now - history_.front().time < kSteadyS) return false;
    for (const Sample& s : history_) {
        if (toDegrees((bias - s.bias).getLength()) > kDriftDegS / 2.0) return false;
    }
    return true;
}

}  // namespace altivue
