// One frame of the 3D view (pilot view over hills, with the flight-display bars) at each terrain detail level,
// drawn with the OpenGL driver: run under Xvfb, where Mesa's llvmpipe renders. Terrain: the terrain alone.
// Charted: the same with a chart set in sight (airports with runways, obstacles, NDBs, VORs and waypoints,
// with their labels), drawn by the program's renderers. p50, p95 and max are the main thread's CPU per frame
// (ms), shown_* the wall time to the finished swap, process_* the whole process's CPU (FrameTimes.h). Goal:
// 15 ms of the main thread a frame at the medium level (1).

#include <benchmark/benchmark.h>

#include "bench/BenchMap.h"
#include "bench/BenchTerrain.h"
#include "maps/Map3D.h"
#include "maps/MaterialManager.h"
#include "maps/TerrainMesh.h"
#include "maps/TerrainNode.h"
#include "maps/TerrainTiles.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tools/terrain/TerrainFixture.h"

#include <irrlicht.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace altivue;

namespace {

using bench::hills;
using bench::Terrain;

// The own aircraft over the bench terrain, with live readings (BenchMap.h).
void setOwnState(AppContext& context) {
    bench::feedOwnState(context, 9.0, 47.0);
}

// Frames of a view over the bench terrain at the detail level, each after the sensors' per-frame update as in
// the main loop (FrameTimes.h).
void runFrames(benchmark::State& state, irr::IrrlichtDevice* device, AppContext* context) {
    Terrain terrain;
    const bool shaders = context->materialManager && context->materialManager->usesShaders();
    const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(static_cast<int>(state.range(0)), shaders);
    irr::scene::SMesh* mesh = createTerrainMesh(config);
    TerrainMeshBuilder builder(config);
    const TerrainMeshResult result = builder.build(mesh, terrain.root.get(), Vector2d(9.0, 47.0), 1500.0);

    Map3DSettings settings;
    settings.useSkyBox = true;
    Map3D map(context, settings);
    map.setTerrainMesh(mesh, result.centre, result.radius, result.maxHeight, result.flat);
    const double triangles = mesh->getMeshBuffer(0)->getIndexCount() / 3.0;
    mesh->drop();
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    auto frame = [&] {
        device->run();
        context->sensorManager->update();
        driver->beginScene(true, true, irr::video::SColor(0xff000000));
        irr::core::recti viewport(0, 0, 1024, 768);
        map.render(viewport);
        driver->endScene();
    };
    for (int i = 0; i < 3; ++i) frame();
    // Whether the attitude failure cross lies over the view's centre in a frame read back before its swap.
    const auto flagged = [&] {
        context->sensorManager->update();
        driver->beginScene(true, true, irr::video::SColor(0xff000000));
        irr::core::recti viewport(0, 0, 1024, 768);
        map.render(viewport);
        const std::vector<unsigned char> pixels = bench::readBackBuffer();
        driver->endScene();
        bench::writeCapture(driver, pixels, 1024, 768);
        return bench::showsFailureCross(pixels, 1024, 768, irr::core::vector2di(512, 384), 40);
    };
    // The view as in flight, before and after the timed frames.
    if (flagged()) {
        state.SkipWithError("the attitude is flagged: it is not a live reading");
        return;
    }
    bench::FrameTimes times;
    for (auto _ : state) times.time(frame);
    if (flagged()) {
        state.SkipWithError("the attitude went stale while timed");
        return;
    }
    times.report(state);
    state.counters["triangles"] = triangles;
}

void BM_Map3DFrame(benchmark::State& state) {
    test::AppFixture app(1024, 768, irr::video::EDT_OPENGL);
    if (!app.context) {
        state.SkipWithError("no OpenGL device: run under Xvfb");
        return;
    }
    setOwnState(*app.context);
    runFrames(state, app.device, app.context.get());
}

// A set in sight ahead of the aircraft (north-east, within 20 km): count elements, a tenth of them airports
// with a runway, a fifth obstacles, the rest NDBs, VORs and waypoints.
std::string chartInSight(int count) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> lon(8.98, 9.25), lat(46.99, 47.17);
    std::ostringstream out;
    out.precision(9);
    out << "set|file=Bench.sci|Vendor=Bench|AreaName=Bench|ChartVersion=1|Expires=2030/1/1|Location=Bench\n";
    for (int i = 0; i < count; ++i) {
        const double x = lon(random), y = lat(random);
        const std::string ident = "C" + std::to_string(i);
        switch (i % 10) {
            case 0:
                out << "airport|lat=" << y << "|lon=" << x << "|ident=E" << ident << "|name=Field " << ident
                    << "|rwy=" << (i % 3 == 0 ? "09/27" : "03/21") << ":" << 2000 + i % 6000 << ":" << 45 + i % 60
                    << "\n";
                break;
            case 1:
            case 2:
                out << "obstruction|lat=" << y << "|lon=" << x << "|agl=" << 100 + i % 900 << "|msl=" << 1500 + i % 2000
                    << "\n";
                break;
            case 3:
                out << "ndb|lat=" << y << "|lon=" << x << "|freq=350|ident=" << ident << "\n";
                break;
            case 4:
                out << "vor|lat=" << y << "|lon=" << x << "|mhz=112|khz=500|ident=" << ident << "|kind=" << i % 4
                    << "\n";
                break;
            default:
                out << "waypoint|lat=" << y << "|lon=" << x << "|ident=" << ident << "|pub=1\n";
        }
    }
    return out.str();
}

void BM_Map3DCharted(benchmark::State& state) {
    bench::MapBench chart(chartInSight(static_cast<int>(state.range(1))));
    if (!chart.device) {
        state.SkipWithError("no OpenGL device: run under Xvfb");
        return;
    }
    setOwnState(*chart.context);
    runFrames(state, chart.device, chart.context.get());
}

}  // namespace

BENCHMARK(BM_Map3DFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Map3DCharted)->Args({1, 500})->Args({1, 2000})->Unit(benchmark::kMillisecond)->MinTime(3.0);
