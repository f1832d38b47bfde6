/*
 * Shows the vertical speed as a needle and a number. Each frame takes the reading in metres per
 * second and turns it into feet per minute, the one unit from which both the needle angle and the
 * text are worked out, on the metric dial too. A missing reading leaves the needle at zero,
 * replaces the number and raises the VS flag.
 */
#include "instruments/VerticalSpeedIndicator.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"

#include <cmath>

namespace altivue {

std::optional<double> readVerticalSpeed(SensorManager* sensors) {
    const auto* record = ownShipOf(sensors).verticalSpeed().usable();
    if (!record) return std::nullopt;
    return record->verticalSpeed;
}

// In metric, 500 ft/min gives 500 * 0.3048 / 60 = 2.54, shown as 2.5. Otherwise halves round away
// from zero, and the cast to an integer makes a plain 0 of -0.4.
std::wstring verticalSpeedText(double feetPerMinute, bool metric) {
    if (metric) return toWide(formatNumber(1, feetPerMinute * gauge::kMetresPerFoot / 60.0));
    return intToWideString(static_cast<std::int32_t>(std::round(feetPerMinute)));
}

// The choice of dial_ reads metric_, which works because the class declares metric_ ahead of
// dial_; keep that order.
VerticalSpeedIndicator::VerticalSpeedIndicator(InstrumentContext* context)
    : context_(context),
      metric_(context->screen->isMetric()),
      bezel_(loadTexture(context, media::kGaugeBackAlpha)),
      dial_(loadTexture(context, metric_ ? "media/vsi_bg_m.png" : "media/vsi_bg.png")),
      needle_(loadTexture(context, media::kLongNeedle)) {}

void VerticalSpeedIndicator::render(irr::core::recti& viewport) {
    // Without a usable rate the needle parks at zero under the failure flag.
    const std::optional<double> reading = readVerticalSpeed(context_->sensorManager.get());
    const double rate = gauge::metresPerSecondToFeetPerMinute(reading.value_or(0.0));
    RoundFace face(context_, viewport);
    face.drawFace(dial_);
    face.drawFace(needle_, static_cast<irr::f32>(gauge::vsiNeedleRotation(rate)));
    face.end();

    const std::wstring text =
        reading ? verticalSpeedText(rate, context_->screen->isMetric()) : std::wstring(kNoValueText);
    const irr::core::dimension2di size = measureText(context_, text);
    const irr::core::recti& s = face.square();
    // Puts the text centre three quarters across the square and halfway down: 150, 100 in a square
    // from 0 to 200.
    const irr::s32 cx = static_cast<irr::s32>(s.UpperLeftCorner.X * 0.25 + s.LowerRightCorner.X * 0.75);
    const irr::s32 cy = static_cast<irr::s32>(s.UpperLeftCorner.Y * 0.5 + s.LowerRightCorner.Y * 0.5);
    const irr::core::recti textRect(cx - size.Width / 2, cy - size.Height / 2, cx + size.Width / 2,
                                    cy + size.Height / 2);
    drawCentredText(context_, text, textRect, 0xffffffff, &s);
    // The bezel goes over the text, and the flag over both.
    face.drawSquare(bezel_);
    if (!reading) face.drawFlag(L"VS");
}

// ---- Factory ----

VerticalSpeedIndicatorFactory::VerticalSpeedIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "VerticalSpeedIndicator", {"media/vsi_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* VerticalSpeedIndicatorFactory::createPanel() {
    return adopt(new VerticalSpeedIndicator(context_));
}

}  // namespace altivue
