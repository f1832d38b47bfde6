// Terrain for benchmarks: four leaves of rolling hills around (9, 47) with their coarse levels, written to a
// temporary folder that is removed again.
#pragma once

#include "maps/TerrainNode.h"
#include "maps/TerrainTiles.h"
#include "tools/terrain/TerrainFixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace altivue::bench {

inline double hills(double lon, double lat) {
    return 800.0 + 600.0 * std::sin(lon * 7.0) * std::cos(lat * 9.0) + 40.0 * std::sin(lon * 90.0);
}

struct Terrain {
    Terrain() {
        char pattern[] = "/tmp/altivue-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        fixture::Writer writer(folder);
        for (int west : {8, 9})
            for (int north : {47, 48}) writer.addLeaf(west, north, hills);
        writer.writeLeaves("bench");
        writer.writeCoarseLevels();
        tiles = std::make_unique<TerrainTiles>(folder, 22);
        root = MMTerrainNode::createTree(tiles.get());
        tiles->scanTerrainIndex();
    }
    ~Terrain() { std::filesystem::remove_all(folder); }
    std::string folder;
    std::unique_ptr<TerrainTiles> tiles;
    std::unique_ptr<MMTerrainNode> root;
};

}  // namespace altivue::bench
