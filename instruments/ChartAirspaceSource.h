#pragma once
// The route profile's view of the chart database: the area tree's cells and the airspaces filed in them,
// and the airspace classes the user left out of the display.

#include "procedures/IProfileSources.h"

namespace altivue {

class IChart;
class IScreen;

class ChartAirspaceSource : public IAirspaceSource {
public:
    // Either may be null: no chart has no areas, no screen hides no class.
    ChartAirspaceSource(IChart* chart, IScreen* screen) : chart_(chart), screen_(screen) {}

    bool getArea(std::int32_t area, bool& isLeaf, std::vector<std::int32_t>& list) override;
    bool areaContains(std::int32_t area, double longitude, double latitude) override;
    ElementKind getAirspace(std::int32_t element, AirspaceOutline& airspace) override;
    bool isBlacklisted(const std::string& airspaceClass) override;

private:
    IChart* chart_;
    IScreen* screen_;
};

}  // namespace altivue
