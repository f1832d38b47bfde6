// Cost of the geodesy helpers that run for every chart element and procedure leg each frame: both branches of
// distance and course (great circle and, for close positions, the local projection) and the projection itself.

#include <benchmark/benchmark.h>

#include "core/Geo.h"

using namespace altivue;

namespace {

struct Pair {
    double lon1, lat1, lon2, lat2;
};

// Far: great-circle branch. Near: under the nearness threshold, measured in the local projection.
constexpr Pair kFar = {8.5, 49.0, 13.4, 52.5};
constexpr Pair kNear = {8.5, 49.0, 8.51, 49.005};
constexpr Pair kMeridian = {179.99, 10.0, -179.99, 10.01};

void BM_GetDistance(benchmark::State& state, Pair p) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(getDistance(p.lon1, p.lat1, p.lon2, p.lat2));
    }
}

void BM_GetCourse(benchmark::State& state, Pair p) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(getCourse(p.lon1, p.lat1, p.lon2, p.lat2));
    }
}

void BM_GetLocalProjection(benchmark::State& state, Pair p) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(getLocalProjection(p.lon1, p.lat1, p.lon2, p.lat2, 100.0, kLocalHalfSize));
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_GetDistance, far, kFar);
BENCHMARK_CAPTURE(BM_GetDistance, near, kNear);
BENCHMARK_CAPTURE(BM_GetCourse, far, kFar);
BENCHMARK_CAPTURE(BM_GetCourse, near, kNear);
BENCHMARK_CAPTURE(BM_GetLocalProjection, near, kNear);
BENCHMARK_CAPTURE(BM_GetLocalProjection, far, kFar);
BENCHMARK_CAPTURE(BM_GetLocalProjection, meridian, kMeridian);
