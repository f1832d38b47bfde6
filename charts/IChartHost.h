#pragma once
// What the chart database asks of the layers above it: keeping the display responsive, message boxes,
// the procedures that hold element indices, and the terrain manager it owns.

#include <memory>
#include <string>

namespace altivue {

class TerrainManager;

class IChartHost {
public:
    virtual ~IChartHost() = default;
    // One run step of the engine device during long loads.
    virtual void runDevice() = 0;
    // A short error box with "Ok"; loading goes on without waiting for it.
    virtual void showError(const std::string& text) = 0;
    // Element indices change with the vendor: the active procedures are cleared before a switch.
    virtual void clearProcedures() = 0;
    // The terrain manager the chart owns, created at the end of its start-up.
    virtual std::shared_ptr<TerrainManager> createTerrainManager(bool startUp) = 0;
    // Low memory: asks the terrain worker to pause and shows the waiting screen.
    virtual void beginLowMemory(TerrainManager* terrain) = 0;
    // Low memory, after the chart emptied its caches: waits for the pause, lets the terrain manager free
    // its caches and lets its worker go on.
    virtual void endLowMemory(TerrainManager* terrain) = 0;
};

}  // namespace altivue
