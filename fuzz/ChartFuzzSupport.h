#pragma once
// Helpers of the chart element fuzz targets: an empty element of a type and a pass over everything an
// element answers, as the maps, lists and the details panel ask it.

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/RunwayLayout.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"

namespace altivue::fuzz {

inline std::unique_ptr<IChartElement> makeChartElement(std::uint8_t type) {
    switch (type % kChartElementTypeCount) {
        case AIRSPACE:
            return std::make_unique<AirspaceElement>();
        case AIRWAY_SEGMENT:
            return std::make_unique<AirwayElement>();
        case OBSTRUCTION:
            return std::make_unique<ObstructionElement>();
        case WAYPOINT:
            return std::make_unique<WaypointElement>();
        case MARK:
            return std::make_unique<MarkElement>();
        case NDB:
            return std::make_unique<NDBElement>();
        case VOR:
            return std::make_unique<VORElement>();
        default:
            return std::make_unique<AirportElement>();
    }
}

// Every query of the element; whatever was read must be safe to show.
inline void exerciseChartElement(IChartElement& element) {
    for (bool metric : {false, true}) {
        element.getDisplayName(true, metric);
        element.getDisplayName(false, metric);
        const std::string page = element.getDetailsText(metric);
        require(page.size() >= 2, "a details page");
    }
    for (std::int32_t i = 0; i < element.getNameCount(); ++i) element.getName(i);
    for (std::int32_t i = 0; i < element.getPointCount(); ++i) element.getPoint(i);
    element.getPosition();
    element.getComFrequencies();
    element.getNavFrequencies();
    element.toIniText();
    if (element.getType() != AIRPORT) return;
    const RunwayLayout* layout = static_cast<AirportElement&>(element).getRunwayLayout();
    require(layout != nullptr, "every read builds the runway layout");
    layout->getFitScale(0, 0, 800, 600);
    for (std::int32_t i = 0; i < layout->getRunwayCount(); ++i) layout->getRunway(i);
}

}  // namespace altivue::fuzz
