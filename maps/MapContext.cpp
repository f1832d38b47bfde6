#include "maps/MapContext.h"

#include "maps/MaterialManager.h"
#include "maps/TerrainManager.h"

namespace altivue {

MapContext::MapContext() = default;
MapContext::~MapContext() = default;

TerrainManagerPtr MapContext::createTerrainManager(const std::string& terrainFolder, bool checkAtStart, int reserved,
                                                   int tileCacheCapacity) {
    TerrainManagerDeleter deleter;
    deleter.destroy = [](TerrainManager* manager) { delete manager; };
    return TerrainManagerPtr(new TerrainManager(this, terrainFolder, checkAtStart, reserved, tileCacheCapacity),
                             deleter);
}

void MapContext::pauseTerrainForLowMemory(TerrainManager* terrain) {
    if (terrain) terrain->beginLowMemory();
}

void MapContext::releaseTerrainAfterLowMemory(TerrainManager* terrain) {
    if (terrain) terrain->endLowMemory();
}

}  // namespace altivue
