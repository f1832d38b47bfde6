#pragma once
// The context of the maps and every layer above them: the procedure context with the shader material
// registry and the table of chart element renderers, indexed by element type.

#include "procedures/ProcedureContext.h"

namespace altivue {

class IChartElementRenderer;
class MaterialManager;

class MapContext : public ProcedureContext {
public:
    MapContext();
    ~MapContext() override;

    IChartElementRenderer** getChartElementRenderers() { return chartElementRenderers; }

    TerrainManagerPtr createTerrainManager(const std::string& terrainFolder, bool checkAtStart, int reserved,
                                           int tileCacheCapacity) override;
    void pauseTerrainForLowMemory(TerrainManager* terrain) override;
    void releaseTerrainAfterLowMemory(TerrainManager* terrain) override;

    std::unique_ptr<MaterialManager> materialManager;
    // Owned; deleted by the application in its fixed order.
    IChartElementRenderer* chartElementRenderers[kChartElementTypeCount] = {};
};

}  // namespace altivue
