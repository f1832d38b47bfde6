// Main-thread work of one 2D map frame at 1024 x 768 with the OpenGL driver (llvmpipe under Xvfb), on
// chart sets written by tools/chartgen: 1k, 10k and 100k point elements in view, and 10k in view within a set
// of 100k (the rest outside the view). Every element is drawn as a symbol through the map's image helper and
// NDBs and VORs get labels, as the point renderers do. Run on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_Map2DBench
// The CPU column is the main thread's work: llvmpipe rasterizes on its own threads, and the time column is
// the whole frame. With LP_NUM_THREADS=0 it rasterizes on the main thread, and the CPU column is all of it.
// Direct: the whole element pass in one frame (no render-to-texture). Tiles: render-to-texture frames, the
// tiles rebuilt every 10th frame, so the time is the average over rebuild and compose-only frames.

#include "bench/BenchMap.h"
#include "charts/IChartElement.h"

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

// The map bench with every element type drawn by a SymbolRenderer.
struct SymbolBench : bench::MapBench {
    explicit SymbolBench(const std::string& list) : MapBench(list) {
        if (!device) return;
        irr::video::ITexture* texture =
            device->getVideoDriver()->getTexture(context->getFullPath("media/plane.png").c_str());
        for (int type = 0; type < kChartElementTypeCount; ++type) {
            saved[type] = context->chartElementRenderers[type];
            renderers[type] = std::make_unique<SymbolRenderer>(texture, 100 * type, type == NDB || type == VOR);
            context->chartElementRenderers[type] = renderers[type].get();
        }
    }
    ~SymbolBench() override {
        map.reset();
        if (context)
            for (int type = 0; type < kChartElementTypeCount; ++type)
                context->chartElementRenderers[type] = saved[type];
    }

    std::unique_ptr<SymbolRenderer> renderers[kChartElementTypeCount];
    IChartElementRenderer* saved[kChartElementTypeCount] = {};
};

void run(benchmark::State& state, bool rtt) {
    SymbolBench bench(chartList(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    Map2DSettings settings;
    settings.useRTT = rtt;
    bench.run(state, settings);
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
