#pragma once
// The renderer of one chart element type, kept in the context's table at the index of its type.

#include <irrlicht.h>

namespace altivue {

class IChartElement;

class IChartElementRenderer {
public:
    // The element's symbol scaled into the rectangle (screen pixels).
    virtual void drawIcon(IChartElement* element, const irr::core::recti& rect) {
        (void)element;
        (void)rect;
    }
    virtual ~IChartElementRenderer() = default;
};

}  // namespace altivue
