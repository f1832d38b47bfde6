/*
 * Forwards the steps of a data installation to the terrain manager and the screen manager; a step
 * is skipped while the manager it needs does not exist.
 */
#include "app/DataReload.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "maps/TerrainManager.h"

namespace altivue {

namespace {

// Null without a screen manager, so callers test it.
TerrainManager* terrainOf(AppContext* context) {
    return context->screenManager ? context->screenManager->getTerrainManager() : nullptr;
}

}  // namespace

void DataReload::pauseTerrain(bool pause) {
    if (TerrainManager* terrain = terrainOf(context_)) terrain->pauseAndWait(pause);
}

void DataReload::checkTerrainDirty() {
    if (TerrainManager* terrain = terrainOf(context_)) terrain->checkDirtyFlag(true);
}

void DataReload::loadConfiguration() {
    if (context_->screenManager) context_->screenManager->requestRebuild();
}

}  // namespace altivue
