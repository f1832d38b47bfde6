#pragma once
// The altimeter: three hands for hundreds, thousands and ten-thousands of feet (metres when metric).

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <optional>
#include <string>

namespace altivue {

class InstrumentContext;
class SensorManager;

// Metres above mean sea level: the routed altitude record when the routed sensor serves altitudes, else
// the GPS altitude when it serves GPS; 0 without a record.
std::optional<double> readAltitude(SensorManager* sensors);

class Altimeter : public IPanel {
public:
    explicit Altimeter(InstrumentContext* context);
    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "Altimeter"; }

private:
    InstrumentContext* context_;
    irr::video::ITexture* bezel_;
    irr::video::ITexture* dial_;
    irr::video::ITexture* tenThousands_;
    irr::video::ITexture* thousands_;
    irr::video::ITexture* hundreds_;
};

class AltimeterFactory : public InstrumentFactory {
public:
    explicit AltimeterFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

}  // namespace altivue
