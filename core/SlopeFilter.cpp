/*
 * Collects samples in a sliding window and fits a line through them on demand. addSample only
 * stores and marks the slope as out of date; getValue does the fit and keeps the result, so
 * repeated reads between samples cost nothing.
 */
#include "core/SlopeFilter.h"

#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// Samples this many tau older than the newest are dropped.
constexpr double kWindowTaus = 3.0;

}  // namespace

SlopeFilter::SlopeFilter(bool angleMode, double minInterval, double tau)
    : angleMode_(angleMode), minInterval_(minInterval), tau_(tau) {}

void SlopeFilter::addSample(double value, double time) {
    if (!std::isfinite(value) || !std::isfinite(time)) return;
    if (!samples_.empty()) {
        const double newest = samples_.back().time;
        if (time < newest) {
            samples_.clear();
        } else if (time - newest <= minInterval_) {
            return;
        }
    }
    double v = value;
    // With 359 stored and a raw 2 arriving, wrap180(-357) is 3, so 362 is stored. The step is
    // taken from the raw value before, not from the unwrapped one.
    if (angleMode_ && !samples_.empty()) v = samples_.back().value + wrap180(value - lastRaw_);
    lastRaw_ = value;
    samples_.push_back({v, time});
    // For a tau that is not negative the sample just added is never too old, so the loop stops
    // before the deque is empty.
    const double oldest = time - kWindowTaus * tau_;
    while (samples_.front().time < oldest) samples_.pop_front();
    dirty_ = true;
}

double SlopeFilter::getValue() {
    if (!dirty_) return slope_;
    dirty_ = false;
    slope_ = 0.0;
    if (samples_.size() < 2 || !(tau_ > 0.0)) return slope_;
    // Sums about the newest sample, which keeps them small whatever the clock and the unwrapped angle read.
    const Sample& newest = samples_.back();
    const double k = -0.5 / (tau_ * tau_);
    double sw = 0.0, st = 0.0, sv = 0.0, stt = 0.0, stv = 0.0;
    for (const Sample& s : samples_) {
        const double t = s.time - newest.time;
        const double v = s.value - newest.value;
        const double w = std::exp(k * t * t);
        sw += w;
        st += w * t;
        sv += w * v;
        stt += w * t * t;
        stv += w * t * v;
    }
    const double spread = stt - st * st / sw;
    // No usable spread in time means no slope. The negated test also catches NaN.
    if (!(spread > 0.0)) return slope_;
    const double slope = (stv - st * sv / sw) / spread;
    if (std::isfinite(slope)) slope_ = slope;
    return slope_;
}

}  // namespace altivue
