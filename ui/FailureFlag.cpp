/*
 * Strikes out an area with two crossing lines drawn through the renderer, then puts a filled label
 * box over them through the driver. Without a font, label or driver the cross stands alone.
 */
#include "ui/FailureFlag.h"

#include <algorithm>

#include "ui/Renderer2D.h"

namespace altivue {

void drawFailureFlag(irr::video::IVideoDriver* driver, Renderer2D& renderer, irr::video::ITexture* white,
                     const irr::core::recti& area, irr::gui::IGUIFont* font, const wchar_t* label) {
    const irr::s32 w = area.getWidth();
    const irr::s32 h = area.getHeight();
    if (w <= 0 || h <= 0) return;
    // Both follow the shorter side: an area of 240 by 160 gives an inset of 20 and a thickness of
    // 5.
    const irr::s32 inset = std::min(w, h) / 8;
    const irr::s32 thickness = std::max(3, std::min(w, h) / 30);
    const irr::core::vector2di a = area.UpperLeftCorner + irr::core::vector2di(inset, inset);
    const irr::core::vector2di b = area.LowerRightCorner - irr::core::vector2di(inset, inset);
    renderer.setColor(irr::video::SColor(kFailureFlagColor));
    renderer.drawLine(white, a, b, thickness, 0.5f);
    renderer.drawLine(white, irr::core::vector2di(a.X, b.Y), irr::core::vector2di(b.X, a.Y), thickness, 0.5f);
    renderer.setColor(irr::video::SColor(0xffffffff));
    // The label bypasses the renderer, so the cross must be out first to lie under it.
    renderer.flush();
    if (!font || !label || !driver) return;
    const irr::core::dimension2du text = font->getDimension(label);
    const irr::s32 boxW = static_cast<irr::s32>(text.Width) + thickness * 4;
    const irr::s32 boxH = static_cast<irr::s32>(text.Height) + thickness * 2;
    const irr::core::vector2di centre(area.getCenter().X, area.UpperLeftCorner.Y + h / 4);
    // Adding the full size to the start keeps odd sizes: a width of 45 around 100 runs from 78 to
    // 123.
    const irr::core::recti box(centre.X - boxW / 2, centre.Y - boxH / 2, centre.X - boxW / 2 + boxW,
                               centre.Y - boxH / 2 + boxH);
    driver->draw2DRectangle(irr::video::SColor(kFailureFlagColor), box, &area);
    font->draw(label, box, irr::video::SColor(0xffffffff), true, true, &area);
}

}  // namespace altivue
