#pragma once
// The renderers of the eight chart element types. The drawing of chart elements is not part of the program
// yet: the renderers hold only the context they are made with.

#include "maps/IChartElementRenderer.h"

namespace altivue {

class MapContext;

#define ALTIVUE_CHART_ELEMENT_RENDERER(ClassName)                      \
    class ClassName : public IChartElementRenderer {                   \
    public:                                                            \
        explicit ClassName(MapContext* context) : context_(context) {} \
                                                                       \
    private:                                                           \
        MapContext* context_;                                          \
    };

ALTIVUE_CHART_ELEMENT_RENDERER(AirspaceRenderer)
ALTIVUE_CHART_ELEMENT_RENDERER(AirwayRenderer)
ALTIVUE_CHART_ELEMENT_RENDERER(ObstructionRenderer)
ALTIVUE_CHART_ELEMENT_RENDERER(WaypointRenderer)
ALTIVUE_CHART_ELEMENT_RENDERER(MarkRenderer)
ALTIVUE_CHART_ELEMENT_RENDERER(NDBRenderer)
ALTIVUE_CHART_ELEMENT_RENDERER(VORRenderer)
ALTIVUE_CHART_ELEMENT_RENDERER(AirportRenderer)

#undef ALTIVUE_CHART_ELEMENT_RENDERER

}  // namespace altivue
