// 2D map frames at 1024 x 768 with the OpenGL driver (llvmpipe under Xvfb), drawn by the program's own chart
// element renderers, fonts and textures, on chart sets written by tools/chartgen: 1k, 10k, 50k and 100k point
// elements (NDBs, VORs, waypoints on airways, which the default layers show) in view, the rest of the set far
// from the view (third argument 0) or around it, within a view each way (1): 10k in view with 90k
// around, 50k in view with 200k around. Run on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_Map2DBench [--capture last-frame.png]
// Per frame (ms, FrameTimes.h): p50, p95 and max of the main thread's CPU, shown_* of the wall time to the
// finished swap or the program's frame floor, process_* of the whole process's CPU (llvmpipe rasterizes on
// its own threads).
// Direct: the whole element pass in every frame (no render-to-texture). Tiles: render-to-texture frames
// with the view still, its tiles rebuilt again and again, panning, dragged as by a finger, or zooming
// (BenchMap.h); a frame that shows a part of the view no tile covers fails the run.

#include <string>
#include "bench/BenchMap.h"

using namespace altivue;

namespace {

using Motion = bench::MapBench::Motion;

void run(benchmark::State& state, bool rtt, Motion motion) {
    const bench::Rest rest = state.range(2) ? bench::Rest::Around : bench::Rest::Far;
    bench::MapBench bench(
        bench::pointChartList(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), rest));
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
void TilesDrag(benchmark::State& state) {
    run(state, true, Motion::Drag);
}
void TilesZoom(benchmark::State& state) {
    run(state, true, Motion::Zoom);
}

}  // namespace

BENCHMARK(Direct)
    ->Args({1000, 1000, 0})
    ->Args({10000, 10000, 0})
    ->Args({10000, 100000, 0})
    ->Args({50000, 50000, 0})
    ->Args({100000, 100000, 0})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles)
    ->Args({10000, 10000, 0})
    ->Args({50000, 50000, 0})
    ->Args({100000, 100000, 0})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TilesRebuild)
    ->Args({1000, 1000, 0})
    ->Args({10000, 100000, 1})
    ->Args({50000, 250000, 1})
    ->Args({100000, 100000, 0})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TilesPan)->Args({10000, 100000, 1})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesPan)->Args({50000, 250000, 1})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesDrag)->Args({10000, 100000, 1})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesZoom)->Args({10000, 100000, 1})->Iterations(150)->Unit(benchmark::kMillisecond);
// A zoom's grid at 50k, drawn in full, takes a few hundred frames: enough frames for several of them.
BENCHMARK(TilesZoom)->Args({50000, 250000, 1})->Iterations(1500)->Unit(benchmark::kMillisecond);
