/*
 * Draws a slip strip as a panel and provides the factory that configures and creates it. Each
 * render reads the sideways acceleration and the turn rate afresh, fits the strip into the panel,
 * then places a ball from the first value and a marker from the second. No reading is kept between
 * frames; the panel holds just its context, settings and textures. The factory's load sets the
 * colours and the text switch that createPanel copies into a new panel, so load has to come first.
 */
#include "instruments/SlipIndicator.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "instruments/TurnRateIndicator.h"
#include "sensors/SensorManager.h"
#include "ui/FailureFlag.h"
#include "ui/Renderer2D.h"

namespace altivue {

// Trims only the side that is too long, so at most one inset is set. At 747:142 a panel of 400 by
// 100 is too tall: insetY is 50 - 38.02 + 0.5, cut to 12, which leaves a strip of 400 by 76. A
// height of 0 skips the divisions and keeps both insets 0.
SlipStrip slipStripInsets(irr::s32 width, irr::s32 height) {
    const float ratio = gauge::kSlipStripRatio;
    SlipStrip strip;
    const float m = static_cast<float>(width);
    const float t = static_cast<float>(height);
    if (height > 0 && m / t > ratio)
        strip.insetX = static_cast<irr::s32>(m * 0.5f - t * ratio * 0.5f + 0.5f);
    else if (height > 0 && m / t < ratio)
        strip.insetY = static_cast<irr::s32>(t * 0.5f - m / ratio * 0.5f + 0.5f);
    return strip;
}

SlipIndicator::SlipIndicator(InstrumentContext* context, bool drawText, irr::video::SColor textColor,
                             irr::video::SColor fillColor)
    : context_(context),
      drawText_(drawText),
      textColor_(textColor),
      fillColor_(fillColor),
      strip_(loadTexture(context, "media/slip_bg.png")),
      ball_(loadTexture(context, "media/slip_top.png")),
      marker_(loadTexture(context, "media/slip_bot.png")) {}

void SlipIndicator::render(irr::core::recti& viewport) {
    SensorManager* sensors = context_->sensorManager.get();
    // Missing values leave the ball and the marker centred under the failure flag.
    const std::optional<double> slip = readSidewaysAcceleration(sensors);
    const std::optional<double> reading = readTurnRate(sensors);
    const double sideways = slip.value_or(0.0);
    const double rate = reading.value_or(0.0);
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    Renderer2D& renderer = *context_->renderer2D;
    const FlatFilter filter(&renderer);

    const irr::s32 x1 = viewport.UpperLeftCorner.X, y1 = viewport.UpperLeftCorner.Y;
    const irr::s32 m = viewport.getWidth(), t = viewport.getHeight();
    const SlipStrip strip = slipStripInsets(m, t);
    const irr::s32 L = strip.insetX, T = strip.insetY;
    const irr::s32 fw = m - 2 * L, fh = t - 2 * T;
    const irr::s32 cx = m / 2, cy = t / 2;
    // Drawing the symbols 2 * k wide keeps them symmetric about their x position when K is odd. A
    // strip 76 high gives K = 34 and k = 17.
    const irr::s32 K = static_cast<irr::s32>(fh * 0.45), k = K / 2;

    driver->draw2DRectangle(fillColor_, irr::core::recti(x1 + L, y1 + T, x1 + m - L, y1 + t - T));
    // From here on coordinates count from the panel's corner; the fill above still needed x1 and
    // y1.
    driver->setViewPort(viewport);
    renderer.setColor(0xffffffff);
    // The texture is drawn as a square of the strip's width, placed so that the band below its top
    // edge, kSlipBandFraction of the strip's height, is centred on the panel.
    drawTexture(renderer, strip_, {L, cy - static_cast<irr::s32>(fh * gauge::kSlipBandFraction + 0.5) / 2}, fw, fw,
                {0, 0}, 0);
    // A value of 1 reaches the strip's end: at fw = 400, 0.25 moves the ball 50 pixels to the
    // right.
    const irr::s32 ballX = static_cast<irr::s32>(sideways * fw * 0.5) + cx;
    drawTexture(renderer, ball_, {ballX - k, T}, 2 * k, K, {0, 0}, 0);
    const float units = static_cast<float>(gauge::slipMarkerUnits(rate));
    const irr::s32 markerX = static_cast<irr::s32>(fw * units / static_cast<float>(gauge::kSlipUnits)) + cx;
    renderer.setColor(0xff000000);
    drawTexture(renderer, marker_, {markerX - k, (t - T) - K}, 2 * k, K, {0, 0}, 0);
    renderer.setColor(0xffffffff);
    const irr::core::dimension2du screen = driver->getScreenSize();
    // The flag and the text below use screen coordinates, so the whole screen must be the viewport
    // again.
    driver->setViewPort(
        irr::core::recti(0, 0, static_cast<irr::s32>(screen.Width), static_cast<irr::s32>(screen.Height)));
    // One missing value is enough for the flag, while the text depends on the turn rate alone.
    if (!slip || !reading) {
        irr::gui::IGUISkin* skin = context_->device->getGUIEnvironment()->getSkin();
        drawFailureFlag(driver, renderer, loadTexture(context_, media::kWhite),
                        irr::core::recti(x1 + L, y1 + T, x1 + m - L, y1 + t - T), skin ? skin->getFont() : nullptr,
                        L"SLIP");
    }

    if (!drawText_) return;
    const std::wstring text = reading ? turnRateText(rate) : std::wstring(kNoValueText);
    const irr::core::dimension2di size = measureText(context_, text);
    const irr::s32 top = static_cast<irr::s32>(y1 + 0.85 * (t - T));
    // markerX is relative to the panel, hence the added x1; the box leaves 2 pixels on either side
    // of the text.
    const irr::core::recti box(x1 + markerX - size.Width / 2 - 2, top, x1 + markerX + size.Width / 2 + 2,
                               top + size.Height);
    driver->draw2DRectangle(0xff000000, box);
    drawCentredText(context_, text, box, textColor_, nullptr);
}

// ---- Factory ----

SlipIndicatorFactory::SlipIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Slip/Skid Indicator", {"media/slip_preview.png"},
                        {{"Color", "Select Textcolor", "255,255,255,255", kColorRGBARow},
                         {"drawText", "Draw TurnRate", "1", kCheckBoxRow},
                         {"pfdColor", "Select Backgroundcolor", "128,128,128,64", kColorRGBARow}},
                        kNoSlots, SensorSlots::Always) {}

