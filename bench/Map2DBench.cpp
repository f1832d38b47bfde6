// Display-thread work of 2D map frames at 1024 x 768 with the OpenGL driver (llvmpipe under Xvfb), drawn by
// the program's own chart element renderers, fonts and textures, on chart sets written by tools/chartgen:
// 1k, 10k and 100k point elements (NDBs, VORs, waypoints) in view, and 10k in view within a set of 100k (the
// rest outside the view). Run on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_Map2DBench
// p50, p95 and max are the main thread's CPU per frame (ms); llvmpipe rasterizes on its own threads, and the
// time column is the whole frame. With LP_NUM_THREADS=0 it rasterizes on the main thread too.
// Direct: the whole element pass in every frame (no render-to-texture). Tiles: render-to-texture frames
// with the view still, its tiles rebuilt again and again, panning, or zooming (BenchMap.h).

#include <random>
#include <sstream>
#include <string>
#include "bench/BenchMap.h"

using namespace altivue;

namespace {

// The list of a set: inView elements in the default view around 9.1 E 48.52 N, the rest far outside it.
std::string chartList(int inView, int total) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lon(8.4, 9.8), lat(48.18, 48.86), farLon(20, 30), farLat(38, 46);
    std::ostringstream out;
    out.precision(9);
    out << "set|file=Bench.sci|Vendor=Bench|AreaName=Bench|ChartVersion=1|Expires=2030/1/1|Location=Bench\n";
    for (int i = 0; i < total; ++i) {
        const bool near = i < inView;
        const double x = near ? lon(random) : farLon(random), y = near ? lat(random) : farLat(random);
        const std::string ident = "B" + std::to_string(i);
        switch (i % 5) {
            case 0:
                out << "ndb|lat=" << y << "|lon=" << x << "|freq=350|ident=" << ident << "\n";
                break;
            case 1:
                out << "vor|lat=" << y << "|lon=" << x << "|mhz=112|khz=500|ident=" << ident << "\n";
                break;
            default:
                out << "waypoint|lat=" << y << "|lon=" << x << "|ident=" << ident << "|pub=1\n";
        }
    }
    return out.str();
}

using Motion = bench::MapBench::Motion;

void run(benchmark::State& state, bool rtt, Motion motion) {
    bench::MapBench bench(chartList(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    Map2DSettings settings;
    settings.useRTT = rtt;
    bench.run(state, settings, motion);
}

void Direct(benchmark::State& state) {
    run(state, false, Motion::Still);
}
void Tiles(benchmark::State& state) {
    run(state, true, Motion::Still);
}
void TilesRebuild(benchmark::State& state) {
    run(state, true, Motion::Rebuild);
}
void TilesPan(benchmark::State& state) {
    run(state, true, Motion::Pan);
}
void TilesZoom(benchmark::State& state) {
    run(state, true, Motion::Zoom);
}

}  // namespace

BENCHMARK(Direct)
    ->Args({1000, 1000})
    ->Args({10000, 10000})
    ->Args({10000, 100000})
    ->Args({100000, 100000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles)->Args({10000, 10000})->Args({100000, 100000})->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesRebuild)
    ->Args({1000, 1000})
    ->Args({10000, 10000})
    ->Args({10000, 100000})
    ->Args({100000, 100000})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TilesPan)->Args({10000, 10000})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesZoom)->Args({10000, 10000})->Iterations(150)->Unit(benchmark::kMillisecond);
