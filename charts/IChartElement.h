#pragma once
// One element of the chart database (airport, airspace, navaid, waypoint, mark, obstacle ...).

#include "core/Vector.h"

#include <string>

namespace altivue {

class IChartElement {
public:
    virtual ~IChartElement() = default;
    // The element's list text, with its type added when withType is set; metric chooses the units of any
    // value in it.
    virtual std::string getDisplayName(bool withType, bool metric) = 0;
    // The reference position: X longitude, Y latitude, in degrees.
    virtual Vector2d getPosition() = 0;
};

}  // namespace altivue
