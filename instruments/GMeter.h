#pragma once
// The G-meter: one needle for the load factor and the value as text.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <optional>
#include <string>

namespace altivue {

class InstrumentContext;
class SensorManager;

// The load factor: the routed acceleration record's vertical component over -9.81; 0 without a record.
std::optional<double> readLoadFactor(SensorManager* sensors);

class GMeter : public IPanel {
public:
    explicit GMeter(InstrumentContext* context);
    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "G-Meter"; }

private:
    InstrumentContext* context_;
    irr::video::ITexture* dial_;
    irr::video::ITexture* needle_;
    irr::video::ITexture* bezel_;
};

class GMeterFactory : public InstrumentFactory {
public:
    explicit GMeterFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

}  // namespace altivue
