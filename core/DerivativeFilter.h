#pragma once
// Stand-in until the sample filters land: only what the sensor side calls.

#include <deque>
#include <memory>

namespace altivue {

class DerivativeFilter {
public:
    // The filter owns both children; the initial (value, time) is the first sample.
    DerivativeFilter(DerivativeFilter* integral, DerivativeFilter* derivative, bool angleMode, double initialValue,
                     double initialTime, double minInterval, double timeConstant);

    void addSample(double value, double time);
    double getValue();
    double getNewestValue() const { return values_.empty() ? 0.0 : values_.back(); }
    double getNewestTime() const { return times_.empty() ? 0.0 : times_.back(); }

private:
    std::unique_ptr<DerivativeFilter> integral_;
    std::unique_ptr<DerivativeFilter> derivative_;
    bool angleMode_;
    double minInterval_;
    double timeConstant_;
    std::size_t capacity_;
    std::deque<double> values_;
    std::deque<double> times_;
};

}  // namespace altivue
