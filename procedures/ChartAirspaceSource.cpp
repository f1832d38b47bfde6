/*
 * Answers airspace queries from whatever chart the context holds at the moment of the call, since
 * nothing is cached here. Area cells are looked up by index, then elements named by a leaf's list,
 * and a missing chart or entry gives false or kMissing instead of a partial result.
 */
#include "procedures/ChartAirspaceSource.h"

#include "charts/AirspaceElement.h"
#include "charts/AreaTree.h"
#include "charts/IChart.h"
#include "procedures/ProcedureContext.h"

namespace altivue {

// On false, isLeaf and list keep the caller's values. The meaning of list depends on the cell:
// child area indices for a node, element indices for a leaf.
bool ChartAirspaceSource::getArea(std::int32_t area, bool& isLeaf, std::vector<std::int32_t>& list) {
    IChart* chart = context_->getChart();
    IArea* cell = chart ? chart->getArea(area) : nullptr;
    if (!cell) return false;
    isLeaf = cell->isLeaf();
    if (const auto* node = dynamic_cast<const AreaNode*>(cell)) {
        list = node->getChildren();
    } else if (const auto* leaf = dynamic_cast<const AreaLeaf*>(cell)) {
        list = leaf->elements;
    } else {
        list.clear();
    }
    return true;
}

bool ChartAirspaceSource::areaContains(std::int32_t area, double longitude, double latitude) {
    IChart* chart = context_->getChart();
    IArea* cell = chart ? chart->getArea(area) : nullptr;
    return cell && cell->contains(longitude, latitude);
}

// The outline is filled in only for kAirspace. The box is worked out from the vertices on each
// call.
IAirspaceSource::ElementKind ChartAirspaceSource::getAirspace(std::int32_t element, AirspaceOutline& airspace) {
    IChart* chart = context_->getChart();
    IChartElement* found = chart ? chart->getElement(element) : nullptr;
    if (!found) return kMissing;
    auto* source = dynamic_cast<AirspaceElement*>(found);
    if (!source) return kOther;
    airspace.outline = source->vertices;
    airspace.airspaceClass = source->airspaceClass;
    const AirspaceBounds bounds = getAirspaceBox(source->vertices).bounds;
    airspace.west = bounds.west;
    airspace.north = bounds.north;
    airspace.east = bounds.east;
    airspace.south = bounds.south;
    return kAirspace;
}

bool ChartAirspaceSource::isBlacklisted(const std::string& airspaceClass) {
    return context_->isAirspaceClassBlacklisted(airspaceClass);
}

}  // namespace altivue
