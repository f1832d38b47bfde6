/*
 * Answers questions about the chart's area tree and its airspaces by number. A search starts with
 * getArea(), which yields either child areas to descend into or, at a leaf, elements to pass to
 * getAirspace(). Each call looks its object up in the chart again, and no results are kept here.
 */
#include "instruments/ChartAirspaceSource.h"

#include "charts/AirspaceElement.h"
#include "charts/AreaTree.h"
#include "charts/IChart.h"
#include "ui/IScreen.h"

#include <algorithm>

namespace altivue {

// For an unknown area isLeaf and list stay unchanged. A cell that is neither known kind gives an
// empty list.
bool ChartAirspaceSource::getArea(std::int32_t area, bool& isLeaf, std::vector<std::int32_t>& list) {
    IArea* cell = chart_ ? chart_->getArea(area) : nullptr;
    if (!cell) return false;
    isLeaf = cell->isLeaf();
    if (const auto* leaf = dynamic_cast<const AreaLeaf*>(cell)) {
        list = leaf->elements;
    } else if (const auto* node = dynamic_cast<const AreaNode*>(cell)) {
        list = node->getChildren();
    } else {
        list.clear();
    }
    return true;
}

bool ChartAirspaceSource::areaContains(std::int32_t area, double longitude, double latitude) {
    IArea* cell = chart_ ? chart_->getArea(area) : nullptr;
    return cell && cell->contains(longitude, latitude);
}

IAirspaceSource::ElementKind ChartAirspaceSource::getAirspace(std::int32_t element, AirspaceOutline& airspace) {
    IChartElement* found = chart_ ? chart_->getElement(element) : nullptr;
    if (!found) return kMissing;
    auto* area = found->getType() == AIRSPACE ? dynamic_cast<AirspaceElement*>(found) : nullptr;
    // An outline without vertices is turned away here because the box below starts from the first
    // one. The airspace argument is filled only when kAirspace is returned.
    if (!area || area->vertices.empty()) return kOther;
    airspace.outline = area->vertices;
    airspace.airspaceClass = area->airspaceClass;
    // Starting at a real vertex instead of 0 keeps the box tight: (8, 50) and (9, 49) give west 8,
    // east 9, north 50 and south 49.
    airspace.west = airspace.east = area->vertices.front().X;
    airspace.north = airspace.south = area->vertices.front().Y;
    for (const Vector2d& p : area->vertices) {
        airspace.west = std::min(airspace.west, p.X);
        airspace.east = std::max(airspace.east, p.X);
        airspace.north = std::max(airspace.north, p.Y);
        airspace.south = std::min(airspace.south, p.Y);
    }
    return kAirspace;
}

bool ChartAirspaceSource::isBlacklisted(const std::string& airspaceClass) {
    return screen_ && screen_->isAirspaceClassHidden(airspaceClass);
}

}  // namespace altivue
