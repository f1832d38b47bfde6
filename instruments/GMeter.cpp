/*
 * Shows the load factor on a round dial. readLoadFactor() turns the own ship's acceleration record
 * into multiples of g; render() rotates the needle by the gauge scale, prints the same number and
 * raises a flag when there is no usable record. No reading is kept between frames.
 */
#include "instruments/GMeter.h"

#include "core/Geo.h"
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

std::optional<double> readLoadFactor(SensorManager* sensors) {
    const auto* record = ownShipOf(sensors).acceleration().usable();
    if (!record) return std::nullopt;
    // Dividing by negative gravity makes level flight positive: y = -9.81 reads 1 g and y = -19.62
    // reads 2 g.
    return record->y / -kGravity;
}

GMeter::GMeter(InstrumentContext* context)
    : context_(context),
      dial_(loadTexture(context, "media/acc.png")),
      needle_(loadTexture(context, media::kLongNeedle)),
      bezel_(loadTexture(context, media::kGaugeBackAlpha)) {}

void GMeter::render(irr::core::recti& viewport) {
    // Without a usable acceleration the needle parks at 1 g under the failure flag.
    const std::optional<double> reading = readLoadFactor(context_->sensorManager.get());
    const double g = reading.value_or(1.0);
    RoundFace face(context_, viewport);
    face.drawFace(dial_);
    // At 1 g the scale gives 90 - 27 = 63 degrees, between left (0 g) and up.
    face.drawFace(needle_, static_cast<irr::f32>(gauge::gMeterNeedleRotation(g)));
    face.drawSquare(bezel_);
    face.end();
    const irr::core::recti& s = face.square();
    // The text box starts a quarter of the way down, so its middle lies at 62.5% of the square's
    // height.
    const irr::core::recti textRect(s.UpperLeftCorner.X,
                                    static_cast<irr::s32>(0.75 * s.UpperLeftCorner.Y + 0.25 * s.LowerRightCorner.Y),
                                    s.LowerRightCorner.X, s.LowerRightCorner.Y);
    drawCentredText(context_, reading ? toWide(formatNumber(1, g)) : std::wstring(kNoValueText), textRect, 0xffffffff,
                    nullptr);
    if (!reading) face.drawFlag(L"G");
}

// ---- Factory ----

GMeterFactory::GMeterFactory(InstrumentContext* context)
    : InstrumentFactory(context, "G-Meter", {"media/acc_preview.png"}, {}, kNoSlots, SensorSlots::Always) {}

IPanel* GMeterFactory::createPanel() {
    return adopt(new GMeter(context_));
}

}  // namespace altivue
