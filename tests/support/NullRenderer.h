#pragma once
// A chart element renderer that draws nothing and hits nothing: the base of test renderers that care about
// one or two of the operations only.

#include "maps/IChartElementRenderer.h"

namespace altivue {
namespace test {

class NullRenderer : public IChartElementRenderer {
public:
    void drawIcon(IChartElement*, const irr::core::recti&) override {}
    void render3D(IChartElement*, Map3D*, irr::s32) override {}
    void draw2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    bool hitTest(Map2D*, IChartElement*, irr::s32, const irr::core::vector2di&) override { return false; }
    irr::s32 getLayerKey(IChartElement*) override { return 0; }
    irr::s32 getSelectionKey(IChartElement*) override { return 0; }
};

}  // namespace test
}  // namespace altivue
