#pragma once
// The context of the maps and every layer above them: the procedure context with the shader material
// registry and the table of chart element renderers, indexed by element type.

#include "procedures/ProcedureContext.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace altivue {

class IChartElementRenderer;
class IMapProcedures;
class MaterialManager;

class MapContext : public ProcedureContext {
public:
    MapContext();
    ~MapContext() override;

    IChartElementRenderer** getChartElementRenderers() { return chartElementRenderers; }

    // The element's icon by the renderer of its type.
    void drawChartElementIcon(IChartElement* element, const irr::core::recti& rect) override;
    // Whether the element is the destination of the current procedure, which the renderers show as a target:
    // chartTargetTest's answer when one is set, else the procedure manager's.
    bool isChartTarget(std::int32_t elementIndex);
    std::function<bool(std::int32_t elementIndex)> chartTargetTest;
    // The procedure manager's chain as the 2D maps draw it.
    IMapProcedures* getMapProcedures() { return mapProcedures_.get(); }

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
    // The textures the renderers draw as whole images, in the order loaded: packed into the 2D renderer's
    // atlas once every renderer is made (packSymbolTextures).
    std::vector<irr::video::ITexture*> symbolTextures;
    void packSymbolTextures();

private:
    std::unique_ptr<IMapProcedures> mapProcedures_;
};

}  // namespace altivue
