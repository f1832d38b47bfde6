#pragma once
// The slip indicator: a flat strip with a ball along its top for the sideways acceleration, a marker along
// its bottom for the turn rate and the rate as text under the marker.

#include "instruments/InstrumentFactory.h"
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

class SlipIndicatorFactory : public InstrumentFactory {
public:
    explicit SlipIndicatorFactory(InstrumentContext* context);
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    // The rectangle shrunk to the preview's 215:59 around its centre, the preview drawn over it.
    void drawPreview(const irr::core::recti& rect) override;

private:
    irr::video::SColor textColor_{0xffffffff};
    irr::video::SColor fillColor_{0x40808080};
    bool drawText_ = false;
};

}  // namespace altivue
