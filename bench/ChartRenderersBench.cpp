// One 2D map frame at 1024 x 768 with the OpenGL driver (llvmpipe under Xvfb) drawn by the program's own chart
// element renderers, on a mixed chart set written by tools/chartgen: waypoints, obstacles, NDBs, VORs,
// airports with runways, marks, airways and airspace polygons, 1k and 10k in view (every layer switched on).
// Run on a display:
//   LP_NUM_THREADS=0 xvfb-run -a -s "-screen 0 1280x1024x24" bench_ChartRenderersBench
// Direct: the whole element pass in one frame (no render-to-texture). Tiles: render-to-texture frames, the
// tiles rebuilt every 10th frame, so the time is the average over rebuild and compose-only frames.

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "charts/ExtendedChart.h"
#include "charts/IChartElement.h"
#include "maps/Map2D.h"
#include "platform/Platform.h"
#include "tests/charts/ChartTestContext.h"
#include "tools/chartgen/ChartSetWriter.h"
#include "ui/Renderer2D.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace altivue;

namespace {

// The list of a set: inView elements in the default view around 9.1 E 48.52 N, the rest far outside it.
std::string chartList(int inView, int total) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lon(8.4, 9.8), lat(48.18, 48.86), farLon(20, 30), farLat(38, 46);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ostringstream out;
    out.precision(9);
    out << "set|file=Bench.sci|Vendor=Bench|AreaName=Bench|ChartVersion=1|Expires=2030/1/1|Location=Bench\n";
    for (int i = 0; i < total; ++i) {
        const bool near = i < inView;
        const double x = near ? lon(random) : farLon(random), y = near ? lat(random) : farLat(random);
        const std::string ident = "B" + std::to_string(i);
        switch (i % 20) {
            case 0:
            case 1:
            case 2:
                out << "obstruction|lat=" << y << "|lon=" << x << "|agl=" << 100 + i % 900 << "|msl=" << 1500 + i % 2000
                    << "\n";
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
                    << "|towered=" << (i % 3 == 0) << "|rwy=09/27:" << 2000 + i % 8000 << ":" << 45 + i % 60 << "\n";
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
                    out << (k ? ";" : "") << x + radius * std::cos(angle) << ":" << y + 0.6 * radius * std::sin(angle);
                }
                out << "\n";
                break;
            }
            default:
                out << "waypoint|lat=" << y << "|lon=" << x << "|ident=" << ident << "|pub=1|rp=" << (i % 7 == 0)
                    << "|airways=1|low=1\n";
        }
    }
    return out.str();
}

struct Bench {
    Bench(int inView, int total) {
        char pattern[] = "/tmp/altivue-map2dbench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder = made ? made : "/tmp";
        setApplicationSupportFolder(folder + "/support");
        setDocumentsFolder(folder + "/logs");
        for (const char* sub : {"/ChartData", "/customElements", "/data"}) ::mkdir((folder + sub).c_str(), 0770);
        if (FILE* f = std::fopen((folder + "/data/data.ini").c_str(), "w")) {
            std::fputs("Vendor = Bench\n", f);
            std::fclose(f);
        }
        std::string error;
        if (!chartgen::writeChartSets(chartList(inView, total), folder + "/ChartData", error))
            std::fprintf(stderr, "%s\n", error.c_str());
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_OPENGL;
        parameters.WindowSize = irr::core::dimension2du(1024, 768);
        parameters.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(parameters);
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        chartContext = std::make_unique<test::ChartTestContext>(folder);
        context->screenManager->chart = std::make_unique<ExtendedChart>(chartContext.get(), false, nullptr, 200000, 80);
    }
    ~Bench() {
        map.reset();
        if (context) context->screenManager->chart.reset();
        context.reset();
        chartContext.reset();
        if (device) {
            device->closeDevice();
            device->run();
            device->drop();
        }
        const std::string command = "rm -rf '" + folder + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder.c_str());
    }
    void frame() {
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        driver->beginScene(true, true, irr::video::SColor(0xFF000000));
        irr::core::recti viewport(0, 0, 1024, 768);
        map->render(viewport);
        driver->endScene();
    }

    std::string folder;
    irr::IrrlichtDevice* device = nullptr;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<test::ChartTestContext> chartContext;
    std::unique_ptr<Map2D> map;
};

void run(benchmark::State& state, bool rtt) {
    const int inView = static_cast<int>(state.range(0)), total = static_cast<int>(state.range(1));
    Bench bench(inView, total);
    if (!bench.device) {
        state.SkipWithError("no OpenGL device (no display)");
        return;
    }
    Map2DSettings settings;
    settings.useRTT = rtt;
    settings.maxElementDrawArea = 10000;
    settings.backgroundKind = kBackgroundNone;
    MapLayerFlags& layers = settings.layers;
    layers.lowObstacles = layers.privateAirports = layers.heliports = layers.glider = layers.closed = true;
    layers.highIFR = layers.irrelevant = layers.marks = layers.airways = true;
    bench.map = std::make_unique<Map2D>(bench.context.get(), settings);
    bench.frame();
    bench.map->requestRedraw();
    for (int i = 0; i < 20; ++i) bench.frame();  // tiles complete, labels placed
    long frames = 0;
    for (auto _ : state) {
        if (rtt && frames % 10 == 0) bench.map->requestRedraw();
        bench.frame();
        ++frames;
    }
    state.counters["collected"] = 0;
    for (const auto& layer : bench.map->getLayers())
        state.counters["collected"] += static_cast<double>(layer.second.size());
}

void Direct(benchmark::State& state) {
    run(state, false);
}
void Tiles(benchmark::State& state) {
    run(state, true);
}

}  // namespace

BENCHMARK(Direct)->Args({1000, 1000})->Args({10000, 10000})->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles)->Args({1000, 1000})->Args({10000, 10000})->Unit(benchmark::kMillisecond);
