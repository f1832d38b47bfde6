#pragma once
// The route profile's airspace source over the loaded chart database: its area tree, its airspaces and the
// airspace classes the user excluded from display.

#include "procedures/IProfileSources.h"

namespace altivue {

class ProcedureContext;

class ChartAirspaceSource : public IAirspaceSource {
public:
    explicit ChartAirspaceSource(ProcedureContext* context) : context_(context) {}

    bool getArea(std::int32_t area, bool& isLeaf, std::vector<std::int32_t>& list) override;
    bool areaContains(std::int32_t area, double longitude, double latitude) override;
    ElementKind getAirspace(std::int32_t element, AirspaceOutline& airspace) override;
    bool isBlacklisted(const std::string& airspaceClass) override;

private:
    ProcedureContext* context_;
};

}  // namespace altivue
