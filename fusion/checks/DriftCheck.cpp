#include "fusion/checks/DriftCheck.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Geo.h"

namespace altivue {
namespace {

// The learned bias further than this (deg/s) from the one learned before is no gyroscope's drift. In turbulence
// the learned bias settles by up to 1 deg/s over the first minutes after it counts as known.
constexpr double kDriftDegS = 1.5;
// The bias learned before follows the learned one over this time constant (s): a drift of 1.5 deg/s a minute
// stays within the bound.
constexpr double kFollowS = 60.0;
// After it moved, the bias must have held within half the bound over this long (s), and over as long as it kept
// moving since it first left, known all the while, and at least kHoldS after it left, before what depends on it
// is believed again.
constexpr double kSteadyS = 20.0;
constexpr double kHoldS = 30.0;
// A bias that moves again within this long (s) after it held at a new one moves on from where it first left.
constexpr double kRememberS = 60.0;
// The cumulative test: the scatters per residual that the sum forgives, the sum (in scatters) beyond which the
// residuals disagree, and the most one residual counts. A steady residual of two scatters alarms after 9
// residuals, one of four after 3; noise of the scatter learned alone takes many thousands.
constexpr double kForgivenShare = 1.0;
constexpr double kAlarmSum = 8.0;
constexpr double kLargestShare = 4.0;
// The most the scatter learned before widens per residual.
constexpr double kScatterGrowth = 1.01;
// The pulls are summed over this window (s), from snapshots this far apart (s); passes further apart than
// kPullPassGapS start the window anew.
constexpr double kPullWindowS = 10.0;
constexpr double kPullSnapshotS = 1.0;
constexpr double kPullPassGapS = 0.25;
// The pull rates' mean squares are averaged over this many windows, from this at first (deg/s); a rate beyond
// kPullSigmas of their root (at least kPullLeastDegS) and beyond kPullFloorDegS is a bias the fusion does not know.
constexpr double kPullScatterRuns = 60.0;
constexpr double kPullStartDegS = 0.5;
constexpr double kPullLeastDegS = 0.15;
constexpr double kPullSigmas = 4.0;
constexpr double kPullFloorDegS = 0.5;
// After the pulls came back within their scatter, what the bias turned is still in the attitude for this long (s).
constexpr double kPullHoldS = 10.0;

// The rotation vector (rad, in the matrix's frame) of a rotation below 90 degrees.
Vector3d pullVector(const Matrix3x3& q) {
    const Vector3d v(0.5 * (q(2, 1) - q(1, 2)), 0.5 * (q(0, 2) - q(2, 0)), 0.5 * (q(1, 0) - q(0, 1)));
    const double sine = v.getLength();
    return sine > 1e-12 ? v * (std::asin(std::min(1.0, sine)) / sine) : v;
}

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
    if (!known || toDegrees((bias - settledBias_).getLength()) > kDriftDegS / 2.0) {
        settledSince_ = now;
        settledBias_ = bias;
    }
    if (!hasBefore_) {
        hasBefore_ = known;
        before_ = bias;
        return;
    }
    moved_ = toDegrees((bias - before_).getLength());
    // A bias that held for kRememberS since it was taken as new has ended its moves.
    if (!drifting_ && now - settledSince_ >= kRememberS) leftAt_ = -1.0;
    if (!drifting_ && moved_ > kDriftDegS) {
        drifting_ = true;
        driftingSince_ = now;
        if (leftAt_ < 0.0) leftAt_ = now;
    }
    // Back at the bias learned before (a jump that ended), or held steady at a new one.
    const bool back = known && moved_ <= kDriftDegS;
    const bool steady = known && now - settledSince_ >= std::max(kSteadyS, settledSince_ - leftAt_);
    if (drifting_ && (back || (now - driftingSince_ >= kHoldS && steady))) {
        drifting_ = false;
        before_ = bias;
        if (back) leftAt_ = -1.0;
    }
    if (!drifting_ && known) before_ += (bias - before_) * (dt / kFollowS);
}

void PullCheck::add(const Matrix3x3& orientation, const Matrix3x3& delta, bool gyro, double now) {
    const double dt = now - lastPass_;
    lastPass_ = now;
    if (!gyro || !(dt > 0.0 && dt <= kPullPassGapS)) {
        snapshots_.clear();
        if (!gyro) return;
    }
    if (!snapshots_.empty()) snapshots_.back().turned = Matrix3x3::multiply(snapshots_.back().turned, delta);
    if (!snapshots_.empty() && now - snapshots_.back().time < kPullSnapshotS) return;
    Matrix3x3 none;
    none.identity();
    snapshots_.push_back({now, orientation, none});
    while (now - snapshots_.front().time > kPullWindowS + kPullSnapshotS / 2.0) snapshots_.pop_front();
    const double span = now - snapshots_.front().time;
    if (span < kPullWindowS - kPullSnapshotS / 2.0) return;
    // The oldest snapshot turned by the gyroscope alone, against the orientation now (world frame).
    Matrix3x3 gyroOnly = snapshots_.front().orientation;
    for (std::size_t i = 0; i + 1 < snapshots_.size(); ++i) {
        gyroOnly = Matrix3x3::multiply(gyroOnly, snapshots_[i].turned);
    }
    const Vector3d pulled = pullVector(Matrix3x3::multiply(orientation, Matrix3x3::transpose(gyroOnly)));
    yawRate_ = toDegrees(pulled.Y) / span;
    tiltRate_ = toDegrees(std::hypot(pulled.X, pulled.Z)) / span;
    test(now);
}

void PullCheck::test(double now) {
    bool beyond = false;
    for (auto [rate, square] : {std::pair<double, double*>{std::fabs(yawRate_), &yawSquare_},
                                std::pair<double, double*>{tiltRate_, &tiltSquare_}}) {
        if (*square < 0.0) *square = kPullStartDegS * kPullStartDegS;
        const double bound =
            std::max(kPullFloorDegS, kPullSigmas * std::sqrt(std::max(*square, kPullLeastDegS * kPullLeastDegS)));
        if (rate > bound) {
            beyond = true;
        } else {
            *square += (rate * rate - *square) / kPullScatterRuns;
        }
    }
    if (beyond) driftingUntil_ = now + kPullHoldS;
}

}  // namespace altivue
