#include "fusion/checks/AccelCheck.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/Geo.h"
#include "fusion/checks/LearnedVariance.h"
#include "fusion/fixes/FixDelay.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

// Passes further apart than this (s) leave a hole: the windows start after it.
constexpr double kMaxPassGap = 0.25;
// Passes are kept this far apart (s) at least; the gyroscope's turns are made orthonormal again every so many.
constexpr double kStoreEveryS = 0.02;
constexpr int kTurnsPerOrthonormal = 64;
// A window spans about this long (s; between the fixes nearest to it): long enough that the fixes' velocity
// noise (0.1 to 1 m/s) weighs less than the tilt of a degree, short enough that the fusion has not yet
// followed a bias that appeared within it.
constexpr double kWindowS = 6.0;
constexpr double kShortestWindowS = 4.5;
constexpr double kLongestWindowS = 9.0;
// The passes are kept this long (s): a window and the fixes' delay.
constexpr double kHistoryS = kLongestWindowS + 4.0;
// A window's ends may lie this far (s) outside the passes (a fix and its pass at the same moment on two clocks).
constexpr double kTimeSlack = 0.03;
// The mismatch's scatter (m/s^2, per horizontal component): assumed at first, and its least. Each window weighs
// in at kGain (the first ones as a plain mean), clipped at kClip times the variance so far, and only while the
// check agrees: a fault must not widen its own bound.
constexpr double kInitialSigma = 0.15;
constexpr double kLeastSigma = 0.05;
constexpr double kGain = 1.0 / 60.0;
constexpr double kClip = 4.0;
// The mismatch disagrees beyond this many scatters and at least kFloor (m/s^2: a tilt of about 2 degrees) in
// kOffRuns windows in a row; it agrees again once the windows have kept within that for kAgreeS.
constexpr double kSigmas = 4.0;
constexpr double kFloor = 0.35;
constexpr int kOffRuns = 2;
constexpr double kAgreeS = 5.0;
// The attitude's heading error (rad) that the mismatch allows for across the acceleration: a settled heading's,
// and one that may still be the track's (off by the wind's angle) or swinging in.
constexpr double kSettledHeadingError = 5.0 / kDegreesPerRadian;
constexpr double kUnsettledHeadingError = 30.0 / kDegreesPerRadian;
// The scatter is learned from windows whose fixes accelerate less than this (m/s^2): calm stretches, not the
// roll-in of a turn.
constexpr double kCalmAcceleration = 1.5;
// Fixes further apart than this (s) are a gap.
constexpr double kFixGapS = 3.0;

}  // namespace

AccelCheck::AccelCheck() : variance_(kInitialSigma * kInitialSigma) {}

double AccelCheck::scatter() const {
    return std::sqrt(variance_);
}

double AccelCheck::bound() const {
    return std::max(kFloor, kSigmas * scatter());
}

void AccelCheck::restart() {
    fixes_.clear();
    offRuns_ = 0;
}

void AccelCheck::addPass(const Matrix3x3& attitude, const Matrix3x3& delta, const Vector3d& reading, bool usable,
                         double now) {
    const double dt = now - lastPass_;
    const bool joined = lastPass_ >= 0.0 && dt >= 0.0 && dt <= kMaxPassGap;
    lastPass_ = now;
    gyro_ = Matrix3x3::multiply(gyro_, delta);
    if (++turns_ >= kTurnsPerOrthonormal) {
        gyro_ = Matrix3x3::orthonormal(gyro_);
        turns_ = 0;
    }
    const Vector3d turned = Matrix3x3::transform(gyro_, reading);
    // The attitude less the gyroscope's own turn: what carries the gyroscope's frame into the world. It changes
    // only as the fusion corrects the attitude.
    const Matrix3x3 carry = Matrix3x3::multiply(attitude, Matrix3x3::transpose(gyro_));
    if (!usable || !isFinite(turned) || !isFinite(carry)) {
        passes_.clear();
        gyro_.identity();
        sum_.set(0.0, 0.0, 0.0);
        return;
    }
    if (joined && !passes_.empty()) sum_ += turned * dt;
    // The newest pass is always kept; the ones before it at least kStoreEveryS apart.
    const std::size_t n = passes_.size();
    if (n >= 2 && passes_[n - 1].time - passes_[n - 2].time < kStoreEveryS) {
        passes_.back() = {now, carry, sum_};
    } else {
        passes_.push_back({now, carry, sum_});
    }
    while (passes_.size() > 2 && passes_[1].time < now - kHistoryS) passes_.pop_front();
}

