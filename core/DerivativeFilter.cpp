/*
 * Smooths time-stamped samples with a Gaussian weight centred on the newest one, without summing
 * the whole window for each result. An accepted sample enters the window and the moments about the
 * current anchor, pushes out the oldest beyond the capacity, may move the anchor, and is then
 * turned into a slope and an area for the child filters. The mean is worked out on demand from the
 * moments and cached until the window or width changes. The value, time and factor queues run in
 * parallel, so whatever adds or removes a sample must touch them all.
 */
#include "core/DerivativeFilter.h"

#include <climits>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// Overloaded for scalars and vectors so that the shared template can call one name. A step from
// 350 to 10 degrees is a difference of -340, which wraps to 20.
double wrapDifference(double d) {
    return wrap180(d);
}

Vector3d wrapDifference(const Vector3d& d) {
    return wrap180Vector(d);
}

// Samples older than this many tau before the newest one carry no weight that a double can hold beside it.
constexpr double kNegligibleAge = 9.0;

bool isFiniteValue(double v) {
    return std::isfinite(v);
}

bool isFiniteValue(const Vector3d& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// The anchor moves once the newest sample lies further than this many tau from it.
constexpr double kAnchorReach = 1.0;

// The number of samples at the minimum interval that span three tau: tau 2 and interval 0.5 give
// 12. The negated test also sends NaN to 0, and the INT_MAX limit catches an infinite quotient
// from a zero interval, which could not be cast to int.
int capacityFor(double minInterval, double tau) {
    const double q = 3.0 * tau / minInterval;
    if (!(q >= 0.0)) {
        return 0;
    }
    return q >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(q);
}

}  // namespace

template <typename Value, typename Child>
BasicDerivativeFilter<Value, Child>::BasicDerivativeFilter(Child* integral, Child* derivative, bool wrap,
                                                           const Value& initialValue, double initialTime,
                                                           double minInterval, double tau)
    : integral_(integral),
      derivative_(derivative),
      wrap_(wrap),
      minInterval_(minInterval),
      tau_(tau),
      capacity_(capacityFor(minInterval, tau)),
      values_{initialValue},
      times_{initialTime} {
    reanchor(initialTime);
}

