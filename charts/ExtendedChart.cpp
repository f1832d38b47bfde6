#include "charts/ExtendedChart.h"

#include "charts/ChartContext.h"
#include "core/IProgressCallback.h"
#include "core/Logger.h"

namespace altivue {

namespace {

constexpr int kTerrainTileCacheCapacity = 22;

}  // namespace

ExtendedChart::ExtendedChart(ChartContext* context, bool startUp, IProgressCallback* progress,
                             int elementCacheCapacity, int textureCacheCapacity)
    : context_(context)
{
    (void)elementCacheCapacity;
    (void)textureCacheCapacity;
    context->fatalFileMissing(context->getFullPath("data/data.ini"));
    if (progress) {
        for (const char* step : {"loadBackgrounds\n", "secureVendorPointer\n", "new TerrainManager\n"}) {
            logMessage(step, 3, 0);
            progress->step();
        }
    }
    terrainManager_ = context->createTerrainManager(context->getFullPath("Terrain/"), startUp, 0,
                                                    kTerrainTileCacheCapacity);
}

ExtendedChart::~ExtendedChart() = default;

}  // namespace altivue
