#pragma once
// The battery panel: a battery symbol filled to the charge level in a colour from red over yellow to green,
// with overlays for an unknown state and for charging. A touch shows the state, the rate and the time left.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <string>

namespace altivue {

class InstrumentContext;

namespace media {
constexpr const char* kBatteryShadow = "media/battery2Shadow.png";
constexpr const char* kBatteryColor = "media/battery2Color.png";
constexpr const char* kBatteryLight = "media/battery2Light.png";
constexpr const char* kBatteryUnknown = "media/battery2Unknown.png";
constexpr const char* kBatteryCharging = "media/battery2Charging.png";
}  // namespace media

// Width over height of the battery symbol.
constexpr float kBatteryAspectRatio = 2.1512606f;

// The fill colour of a level from 0 to 1: red up to 20 %, yellow at 50 %, green from 80 %.
irr::video::SColor batteryFillColor(double level);
// The status message: state and level; with a known rate (level per second) the age of the newest sample,
// the rate and the time to full or to empty. nowSeconds and sampleSeconds are seconds since program start.
std::wstring batteryStatusText(std::int32_t state, double level, bool hasRate, double rate, double nowSeconds,
                               double sampleSeconds);

class BatteryPanel : public IPanel {
public:
    explicit BatteryPanel(InstrumentContext* context);

    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "BatteryPanel"; }

private:
    InstrumentContext* context_;
    irr::video::ITexture* charging_;
    irr::video::ITexture* color_;
    irr::video::ITexture* light_;
    irr::video::ITexture* shadow_;
    irr::video::ITexture* unknown_;
    irr::core::recti touch_;
};

class BatteryPanelFactory : public InstrumentFactory {
public:
    explicit BatteryPanelFactory(InstrumentContext* context);
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override;
};

}  // namespace altivue
