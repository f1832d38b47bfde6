#pragma once
// The speed indicator: a round airspeed (or ground speed) gauge whose scale, ticks and coloured arcs are
// drawn every frame from the V-speeds of the aircraft profile current when the panel was made.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <optional>
#include <string>

namespace altivue {

class AircraftData;
class InstrumentContext;
class SensorManager;

// The scale and V-speeds in the display unit.
struct SpeedScale {
    int scaleMin = 40;
    int scaleMax = 200;
    int Vs = 58;
    int Vno = 140;
    int Vne = 200;
    int Vsse = -1;
    int Vso = 55;
    int Vfe = 105;

    // The scale of a profile in knots; the fallback scale without one.
    static SpeedScale fromProfile(const AircraftData* profile);
    // The same scale in km/h: the scale ends at the next multiple of ten above, the speeds truncated.
    SpeedScale toMetric() const;
};

struct SpeedSettings {
    bool useGroundSpeed = false;
    double exponent = 1.0;
    int deltaDesc = 20;
};

// The routed ground speed (type 6) or airspeed (type 9) record in knots; 0 without one.
std::optional<double> readSpeed(SensorManager* sensors, bool groundSpeed);

class SpeedIndicator : public IPanel {
public:
    // scale in knots; it is converted when the units are metric.
    SpeedIndicator(InstrumentContext* context, const SpeedSettings& settings, const SpeedScale& scale);
    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "Ground/AirSpeedIndicator"; }

    const SpeedScale& getScale() const { return scale_; }
    const SpeedSettings& getSettings() const { return settings_; }
    // Dial angle in degrees clockwise from the top of a speed in the display unit.
    double dialAngle(double speed) const;

private:
    void drawScale(const irr::core::recti& inner);

    InstrumentContext* context_;
    SpeedSettings settings_;
    SpeedScale scale_;
    irr::video::SColor background_;
    irr::video::ITexture* backMask_;
    irr::video::ITexture* bezel_;
    irr::video::ITexture* needle_;
    irr::video::ITexture* tick_;
    irr::video::ITexture* white_;
};

class SpeedIndicatorFactory : public InstrumentFactory {
public:
    explicit SpeedIndicatorFactory(InstrumentContext* context);
    // A speedFallOff that is not above 0 (a missing key included) is taken as the default 1.0.
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    const SpeedSettings& getSettings() const { return settings_; }

protected:
    // Refuses a speedFallOff that is not above 0.
    bool accept(IniFile& ini, const std::string& section, std::string& reason) override;

private:
    SpeedSettings settings_;
};

}  // namespace altivue
