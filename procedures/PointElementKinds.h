#pragma once
// The chart element kinds that procedures are flown to: waypoints, marks, NDBs and VORs, and airports where the
// procedure allows them.

#include "charts/ChartElementType.h"

namespace altivue {

inline bool isPointElement(ChartElementType type, bool withAirports) {
    return type == WAYPOINT || type == MARK || type == NDB || type == VOR || (withAirports && type == AIRPORT);
}

}  // namespace altivue
