#include "maps/SafeAltitude.h"

#include "charts/ChartElementKinds.h"
#include "charts/IChartElement.h"

#include <algorithm>

namespace altivue {

void SafeAltitude::add(IChartElement& element) {
    // The type may come from a damaged record.
    const ChartElementKind* kind = findChartElementKind(static_cast<int>(element.getType()));
    if (!kind || !kind->safeAltitudeTopFeet) return;
    metres_ = std::max(metres_, kind->safeAltitudeTopFeet(element) * 0.3048 + kObstacleClearance);
}

}  // namespace altivue
