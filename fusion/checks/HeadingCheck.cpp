#include "fusion/checks/HeadingCheck.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// The readings' noise is smoothed over kSmoothS; the mean follows over kMeanS (turns through the wind swing a
// wrong heading both ways within it) and is learned over kLearnS first; the RMS is taken over kScatterS.
constexpr double kSmoothS = 2.0;
constexpr double kMeanS = 120.0;
constexpr double kLearnS = 20.0;
constexpr double kScatterS = 30.0;
// A wrong wind turns the heading as the cosine of its angle from the wind's error: the legs either side of a turn of
// 90 to 140 degrees can be off alike, and a mean learned on one hides the error on the other. The check runs once the
// headings since it began span kLearnTurnDeg, across which that error changes by much of its size; its scatter counts
// from kScatterTurnDeg, where the mean has come near where it stays.
constexpr double kLearnTurnDeg = 150.0;
constexpr double kScatterTurnDeg = 90.0;
// Readings further apart than this (s) start the smoothing anew; the check stops running meanwhile.
constexpr double kHeadingReadingGapS = 1.0;
// The bound: this many RMS where the disagreement now is smaller (the RMS holds the tilt's share and the field's noise
// besides the heading's error).
constexpr double kBoundSigmas = 1.0;

}  // namespace

void HeadingCheck::add(double differenceDeg, double headingDeg, bool usable, double now) {
    if (!usable || !std::isfinite(differenceDeg) || !std::isfinite(headingDeg) || !std::isfinite(now)) return;
    const double dt = last_ >= 0.0 ? now - last_ : -1.0;
    last_ = now;
    if (!started_) {
        heading_ = headingLeast_ = headingMost_ = headingDeg;
        mean_ = differenceDeg;
        disagreement_ = square_ = learnedFor_ = smoothedFor_ = scatterFor_ = 0.0;
        scatterFromTurn_ = false;
        started_ = true;
        return;
    }
    heading_ += wrap180(headingDeg - heading_);
    headingLeast_ = std::min(headingLeast_, heading_);
    headingMost_ = std::max(headingMost_, heading_);
    const double residual = wrap180(differenceDeg - mean_);
    if (!(dt > 0.0 && dt <= kHeadingReadingGapS)) {
        disagreement_ = residual;
        smoothedFor_ = 0.0;
        return;
    }
    learnedFor_ += dt;
    smoothedFor_ += dt;
    // At first a plain mean of what came so far, then a slow one.
    mean_ = wrap180(mean_ + residual * std::max(dt / kMeanS, std::min(1.0, dt / learnedFor_)));
    disagreement_ += (wrap180(differenceDeg - mean_) - disagreement_) * std::min(1.0, dt / kSmoothS);
    // The scatter about the mean learned through the turn: what came before it was about a mean still moving.
    const bool turned = headingMost_ - headingLeast_ >= kScatterTurnDeg;
    if (turned && !scatterFromTurn_) {
        scatterFromTurn_ = true;
        scatterFor_ = 0.0;
    }
    scatterFor_ += dt;
    square_ += (disagreement_ * disagreement_ - square_) * std::min(1.0, dt / std::min(kScatterS, scatterFor_));
}

void HeadingCheck::restart() {
    started_ = false;
    last_ = -1.0;
    learnedFor_ = 0.0;
}

bool HeadingCheck::runs(double now) const {
    return learned(now) && headingMost_ - headingLeast_ >= kLearnTurnDeg;
}

bool HeadingCheck::learned(double now) const {
    return started_ && learnedFor_ >= kLearnS && smoothedFor_ >= kSmoothS && now - last_ <= kHeadingReadingGapS;
}

double HeadingCheck::scatter() const {
    return std::sqrt(square_);
}

double HeadingCheck::bound() const {
    return std::max(std::fabs(disagreement_), kBoundSigmas * scatter());
}

}  // namespace altivue
