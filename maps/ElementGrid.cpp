#include "maps/ElementGrid.h"

#include "charts/AreaTree.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {
constexpr std::int64_t kColumns = static_cast<std::int64_t>(360.0 / ElementGrid::kCellDegrees + 0.5);

std::int64_t columnOf(double longitude360) {
    return std::min(kColumns - 1, static_cast<std::int64_t>(std::floor(longitude360 / ElementGrid::kCellDegrees)));
}
std::int64_t rowOf(double latitude) {
    return static_cast<std::int64_t>(std::floor((latitude + 90.0) / ElementGrid::kCellDegrees));
}
}  // namespace

void ElementGrid::build(IChart& chart) {
    cells_.clear();
    count_ = 0;
    std::unordered_set<std::int32_t> filed;
    // The world in two halves: a rectangle from -180 to 180 wraps onto itself.
    for (const double west : {-180.0, 0.0})
        for (std::int32_t area : chart.getAreasInRect(west, 90, west + 180, -90, 1.0)) fileArea(chart, area, filed);
    chart_ = &chart;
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
        if (!filed.insert(index).second) continue;
        IChartElement* element = chart.getElement(index);
        if (!element) continue;
        const Vector2d p = element->getPosition();
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
        const double longitude = wrap360(p.X), latitude = std::clamp(p.Y, -90.0, 90.0);
        cells_[key(columnOf(longitude), rowOf(latitude))].push_back(
            {index, static_cast<float>(longitude), static_cast<float>(latitude)});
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
    const double w = wrap360(west);
    double e = wrap360(east);
    while (e < w) e += 360;
    const auto turns = static_cast<std::int64_t>(std::floor(e / 360));
    const std::int64_t x0 = columnOf(w), x1 = columnOf(e - 360.0 * static_cast<double>(turns)) + kColumns * turns;
    const std::int64_t y0 = rowOf(std::max(-90.0, south)), y1 = rowOf(std::min(90.0, north));
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x) {
            const auto found = cells_.find(key(x % kColumns, y));
            if (found == cells_.end()) continue;
            for (const Entry& entry : found->second) {
                double p = entry.longitude;
                while (p < w) p += 360;
                if (p <= e && entry.latitude >= south && entry.latitude <= north) out.push_back(entry.index);
            }
        }
}

}  // namespace altivue
