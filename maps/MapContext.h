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

    // The V-speeds of the current aircraft in knots (Vso, Vs, Vfe, Vno, Vne, Vsse; Vsse negative when not
    // given); false without a current aircraft.
    virtual bool getAircraftVSpeeds(int speeds[6]) const {
        (void)speeds;
        return false;
    }

    TerrainManagerPtr createTerrainManager(const std::string& terrainFolder, bool checkAtStart, int reserved,
                                           int tileCacheCapacity) override;
    void pauseTerrainForLowMemory(TerrainManager* terrain) override;
    void releaseTerrainAfterLowMemory(TerrainManager* terrain) override;

    // The terrain colour ramp of the maps, and the chart's terrain manager as the route profile's terrain source.
    irr::u32 profileTerrainColor(float altitude, float height, float mean, float top) override;
    void queueProfileRequest(ProfileRequest* request) override;

    std::unique_ptr<MaterialManager> materialManager;
    // Owned; deleted by the application in its fixed order.
    IChartElementRenderer* chartElementRenderers[kChartElementTypeCount] = {};
};

}  // namespace altivue
