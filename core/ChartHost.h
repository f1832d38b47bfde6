#pragma once
// The chart database's view of the program: device steps, error boxes, procedures and terrain.

#include "charts/IChartHost.h"

namespace altivue {

class AppContext;

class ChartHost : public IChartHost {
public:
    explicit ChartHost(AppContext* context) : context_(context) {}

    void runDevice() override;
    void showError(const std::string& text) override;
    void clearProcedures() override;
    std::shared_ptr<TerrainManager> createTerrainManager(bool startUp) override;
    void beginLowMemory(TerrainManager* terrain) override;
    void endLowMemory(TerrainManager* terrain) override;

private:
    AppContext* context_;
};

}  // namespace altivue
