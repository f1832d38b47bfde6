#include "core/ChartHost.h"

#include "core/AppContext.h"
#include "core/Application.h"
#include "core/Text.h"
#include "maps/TerrainManager.h"
#include "ui/CMBox.h"

namespace altivue {

namespace {

constexpr int kTerrainTileCacheCapacity = 22;
constexpr const wchar_t* kLowMemoryText = L"Please wait: Device has low memory. Clearing caches...";

}  // namespace

void ChartHost::runDevice()
{
    if (context_->device)
        context_->device->run();
}

void ChartHost::showError(const std::string& text)
{
    // The box stays until the user closes it; loading goes on meanwhile.
    new CMBox(context_->device, toWide(text).c_str(), L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
}

void ChartHost::clearProcedures()
{
    // The procedure manager keeps no element indices yet.
}

std::shared_ptr<TerrainManager> ChartHost::createTerrainManager(bool startUp)
{
    return std::make_shared<TerrainManager>(context_, context_->getFullPath("Terrain/"), startUp, 0,
                                            kTerrainTileCacheCapacity);
}

void ChartHost::beginLowMemory(TerrainManager*)
{
    if (context_->device)
        drawMessageFrame(context_->device, kLowMemoryText);
}

void ChartHost::endLowMemory(TerrainManager*)
{
    // The terrain manager has no worker or tile cache to pause and free yet.
}

}  // namespace altivue
