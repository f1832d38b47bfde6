/*
 * Draws the turn coordinator from two sensor readings and builds its panels from one ini switch.
 * Each frame asks afresh for the turn rate and the sideways acceleration, which can fail
 * separately: without an acceleration the ball is left out, without a rate the symbol is drawn
 * level and the TURN flag goes up. The factory's load stores the text switch and createPanel hands
 * it over by value, so load must come first to have an effect on a panel.
 */
#include "instruments/TurnRateIndicator.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Renderer2D.h"

namespace altivue {

// An unusable record gives an empty optional, not 0, so that render can tell a failed sensor from
// straight flight.
std::optional<double> readTurnRate(SensorManager* sensors) {
    const auto* record = ownShipOf(sensors).turnRate().usable();
    if (!record) return std::nullopt;
    return record->turnRate;
}

std::optional<double> readSidewaysAcceleration(SensorManager* sensors) {
    const auto* record = ownShipOf(sensors).acceleration().usable();
    if (!record) return std::nullopt;
    return gauge::sidewaysAcceleration(record->x, record->y, record->z);
}

std::wstring turnRateText(double rate) {
    // The degree sign as its Latin-1 byte.
    return toWide(formatNumber(1, rate) + " \xb0/s");
}

TurnRateIndicator::TurnRateIndicator(InstrumentContext* context, bool drawText)
    : context_(context),
      drawText_(drawText),
      bezel_(loadTexture(context, media::kGaugeBackAlpha)),
      dial_(loadTexture(context, "media/turn_bg.png")),
      plane_(loadTexture(context, "media/turn_plane.png")),
      ball_(loadTexture(context, "media/turn_ball.png")) {}

void TurnRateIndicator::render(irr::core::recti& viewport) {
    SensorManager* sensors = context_->sensorManager.get();
    const std::optional<double> sideways = readSidewaysAcceleration(sensors);
    // Without a usable rate the symbol stays level under the failure flag.
    const std::optional<double> reading = readTurnRate(sensors);
    const double rate = reading.value_or(0.0);
    RoundFace face(context_, viewport);
    face.drawSquare(bezel_);
    face.drawFace(dial_);
    if (sideways) {
        const irr::core::dimension2di size = face.faceSize();
        // The ball texture is drawn as large as the face and shifted as a whole. turnBallOffset
        // gives a fraction of the face width, so 0.1 on a face 200 pixels wide moves it 20 pixels.
        const irr::s32 offset = static_cast<irr::s32>(gauge::turnBallOffset(*sideways) * face.width());
        drawTexture(*context_->renderer2D, ball_, face.centre() + irr::core::vector2di(offset, 0), size.Width,
                    size.Height, {0.5f, 0.5f}, 0);
    }
    face.drawFace(plane_, static_cast<irr::f32>(gauge::turnSymbolRotation(rate)));
    face.end();
    if (!reading) face.drawFlag(L"TURN");
    // The flag above is shown with or without the text.
    if (!drawText_) return;
    const std::wstring text = reading ? turnRateText(rate) : std::wstring(kNoValueText);
    const irr::core::dimension2di size = measureText(context_, text);
    const irr::core::recti& s = face.square();
    // Centres the text across the face: 60 pixels wide on a face 200 wide, it starts 70 pixels
    // from the left edge.
    const irr::s32 left = static_cast<irr::s32>(s.UpperLeftCorner.X + face.width() * 0.5 - size.Width * 0.5);
    const irr::s32 top = static_cast<irr::s32>(s.UpperLeftCorner.Y + face.height() * 0.25);
    drawCentredText(context_, text, irr::core::recti(left, top, left + size.Width, top + size.Height), 0xffffffff,
                    nullptr);
}

// ---- Factory ----

TurnRateIndicatorFactory::TurnRateIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "TurnCoordinator", {"media/turn_preview.png"},
                        {{"DrawText?", "Draw turnrate text", "1", kCheckBoxRow}}, 2, SensorSlots::OkOnly) {}

void TurnRateIndicatorFactory::load(IniFile& ini, const std::string& section) {
    drawText_ = isSet(ini.getValue(section, "DrawText?"));
}

IPanel* TurnRateIndicatorFactory::createPanel() {
    return adopt(new TurnRateIndicator(context_, drawText_));
}

}  // namespace altivue
