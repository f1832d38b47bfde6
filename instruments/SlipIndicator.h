#pragma once
// The slip indicator: a flat strip with a ball along its top for the sideways acceleration, a marker along
// its bottom for the turn rate and the rate as text under the marker.

#include "ui/IPanel.h"

#include <string>

namespace altivue {

class InstrumentContext;

// The strip inside a panel of width m and height t: insets left/right and top/bottom that keep 747:142.
struct SlipStrip {
    irr::s32 insetX = 0;
    irr::s32 insetY = 0;
};
SlipStrip slipStripInsets(irr::s32 width, irr::s32 height);

class SlipIndicator : public IPanel {
public:
    SlipIndicator(InstrumentContext* context, bool drawText, irr::video::SColor textColor,
                  irr::video::SColor fillColor);
    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "Slip/Skid Indicator"; }
    bool drawsText() const { return drawText_; }
    irr::video::SColor getTextColor() const { return textColor_; }
    irr::video::SColor getFillColor() const { return fillColor_; }

private:
    InstrumentContext* context_;
    bool drawText_;
    irr::video::SColor textColor_;
    irr::video::SColor fillColor_;
    irr::video::ITexture* strip_;
    irr::video::ITexture* ball_;
    irr::video::ITexture* marker_;
};

}  // namespace altivue
