/*
 * Turns the attitude record into a layered picture of the horizon. Each render() asks
 * readAttitude() for the current angles, which come from the record's rotation matrix through
 * attitudeAngles(), and pitchImageCentre() converts them to the pixel position of the moving pitch
 * image. The layers are painted from back to front, so the order of the draw calls decides what
 * covers what. The aircraft symbol comes last of the textures and is not turned.
 */
#include "instruments/AttitudeIndicator.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Renderer2D.h"

#include <cmath>

namespace altivue {

// The two vectors are columns of the matrix, read with a stride of three. The identity matrix
// gives forward (0, 0, 1) and up (0, 1, 0).
AttitudeAngles attitudeAngles(const Matrix3x3& rotation) {
    Vector3f forward(static_cast<float>(rotation.m[2]), static_cast<float>(rotation.m[5]),
                     static_cast<float>(rotation.m[8]));
    Vector3f up(static_cast<float>(rotation.m[1]), static_cast<float>(rotation.m[4]),
                static_cast<float>(rotation.m[7]));
    AttitudeAngles angles;
    angles.pitch = static_cast<float>(foldLatitude(getPitchAngle(forward, up)));
    angles.bank = getRollAngle(forward, up);
    return angles;
}

std::optional<AttitudeAngles> readAttitude(SensorManager* sensors) {
    const auto* record = ownShipOf(sensors).attitude().usable();
    if (!record) return std::nullopt;
    return attitudeAngles(record->rotation);
}

irr::core::vector2di pitchImageCentre(const irr::core::vector2di& centre, irr::s32 imageHeight,
                                      const AttitudeAngles& angles) {
    // The shift as a share of the image height. A pitch equal to kPitchDegreesPerImageHeight gives
    // v = -1: at bank 0 the centre moves down by one image height, at bank 90 it moves sideways by
    // the same amount, so the shift follows the tilted picture.
    const double v = angles.pitch * (-1.0 / gauge::kPitchDegreesPerImageHeight);
    const double bank = toRadians(angles.bank);
    return {static_cast<irr::s32>(centre.X - v * std::sin(bank) * imageHeight),
            static_cast<irr::s32>(centre.Y - v * std::cos(bank) * imageHeight)};
}

AttitudeIndicator::AttitudeIndicator(InstrumentContext* context)
    : FramedInstrument(context),
      backMask_(loadTexture(context, media::kGaugeBackBack)),
      bezel_(loadTexture(context, media::kGaugeBackAlpha)),
      skyAndGround_(loadTexture(context, "media/altivuebg_back.png")),
      ring_(loadTexture(context, "media/altivue_back.png")),
      pitchImage_(loadTexture(context, "media/altivue.png")),
      symbol_(loadTexture(context, "media/altivue_top.png")) {}

void AttitudeIndicator::render(irr::core::recti& viewport) {
    // Without a usable attitude the picture stays level under the failure flag.
    const std::optional<AttitudeAngles> reading = readAttitude(context_->sensorManager.get());
    const AttitudeAngles angles = reading.value_or(AttitudeAngles{});
    RoundFace face(context_, viewport);
    face.drawFace(skyAndGround_, angles.bank);
    const irr::core::dimension2di faceSize = face.faceSize();
    const irr::s32 pitchWidth = static_cast<irr::s32>(faceSize.Width * gauge::kPitchImageScale);
    // The same height goes into pitchImageCentre() and into the draw call. If they differed, the
    // pitch shift would no longer match the scale of the image.
    const irr::s32 pitchHeight = static_cast<irr::s32>(faceSize.Height * gauge::kPitchImageScale);
    drawTexture(*context_->renderer2D, pitchImage_, pitchImageCentre(face.centre(), pitchHeight, angles), pitchWidth,
                pitchHeight, {0.5f, 0.5f}, angles.bank);
    face.drawFace(ring_, angles.bank);
    face.setColor(background_);
    face.drawSquare(backMask_);
    // Back to white, or the bezel would take on the background colour of the mask.
    face.setColor(0xffffffff);
    face.drawSquare(bezel_);
    drawTexture(*context_->renderer2D, symbol_, face.centre(), face.width(), face.height(), {0.5f, 0.5f}, 0);
    face.end();
    // Comes after the picture, so that the flag lies on top of it.
    if (!reading) face.drawFlag(L"ATT");
    drawOutline(face.square());
}

// ---- Factory ----

AttitudeIndicatorFactory::AttitudeIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "AttitudeIndicator", {"media/attitude_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* AttitudeIndicatorFactory::createPanel() {
    return adopt(new AttitudeIndicator(context_));
}

}  // namespace altivue
