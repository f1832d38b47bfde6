#include "core/DerivativeFilter.h"

#include <climits>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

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
constexpr double kAnchorReach = 0.25;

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
double BasicDerivativeFilter<Value, Child>::factorOf(double time) const {
    const double s = (time - anchor_) / tau_;
    return std::exp(-0.5 * s * s);
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::addMoments(const Value& value, double time, double factor, double sign) {
    // A sample too far from the anchor weighs nothing a double can hold (and its powers could overflow).
    if (!(factor > 0.0)) {
        return;
    }
    const double s = (time - anchor_) / tau_;
    double p = factor * sign;
    for (int m = 0; m <= kOrder; ++m) {
        weightMoments_[m] += p;
        valueMoments_[m] += value * p;
        p *= s;
    }
    weightMoments_[kOrder + 1] += p;
}

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::reanchor(double anchor) {
    anchor_ = anchor;
    weightMoments_.fill(0.0);
    valueMoments_.fill(Value{});
    factors_.clear();
    if (!(tau_ > 0.0) || !std::isfinite(tau_) || !std::isfinite(anchor)) {
        factors_.resize(times_.size(), 0.0);
        return;
    }
    auto value = values_.begin();
    for (auto time = times_.begin(); time != times_.end(); ++time, ++value) {
        const double factor = factorOf(*time);
        factors_.push_back(factor);
        addMoments(*value, *time, factor, 1.0);
    }
}

template <typename Value, typename Child>
BasicDerivativeFilter<Value, Child>::~BasicDerivativeFilter() = default;

template <typename Value, typename Child>
void BasicDerivativeFilter<Value, Child>::addSample(const Value& value, double time) {
    const double last = getNewestTime();
    // A sample older than the newest one is measured like a clock that went backwards (getTimeDiff): by twice
    // its own time, so it is taken unless it lies within half the minimum interval of time 0.
    const double gap = time >= last ? time - last : std::fabs(2.0 * time);
    if (gap <= minInterval_) {
        return;
    }
    values_.push_back(value);
    times_.push_back(time);
    if (!(std::fabs(time - anchor_) <= kAnchorReach * tau_)) {
        reanchor(time);
    } else {
        factors_.push_back(factorOf(time));
        addMoments(value, time, factors_.back(), 1.0);
    }
    while (static_cast<int>(times_.size()) > capacity_) {
        addMoments(values_.front(), times_.front(), factors_.front(), -1.0);
        values_.pop_front();
        times_.pop_front();
        factors_.pop_front();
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
        derivative_->addSample(d / (g - h), (g + h) / 2.0);
    }
    if (integral_) {
        // Trapezoid step added to the running integral.
        integral_->addSample((l + m) * ((g - h) / 2.0) + integral_->getNewestValue(), g);
    }
}

template <typename Value, typename Child>
bool BasicDerivativeFilter<Value, Child>::dropNewest() {
    if (times_.size() < 2) {
        return false;
    }
    addMoments(values_.back(), times_.back(), factors_.back(), -1.0);
    values_.pop_back();
    times_.pop_back();
    factors_.pop_back();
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
    if (!(std::fabs(newest - anchor_) <= kAnchorReach * tau_)) {
        reanchor(newest);
    }
    // The series of the weights, the weighted values and the weighted times (the common factor exp(-d^2/2)
    // cancels in the ratios).
    const double d = (newest - anchor_) / tau_;
    double coefficient = 1.0;
    double sumWeights = 0.0;
    double sumOffsets = 0.0;
    Value sum{};
    for (int m = 0; m <= kOrder; ++m) {
        sumWeights += coefficient * weightMoments_[m];
        sumOffsets += coefficient * weightMoments_[m + 1];
        sum += valueMoments_[m] * coefficient;
        coefficient *= d / (m + 1);
    }
    mean_ = sum / sumWeights;
    meanTime_ = anchor_ + tau_ * (sumOffsets / sumWeights);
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
    while (later < n - 1 && !(times_[later] > time)) {
        ++later;
    }
    const double t0 = times_[later - 1];
    const double t1 = times_[later];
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

template class BasicDerivativeFilter<double, DerivativeFilter>;
template class BasicDerivativeFilter<Vector3d, VectorDerivativeFilter>;

}  // namespace altivue
