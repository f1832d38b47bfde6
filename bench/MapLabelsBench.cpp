// Placing the name labels of n point elements spread over a 1024 x 768 view of 1.4 x 0.68 degrees (labels of
// 50 x 14 pixels, placed in an order unrelated to their places), as a 2D map does after a zoom: the time of
// the whole set, for 1k, 10k and 50k elements.

#include <benchmark/benchmark.h>

#include "maps/MapLabels.h"

#include <random>

using namespace altivue;

namespace {

void PlaceLabels(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const double pixel = 1.4 / 1024;
    for (auto _ : state) {
        LabelCache cache;
        cache.setCapacity(2 * count);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> lon(8.4, 9.8), lat(48.18, 48.86);
        for (int i = 0; i < count; ++i) {
            const double x = lon(random);
            const double y = lat(random);
            const Vector2d first(x, y), second(x + 50 * pixel, y - 14 * pixel);
            benchmark::DoNotOptimize(cache.place((i * 7919) % count, 1, first, second, 1.0));
        }
    }
    state.counters["labels"] = count;
}

}  // namespace

BENCHMARK(PlaceLabels)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
