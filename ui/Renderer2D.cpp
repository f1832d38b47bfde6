#include "ui/Renderer2D.h"

namespace altivue {

void drawProgressBar(irr::IrrlichtDevice* device, irr::video::SColor color, const irr::core::recti& rect,
                     irr::f32 fraction)
{
    const irr::f32 clamped = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
    irr::core::recti bar = rect;
    bar.LowerRightCorner.X = rect.UpperLeftCorner.X + static_cast<irr::s32>(rect.getWidth() * clamped);
    device->getVideoDriver()->draw2DRectangle(color, bar);
}

}  // namespace altivue
