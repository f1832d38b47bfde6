/*
 * Picks starting colours for the face mask and the optional outline, lets a caller replace them,
 * and draws the outline while one is switched on.
 */
#include "instruments/FramedInstrument.h"

#include "instruments/InstrumentContext.h"
#include "sensors/SensorManager.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"

namespace altivue {

FramedInstrument::FramedInstrument(InstrumentContext* context) : context_(context) {
    background_ = context->skin ? context->skin->getNamedColor("bg") : irr::video::SColor(0xff000000);
    irr::gui::IGUISkin* skin = context->device->getGUIEnvironment()->getSkin();
    outline_ = skin ? skin->getColor(irr::gui::EGDC_BUTTON_TEXT) : irr::video::SColor(0xff000000);
}

void FramedInstrument::setFrameColors(irr::video::SColor background, const irr::video::SColor* outline) {
    background_ = background;
    // A null outline only switches the drawing off; the last outline colour stays stored and
    // getOutlineColor() still returns it.
    hasOutline_ = outline != nullptr;
    if (outline) outline_ = *outline;
}

void FramedInstrument::drawOutline(const irr::core::recti& square) const {
    if (hasOutline_) context_->device->getVideoDriver()->draw2DRectangleOutline(square, outline_);
}

}  // namespace altivue
