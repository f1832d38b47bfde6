// Per-frame figures of the drawing benchmarks, each as the median, the 95th percentile and the maximum (ms):
// the display thread's CPU (counters p50, p95, max), the frame as shown, the wall time from the start of the
// frame to its swap with the GL pipeline finished, or the program's frame floor when that is longer, as the
// program waits out the floor before its next frame (shown_p50, ...), and the CPU of the whole process, the
// software renderer's threads included (process_p50, ...).
#pragma once

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace altivue::bench {

inline double clockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// CPU time of the calling thread in milliseconds.
inline double threadCpuMs() {
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

// Median, 95th percentile and maximum of a series (all 0 when it is empty) as counters prefix + p50/p95/max.
inline void reportSeries(benchmark::State& state, const std::string& prefix, std::vector<double> values) {
    double p50 = 0, p95 = 0, max = 0;
    if (!values.empty()) {
        std::sort(values.begin(), values.end());
        const auto at = [&](double fraction) {
            return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
        };
        p50 = at(0.5);
        p95 = at(0.95);
        max = values.back();
    }
    state.counters[prefix + "p50"] = p50;
    state.counters[prefix + "p95"] = p95;
    state.counters[prefix + "max"] = max;
}

// The resident memory of the process in MiB (0 when it cannot be read).
inline double residentMegabytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                     : 0;
}

class FrameTimes {
public:
    // floorMs: the least time from one frame's start to the next one's, which the program waits out.
    explicit FrameTimes(double floorMs = 0) : floorMs_(floorMs) {}

    // Times one call of frame(), which ends with the swap, and waits for the GL pipeline (glFinish) before
    // the clocks stop; then sleeps out the rest of the frame floor, as the program does.
    template <typename Frame>
    void time(Frame&& frame) {
        const double thread = threadCpuMs(), wall = clockMs(CLOCK_MONOTONIC);
        const double process = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        frame();
        glFinish();
        thread_.push_back(threadCpuMs() - thread);
        process_.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - process);
        const double taken = clockMs(CLOCK_MONOTONIC) - wall;
        if (taken < floorMs_) {
            const double rest = floorMs_ - taken;
            const timespec pause{static_cast<time_t>(rest / 1e3), static_cast<long>(std::fmod(rest, 1e3) * 1e6)};
            nanosleep(&pause, nullptr);
        }
        shown_.push_back(std::max(taken, floorMs_));
    }
    // Frames a second as shown (0 before the first).
    double shownRate() const {
        double total = 0;
        for (double ms : shown_) total += ms;
        return total > 0 ? 1e3 * static_cast<double>(shown_.size()) / total : 0;
    }
    // The last frame as shown (ms); 0 before the first.
    double lastShownMs() const { return shown_.empty() ? 0 : shown_.back(); }

    void report(benchmark::State& state) const {
        reportSeries(state, "", thread_);
        reportSeries(state, "shown_", shown_);
        reportSeries(state, "process_", process_);
        state.counters["frames"] = static_cast<double>(thread_.size());
    }

private:
    double floorMs_;
    std::vector<double> thread_, shown_, process_;
};

}  // namespace altivue::bench
