// One 2D map frame at 1024 x 768 with the OpenGL driver (llvmpipe under Xvfb) drawn by the program's own chart
// element renderers, on a mixed chart set written by tools/chartgen: waypoints, obstacles, NDBs, VORs,
// airports with runways, marks, airways and airspace polygons, 1k and 10k in view (every layer switched on),
// with nine times as many around the view for the tile benchmarks that move or rebuild it.
// Run on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_ChartRenderersBench
// The CPU column is the main thread's work: llvmpipe rasterizes on its own threads, and the time column is
// the whole frame. With LP_NUM_THREADS=0 it rasterizes on the main thread, and the CPU column is all of it.
// p50, p95 and max are the main thread's CPU per frame (ms).
// Direct: the whole element pass in every frame (no render-to-texture). Symbols: the same without labels, the
// renderers' own drawing. Tiles: render-to-texture frames with the view still, its tiles rebuilt again and
// again, panning, or zooming (BenchMap.h). "draws" counts the 2D renderer's draw calls per frame.

#include "bench/BenchMap.h"

#include <cmath>
#include <random>
#include <sstream>
#include <string>

using namespace altivue;

namespace {

// Every kind of element the renderers draw, in a set of inView elements in view among total.
std::string mixedChartList(int inView, int total, bench::Rest rest) {
    return bench::chartList(
        inView, total,
        [](std::ostream& out, int i, double x, double y, const std::string& ident, std::mt19937& random) {
            std::uniform_real_distribution<double> unit(0, 1);
            switch (i % 20) {
                case 0:
                case 1:
                case 2:
                    out << "obstruction|lat=" << y << "|lon=" << x << "|agl=" << 100 + i % 900
                        << "|msl=" << 1500 + i % 2000 << "\n";
                    break;
                case 3:
                case 4:
                    out << "ndb|lat=" << y << "|lon=" << x << "|freq=350|ident=" << ident << "|airways=1|low=1\n";
                    break;
                case 5:
                case 6:
                    out << "vor|lat=" << y << "|lon=" << x << "|mhz=112|khz=500|ident=" << ident << "|kind=" << i % 4
                        << "|airways=1|low=1\n";
                    break;
                case 7:
                case 8:
                case 9:
                    out << "airport|lat=" << y << "|lon=" << x << "|ident=E" << ident << "|name=Field " << ident
                        << "|towered=" << (i % 3 == 0) << "|rwy=09/27:" << 2000 + i % 8000 << ":" << 45 + i % 60
                        << "\n";
                    break;
                case 10:
                    out << "mark|lat=" << y << "|lon=" << x << "|name=Mark " << ident << "\n";
                    break;
                case 11:
                case 12:
                    out << "airway|startLon=" << x << "|startLat=" << y << "|endLon=" << x + 0.2 * unit(random)
                        << "|endLat=" << y + 0.2 * unit(random) << "|name=T" << i << "|low=1|sd=" << i % 2 << "\n";
                    break;
                case 13: {
                    static const char* const classes[] = {"C", "D", "RA", "CTR", "E", "TMA"};
                    out << "airspace|class=" << classes[i % 6] << "|name=A" << i << "|bot=" << i % 5 * 1000
                        << "|top=9500|vertices=";
                    for (int k = 0; k < 24; ++k) {
                        const double angle = k * 6.283185307 / 24, radius = 0.05 + 0.1 * unit(random);
                        out << (k ? ";" : "") << x + radius * std::cos(angle) << ":"
                            << y + 0.6 * radius * std::sin(angle);
                    }
                    out << "\n";
                    break;
                }
                default:
                    out << "waypoint|lat=" << y << "|lon=" << x << "|ident=" << ident << "|pub=1|rp=" << (i % 7 == 0)
                        << "|airways=1|low=1\n";
            }
        },
        rest);
}

using Motion = bench::MapBench::Motion;

void run(benchmark::State& state, bool rtt, bool labels, Motion motion) {
    const bench::Rest rest = state.range(2) ? bench::Rest::Around : bench::Rest::Far;
    bench::MapBench bench(mixedChartList(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), rest));
    Map2DSettings settings;
    settings.useRTT = rtt;
    MapLayerFlags& layers = settings.layers;
    layers.lowObstacles = layers.privateAirports = layers.heliports = layers.glider = layers.closed = true;
    layers.highIFR = layers.irrelevant = layers.marks = layers.airways = true;
    layers.descriptions = labels;
    bench.run(state, settings, motion);
}

void Direct(benchmark::State& state) {
    run(state, false, true, Motion::Still);
}
void Symbols(benchmark::State& state) {
    run(state, false, false, Motion::Still);
}
void Tiles(benchmark::State& state) {
    run(state, true, true, Motion::Still);
}
void TilesRebuild(benchmark::State& state) {
    run(state, true, true, Motion::Rebuild);
}
void TilesPan(benchmark::State& state) {
    run(state, true, true, Motion::Pan);
}
void TilesZoom(benchmark::State& state) {
    run(state, true, true, Motion::Zoom);
}

}  // namespace

BENCHMARK(Direct)->Args({1000, 1000, 0})->Args({10000, 10000, 0})->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Symbols)->Args({1000, 1000, 0})->Args({10000, 10000, 0})->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles)->Args({10000, 10000, 0})->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesRebuild)->Args({1000, 9000, 1})->Args({10000, 90000, 1})->Iterations(150)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesPan)->Args({10000, 90000, 1})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesZoom)->Args({10000, 90000, 1})->Iterations(150)->Unit(benchmark::kMillisecond);
