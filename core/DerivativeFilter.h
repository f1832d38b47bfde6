#pragma once
// Gaussian-weighted low-pass filters over a sliding window of time-stamped samples, with optional chained
// filters that receive the derivative and the running integral of the samples. Times are seconds. An instance
// belongs to one thread; nothing here locks.

#include <array>
#include <deque>
#include <memory>

#include "core/Vector.h"

namespace altivue {

// The algorithm shared by the scalar and the vector filter. Child is the concrete filter type, so that the
// children are of the same type as their parent.
template <typename Value, typename Child>
class BasicDerivativeFilter {
public:
    BasicDerivativeFilter(const BasicDerivativeFilter&) = delete;
    BasicDerivativeFilter& operator=(const BasicDerivativeFilter&) = delete;

    // Ignores a sample within the minimum interval after the newest one; drops the oldest beyond the capacity
    // and hands the children their samples.
    void addSample(const Value& value, double time);
    // Removes the newest sample (and, in turn, the children's newest); false with fewer than two samples.
    bool dropNewest();
    // The mean of the window weighted by exp(-0.5 ((newest time - t) / tau)^2); 0 when the window is empty.
    const Value& getValue();
    // The weighted mean time of the window, as of the last getValue.
    double getMeanTime() const { return meanTime_; }
    // The newest sample (the initial sample until another is taken); zero when the window is empty.
    Value getNewestValue() const;
    double getNewestTime() const;
    int getCount() const { return static_cast<int>(times_.size()); }
    int getCapacity() const { return capacity_; }
    // A new width and minimum interval; the capacity follows and the oldest samples beyond it are dropped.
    void setWidth(double tau, double minInterval);
    // The samples read as a store of time-stamped values, interpolated linearly at time: between the first
    // sample later than time and its predecessor, extrapolated from the first two before the second sample
    // and from the last two beyond the newest; a single sample's value; zero when the window is empty.
    Value interpolate(double time) const;
    // The chained filters, owned by this one; null when there is none.
    Child* getIntegral() const { return integral_.get(); }
    Child* getDerivative() const { return derivative_.get(); }

protected:
    // Capacity int(3 tau / minInterval); the window starts with the initial sample.
    BasicDerivativeFilter(Child* integral, Child* derivative, bool wrap, const Value& initialValue, double initialTime,
                          double minInterval, double tau);
    ~BasicDerivativeFilter();

private:
    // The weighted sums are kept as moments about an anchor time A: with s = (t - A) / tau and
    // d = (newest - A) / tau, exp(-0.5 ((newest - t) / tau)^2) = exp(-d^2/2) exp(-s^2/2) exp(d s), and the last
    // factor is a power series in s whose coefficients depend on d only. Each sample adds exp(-s^2/2) s^m (and
    // times its value) to the moments when it enters and takes it off when it leaves; the mean is the ratio
    // of two series. The anchor moves a tau ahead once the newest sample reaches it; with d at most 1, the terms
    // beyond order 26 weigh less than 3e-15 of the newest sample, so the series holds to rounding. Rebuilding the
    // window's moments costs as much as the window each time the anchor moves, which is why it moves seldom.
    // The moments about the next anchor are built a slice of the window per sample while the newest sample
    // covers the first three quarters of the way to it, so that no single sample pays for the whole window; a
    // jump in time moves the anchor to the newest sample at once.
    static constexpr int kOrder = 26;
    struct Moments {
        double anchor = 0.0;
        std::deque<double> factors;                // exp(-s^2/2) of each sample about the anchor (0: not taken in yet)
        std::array<double, kOrder + 2> weights{};  // sum of factor s^m
        std::array<Value, kOrder + 1> values{};    // sum of factor s^m value
        void clear(double at);
        void add(const Value& value, double time, double factor, double sign, double tau);
    };
    double factorOf(double time, double anchor) const;
    void reanchor(double anchor);
    // Starts, continues or completes the moments about the next anchor after a sample was appended.
    void advanceAnchor();
    // Takes the window's samples from cursor_ on into next_, up to `count` of them.
    void buildNext(std::size_t count);
    void popFront();
    void popBack();
    // The weighted mean and mean time summed sample by sample.
    void directMean();

    std::unique_ptr<Child> integral_;
    std::unique_ptr<Child> derivative_;
    bool wrap_;  // differences are angles in degrees, wrapped into [-180, 180]
    double minInterval_;
    double tau_;
    int capacity_;
    std::deque<Value> values_;  // oldest first
    std::deque<double> times_;
    Moments current_;
    Moments next_;
    bool building_ = false;   // next_ is being built
    std::size_t cursor_ = 0;  // the first sample not yet in next_ (samples from backlogEnd_ on are)
    std::size_t backlogEnd_ = 0;
    Value mean_{};
    double meanTime_ = 0.0;
    bool dirty_ = true;
};

class DerivativeFilter final : public BasicDerivativeFilter<double, DerivativeFilter> {
public:
    // Takes ownership of both children (either may be null). In angle mode the derivative child gets
    // differences of angles in degrees wrapped into [-180, 180]; the values are averaged unwrapped.
    DerivativeFilter(DerivativeFilter* integral, DerivativeFilter* derivative, bool angleMode, double initialValue,
                     double initialTime, double minInterval, double tau)
        : BasicDerivativeFilter(integral, derivative, angleMode, initialValue, initialTime, minInterval, tau) {}
};

class VectorDerivativeFilter final : public BasicDerivativeFilter<Vector3d, VectorDerivativeFilter> {
public:
    // As DerivativeFilter on 3-vectors; with wrap set, each component of a difference is wrapped into
    // [-180, 180] before the derivative child gets it.
    VectorDerivativeFilter(const Vector3d& initialValue, VectorDerivativeFilter* integral,
                           VectorDerivativeFilter* derivative, bool wrap, double initialTime, double minInterval,
                           double tau)
        : BasicDerivativeFilter(integral, derivative, wrap, initialValue, initialTime, minInterval, tau) {}
};

extern template class BasicDerivativeFilter<double, DerivativeFilter>;
extern template class BasicDerivativeFilter<Vector3d, VectorDerivativeFilter>;

}  // namespace altivue
