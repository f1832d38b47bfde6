/*
 * Turns the chart's area tree into a flat hash of degree cells. build() starts from the areas of
 * both world halves, fileArea() descends to the leaves and files each element index once, and
 * query() later reads the cells without touching the tree. build() also records the chart and its
 * element counts, which isCurrent() compares to tell whether the grid still fits.
 */
#include "maps/ElementGrid.h"

#include "charts/AreaTree.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"

#include <algorithm>
#include <cmath>

namespace altivue {

void ElementGrid::build(IChart& chart) {
    cells_.clear();
    count_ = 0;
    std::unordered_set<std::int32_t> filed;
    // The world in two halves: a rectangle from -180 to 180 wraps onto itself.
    for (const double west : {-180.0, 0.0})
        for (std::int32_t area : chart.getAreasInRect(west, 90, west + 180, -90, 1.0)) fileArea(chart, area, filed);
    chart_ = &chart;
    // Both counts share one number, the set elements in the upper 32 bits: 3 set and 5 custom give
    // 3 * 2^32 + 5. One comparison then notices a change in either.
    elements_ = static_cast<std::uint64_t>(chart.getElementCount()) << 32 | chart.getCustomElementCount();
    stale_ = false;
    ++builds_;
}

void ElementGrid::fileArea(IChart& chart, std::int32_t areaIndex, std::unordered_set<std::int32_t>& filed) {
    IArea* area = chart.getArea(areaIndex);
    if (!area) return;
    if (!area->isLeaf()) {
        if (const auto* node = dynamic_cast<AreaNode*>(area))
            for (std::int32_t child : node->getChildren()) fileArea(chart, child, filed);
        return;
    }
    const auto* leaf = dynamic_cast<AreaLeaf*>(area);
    if (!leaf) return;
    for (std::int32_t index : leaf->elements) {
        // Leaves and the two halves may list an index again; only its first meeting is filed.
        if (!filed.insert(index).second) continue;
        IChartElement* element = chart.getElement(index);
        if (!element) continue;
        const Vector2d p = element->getPosition();
        // NaN passes through clamp, and casting it to a cell number is undefined.
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
        const double longitude = wrap360(p.X), latitude = std::clamp(p.Y, -90.0, 90.0);
        // Position (-73.52, 40.72) becomes longitude 286.48, column 5729 and row 2614, so key
        // 261405729.
        cells_[key(columnOf(longitude), rowOf(latitude))].push_back(
            {index, static_cast<float>(longitude), static_cast<float>(latitude), nullptr, 0});
        ++count_;
    }
}

bool ElementGrid::isCurrent(const IChart* chart) const {
    if (stale_ || !chart || chart != chart_) return false;
    auto* source = const_cast<IChart*>(chart);
    return elements_ == (static_cast<std::uint64_t>(source->getElementCount()) << 32 | source->getCustomElementCount());
}

void ElementGrid::query(double west, double north, double east, double south, std::vector<std::int32_t>& out) const {
    out.clear();
    forEach(*this, west, north, east, south, [&](const Entry& entry) { out.push_back(entry.index); });
}

IChartElement* ElementGrid::lookUp(IChart& chart, Entry& entry) {
    const std::uint64_t generation = chart.getElementGeneration();
    // Generation 0 is never trusted, so such a chart is asked each time.
    if (generation != 0 && entry.generation == generation) return entry.element;
    entry.element = chart.getElement(entry.index);
    // A lookup that read the element may have deleted others (and changed the generation): this one is valid
    // from the generation after it on.
    entry.generation = chart.getElementGeneration();
    return entry.element;
}

}  // namespace altivue
