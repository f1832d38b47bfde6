#pragma once
// The factories of the eight chart element types. The elements and their edit forms are not part of the
// program yet, so each factory only names its type.

#include "charts/IChartElementFactory.h"

namespace altivue {

class ChartContext;

class NamedChartElementFactory : public IChartElementFactory {
public:
    NamedChartElementFactory(ChartContext* context, const wchar_t* displayName, const char* typeName)
        : context_(context), displayName_(displayName), typeName_(typeName)
    {
    }
    std::wstring getDisplayName() override { return displayName_; }
    std::string getTypeName() override { return typeName_; }

protected:
    ChartContext* context_;

private:
    const wchar_t* displayName_;
    const char* typeName_;
};

#define ALTIVUE_CHART_ELEMENT_FACTORY(ClassName, DisplayName, TypeName)                                 \
    class ClassName : public NamedChartElementFactory {                                                 \
    public:                                                                                             \
        explicit ClassName(ChartContext* context) : NamedChartElementFactory(context, DisplayName, TypeName) \
        {                                                                                               \
        }                                                                                               \
    };

ALTIVUE_CHART_ELEMENT_FACTORY(AirspaceFactory, L"Airspace", "AIRSPACE")
ALTIVUE_CHART_ELEMENT_FACTORY(AirwayFactory, L"Airway", "AIRWAY_SEGMENT")
ALTIVUE_CHART_ELEMENT_FACTORY(ObstructionFactory, L"Obstruction", "OBSTRUCTION")
ALTIVUE_CHART_ELEMENT_FACTORY(WaypointFactory, L"Waypoint", "WAYPOINT")
ALTIVUE_CHART_ELEMENT_FACTORY(MarkFactory, L"Mark", "MARK")
ALTIVUE_CHART_ELEMENT_FACTORY(NDBFactory, L"NDB", "NDB")
ALTIVUE_CHART_ELEMENT_FACTORY(VORFactory, L"VOR", "VOR")
ALTIVUE_CHART_ELEMENT_FACTORY(AirportFactory, L"Airport", "AIRPORT")

#undef ALTIVUE_CHART_ELEMENT_FACTORY

}  // namespace altivue
