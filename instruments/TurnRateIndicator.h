#pragma once
// The turn coordinator: a banking aircraft symbol for the turn rate, a ball for the sideways acceleration
// and, when set, the rate as text.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <optional>
#include <string>

namespace altivue {

class InstrumentContext;
class SensorManager;

// The routed turn rate record in degrees per second; 0 without one.
std::optional<double> readTurnRate(SensorManager* sensors);
// The routed acceleration record's sideways part (-1 .. 1); none without a record.
std::optional<double> readSidewaysAcceleration(SensorManager* sensors);
// The rate text: one decimal and the unit.
std::wstring turnRateText(double rate);

class TurnRateIndicator : public IPanel {
public:
    TurnRateIndicator(InstrumentContext* context, bool drawText);
    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "TurnCoordinator"; }
    bool drawsText() const { return drawText_; }

private:
    InstrumentContext* context_;
    bool drawText_;
    irr::video::ITexture* bezel_;
    irr::video::ITexture* dial_;
    irr::video::ITexture* plane_;
    irr::video::ITexture* ball_;
};

class TurnRateIndicatorFactory : public InstrumentFactory {
public:
    explicit TurnRateIndicatorFactory(InstrumentContext* context);
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    bool drawsText() const { return drawText_; }

private:
    bool drawText_ = true;
};

}  // namespace altivue
