// Cost of one fusion worker pass at the worker's pace of 1 kHz, on a synthetic flight replayed through the
// device source: before the first fix (reference state 0, the particle-like filter) and in steady flight with
// a fix every second. Each iteration is one replayed row: the device source takes its samples, the worker
// makes one pass and the main thread publishes once. Goal: under 0.05 ms per pass.

#include <vector>

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "fusion/MotionReplay.h"
#include "fusion/SyntheticFlight.h"

using namespace altivue;

namespace {

constexpr double kRate = 1000.0;
constexpr double kWarmUp = 60.0;    // s of flight before measuring
constexpr double kMeasured = 30.0;  // s of flight measured, once round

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
    for (auto _ : state) {
        if (next == rows.size()) {
            state.SkipWithError("ran out of rows");
            break;
        }
        benchmark::DoNotOptimize(replayer.step(rows[next++]));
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
