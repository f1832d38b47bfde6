/*
 * Ties each chart element type to a name and a factory in one compile-time table, read whole or
 * searched by type id. A renderer is built only when a row's factory is called.
 */
#include "maps/ChartElementRendererKinds.h"

#include "maps/ChartElementRenderers.h"

namespace altivue {

namespace {

// Each instantiation is a plain function, so its address fits the row's pointer field; the caller
// owns the new renderer.
template <typename Renderer>
std::unique_ptr<IChartElementRenderer> make(MapContext* context) {
    return std::make_unique<Renderer>(context);
}

// Append a row for a new kind.
constexpr std::array<ChartElementRendererKind, kChartElementTypeCount> kRenderers = {{
    {AIRSPACE, "AirspaceRenderer", make<AirspaceRenderer>},
    {VOR, "VORRenderer", make<VORRenderer>},
    {AIRPORT, "AirportRenderer", make<AirportRenderer>},
    {OBSTRUCTION, "ObstructionRenderer", make<ObstructionRenderer>},
    {AIRWAY_SEGMENT, "AirwayRenderer", make<AirwayRenderer>},
    {WAYPOINT, "WaypointRenderer", make<WaypointRenderer>},
    {MARK, "MarkRenderer", make<MarkRenderer>},
    {NDB, "NDBRenderer", make<NDBRenderer>},
}};

// Too few rows would still compile as an array, leaving zeroed rows with a null factory.
static_assert(coversEveryChartElementTypeOnce(kRenderers), "every chart element type has exactly one renderer row");

}  // namespace

const std::array<ChartElementRendererKind, kChartElementTypeCount>& chartElementRendererKinds() {
    return kRenderers;
}

const ChartElementRendererKind* findChartElementRendererKind(int type) {
    return findChartElementRow(kRenderers, type);
}

}  // namespace altivue
