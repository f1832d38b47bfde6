#pragma once
// The vertical speed indicator: one needle on an exponential scale and the rate as text, in feet per minute
// or metres per second as the units were set when the panel was made.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <optional>
#include <string>

namespace altivue {

class InstrumentContext;
class SensorManager;

// The routed vertical speed record in metres per second; 0 without one.
std::optional<double> readVerticalSpeed(SensorManager* sensors);
// The text shown for a rate in feet per minute: whole feet per minute, or metres per second with one decimal.
std::wstring verticalSpeedText(double feetPerMinute, bool metric);

class VerticalSpeedIndicator : public IPanel {
public:
    explicit VerticalSpeedIndicator(InstrumentContext* context);
    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "VerticalSpeedIndicator"; }

private:
    InstrumentContext* context_;
    bool metric_;
    irr::video::ITexture* bezel_;
    irr::video::ITexture* dial_;
    irr::video::ITexture* needle_;
};

class VerticalSpeedIndicatorFactory : public InstrumentFactory {
public:
    explicit VerticalSpeedIndicatorFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

}  // namespace altivue
