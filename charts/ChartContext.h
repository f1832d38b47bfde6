#pragma once
// The context of the aviation database and every layer above it: the sensor context with the table of chart
// element factories, indexed by element type.

#include "charts/ChartElementType.h"
#include "sensors/SensorContext.h"

#include <set>
#include <string>

namespace altivue {

class IChart;
class IChartElementFactory;
class TerrainManager;

// Deletes a terrain manager through the layer that made it.
struct TerrainManagerDeleter {
    void (*destroy)(TerrainManager*) = nullptr;
    void operator()(TerrainManager* manager) const {
        if (destroy) destroy(manager);
    }
};
using TerrainManagerPtr = std::unique_ptr<TerrainManager, TerrainManagerDeleter>;

class ChartContext : public SensorContext {
public:
    ChartContext();
    ~ChartContext() override;

    IChartElementFactory** getChartElementFactories() { return chartElementFactories; }

    // The terrain manager that a chart database owns. The maps layer makes it; without it there is none.
    virtual TerrainManagerPtr createTerrainManager(const std::string& terrainFolder, bool checkAtStart, int reserved,
                                                   int tileCacheCapacity);

    // The chart database the screen shows now; null before a configuration is loaded.
    virtual IChart* getChart() const { return nullptr; }
    // Element indices change with the chart vendor: the procedures that hold them are cleared before a switch.
    virtual void clearProcedures() {}
    // Low memory, first step: asks the terrain worker to pause and returns at once.
    virtual void pauseTerrainForLowMemory(TerrainManager* terrain) { (void)terrain; }
    // Low memory, after the chart emptied its caches: waits until the terrain worker has paused, lets the
    // terrain manager free its caches and lets the worker go on.
    virtual void releaseTerrainAfterLowMemory(TerrainManager* terrain) { (void)terrain; }

    // Remembers a damaged data set file for the program's run; false when it was noted before unchanged (same
    // size and time of change), so that each damage is reported to the pilot once.
    bool noteDamagedChartFile(const std::string& path);
    // Whether the file was noted damaged and has not changed since (a new download replaces it).
    bool isDamagedChartFile(const std::string& path) const;

    // Owned; deleted by the application in its fixed order.
    IChartElementFactory* chartElementFactories[kChartElementTypeCount] = {};

private:
    std::set<std::string> damagedChartFiles_;
};

}  // namespace altivue
