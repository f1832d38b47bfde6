#include "ui/Renderer2D.h"

#include <algorithm>

namespace altivue {

using namespace irr;

void Renderer2D::drawImage(video::ITexture* texture, const core::vector2di& position, s32 width, s32 height,
                           const core::vector2df& pivot, f32 angle) {
    (void)angle;
    if (!texture) return;
    const s32 x = position.X - static_cast<s32>(pivot.X * width);
    const s32 y = position.Y - static_cast<s32>(pivot.Y * height);
    const core::dimension2du size = texture->getOriginalSize();
    const video::SColor colors[4] = {color_, color_, color_, color_};
    driver_->draw2DImage(texture, core::recti(x, y, x + width, y + height),
                         core::recti(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height)), nullptr,
                         colors, true);
}

void drawProgressBar(IrrlichtDevice* device, video::SColor color, const core::recti& rect, f32 fraction) {
    video::IVideoDriver* driver = device->getVideoDriver();
    const s32 inset = static_cast<s32>(std::min(rect.getWidth(), rect.getHeight()) * 0.2);
    driver->draw2DRectangleOutline(rect, color);
    const s32 left = rect.UpperLeftCorner.X + inset;
    const s32 right = static_cast<s32>(left + ((rect.LowerRightCorner.X - inset) - left) * fraction);
    driver->draw2DRectangle(color, core::recti(left, rect.UpperLeftCorner.Y + inset, right,
                                               rect.LowerRightCorner.Y - inset));
}

}  // namespace altivue
