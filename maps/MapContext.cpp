/*
 * Connects the map layer to the procedure context: icons, target tests, terrain managers and
 * profile requests are passed on to whichever object handles them. Several of those objects are
 * optional, and the methods check for them before use.
 */
#include "maps/MapContext.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "maps/IChartElementRenderer.h"
#include "maps/MapProcedures.h"
#include "maps/MaterialManager.h"
#include "maps/TerrainColor.h"
#include "maps/TerrainManager.h"
#include "procedures/ProcedureManager.h"
#include "ui/Renderer2D.h"
#include "ui/TextureAtlas.h"

namespace altivue {

MapContext::MapContext() : mapProcedures_(std::make_unique<ManagerMapProcedures>(this)) {}
// Defined here because the owned MaterialManager and IMapProcedures are only forward declared in
// the header, and unique_ptr needs their full types to delete them.
MapContext::~MapContext() = default;

void MapContext::packSymbolTextures() {
    if (renderer2D && device) renderer2D->setAtlas(TextureAtlas::create(device->getVideoDriver(), symbolTextures));
    // Emptied even when nothing could be packed, so a later call sees only textures added since.
    symbolTextures.clear();
}

void MapContext::drawChartElementIcon(IChartElement* element, const irr::core::recti& rect) {
    if (!element) return;
    const int type = static_cast<int>(element->getType());
    if (type < 0 || type >= kChartElementTypeCount || !chartElementRenderers[type]) return;
    chartElementRenderers[type]->drawIcon(element, rect);
}

bool MapContext::isChartTarget(std::int32_t elementIndex) {
    // A test that is set decides alone; its false is not followed by a question to the procedure
    // manager.
    if (chartTargetTest) return chartTargetTest(elementIndex);
    return procedureManager && procedureManager->isCurrentTarget(elementIndex);
}

TerrainManagerPtr MapContext::createTerrainManager(const std::string& terrainFolder, bool checkAtStart, int reserved,
                                                   int tileCacheCapacity) {
    TerrainManagerDeleter deleter;
    // The pointer carries its own delete, so its holders need not know the full type.
    deleter.destroy = [](TerrainManager* manager) { delete manager; };
    return TerrainManagerPtr(new TerrainManager(this, terrainFolder, checkAtStart, reserved, tileCacheCapacity),
                             deleter);
}

irr::u32 MapContext::profileTerrainColor(float altitude, float height, float mean, float top) {
    return terrainColor(altitude, height, mean, top, true, false);
}

void MapContext::queueProfileRequest(ProfileRequest* request) {
    IChart* chart = getChart();
    TerrainManager* terrain = chart ? chart->getTerrainManager() : nullptr;
    if (terrain)
        terrain->addProfileRequest(request);
    else
        ProcedureContext::queueProfileRequest(request);
}

void MapContext::pauseTerrainForLowMemory(TerrainManager* terrain) {
    if (terrain) terrain->beginLowMemory();
}

void MapContext::releaseTerrainAfterLowMemory(TerrainManager* terrain) {
    if (terrain) terrain->endLowMemory();
}

}  // namespace altivue