AccelCheck::Pass AccelCheck::at(double time) const {
    const auto later =
        std::lower_bound(passes_.begin(), passes_.end(), time, [](const Pass& p, double t) { return p.time < t; });
    if (later == passes_.begin()) return *later;
    if (later == passes_.end()) return passes_.back();
    const Pass& before = *(later - 1);
    Pass p = time - before.time < later->time - time ? before : *later;
    const double f = (time - before.time) / (later->time - before.time);
    p.sum = before.sum + (later->sum - before.sum) * f;
    return p;
}

bool AccelCheck::meanForce(double from, double to, Vector3d& force) const {
    if (passes_.empty() || from < passes_.front().time - kTimeSlack || to > passes_.back().time + kTimeSlack ||
        !(to > from)) {
        return false;
    }
    const Pass start = at(from);
    const Pass end = at(to);
    // Carried by the gyroscope from the window's start: the start's attitude times the gyroscope's turn since.
    force = Matrix3x3::transform(start.carry, end.sum - start.sum) / (to - from);
    return isFinite(force);
}

void AccelCheck::addFix(double fixTime, double east, double north, bool headingSettled, double now) {
    if (!(std::isfinite(fixTime) && std::isfinite(east) && std::isfinite(north) && std::isfinite(now))) return;
    if (!fixes_.empty() && !(fixTime > fixes_.back().time && fixTime - fixes_.back().time <= kFixGapS)) {
        fixes_.clear();
    }
    const double age = now - fixTime;
    const double span = fixes_.empty() ? 0.0 : fixTime - fixes_.back().time;
    fixAge_ = leastFixDelay(fixAge_, hasAge_, age, span);
    hasAge_ = true;
    fixes_.push_back({fixTime, east, north});
    while (fixes_.size() > 2 && fixes_[1].time <= fixTime - kWindowS) fixes_.pop_front();
    const Fix& first = fixes_.front();
    const double window = fixTime - first.time;
    if (window < kShortestWindowS || window > kLongestWindowS) return;
    Vector3d force;
    if (!meanForce(first.time + fixAge_, fixTime + fixAge_, force)) return;
    // The reading is gravity less the acceleration: their horizontal parts cancel.
    lastFix_ = fixTime;
    const double accEast = (east - first.east) / window;
    const double accNorth = (north - first.north) / window;
    judge(force.X + accEast, force.Z + accNorth, accEast, accNorth,
          headingSettled ? kSettledHeadingError : kUnsettledHeadingError);
}

void AccelCheck::judge(double east, double north, double accEast, double accNorth, double headingError) {
    // A heading error turns the acceleration of a turn: across it the mismatch is allowed that much.
    const double acceleration = std::hypot(accEast, accNorth);
    double along = 0.0, across = std::hypot(east, north);
    if (acceleration > 0.0) {
        along = (east * accEast + north * accNorth) / acceleration;
        across = (north * accEast - east * accNorth) / acceleration;
    }
    across = std::max(0.0, std::fabs(across) - acceleration * std::sin(headingError));
    residual_ = std::hypot(along, across);
    const double limit = bound();
    const bool off = residual_ > limit;
    offRuns_ = off ? offRuns_ + 1 : 0;
    if (offRuns_ >= kOffRuns) disagrees_ = true;
    if (off) {
        agreeingSince_ = -1.0;
    } else if (agreeingSince_ < 0.0) {
        agreeingSince_ = lastFix_;
    }
    if (disagrees_ && agreeingSince_ >= 0.0 && lastFix_ - agreeingSince_ >= kAgreeS) disagrees_ = false;
    if (disagrees_ || off || acceleration > kCalmAcceleration) return;
    ++samples_;
    variance_ =
        learnVariance(variance_, 0.5 * residual_ * residual_, samples_, kGain, kClip, kLeastSigma * kLeastSigma);
}

}  // namespace altivue
