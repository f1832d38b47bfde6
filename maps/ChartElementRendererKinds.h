#pragma once
// The renderer of each chart element kind, one row per kind (the kinds themselves: charts/ChartElementKinds.h).

#include "charts/ChartElementType.h"

#include <array>
#include <memory>

namespace altivue {

class IChartElementRenderer;
class MapContext;

struct ChartElementRendererKind {
    ChartElementType type;
    const char* name;  // the renderer's name among the application's members
    std::unique_ptr<IChartElementRenderer> (*make)(MapContext* context);
};

// Every kind once, in the order the application creates their renderers.
const std::array<ChartElementRendererKind, kChartElementTypeCount>& chartElementRendererKinds();
// The row of a type id; null for an id outside the table.
const ChartElementRendererKind* findChartElementRendererKind(int type);

}  // namespace altivue
