// Stand-in until the sample filters land: only what the sensor side calls.
#include "core/DerivativeFilter.h"

#include <cmath>

namespace altivue {

DerivativeFilter::DerivativeFilter(DerivativeFilter* integral, DerivativeFilter* derivative, bool angleMode,
                                   double initialValue, double initialTime, double minInterval,
                                   double timeConstant)
    : integral_(integral), derivative_(derivative), angleMode_(angleMode), minInterval_(minInterval),
      timeConstant_(timeConstant), capacity_(static_cast<std::size_t>(3 * timeConstant / minInterval)) {
    values_.push_back(initialValue);
    times_.push_back(initialTime);
}

void DerivativeFilter::addSample(double value, double time) {
    const double last = getNewestTime();
    if (time >= last && time - last <= minInterval_) return;
    values_.push_back(value);
    times_.push_back(time);
    while (values_.size() > capacity_) {
        values_.pop_front();
        times_.pop_front();
    }
    const std::size_t n = values_.size();
    if (n < 2 || times_[n - 1] == times_[n - 2]) return;
    const double g = times_[n - 1];
    const double h = times_[n - 2];
    double d = values_[n - 1] - values_[n - 2];
    if (angleMode_) {
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
    }
    if (derivative_) derivative_->addSample(d / (g - h), (g + h) / 2);
    if (integral_) {
        integral_->addSample((values_[n - 1] + values_[n - 2]) * (g - h) / 2 + integral_->getNewestValue(), g);
    }
}

double DerivativeFilter::getValue() {
    if (values_.empty()) return 0.0;
    const double newest = times_.back();
    double sum = 0.0;
    double weights = 0.0;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const double x = (newest - times_[i]) / timeConstant_;
        const double w = std::exp(-0.5 * x * x);
        sum += w * values_[i];
        weights += w;
    }
    return sum / weights;
}

}  // namespace altivue
