// Terrain on the worker: tile decompression, height lookups, the 3D mesh at each detail level (goal: well
// under the worker's one-second period) and map shadings of 256, 512 and 1024 pixels a side.

#include <benchmark/benchmark.h>

#include "bench/BenchTerrain.h"
#include "maps/TerrainMesh.h"
#include "maps/TerrainNode.h"
#include "maps/TerrainShading.h"
#include "maps/TerrainTile.h"
#include "maps/TerrainTiles.h"
#include "tools/terrain/TerrainFixture.h"

#include <irrlicht.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

using namespace altivue;

namespace {

using bench::hills;
using bench::Terrain;

// The function-local static is built on the first call and then kept, so the height, mesh and
// shading benchmarks work on one terrain. Each calls this before its timed loop, which keeps the
// building out of the measured time.
Terrain& terrain() {
    static Terrain t;
    return t;
}

void BM_TileDecompression(benchmark::State& state) {
    fixture::Writer writer("/tmp");
    // One leaf is sampled and encoded before the loop, so only decoding is timed.
    const fixture::Tile tile = fixture::sampleLeaf(writer.tree().node(writer.tree().leafAt(8, 47)), hills);
    const std::string file = fixture::encodeTile(tile);
    for (auto _ : state) {
        // Reading uses the stream up, so every iteration needs a new one over the same bytes.
        std::istringstream in(file, std::ios::binary);
        std::int32_t size = 0, produced = 0;
        auto bytes = readCompressed(in, size, kTileBytes, produced);
        benchmark::DoNotOptimize(bytes->data());
        benchmark::DoNotOptimize(bytesToHeights(*bytes).data());
    }
    // Throughput counts kTileBytes an iteration, the limit given to readCompressed, not the length
    // of the encoded file.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTileBytes);
}
BENCHMARK(BM_TileDecompression)->Unit(benchmark::kMillisecond);

void BM_HeightAt(benchmark::State& state) {
    Terrain& t = terrain();
    const bool interpolate = state.range(0) != 0;
    const double density = static_cast<double>(state.range(1));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> lon(8.0, 10.0), lat(46.0, 48.0);
    // The points are drawn before timing with a fixed seed: the generator costs nothing in the
    // loop, and each run looks up the same places. The index wraps after 4096.
    std::vector<Vector2d> points(4096);
    for (Vector2d& p : points) p = Vector2d{lon(random), lat(random)};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.root->heightAt(points[i], density, interpolate));
        i = (i + 1) % points.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
// (interpolate, density): leaves (1000 per km2) and a coarse level (1 per km2).
BENCHMARK(BM_HeightAt)->Args({0, 1000})->Args({1, 1000})->Args({1, 1});

void BM_MeshBuild(benchmark::State& state) {
    Terrain& t = terrain();
    const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(static_cast<int>(state.range(0)), false);
    irr::scene::SMesh* mesh = createTerrainMesh(config);
    TerrainMeshBuilder builder(config);
    for (auto _ : state) {
        // Every iteration asks for the same position and height in the same mesh, so the builder
        // forgets its position before each build, within the timed part.
        builder.forgetPosition();
        benchmark::DoNotOptimize(builder.build(mesh, t.root.get(), Vector2d(9.0, 47.0), 3000.0));
    }
    mesh->drop();
}
// Detail level 0 LOW (128 x 128), 1 MEDIUM (181), 2 HIGH (182).
BENCHMARK(BM_MeshBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Shading(benchmark::State& state) {
    Terrain& t = terrain();
    // The null driver opens no window and needs no display, yet still creates images in memory for
    // the shading to fill.
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    const auto side = static_cast<irr::u32>(state.range(0));
    irr::video::IImage* image =
        device->getVideoDriver()->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(side, side));
    // Kept outside the loop, so that its memory can serve every iteration.
    std::vector<float> scratch;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            shadeTerrain(image, t.root.get(), Vector2d(8.5, 47.5), Vector2d(9.5, 46.5), 1500.0f, true, scratch));
    // Objects from Irrlicht's create functions belong to the caller; the image goes before the
    // device it came from.
    image->drop();
    device->drop();
}
BENCHMARK(BM_Shading)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
