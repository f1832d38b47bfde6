#pragma once
// The chart's elements filed by position in cells of a fixed size in degrees, built once per data change,
// so that a view asks for the elements within its range without walking whole leaves of the area tree (a
// leaf of half a degree holds some five times what the 3D view's range does in a dense area).

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace altivue {

class IChart;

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
    std::size_t getCount() const { return count_; }
    // Counts the builds: a new number means new contents.
    std::uint64_t getBuild() const { return builds_; }

private:
    struct Entry {
        std::int32_t index;
        float longitude, latitude;  // longitude in [0, 360)
    };
    static std::int64_t key(std::int64_t column, std::int64_t row) { return row * 100000 + column; }
    void fileArea(IChart& chart, std::int32_t area, std::unordered_set<std::int32_t>& filed);

    std::unordered_map<std::int64_t, std::vector<Entry>> cells_;
    const IChart* chart_ = nullptr;
    std::uint64_t elements_ = 0;  // the chart's element count (set and custom) when built
    std::size_t count_ = 0;
    std::uint64_t builds_ = 0;
    bool stale_ = true;
};

}  // namespace altivue
