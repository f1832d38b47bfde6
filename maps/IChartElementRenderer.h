#pragma once
// The renderer of one chart element type, kept in the context's table at the index of its type.

#include <irrlicht.h>

namespace altivue {

class IChartElement;

class IChartElementRenderer {
public:
    virtual ~IChartElementRenderer() = default;
    // The element's symbol in the rectangle (screen pixels).
    virtual void drawIcon(IChartElement* element, const irr::core::recti& rect) {
        (void)element;
        (void)rect;
    }
    // An airspace's vertical extent as a box of the side view: the rectangle in the viewport's coordinates
    // (entry x, top of the upper limit, exit x, bottom of the lower limit). Nothing for other element types.
    virtual void drawSideView(IChartElement* element, const irr::core::recti& rect) {
        (void)element;
        (void)rect;
    }
};

}  // namespace altivue
