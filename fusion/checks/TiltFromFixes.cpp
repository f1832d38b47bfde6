#include "fusion/checks/TiltFromFixes.h"

#include <algorithm>
#include <cmath>

#include "fusion/checks/LearnedVariance.h"
#include "fusion/fixes/FixDelay.h"

namespace altivue {
namespace {

// Passes further apart than this leave a hole in the integral.
constexpr double kMaxPassGap = 0.25;  // s
// Spans between fixes that the measurement takes (faster fixes are joined into one span: the noise of a
// velocity change falls with its span).
constexpr double kMinSpan = 0.9;
// Fixes twice as noisy as the least make longer spans: a span's noise is that of its two ends, while the tilt
// grows with its length.
constexpr double kNoisySpanFactor = 2.0;
constexpr double kLongestNoisySpan = 1.9;
constexpr double kMaxSpan = 2.5;
// The passes' integral is kept this long (s), for fixes that arrive late; a span's ends may lie this far (s)
// outside it (a fix and its pass at the same moment on two clocks).
constexpr double kHistoryS = 6.0;
constexpr double kTimeSlack = 0.03;
// The mismatch's own error at least: a panel receiver's speed noise (0.1 m/s) over a second, with the passes'
// timing. A noisier receiver's is measured: a span's mismatch holds the velocity noise of its two fixes, so that
// of two successive spans differs by that of three fixes (1, -2, 1: six times the variance of one). Each
// difference weighs in at kNoiseGain (the first ones as a plain mean), clipped at kNoiseClip times the variance so
// far (a fault's jump, a heading error in a roll-in, does not make the fixes noisy).
constexpr double kForceSigma = 0.2;                                      // m/s^2
constexpr double kLeastSpeedVariance = kForceSigma * kForceSigma / 2.0;  // (m/s)^2 of a fix's velocity
constexpr double kNoiseGain = 1.0 / 30.0;
constexpr double kNoiseClip = 9.0;
// Fixes whose velocity noise along or across the track exceeds this (m/s) tilt the attitude beyond its accuracy
// (on the moderate flight at 97 kt: within it with 1.5 degrees of course noise, measured as 0.9 to 1.2 m/s; beyond
// it with 3 degrees, measured as 1.6 to 2.3 m/s: the fixes the plausibility test refuses are the noisiest).
constexpr double kTooNoisy = 1.2;
// A specific force this far from 1 g vertically is no flight the measurement suits.
constexpr double kMinVertical = 4.0;  // m/s^2

}  // namespace

double TiltMeasurement::varianceAbout(const Vector3d& axis) const {
    return axis.X * axis.X * varianceEast + 2.0 * axis.X * axis.Z * covariance + axis.Z * axis.Z * varianceNorth;
}

double TiltMeasurement::largestVariance() const {
    // The larger eigenvalue of the 2 x 2 covariance.
    const double mean = 0.5 * (varianceEast + varianceNorth);
    const double half = 0.5 * (varianceEast - varianceNorth);
    return mean + std::sqrt(half * half + covariance * covariance);
}

double TiltMeasurement::sigma() const {
    const double heading = headingSigma * headingSpread.getLength();
    return std::sqrt(largestVariance() + heading * heading);
}

TiltFromFixes::TiltFromFixes() : alongVariance_(kLeastSpeedVariance), crossVariance_(kLeastSpeedVariance) {}

double TiltFromFixes::alongTrackNoise() const {
    return std::sqrt(alongVariance_);
}

double TiltFromFixes::acrossTrackNoise() const {
    return std::sqrt(crossVariance_);
}

double TiltFromFixes::shortestSpan() const {
    const double noise = std::max(alongTrackNoise(), acrossTrackNoise());
    return std::clamp(kMinSpan * noise / (kNoisySpanFactor * std::sqrt(kLeastSpeedVariance)), kMinSpan,
                      kLongestNoisySpan);
}

bool TiltFromFixes::tooNoisy() const {
    return acrossTrackNoise() > kTooNoisy || alongTrackNoise() > kTooNoisy;
}

void TiltFromFixes::restart() {
    hasFix_ = false;
    hasLast_ = false;
}

void TiltFromFixes::addPass(const Matrix3x3& attitude, const Vector3d& reading, bool hasReading, double now) {
    const double dt = now - lastPass_;
    const bool joined = lastPass_ >= 0.0 && dt >= 0.0 && dt <= kMaxPassGap;
    lastPass_ = now;
    const Vector3d world = Matrix3x3::transform(attitude, reading);
    if (!hasReading || !(std::isfinite(world.X) && std::isfinite(world.Y) && std::isfinite(world.Z))) {
        history_.clear();
        return;
    }
    if (!joined || history_.empty()) {
        // The integral starts again here.
        history_.clear();
        history_.push_back({now, integral_});
        return;
    }
    integral_ += world * dt;
    history_.push_back({now, integral_});
    while (history_.size() > 2 && history_[1].time < now - kHistoryS) history_.pop_front();
}

bool TiltFromFixes::integralOver(double from, double to, Vector3d& sum) const {
    if (history_.empty() || from < history_.front().time - kTimeSlack || to > history_.back().time + kTimeSlack) {
        return false;
    }
    const auto at = [this](double t) {
        const auto later = std::lower_bound(history_.begin(), history_.end(), t,
                                            [](const Integral& i, double v) { return i.time < v; });
        if (later == history_.begin()) return later->value;
        if (later == history_.end()) return history_.back().value;
        const auto earlier = later - 1;
        const double f = (t - earlier->time) / (later->time - earlier->time);
        return earlier->value + (later->value - earlier->value) * f;
    };
    sum = at(to) - at(from);
    return true;
}

TiltMeasurement TiltFromFixes::addFix(double fixTime, double speed, double track, double now) {
    TiltMeasurement m;
    const double c = track / kDegreesPerRadian;
    const Vector3d along(std::sin(c), 0.0, std::cos(c));
    const Vector3d velocity = along * speed;
    const bool usable =
        std::isfinite(fixTime) && std::isfinite(velocity.X) && std::isfinite(velocity.Z) && std::isfinite(now);
    const double span = fixTime - fixTime_;
    // A fix too soon after the span's first joins the span.
    if (usable && hasFix_ && span >= 0.0 && span < shortestSpan()) return m;
    // The fixes' time on the passes' clock: a fix arrives after it was made, at the least delay seen so far
    // (which may grow again slowly). A fix delivered late is then compared with the passes of its own time.
    if (usable) {
        const double age = now - fixTime;
        fixAge_ = leastFixDelay(fixAge_, hasFix_, age, span);
    }
    Vector3d sum;
    bool joined = false;
    if (usable && hasFix_ && span >= kMinSpan && span <= kMaxSpan &&
        integralOver(fixTime + fixAge_ - span, fixTime + fixAge_, sum)) {
        // The reading is gravity less the acceleration: compare the horizontal parts, the vertical being the
        // reading's own (a tilt error changes it only to the second order).
        const Vector3d read = sum / span;
        const Vector3d acceleration = (velocity - velocity_) / span;
        const double g = -read.Y;
        if (g >= kMinVertical) {
            const double east = read.X + acceleration.X;
            const double north = read.Z + acceleration.Z;
            if (hasLast_) learnNoise(east * span - lastEast_, north * span - lastNorth_, along);
            lastEast_ = east * span;
            lastNorth_ = north * span;
            joined = true;
            m.valid = true;
            m.error.set(-north / g, 0.0, east / g);
            // The mismatch's covariance (m/s^2, east and north) from the velocity noise along and across the
            // track; error.X is -north / g, error.Z east / g.
            const double floor = kForceSigma * kForceSigma;
            const double a = std::max(floor, 2.0 * alongVariance_ / (span * span)) / (g * g);
            const double x = std::max(floor, 2.0 * crossVariance_ / (span * span)) / (g * g);
            m.varianceEast = a * along.Z * along.Z + x * along.X * along.X;
            m.varianceNorth = a * along.X * along.X + x * along.Z * along.Z;
            m.covariance = -(a - x) * along.X * along.Z;
            m.headingSpread.set(-acceleration.X / g, 0.0, -acceleration.Z / g);
        }
    }
    hasLast_ = joined;
    hasFix_ = usable;
    fixTime_ = fixTime;
    velocity_ = velocity;
    return m;
}

void TiltFromFixes::learnNoise(double east, double north, const Vector3d& along) {
    // The first differences make a plain mean, unclipped (the receiver's noise is not known yet).
    ++noiseSamples_;
    const auto learn = [this](double& variance, double difference) {
        variance = learnVariance(variance, difference * difference / 6.0, noiseSamples_, kNoiseGain, kNoiseClip,
                                 kLeastSpeedVariance);
    };
    learn(alongVariance_, east * along.X + north * along.Z);
    learn(crossVariance_, east * along.Z - north * along.X);
}

}  // namespace altivue
