#pragma once
// Helpers of the chart element fuzz targets: an empty element of a type and a pass over everything an
// element answers, as the maps, lists and the details panel ask it.

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "charts/AirportElement.h"
#include "charts/ChartElementKinds.h"
#include "charts/RunwayLayout.h"

namespace altivue::fuzz {

// An empty element of the type id the byte names, every kind in turn.
inline std::unique_ptr<IChartElement> makeChartElement(std::uint8_t type) {
    return findChartElementKind(type % kChartElementTypeCount)->makeElement();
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
