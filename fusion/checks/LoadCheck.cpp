#include "fusion/checks/LoadCheck.h"

#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// s over which the reading and the climb are averaged: turbulence and pull-ups average out, a bias stays.
constexpr double kLoadSmoothingS = 20.0;
// A gap in the readings longer than this (s) starts the means anew.
constexpr double kLoadGapS = 0.25;
// m/s^2 the mean load keeps within (6 % of g): the recorded flights' own reach 0.34, a scale error of 10 % is 0.98
// in level flight and more in a turn.
constexpr double kLoadBound = 0.6;
// s the mean must keep within its bound before the attitude is vouched for again.
constexpr double kLoadAgainAfterS = 5.0;

}  // namespace

void LoadCheck::add(double up, double climb, bool usable, double now) {
    if (!usable || !std::isfinite(up)) return;
    const double dt = now - lastPass_;
    const double reading = up - kGravity;
    if (std::isfinite(climb)) climb_ = climb;
    if (lastPass_ < 0.0 || dt > kLoadGapS || dt < 0.0) {
        mean_ = reading;
        climbMean_ = climb_;
        since_ = now;
    } else {
        const double share = smoothingShare(dt, kLoadSmoothingS);
        mean_ += (reading - mean_) * share;
        climbMean_ += (climb_ - climbMean_) * share;
    }
    lastPass_ = now;
    // The mean of the climb's rate of change over the same exponential window is its change from its own mean.
    excess_ = mean_ - (climb_ - climbMean_) / kLoadSmoothingS;
    if (now - since_ >= kLoadSmoothingS && std::fabs(excess_) > kLoadBound) doubtedUntil_ = now + kLoadAgainAfterS;
}

}  // namespace altivue
