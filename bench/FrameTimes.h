// Per-frame figures of the drawing benchmarks: the display thread's CPU time of each frame, reported as the
// median, the 95th percentile and the maximum (counters p50, p95 and max, in ms), beside the mean that the
// benchmark library prints.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace altivue::bench {

// CPU time of the calling thread in milliseconds.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

class FrameTimes {
public:
    // Times one call of frame() on this thread's CPU clock.
    template <typename Frame>
    void time(Frame&& frame) {
        const double start = threadCpuMs();
        frame();
        times_.push_back(threadCpuMs() - start);
    }

    double percentile(double fraction) const {
        if (times_.empty()) return 0;
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t at = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * sorted.size()));
        return sorted[at];
    }

    void report(benchmark::State& state) const {
        state.counters["p50"] = percentile(0.5);
        state.counters["p95"] = percentile(0.95);
        state.counters["max"] = times_.empty() ? 0 : *std::max_element(times_.begin(), times_.end());
        state.counters["frames"] = static_cast<double>(times_.size());
    }

private:
    std::vector<double> times_;
};

}  // namespace altivue::bench
