#pragma once
// The chart element a procedure is built for, as looked up once when the procedure is made.

#include <cstdint>
#include <string>

namespace altivue {

struct ChartTarget {
    std::int32_t index = 0;   // global element index
    bool found = false;       // false: no element has that index
    std::string displayName;  // without type, in the configured units
    double longitude = 0.0;
    double latitude = 0.0;
};

}  // namespace altivue
