#pragma once
// Stand-in for the 2D drawing helper: only what the input methods and the wait indicator call.

#include <irrlicht.h>

namespace altivue {

class Renderer2D {
public:
    explicit Renderer2D(irr::IrrlichtDevice* device) : driver_(device->getVideoDriver()) {}
    void setColor(irr::video::SColor color) { color_ = color; }
    // The texture scaled to width x height with its pivot point on position, turned by angle degrees
    // counter-clockwise. This stand-in draws it unturned.
    void drawImage(irr::video::ITexture* texture, const irr::core::vector2di& position, irr::s32 width,
                   irr::s32 height, const irr::core::vector2df& pivot, irr::f32 angle);

private:
    irr::video::IVideoDriver* driver_;
    irr::video::SColor color_{0xffffffff};
};

void drawProgressBar(irr::IrrlichtDevice* device, irr::video::SColor color, const irr::core::recti& rect,
                     irr::f32 fraction);

}  // namespace altivue