template <typename Value, typename Child>
double BasicDerivativeFilter<Value, Child>::factorOf(double time, double anchor) const {
    const double s = (time - anchor) / tau_;
    return std::exp(-0.5 * s * s);
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::Moments::clear(double at) {
    anchor = at;
    weights.fill(0.0);
    values.fill(Value{});
    factors.clear();
}

// Adds a sample's terms with sign 1 and takes them off with sign -1. Removal must use the stored
// factor and the same anchor and tau, or the terms would not cancel. A factor of 0 makes the call
// do nothing, which is how a sample not yet taken into the next moments can be removed.
template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::Moments::add(const Value& value, double time, double factor, double sign,
                                                       double tau) {
    // A sample too far from the anchor weighs nothing a double can hold (and its powers could overflow).
    if (!(factor > 0.0)) {
        return;
    }
    const double s = (time - anchor) / tau;
    double p = factor * sign;
    for (int m = 0; m <= kOrder; ++m) {
        weights[m] += p;
        values[m] += value * p;
        p *= s;
    }
    // One power more than the values need: getValue reads the weights shifted by one for the mean
    // time.
    weights[kOrder + 1] += p;
}

// Rebuilds the current moments from the whole window and abandons any half-built next ones.
template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::reanchor(double anchor) {
    building_ = false;
    current_.clear(anchor);
    if (!(tau_ > 0.0) || !std::isfinite(tau_) || !std::isfinite(anchor)) {
        // Without a usable width or anchor there are no moments, but each sample still needs a
        // factor entry so that later pops stay in step.
        current_.factors.resize(times_.size(), 0.0);
        return;
    }
    auto value = values_.begin();
    for (auto time = times_.begin(); time != times_.end(); ++time, ++value) {
        const double factor = factorOf(*time, anchor);
        current_.factors.push_back(factor);
        current_.add(*value, *time, factor, 1.0, tau_);
    }
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::buildNext(std::size_t count) {
    const std::size_t end = std::min(backlogEnd_, cursor_ + count);
    for (; cursor_ < end; ++cursor_) {
        const double factor = factorOf(times_[cursor_], next_.anchor);
        next_.factors[cursor_] = factor;
        next_.add(values_[cursor_], times_[cursor_], factor, 1.0, tau_);
    }
}

// Runs after each accepted sample that leaves the window non-empty. It first switches to the next
// moments if the newest sample has reached their anchor, then handles jumps, and last starts or
// continues the build for the following anchor.
template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::advanceAnchor() {
    const double newest = times_.back();
    const double reach = kAnchorReach * tau_;
    if (building_ && newest >= next_.anchor && newest - next_.anchor <= reach) {
        // The slices may not have covered the backlog if the sample spacing changed, so the rest
        // is taken in before the swap.
        buildNext(backlogEnd_ - cursor_);
        std::swap(current_, next_);
        building_ = false;
    }
    // Catches a jump forwards or backwards past the reach; the negated comparison also catches
    // NaN.
    if (!(std::fabs(newest - current_.anchor) <= reach)) {
        reanchor(newest);
        return;
    }
    if (!(tau_ > 0.0) || !std::isfinite(tau_)) {
        return;
    }
    if (!building_) {
        // The next anchor lies a tau ahead; the window as it is now is its backlog.
        next_.clear(current_.anchor + reach);
        next_.factors.assign(times_.size(), 0.0);
        cursor_ = 0;
        // The backlog ends here because addSample puts later samples straight into the next
        // moments; taking them from the backlog too would count them twice.
        backlogEnd_ = times_.size();
        building_ = true;
    }
    // Spread the backlog evenly over the samples expected before the newest one is three quarters of the way
    // to the next anchor (the spacing of the last two samples as the measure).
    const std::size_t left = backlogEnd_ - cursor_;
    if (left > 0) {
        const std::size_t n = times_.size();
        const double spacing = n >= 2 ? times_[n - 1] - times_[n - 2] : 0.0;
        const double time = next_.anchor - reach / 4.0 - newest;
        std::size_t count = left;
        if (spacing > 0.0 && time > spacing) {
            // With tau 2, the newest sample at the anchor 10, spacing 0.5 and 12 samples left, the
            // time is 12 - 0.5 - 10 = 1.5, so ceil(12 * 0.5 / 1.5) = 4 are taken now.
            count = static_cast<std::size_t>(std::ceil(static_cast<double>(left) * spacing / time));
        }
        buildNext(count);
    }
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::popFront() {
    current_.add(values_.front(), times_.front(), current_.factors.front(), -1.0, tau_);
    current_.factors.pop_front();
    if (building_) {
        next_.add(values_.front(), times_.front(), next_.factors.front(), -1.0, tau_);
        next_.factors.pop_front();
        // Both marks are indices into the window, so they shift down with the samples.
        if (cursor_ > 0) --cursor_;
        if (backlogEnd_ > 0) --backlogEnd_;
    }
    values_.pop_front();
    times_.pop_front();
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::popBack() {
    current_.add(values_.back(), times_.back(), current_.factors.back(), -1.0, tau_);
    current_.factors.pop_back();
    if (building_) {
        next_.add(values_.back(), times_.back(), next_.factors.back(), -1.0, tau_);
        next_.factors.pop_back();
        // The removed sample may have belonged to the backlog, so neither mark may point past the
        // shortened window.
        backlogEnd_ = std::min(backlogEnd_, next_.factors.size());
        cursor_ = std::min(cursor_, backlogEnd_);
    }
    values_.pop_back();
    times_.pop_back();
}

template <typename Value, typename Child>
BasicDerivativeFilter<Value, Child>::~BasicDerivativeFilter() = default;

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::addSample(const Value& value, double time) {
    const double last = getNewestTime();
    // A sample older than the newest one is measured like a clock that went backwards (getTimeDiff): by twice
    // its own time, so it is taken unless it lies within half the minimum interval of time 0.
    const double gap = time >= last ? time - last : std::fabs(2.0 * time);
    // A sample exactly at the minimum interval is dropped too, and the children then get nothing.
    if (gap <= minInterval_) {
        return;
    }
    values_.push_back(value);
    times_.push_back(time);
    current_.factors.push_back(factorOf(time, current_.anchor));
    current_.add(value, time, current_.factors.back(), 1.0, tau_);
    if (building_) {
        next_.factors.push_back(factorOf(time, next_.anchor));
        next_.add(value, time, next_.factors.back(), 1.0, tau_);
    }
    while (static_cast<int>(times_.size()) > capacity_) {
        popFront();
    }
    // A capacity of 0 empties the window again at once, and advanceAnchor needs a newest sample.
    if (!times_.empty()) {
        advanceAnchor();
    }
    dirty_ = true;
    const std::size_t n = times_.size();
    if (n < 2 || times_[n - 1] == times_[n - 2]) {
        return;
    }
    const double g = times_[n - 1];
    const double h = times_[n - 2];
    const Value& l = values_[n - 1];
    const Value& m = values_[n - 2];
    if (derivative_) {
        const Value d = wrap_ ? wrapDifference(l - m) : l - m;
        // The slope belongs to the middle of the interval: values 4 at 2.0 s and 6 at 2.5 s give 4
        // per second, stamped 2.25 s.
        derivative_->addSample(d / (g - h), (g + h) / 2.0);
    }
    if (integral_) {
        // Trapezoid step added to the running integral.
        integral_->addSample((l + m) * ((g - h) / 2.0) + integral_->getNewestValue(), g);
    }
}

template <typename Value, typename Child>
bool BasicDerivativeFilter<Value, Child>::dropNewest() {
    // The last sample stays, so the window is not emptied from this side.
    if (times_.size() < 2) {
        return false;
    }
    popBack();
    if (integral_) {
        integral_->dropNewest();
    }
    if (derivative_) {
        derivative_->dropNewest();
    }
    dirty_ = true;
    return true;
}

template <typename Value, typename Child>
const Value& BasicDerivativeFilter<Value, Child>::getValue() {
    if (!dirty_) {
        return mean_;
    }
    if (times_.empty()) {
        mean_ = Value{};
        meanTime_ = 0.0;
        dirty_ = false;
        return mean_;
    }
    const double newest = times_.back();
    // After dropNewest the newest sample can lie too far from the anchor for the series to hold.
    if (!(std::fabs(newest - current_.anchor) <= kAnchorReach * tau_)) {
        reanchor(newest);
    }
    // The series of the weights, the weighted values and the weighted times (the common factor exp(-d^2/2)
    // cancels in the ratios).
    const double d = (newest - current_.anchor) / tau_;
    double coefficient = 1.0;
    double sumWeights = 0.0;
    double sumOffsets = 0.0;
    Value sum{};
    for (int m = 0; m <= kOrder; ++m) {
        sumWeights += coefficient * current_.weights[m];
        sumOffsets += coefficient * current_.weights[m + 1];
        sum += current_.values[m] * coefficient;
        // Steps from d^m / m! to the next term: for d = 0.5 the coefficients run 1, 0.5, 0.125.
        coefficient *= d / (m + 1);
    }
    mean_ = sum / sumWeights;
    // The second series sums the weighted offsets from the anchor in units of tau, so their mean
    // is scaled back to seconds.
    meanTime_ = current_.anchor + tau_ * (sumOffsets / sumWeights);
    if (!(sumWeights > 0.0) || !isFiniteValue(mean_) || !std::isfinite(meanTime_)) {
        // A width that is no positive number, or a sample that is none (its moments stay until the next
        // anchor): the direct sum.
        directMean();
    }
    dirty_ = false;
    return mean_;
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::directMean() {
    // Samples more than kNegligibleAge tau older than the newest weigh less than 3e-18 of it and are left out.
    const double newest = times_.back();
    const double k = -0.5 / (tau_ * tau_);
    const double oldest = newest - kNegligibleAge * tau_;
    Value sum{};
    double sumTimes = 0.0;
    double sumWeights = 0.0;
    auto value = values_.begin();
    for (auto time = times_.begin(); time != times_.end(); ++time, ++value) {
        const double t = *time;
        if (t < oldest) {
            continue;
        }
        const double d = newest - t;
        const double w = std::exp(k * d * d);
        sum += *value * w;
        sumTimes += t * w;
        sumWeights += w;
    }
    mean_ = sum / sumWeights;
    meanTime_ = sumTimes / sumWeights;
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::setWidth(double tau, double minInterval) {
    tau_ = tau;
    minInterval_ = minInterval;
    capacity_ = capacityFor(minInterval, tau);
    while (static_cast<int>(times_.size()) > capacity_) {
        // Popped directly, not through popFront, because the stored factors belong to the old tau;
        // reanchor rebuilds the moments afterwards. The children keep their own widths.
        values_.pop_front();
        times_.pop_front();
    }
    reanchor(getNewestTime());
    dirty_ = true;
}

template <typename Value, typename Child>
Value BasicDerivativeFilter<Value, Child>::interpolate(double time) const {
    const std::size_t n = times_.size();
    if (n == 0) {
        return Value{};
    }
    if (n == 1) {
        return values_.front();
    }
    std::size_t later = 1;
    // Stops at the last sample at the latest, which gives extrapolation beyond it. Times 1, 2, 4
    // with values 10, 20, 40 give 30 at time 3 and 50 at time 5.
    while (later < n - 1 && !(times_[later] > time)) {
        ++later;
    }
    const double t0 = times_[later - 1];
    const double t1 = times_[later];
    // Equal stamps would divide by zero.
    if (t1 == t0) {
        return values_[later];
    }
    const double f = (time - t0) / (t1 - t0);
    return values_[later - 1] + (values_[later] - values_[later - 1]) * f;
}

template <typename Value, typename Child>
Value BasicDerivativeFilter<Value, Child>::getNewestValue() const {
    return values_.empty() ? Value{} : values_.back();
}

template <typename Value, typename Child>
double BasicDerivativeFilter<Value, Child>::getNewestTime() const {
    return times_.empty() ? 0.0 : times_.back();
}

// The header declares these two instantiations extern, so their code is generated here; another
// value type needs its own line in both places.
template class BasicDerivativeFilter<double, DerivativeFilter>;
template class BasicDerivativeFilter<Vector3d, VectorDerivativeFilter>;

}  // namespace altivue
