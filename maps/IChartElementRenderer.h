#pragma once
// The renderer of one chart element type, kept in the context's table at the index of its type.

#include <irrlicht.h>

namespace altivue {

class IChartElement;
class Map3D;

class IChartElementRenderer {
public:
    virtual ~IChartElementRenderer() = default;
    // Draws the element in the 3D view while its frame runs.
    virtual void render3D(IChartElement* element, Map3D* map3D, irr::s32 elementIndex) {
        (void)element;
        (void)map3D;
        (void)elementIndex;
    }
};

}  // namespace altivue
