/*
 * Draws a battery symbol whose coloured part is as wide as the charge level and opens a message
 * with details when it is pressed. render() and onEvent() each ask the sensor manager for the
 * state afresh and treat a missing manager as an unknown state. render() leaves the fitted
 * rectangle in touch_, and onEvent() tests presses against it, so a press counts where the symbol
 * was last drawn. The colour and the text come from functions that use nothing but their
 * arguments.
 */
#include "instruments/BatteryPanel.h"

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "instruments/WarningLamp.h"
#include "platform/Battery.h"
#include "sensors/SensorManager.h"
#include "ui/CMBox.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace altivue {

namespace {

// Rates closer to 0 than this (level per second) count as steady.
constexpr double kSteadyRate = 0.000001;

// Rounds and limits to 0 to 255, which lets the colour ramps run past both ends.
irr::u32 channel(double value) {
    return static_cast<irr::u32>(std::clamp<long>(std::lround(value), 0, 255));
}

// Both parts are cut off, not rounded: 2.75 gives "2 hours 45 min", and 1.99 gives 59 minutes, so
// that the minutes do not reach 60.
std::string hoursAndMinutes(double hours) {
    const std::int32_t whole = static_cast<std::int32_t>(hours);
    return intToString(whole) + " hours " + intToString(static_cast<std::int32_t>((hours - whole) * 60)) + " min";
}

}  // namespace

irr::video::SColor batteryFillColor(double level) {
    // Two overlapping ramps: red fades out towards 0.8 while green rises from 0.2. At 0.5 both are
    // 255, at 0.3 red is 425, cut to 255, and green is 85.
    return irr::video::SColor(255, channel(-850 * (level - 0.8)), channel(850 * (level - 0.2)), 0);
}

std::wstring batteryStatusText(std::int32_t state, double level, bool hasRate, double rate, double nowSeconds,
                               double sampleSeconds) {
    std::string text = "Battery Status: ";
    if (state == kBatteryUnknown) {
        text += "unknown";
    } else {
        // Adding 0.5 before the cut rounds to whole percent: 0.756 becomes 76.
        text += intToString(static_cast<std::int32_t>(level * 100 + 0.5)) + "%\n";
        text += state == kBatteryUnplugged ? "no external power connected" : "external power connected";
        text += "\n";
    }
    // Independent of the state above: a known rate is reported even when the state is unknown.
    if (hasRate) {
        text += "\nLast measurement (" + formatNumber(2, (nowSeconds - sampleSeconds) / 60.0) + " minutes ago):\n";
        // Within the steady band only the age of the measurement is shown. The band also keeps the
        // divisors below away from 0, so a level from 0 to 1 gives at most about 277 hours.
        if (rate > kSteadyRate) {
            // A stream keeps six significant digits, so a slow 0.00002 per second still reads as
            // 0.002 %.
            std::ostringstream percent;
            percent << rate * 100;
            text += "Charging with: " + percent.str() + " % per second\n";
            // Level 0.5 at 0.0001 per second needs 5000 seconds, shown as "1 hours 23 min".
            text += "Time until fully charged: " + hoursAndMinutes((1 - level) / rate / 3600);
        } else if (rate < -kSteadyRate) {
            // The negative factor turns the falling rate into a positive figure: -0.00005 per
            // second is 18 % per hour.
            text += "Discharging with: " + formatNumber(2, rate * -100 * 3600) + " % per hour\n";
            text += "Time remaining: " + hoursAndMinutes(level / -rate / 3600);
        }
    }
    return toWide(text);
}

BatteryPanel::BatteryPanel(InstrumentContext* context)
    : context_(context),
      charging_(loadTexture(context, media::kBatteryCharging)),
      color_(loadTexture(context, media::kBatteryColor)),
      light_(loadTexture(context, media::kBatteryLight)),
      shadow_(loadTexture(context, media::kBatteryShadow)),
      unknown_(loadTexture(context, media::kBatteryUnknown)) {}

