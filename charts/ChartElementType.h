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

}  // namespace altivue
