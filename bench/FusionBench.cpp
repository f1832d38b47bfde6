// Cost of one fusion worker pass at the worker's pace of 1 kHz, on a synthetic flight replayed through the
// device source: before the first fix (reference state 0, the particle-like filter) and in steady flight with
// a fix every second. Each iteration is one replayed row: the device source takes its samples, the worker
// makes one pass and the main thread publishes once. Besides the mean, the counters give the distribution of
// the worker pass alone (p50, p95, p99 and max in microseconds), side by side as the wall time from its start
// to its end (pass_*, what the worker's 1 kHz pace has to hold, waits for a core included) and as the
// thread's CPU time (cpu_*). Goals: under 0.05 ms per pass on average, p99 at most 0.1 ms.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "fusion/lab/MotionReplay.h"
#include "fusion/lab/SyntheticFlight.h"

using namespace altivue;

namespace {

constexpr double kRate = 1000.0;
constexpr double kWarmUp = 60.0;    // s of flight before measuring
constexpr double kMeasured = 30.0;  // s of flight measured, once round

double percentile(std::vector<double>& sorted, double p) {
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

void runPasses(benchmark::State& state, bool fixes) {
    SyntheticFlight flight(kRate, 50.0, 30.0, fixes);
    std::vector<MotionRow> rows;
    flight.fly({kWarmUp, Vector3d(0.0, 0.0, 0.0)}, rows);
    const std::size_t warm = rows.size();
    flight.fly({5.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    flight.coordinatedTurn(25.0, kMeasured - 11.0, rows);
    MotionReplayer replayer(FusionSettings(), 0.0);
    for (std::size_t i = 0; i < warm; ++i) replayer.step(rows[i]);
    std::size_t next = warm;
    std::vector<double> passes, cpu;
    passes.reserve(rows.size() - warm);
    cpu.reserve(rows.size() - warm);
    for (auto _ : state) {
        if (next == rows.size()) {
            state.SkipWithError("ran out of rows");
            break;
        }
        MotionReplayer::PassTimes pass;
        benchmark::DoNotOptimize(replayer.step(rows[next++], &pass));
        passes.push_back(pass.wall * 1e6);
        cpu.push_back(pass.cpu * 1e6);
    }
    if (passes.empty()) return;
    for (auto& [prefix, values] : {std::pair<const char*, std::vector<double>*>{"pass_", &passes}, {"cpu_", &cpu}}) {
        std::sort(values->begin(), values->end());
        const std::string name(prefix);
        state.counters[name + "p50_us"] = percentile(*values, 0.50);
        state.counters[name + "p95_us"] = percentile(*values, 0.95);
        state.counters[name + "p99_us"] = percentile(*values, 0.99);
        state.counters[name + "max_us"] = values->back();
    }
}

void BM_WorkerPassBeforeFirstFix(benchmark::State& state) {
    runPasses(state, false);
}
void BM_WorkerPassSteadyFlight(benchmark::State& state) {
    runPasses(state, true);
}

}  // namespace

BENCHMARK(BM_WorkerPassBeforeFirstFix)->Unit(benchmark::kMicrosecond)->Iterations(25000);
BENCHMARK(BM_WorkerPassSteadyFlight)->Unit(benchmark::kMicrosecond)->Iterations(25000);
