// One frame of the 3D view (pilot view over hills, with the flight-display bars) at each terrain detail level,
// drawn with the OpenGL driver: run under Xvfb, where Mesa's llvmpipe renders. Goal: under 30 ms a frame at
// the medium level (1).

#include <benchmark/benchmark.h>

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

using namespace altivue;

namespace {

using bench::hills;
using bench::Terrain;

void BM_Map3DFrame(benchmark::State& state) {
    test::AppFixture app(1024, 768, irr::video::EDT_OPENGL);
    if (!app.context) {
        state.SkipWithError("no OpenGL device: run under Xvfb");
        return;
    }
    test::FakeSensor* sensor =
        test::routeToFakeSensor(*app.context->sensorManager,
                                {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position,
                                 SensorDataType::Altitude, SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed});
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = 9.0;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = 47.0;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1500.0;
    test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = 30.0;
    test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(-3.0, 10.0);
    test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 105.0;

    Terrain terrain;
    const bool shaders = app.context->materialManager && app.context->materialManager->usesShaders();
    const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(static_cast<int>(state.range(0)), shaders);
    irr::scene::SMesh* mesh = createTerrainMesh(config);
    TerrainMeshBuilder builder(config);
    const TerrainMeshResult result = builder.build(mesh, terrain.root.get(), Vector2d(9.0, 47.0), 1500.0);

    Map3DSettings settings;
    settings.useSkyBox = true;
    Map3D map(app.context.get(), settings);
    map.setTerrainMesh(mesh, result.centre, result.radius, result.maxHeight, result.flat);
    mesh->drop();
    irr::video::IVideoDriver* driver = app.device->getVideoDriver();
    for (auto _ : state) {
        app.device->run();
        driver->beginScene(true, true, irr::video::SColor(0xff000000));
        irr::core::recti viewport(0, 0, 1024, 768);
        map.render(viewport);
        driver->endScene();
    }
    state.counters["triangles"] = static_cast<double>(mesh->getMeshBuffer(0)->getIndexCount() / 3);
}

}  // namespace

BENCHMARK(BM_Map3DFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0);
