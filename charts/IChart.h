#pragma once
// The chart database: elements by index, area, radius and name, custom elements, vendors and backgrounds.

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
    // Global indices of the elements whose names start with the prefix. When more than `limit` names start
    // with it, only the elements named exactly so. In no particular order, possibly with repeats; empty
    // when no chart data is loaded.
    virtual std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t limit) = 0;
    // The element with that global index (negative: a custom element), or null. It belongs to the chart's
    // element cache: use it at once, never keep or free it.
    virtual IChartElement* getElement(std::int32_t index) = 0;
};

}  // namespace altivue
