#pragma once
// Stand-in until the 2D drawing helper lands: the material type it is given and the progress bar.

#include <irrlicht.h>

namespace altivue {

class Renderer2D {
public:
    explicit Renderer2D(irr::IrrlichtDevice* device) : device_(device) {}
    Renderer2D(const Renderer2D&) = delete;
    Renderer2D& operator=(const Renderer2D&) = delete;

    void setMaterialType(irr::s32 materialType) { materialType_ = materialType; }

private:
    irr::IrrlichtDevice* device_;
    irr::s32 materialType_ = 0;
};

// Fills the part of the rectangle that the fraction gives, from the left.
void drawProgressBar(irr::IrrlichtDevice* device, irr::video::SColor color, const irr::core::recti& rect,
                     irr::f32 fraction);

}  // namespace altivue
