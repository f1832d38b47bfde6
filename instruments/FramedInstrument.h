#pragma once
// Common part of the round instruments that the overlay also shows: the background colour of their face
// mask and an optional outline drawn around their square.

#include "ui/IPanel.h"

#include <irrlicht.h>

namespace altivue {

class InstrumentContext;

class FramedInstrument : public IPanel {
public:
    // Background: the skin's named colour "bg"; outline colour: the skin's button text colour, off.
    explicit FramedInstrument(InstrumentContext* context);

    // Stores the background colour; with an outline colour, stores it and turns the outline on, otherwise
    // turns the outline off.
    void setFrameColors(irr::video::SColor background, const irr::video::SColor* outline);
    irr::video::SColor getBackgroundColor() const { return background_; }
    irr::video::SColor getOutlineColor() const { return outline_; }
    bool hasOutline() const { return hasOutline_; }

    void onPageChanged() override {}
    bool onEvent(const irr::SEvent&) override { return true; }

protected:
    // Draws the outline of the square in screen coordinates when it is on.
    void drawOutline(const irr::core::recti& square) const;

    InstrumentContext* context_;
    irr::video::SColor background_;
    irr::video::SColor outline_;
    bool hasOutline_ = false;
};

}  // namespace altivue
