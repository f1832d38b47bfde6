#pragma once
// Terrain folders written by the fixture writer and opened as the program opens them.

#include "maps/TerrainNode.h"
#include "maps/TerrainTiles.h"

#include "tests/support/TestFiles.h"
#include "tools/terrain/TerrainFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace altivue::test {

struct TerrainFolder {
    TerrainFolder() : writer(folder.path()) {}
    // Writes what the writer holds (with the coarse levels when asked), then opens the folder.
    void open(bool levels = false) {
        ASSERT_TRUE(writer.writeLeaves("fixture"));
        if (levels) {
            ASSERT_TRUE(writer.writeCoarseLevels());
        }
        reopen();
    }
    void reopen() {
        tiles = std::make_unique<TerrainTiles>(folder.path(), 22);
        root = MMTerrainNode::createTree(tiles.get());
        tiles->scanTerrainIndex();
    }
    float height(double lon, double lat, bool interpolate, double density) {
        return root->heightAt(Vector2d(lon, lat), density, interpolate);
    }

    testing_files::TempFolder folder;
    fixture::Writer writer;
    std::unique_ptr<TerrainTiles> tiles;
    std::unique_ptr<MMTerrainNode> root;
};

}  // namespace altivue::test