void SlipIndicatorFactory::load(IniFile& ini, const std::string& section) {
    textColor_ = readColor(ini, section, "Color", true);
    drawText_ = isSet(ini.getValue(section, "drawText"));
    fillColor_ = readColor(ini, section, "pfdColor", true);
}

// The panel gets copies of the settings, so a later load changes only panels created after it.
IPanel* SlipIndicatorFactory::createPanel() {
    return adopt(new SlipIndicator(context_, drawText_, textColor_, fillColor_));
}

void SlipIndicatorFactory::drawPreview(const irr::core::recti& rect) {
    irr::core::recti r = rect;
    const float ratio = gauge::kSlipPreviewRatio;
    const float w = static_cast<float>(r.getWidth()), h = static_cast<float>(r.getHeight());
    if (h > 0 && w / h > ratio) {
        const irr::s32 inset = static_cast<irr::s32>(w * 0.5f - h * ratio * 0.5f + 0.5f);
        r.UpperLeftCorner.X += inset;
        r.LowerRightCorner.X -= inset;
    } else if (h > 0) {
        // At 215:59 a rectangle of 430 by 200 gives 100 - 59 + 0.5, cut to 41, so the preview is
        // 118 high. An exact fit also comes here and gets an inset of 0.
        const irr::s32 inset = static_cast<irr::s32>(h * 0.5f - w / ratio * 0.5f + 0.5f);
        r.UpperLeftCorner.Y += inset;
        r.LowerRightCorner.Y -= inset;
    }
    if (!previews_.front()) return;
    context_->renderer2D->setColor(0xffffffff);
    drawTexture(*context_->renderer2D, previews_.front(), r.UpperLeftCorner, r.getWidth(), r.getHeight(), {0, 0}, 0);
}

}  // namespace altivue
