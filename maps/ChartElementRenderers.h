#pragma once
// The renderers of the eight chart element types. The drawing of chart elements is not part of the program
// yet: the renderers hold only the context they are made with, draw nothing and are never hit.

#include "maps/IChartElementRenderer.h"

namespace altivue {

class MapContext;

#define ALTIVUE_CHART_ELEMENT_RENDERER(ClassName, layerKey, selectionKey)                                      \
    class ClassName : public IChartElementRenderer {                                                           \
    public:                                                                                                    \
        explicit ClassName(MapContext* context) : context_(context) {}                                         \
        void drawIcon(IChartElement*, const irr::core::recti&) override {}                                     \
        void render3D(IChartElement*, Map3D*, irr::s32) override {}                                            \
        void draw2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}                                   \
        void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}                              \
        bool hitTest(Map2D*, IChartElement*, irr::s32, const irr::core::vector2di&) override { return false; } \
        irr::s32 getLayerKey(IChartElement*) override { return layerKey; }                                     \
        irr::s32 getSelectionKey(IChartElement*) override { return selectionKey; }                             \
                                                                                                               \
    private:                                                                                                   \
        MapContext* context_;                                                                                  \
    };

ALTIVUE_CHART_ELEMENT_RENDERER(AirspaceRenderer, 401, 400)
ALTIVUE_CHART_ELEMENT_RENDERER(AirwayRenderer, 400, 102110)
ALTIVUE_CHART_ELEMENT_RENDERER(ObstructionRenderer, 300, 399)
ALTIVUE_CHART_ELEMENT_RENDERER(WaypointRenderer, 800, 102310)
ALTIVUE_CHART_ELEMENT_RENDERER(MarkRenderer, 600, 102010)
ALTIVUE_CHART_ELEMENT_RENDERER(NDBRenderer, 900, 102410)
ALTIVUE_CHART_ELEMENT_RENDERER(VORRenderer, 1000, 102510)
ALTIVUE_CHART_ELEMENT_RENDERER(AirportRenderer, 700, 102210)

#undef ALTIVUE_CHART_ELEMENT_RENDERER

}  // namespace altivue
