#pragma once
// The chart database: elements by index, area, radius and name, custom elements, vendors and backgrounds.

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class IChartElement;
class TerrainManager;

class IChart {
public:
    virtual ~IChart() = default;
    // Frees memory by emptying and shrinking the chart's caches.
    virtual void onLowMemory() = 0;
    // Never null once the chart is constructed.
    virtual TerrainManager* getTerrainManager() = 0;
    // The element of a global element index (negative: custom elements), owned by the chart's element cache;
    // null when no element has that index.
    virtual IChartElement* getElement(irr::s32 index) = 0;
    // Global indices of the elements whose names start with the prefix. When more than `limit` names start
    // with it, only the elements named exactly so. In no particular order, possibly with repeats; empty
    // when no chart data is loaded.
    virtual std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t limit) = 0;
};

}  // namespace altivue
