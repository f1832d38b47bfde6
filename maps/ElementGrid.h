#pragma once
// The chart's elements filed by position in cells of a fixed size in degrees, built once per data change,
// so that a view asks for the elements within its range without walking whole leaves of the area tree (a
// leaf of half a degree holds some five times what the 3D view's range does in a dense area).

#include "core/Geo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace altivue {

class IChart;
class IChartElement;

class ElementGrid {
public:
    static constexpr double kCellDegrees = 0.05;

    // Files every element of the chart's area tree (each once, in the tree's order) under its position's cell.
    void build(IChart& chart);
    // Whether the grid was built from this chart with this many elements and not marked stale since.
    bool isCurrent(const IChart* chart) const;
    // The data changed: the next isCurrent() answers false.
    void markStale() { stale_ = true; }
    // The elements whose positions lie in the rectangle (degrees; west and east are taken into [0, 360), the
    // rectangle runs east from west), cell by cell.
    void query(double west, double north, double east, double south, std::vector<std::int32_t>& out) const;
    // Calls visit(index, element) for each element in the rectangle, as query() orders them, with the chart's
    // element: the one kept from an earlier visit while the chart's element generation stays, else looked up
    // (and kept). Elements the chart does not give are left out.
    template <typename Visit>
    void visit(double west, double north, double east, double south, IChart& chart, Visit&& visit);
    std::size_t getCount() const { return count_; }
    // Counts the builds: a new number means new contents.
    std::uint64_t getBuild() const { return builds_; }

private:
    struct Entry {
        std::int32_t index;
        float longitude, latitude;  // longitude in [0, 360)
        IChartElement* element = nullptr;
        std::uint64_t generation = 0;  // the chart's element generation when `element` was looked up
    };
    // The entries in the rectangle, cell by cell.
    template <typename Self, typename Found>
    static void forEach(Self& self, double west, double north, double east, double south, Found&& found);
    static IChartElement* lookUp(IChart& chart, Entry& entry);
    static std::int64_t key(std::int64_t column, std::int64_t row) { return row * 100000 + column; }
    static constexpr std::int64_t kColumns = static_cast<std::int64_t>(360.0 / kCellDegrees + 0.5);
    static std::int64_t columnOf(double longitude360) {
        return std::min(kColumns - 1, static_cast<std::int64_t>(std::floor(longitude360 / kCellDegrees)));
    }
    static std::int64_t rowOf(double latitude) {
        return static_cast<std::int64_t>(std::floor((latitude + 90.0) / kCellDegrees));
    }
    void fileArea(IChart& chart, std::int32_t area, std::unordered_set<std::int32_t>& filed);

    std::unordered_map<std::int64_t, std::vector<Entry>> cells_;
    const IChart* chart_ = nullptr;
    std::uint64_t elements_ = 0;  // the chart's element count (set and custom) when built
    std::size_t count_ = 0;
    std::uint64_t builds_ = 0;
    bool stale_ = true;
};

template <typename Self, typename Found>
void ElementGrid::forEach(Self& self, double west, double north, double east, double south, Found&& found) {
    const double w = wrap360(west);
    double e = wrap360(east);
    while (e < w) e += 360;
    const auto turns = static_cast<std::int64_t>(std::floor(e / 360));
    const std::int64_t x0 = columnOf(w), x1 = columnOf(e - 360.0 * static_cast<double>(turns)) + kColumns * turns;
    const std::int64_t y0 = rowOf(std::max(-90.0, south)), y1 = rowOf(std::min(90.0, north));
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x) {
            const auto cell = self.cells_.find(key(x % kColumns, y));
            if (cell == self.cells_.end()) continue;
            for (auto& entry : cell->second) {
                double p = entry.longitude;
                while (p < w) p += 360;
                if (p <= e && entry.latitude >= south && entry.latitude <= north) found(entry);
            }
        }
}

template <typename Visit>
void ElementGrid::visit(double west, double north, double east, double south, IChart& chart, Visit&& visit) {
    forEach(*this, west, north, east, south, [&](Entry& entry) {
        if (IChartElement* element = lookUp(chart, entry)) visit(entry.index, element);
    });
}

}  // namespace altivue
