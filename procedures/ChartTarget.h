#pragma once
// The chart element a procedure is built for, as looked up once when the procedure is made.

#include <cstdint>
#include <string>

namespace altivue {

class ProcedureContext;

struct ChartTarget {
    std::int32_t index = 0;   // global element index
    bool found = false;       // false: no element has that index
    std::string displayName;  // without type, in the configured units
    double longitude = 0.0;
    double latitude = 0.0;
};

// The element of that global index in the loaded chart database; not found without a screen or chart.
ChartTarget lookUpChartTarget(ProcedureContext* context, std::int32_t index);

}  // namespace altivue
