#pragma once
// Terrain heights, meshes and map shading on request. Terrain tiles and the terrain worker are not part of
// the program yet: no request can be made, so the per-frame exchange has nothing to do.

#include <string>

namespace altivue {

class MapContext;

class TerrainManager {
public:
    TerrainManager(MapContext* context, const std::string& terrainFolder, bool checkAtStart, int reserved,
                   int tileCacheCapacity)
        : context_(context), terrainFolder_(terrainFolder)
    {
        (void)checkAtStart;
        (void)reserved;
        (void)tileCacheCapacity;
    }

    // Called once per frame on the main thread by the screen manager.
    void update() {}
    const std::string& getTerrainFolder() const { return terrainFolder_; }

private:
    MapContext* context_;
    std::string terrainFolder_;
};

}  // namespace altivue
