#pragma once
// A residual's variance learned online: the first samples as a plain mean, then at the least gain, each sample past
// the first ten clipped at `clip` times the variance so far (an outlier must not widen the bound it is judged by),
// never below `least`.

#include <algorithm>

namespace altivue {

// The variance after a sample (its square), the samples counting this one.
inline double learnVariance(double variance, double square, int samples, double gain, double clip, double least) {
    const double weight = std::max(gain, 1.0 / samples);
    const double sample = samples > 10 ? std::min(square, clip * variance) : square;
    return std::max(least, variance + weight * (sample - variance));
}

}  // namespace altivue
