#pragma once
// The attitude indicator: pitch and bank from the attitude record as a turning and shifting picture behind
// a fixed aircraft symbol. The screen manager and the installation calibration dialog also keep one each as
// a small framed overlay instrument.

#include "core/Matrix3x3.h"
#include "instruments/FramedInstrument.h"
#include "instruments/InstrumentFactory.h"

#include <optional>
#include <string>

namespace altivue {

class SensorManager;

// Pitch (-90 to 90) and bank in degrees of an attitude rotation matrix.
struct AttitudeAngles {
    float pitch = 0;
    float bank = 0;
};
AttitudeAngles attitudeAngles(const Matrix3x3& rotation);
// The routed attitude record's angles; none when the record is missing, not GOOD or stale.
std::optional<AttitudeAngles> readAttitude(SensorManager* sensors);
// Where the pitch image's centre lies for the face centre, the pitch image's height and the angles.
irr::core::vector2di pitchImageCentre(const irr::core::vector2di& centre, irr::s32 imageHeight,
                                      const AttitudeAngles& angles);

class AttitudeIndicator : public FramedInstrument {
public:
    explicit AttitudeIndicator(InstrumentContext* context);
    void render(irr::core::recti& viewport) override;
    std::string getName() override { return "Attitude Indicator"; }

private:
    irr::video::ITexture* backMask_;
    irr::video::ITexture* bezel_;
    irr::video::ITexture* skyAndGround_;
    irr::video::ITexture* ring_;
    irr::video::ITexture* pitchImage_;
    irr::video::ITexture* symbol_;
};

class AttitudeIndicatorFactory : public InstrumentFactory {
public:
    explicit AttitudeIndicatorFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

}  // namespace altivue
