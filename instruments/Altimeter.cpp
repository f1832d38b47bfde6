#include "instruments/Altimeter.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"

namespace altivue {

namespace {

// Under the hub, above the dial's "x100".
constexpr double kUnitCaptionBelow = 0.12;
const irr::video::SColor kCaptionColor(0xffd0d0d0);

}  // namespace

std::optional<double> readAltitude(SensorManager* sensors) {
    const Reading<Altitude_Data> reading = ownShipOf(sensors).altitude();
    if (reading.isServed()) {
        const auto* record = reading.usable();
        if (!record) return std::nullopt;
        return record->altitude;
    }
    // The altitude of the fix, when the sensor vouches for its fix and the fix carries one.
    const GPS_Data* fix = reading.gps();
    if (!fix || !fix->hasAltitude || reading.gpsLevel() != GOOD) return std::nullopt;
    return fix->altitude;
}

Altimeter::Altimeter(InstrumentContext* context)
    : context_(context),
      bezel_(loadTexture(context, media::kGaugeBackAlpha)),
      dial_(loadTexture(context, "media/alt_bg.png")),
      tenThousands_(loadTexture(context, "media/alt_10000.png")),
      thousands_(loadTexture(context, "media/alt_1000.png")),
      hundreds_(loadTexture(context, media::kLongNeedle)) {}

void Altimeter::render(irr::core::recti& viewport) {
    // Without a usable altitude the hands park at zero under the failure flag.
    const std::optional<double> metres = readAltitude(context_->sensorManager.get());
    const double a = context_->screen->isMetric() ? metres.value_or(0.0) : gauge::metresToFeet(metres.value_or(0.0));
    RoundFace face(context_, viewport);
    const double turn = gauge::kAltimeterHundredsTurn;
    face.drawFace(dial_);
    // The dial counts hundreds of whatever unit is set: it says which.
    face.drawCaption(context_->screen->isMetric() ? L"M" : L"FT", kUnitCaptionBelow, kCaptionColor);
    face.drawFace(tenThousands_, static_cast<irr::f32>(gauge::altimeterHandRotation(a, turn * 100)));
    face.drawFace(thousands_, static_cast<irr::f32>(gauge::altimeterHandRotation(a, turn * 10)));
    face.drawFace(hundreds_, static_cast<irr::f32>(gauge::altimeterHandRotation(a, turn)));
    face.drawSquare(bezel_);
    face.end();
    if (!metres) face.drawFlag(L"ALT");
}

// ---- Factory ----

AltimeterFactory::AltimeterFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Altimeter", {"media/alt_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* AltimeterFactory::createPanel() {
    return adopt(new Altimeter(context_));
}

}  // namespace altivue
