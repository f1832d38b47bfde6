#pragma once
// The rate of change of a time-stamped signal: the weighted least-squares slope of the samples against their
// times, each weighted by exp(-0.5 ((newest time - t) / tau)^2), over the samples of the last 3 tau. A mean of
// the slopes between neighbouring samples gives each interval the same weight, so that on uneven spacing the
// short intervals, where jitter of the time stamps weighs most, pull the rate off; the fitted line does not.
// Times are seconds. An instance belongs to one thread.

#include <deque>

namespace altivue {

class SlopeFilter {
public:
    // In angle mode the values are degrees: each is unwrapped against the one before (the step taken within
    // [-180, 180]), so that crossing north is no jump.
    SlopeFilter(bool angleMode, double minInterval, double tau);

    // Ignores a sample that is not finite or lies within the minimum interval after the newest one; a sample
    // older than the newest starts the window afresh.
    void addSample(double value, double time);
    // Units of the value per second; 0 until two samples lie apart in time.
    double getValue();
    int getCount() const { return static_cast<int>(samples_.size()); }

private:
    struct Sample {
        double value, time;
    };
    bool angleMode_;
    double minInterval_;
    double tau_;
    std::deque<Sample> samples_;  // oldest first; in angle mode unwrapped
    double lastRaw_ = 0.0;        // the newest value as given
    double slope_ = 0.0;
    bool dirty_ = false;
};

}  // namespace altivue
