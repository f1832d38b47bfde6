#pragma once
// The chart database: elements by index, area, radius and name, custom elements, vendors and backgrounds.

namespace altivue {

class TerrainManager;

class IChart {
public:
    virtual ~IChart() = default;
    // Frees memory by emptying and shrinking the chart's caches.
    virtual void onLowMemory() = 0;
    // Never null once the chart is constructed.
    virtual TerrainManager* getTerrainManager() = 0;
};

}  // namespace altivue
