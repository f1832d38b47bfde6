// Composing one 512 x 512 background tile from the 512 x 512 tiles of all its children, as the regeneration
// of the coarse tiles does for every parent cell (load each child PNG, average, write the PNG).

#include <benchmark/benchmark.h>

#include "charts/AreaTree.h"
#include "charts/BackgroundTiles.h"
#include "tools/bgfixture/TileSetWriter.h"

#include <irrlicht.h>

#include <cstdlib>
#include <string>

using namespace altivue;

namespace {

void BM_ComposeParentTile(benchmark::State& state) {
    char pattern[] = "/tmp/altivue-tilebench-XXXXXX";
    // mkdtemp replaces the X characters in pattern itself, so the template must be a writable
    // array and not a pointer to a literal.
    const std::string folder = ::mkdtemp(pattern);
    irr::SIrrlichtCreationParameters p;
    // The null driver needs no display, so the benchmark runs without a window.
    p.DriverType = irr::video::EDT_NULL;
    p.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(p);
    AreaTree cells;
    // From cell 0 the first child is followed until an id has no node; that id is a leaf, and its
    // parent is a cell at the lowest level that still has children.
    std::int32_t leaf = 0;
    while (AreaNode* node = cells.getNode(leaf)) leaf = node->getChild(0);
    const std::int32_t parent = cells.getArea(leaf)->getParent();
    const std::string prefix = folder + "/vfr_";
    // The first two components count up with the index, so neighbouring pixels differ: pixel 600
    // gets 88 and 2. The pattern repeats after 65536 pixels, four times in the tile.
    std::vector<bgfixture::Rgba> pixels(512 * 512);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 90, 255};
    // Encoded once and written for each child, before the timed loop, so that preparing the input
    // is not measured.
    const std::string png = bgfixture::pngBytes(512, 512, pixels);
    for (const std::int32_t child : cells.getNode(parent)->getChildren())
        bgfixture::writeBytes(prefix + std::to_string(child) + ".png", png);
    state.counters["children"] = static_cast<double>(cells.getNode(parent)->getChildCount());

    for (auto _ : state)
        benchmark::DoNotOptimize(composeParentTile(cells, parent, 512, prefix, device->getVideoDriver()));

    device->closeDevice();
    device->drop();
    // The folder name comes from the template above and holds no quote, so single quotes are
    // enough for the shell.
    const std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("temporary folder left behind");
}
BENCHMARK(BM_ComposeParentTile)->Unit(benchmark::kMillisecond);

}  // namespace
