#pragma once
// Chart element type ids; also the index into the context's factory and renderer tables.

namespace altivue {

enum ChartElementType {
    AIRSPACE = 0,
    AIRWAY_SEGMENT = 1,
    OBSTRUCTION = 2,
    WAYPOINT = 3,
    MARK = 4,
    NDB = 5,
    VOR = 6,
    AIRPORT = 7,
};

constexpr int kChartElementTypeCount = 8;

// Whether a table of rows with a `type` member names every type exactly once.
template <typename Rows>
constexpr bool coversEveryChartElementTypeOnce(const Rows& rows) {
    for (int type = 0; type < kChartElementTypeCount; ++type) {
        int count = 0;
        for (const auto& row : rows) count += row.type == type ? 1 : 0;
        if (count != 1) return false;
    }
    return true;
}

// The row of a type id in such a table; null for an id it does not hold.
template <typename Rows>
const auto* findChartElementRow(const Rows& rows, int type) {
    for (const auto& row : rows)
        if (row.type == type) return &row;
    return static_cast<decltype(&*rows.begin())>(nullptr);
}

}  // namespace altivue