void BatteryPanel::render(irr::core::recti& viewport) {
    // Writes through the reference, so the caller's rectangle shrinks to the symbol as well.
    viewport = fitToAspectRatio(viewport, kBatteryAspectRatio);
    touch_ = viewport;
    const irr::s32 width = viewport.getWidth(), height = viewport.getHeight();
    const irr::core::vector2di& topLeft = viewport.UpperLeftCorner;
    SensorManager* sensors = context_->sensorManager.get();
    const std::int32_t state = sensors ? sensors->getBatteryState() : kBatteryUnknown;
    // The unknown state also covers a missing sensor manager, so sensors is not null where the
    // level is read. The clamp keeps both parts of the fill inside the symbol.
    const double level = state == kBatteryUnknown ? 0.0 : std::clamp(sensors->getBatteryLevel(), 0.0, 1.0);
    const float u = static_cast<float>(level);

    Renderer2D& renderer = *context_->renderer2D;
    // Clamping stops the opposite edge of a texture from bleeding in at the borders. The renderer
    // is shared through the context, so repeat is set again at the end.
    renderer.setTextureWrap(irr::video::ETC_CLAMP_TO_EDGE, irr::video::ETC_CLAMP_TO_EDGE);
    drawTexture(renderer, shadow_, topLeft, width, height, {0, 0}, 0);

    const irr::s32 filled = static_cast<irr::s32>(std::lround(level * width));
    // Each part shows the same share of the texture as it covers of the width, so nothing is
    // squeezed. At width 200 and level 0.25 the left 50 pixels are tinted and the other 150 are
    // drawn in white.
    renderer.setTextureCoords(0, 0, u, 0, 0, 1, u, 1);
    renderer.setColor(batteryFillColor(level));
    drawTexture(renderer, color_, topLeft, filled, height, {0, 0}, 0);
    renderer.setTextureCoords(u, 0, 1, 0, u, 1, 1, 1);
    renderer.setColor(0xffffffff);
    drawTexture(renderer, color_, {static_cast<irr::s32>(std::lround(topLeft.X + level * width)), topLeft.Y},
                static_cast<irr::s32>(std::lround((1 - level) * width)), height, {0, 0}, 0);
    // The overlays cover the whole symbol and need the full texture range again.
    renderer.setTextureCoords(0, 0, 1, 0, 0, 1, 1, 1);
    drawTexture(renderer, light_, topLeft, width, height, {0, 0}, 0);
    if (state == kBatteryUnknown) drawTexture(renderer, unknown_, topLeft, width, height, {0, 0}, 0);
    if (state == kBatteryCharging) drawTexture(renderer, charging_, topLeft, width, height, {0, 0}, 0);
    renderer.setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
}

// Returns false only for a press inside the symbol.
bool BatteryPanel::onEvent(const irr::SEvent& event) {
    if (!isPressInside(event, touch_)) return true;
    SensorManager* sensors = context_->sensorManager.get();
    const std::int32_t state = sensors ? sensors->getBatteryState() : kBatteryUnknown;
    double rate = 0;
    const bool hasRate = sensors && sensors->getBatteryDrainRate(rate);
    // The clock runs in milliseconds and is divided to match the sample time in seconds.
    const std::wstring text = batteryStatusText(state, sensors ? sensors->getBatteryLevel() : 0.0, hasRate, rate,
                                                static_cast<double>(getMilliseconds()) / 1000.0,
                                                sensors ? sensors->getLastBatterySampleTime() : 0.0);
    // Ok is the only answer and needs no reaction, so the pointer is not kept.
    new CMBox(context_->device, text.c_str(), L"Ok", nullptr, -1, -1, true, 0.75f, 0.75f);
    return false;
}

// ---- Factory ----

BatteryPanelFactory::BatteryPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "BatteryPanel",
                        {media::kBatteryShadow, media::kBatteryColor, media::kBatteryLight, media::kBatteryUnknown}, {},
                        kNoSlots, SensorSlots::Always) {}

IPanel* BatteryPanelFactory::createPanel() {
    return adopt(new BatteryPanel(context_));
}

// Stacks the preview textures in list order in the symbol's own shape, without the split into a
// tinted and a white part.
void BatteryPanelFactory::drawPreview(const irr::core::recti& rect) {
    const irr::core::recti r = fitToAspectRatio(rect, kBatteryAspectRatio);
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setTextureWrap(irr::video::ETC_CLAMP_TO_EDGE, irr::video::ETC_CLAMP_TO_EDGE);
    for (irr::video::ITexture* texture : previews_)
        drawTexture(renderer, texture, r.UpperLeftCorner, r.getWidth(), r.getHeight(), {0, 0}, 0);
    renderer.setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
}

}  // namespace altivue
