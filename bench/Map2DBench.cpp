// Main-thread work of one 2D map frame at 1024 x 768 with the OpenGL driver (llvmpipe under Xvfb), on
// chart sets written by tools/chartgen: 1k, 10k and 100k point elements in view, and 10k in view within a set
// of 100k (the rest outside the view). Every element is drawn as a symbol through the map's image helper and
// NDBs and VORs get labels, as the point renderers do. Run on a display:
//   LP_NUM_THREADS=0 xvfb-run -a -s "-screen 0 1280x1024x24" bench_Map2DBench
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

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace altivue;

namespace {

// A symbol of 0.9 S through drawImageAt; NDBs and VORs also a cached label.
class SymbolRenderer : public IChartElementRenderer {
public:
    SymbolRenderer(irr::video::ITexture* texture_, irr::s32 layer_, bool labels_)
        : texture(texture_), layer(layer_), labels(labels_) {}
    void drawIcon(IChartElement*, const irr::core::recti&) override {}
    void render3D(IChartElement*, Map3D*, irr::s32) override {}
    void draw2D(IChartElement* element, Map2D* map, irr::s32, int tileFlag, bool) override {
        const Vector2d p = element->getPosition();
        if (!map->isInView(tileFlag, p.X, p.Y, 0, 0)) return;
        map->drawImageAt(texture, tileFlag, nullptr, p.X, p.Y, 0.9);
    }
    void drawLabel2D(IChartElement* element, Map2D* map, irr::s32 index, int tileFlag, bool skip) override {
        if (skip || !labels) return;
        const Vector2d p = element->getPosition();
        if (!map->isInView(tileFlag, p.X, p.Y, 0, 0)) return;
        LabelBox* box = map->getLabel(index);
        const std::string text = element->getName(0);
        if (!box) {
            const irr::core::vector2df s = map->geoToScreenF(tileFlag, p.X, p.Y);
            box = map->createLabel(index, text, tileFlag, -1, {0.5f, 1.0f}, s.X, s.Y - 0.3f * map->getElementSize());
        }
        const irr::video::SColor white(0xFFFFFFFF);
        map->drawLabelAt(text, *box, irr::video::SColor(0xFF0000FF), tileFlag, -1, &white);
    }
    bool hitTest(Map2D*, IChartElement*, irr::s32, const irr::core::vector2di&) override { return false; }
    irr::s32 getLayerKey(IChartElement*) override { return layer; }
    irr::s32 getSelectionKey(IChartElement*) override { return layer; }

    irr::video::ITexture* texture;
    irr::s32 layer;
    bool labels;
};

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
        irr::video::ITexture* texture =
            device->getVideoDriver()->getTexture(context->getFullPath("media/plane.png").c_str());
        for (int type = 0; type < kChartElementTypeCount; ++type) {
            saved[type] = context->chartElementRenderers[type];
            renderers[type] = std::make_unique<SymbolRenderer>(texture, 100 * type, type == NDB || type == VOR);
            context->chartElementRenderers[type] = renderers[type].get();
        }
    }
    ~Bench() {
        map.reset();
        if (context) {
            for (int type = 0; type < kChartElementTypeCount; ++type)
                context->chartElementRenderers[type] = saved[type];
            context->screenManager->chart.reset();
        }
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
    std::unique_ptr<SymbolRenderer> renderers[kChartElementTypeCount];
    IChartElementRenderer* saved[kChartElementTypeCount] = {};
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

BENCHMARK(Direct)
    ->Args({1000, 1000})
    ->Args({10000, 10000})
    ->Args({10000, 100000})
    ->Args({100000, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles)
    ->Args({1000, 1000})
    ->Args({10000, 10000})
    ->Args({10000, 100000})
    ->Args({100000, 100000})
    ->Unit(benchmark::kMillisecond);
