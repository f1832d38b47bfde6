#pragma once
// Common part of the round instruments that the overlay also shows: a background tint and an optional
// outline colour given by the screen manager.

#include "ui/IPanel.h"

#include <irrlicht.h>

namespace altivue {

class InstrumentContext;

class FramedInstrument : public IPanel {
public:
    explicit FramedInstrument(InstrumentContext* context) : context_(context) {}

    // background tints the instrument's face; outline, when not null, is drawn around it after rendering.
    void setFrameColors(irr::video::SColor background, const irr::video::SColor* outline)
    {
        background_ = background;
        hasOutline_ = outline != nullptr;
        if (outline)
            outline_ = *outline;
    }

    void onPageChanged() override {}
    bool onEvent(const irr::SEvent&) override { return true; }

protected:
    InstrumentContext* context_;
    irr::video::SColor background_{255, 255, 255, 255};
    irr::video::SColor outline_{255, 0, 0, 0};
    bool hasOutline_ = false;
};

}  // namespace altivue
