#pragma once
// The chart data set over the installed chart data. Reading chart data sets is not part of the program
// yet: the chart checks its required file, reports its start-up steps and owns its terrain manager, and
// holds no element.

#include "charts/ChartContext.h"
#include "charts/IChart.h"

#include <memory>

namespace altivue {

class ChartContext;
class IProgressCallback;
class TerrainManager;

class ExtendedChart : public IChart {
public:
    // Stops the program when data/data.ini is missing. progress may be null.
    ExtendedChart(ChartContext* context, bool startUp, IProgressCallback* progress, int elementCacheCapacity,
                  int textureCacheCapacity);
    ~ExtendedChart() override;

    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return terrainManager_.get(); }
    IChartElement* getElement(irr::s32) override { return nullptr; }
    std::vector<std::int32_t> findByName(const std::string&, std::int32_t) override { return {}; }

private:
    ChartContext* context_;
    TerrainManagerPtr terrainManager_;
};

}  // namespace altivue
