/*
 * Draws a round speed dial and provides its factory. The factory turns the current aircraft
 * profile into a SpeedScale in knots, and the panel's constructor converts that to km/h if the
 * screen is metric. Each render draws the marks, labels, captions and arcs first, then the needle
 * from a fresh reading, then the mask, the bezel and, without a reading, the flag. Marks, arcs and
 * needle all get their angle from dialAngle, so the speed passed to it has to be in the unit of
 * scale_.
 */
#include "instruments/SpeedIndicator.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/DrawnRecord.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {

constexpr irr::s32 kTickWidth = 27;
const irr::video::SColor kVneColor(0xffc80028);
const irr::video::SColor kVsseColor(0xff0080ff);
const irr::video::SColor kGreenArc(0xff007d32);
const irr::video::SColor kYellowArc(0xffffe11f);
const irr::video::SColor kGroundSpeedText(0xffff0000);
const wchar_t* const kGroundSpeedLabel = L"GroundSpeed";
const irr::video::SColor kUnitText(0xffd0d0d0);
// Captions above and below the hub, in heights of the dial, at most this wide and high.
constexpr double kCaptionOffset = 0.13;
constexpr double kCaptionWidth = 0.36;
constexpr double kCaptionHeight = 1.0 / 16;
constexpr float kArcStep = 5.0f;

// Passes -1 through unchanged, as it marks a speed that is not given; other values are cut to
// whole km/h, so 100 knots become 185.
int toMetricSpeed(int knots) {
    return knots == -1 ? -1 : static_cast<int>(knots * gauge::kKmhPerKnot);
}
// Goes to the next ten above the converted value, even from an exact ten: 200 knots are 370 km/h
// and give 380. The result stays a multiple of 10, which the tick loop relies on for its long and
// short ticks.
int toMetricScaleEnd(int knots) {
    return (static_cast<int>(knots * gauge::kKmhPerKnot) / 10 + 1) * 10;
}

}  // namespace

SpeedScale SpeedScale::fromProfile(const AircraftData* profile) {
    SpeedScale scale;
    if (!profile) return scale;
    // A stored profile may hold any number (the file is text): the dial and its per-frame marks stay within
    // the speeds a profile can give.
    const auto bounded = [](int speed) { return std::clamp(speed, -1, AircraftData::kMaxSpeed); };
    // The dial starts at 70% of Vso and ends at Vne, both rounded to the nearest ten: Vso 40 gives
    // 28 and so 30, Vne 158 gives 160. A speed of -1 rounds to 0, so neither end is negative.
    scale.scaleMin = static_cast<int>(bounded(profile->Vso) * 0.7f / 10 + 0.5f) * 10;
    scale.scaleMax = static_cast<int>(bounded(profile->Vne) / 10.0 + 0.5) * 10;
    scale.Vs = bounded(profile->Vs);
    scale.Vno = bounded(profile->Vno);
    scale.Vne = bounded(profile->Vne);
    scale.Vsse = bounded(profile->Vsse);
    scale.Vso = bounded(profile->Vso);
    scale.Vfe = bounded(profile->Vfe);
    return scale;
}

SpeedScale SpeedScale::toMetric() const {
    SpeedScale metric;
    metric.scaleMin = toMetricScaleEnd(scaleMin);
    metric.scaleMax = toMetricScaleEnd(scaleMax);
    metric.Vs = toMetricSpeed(Vs);
    metric.Vno = toMetricSpeed(Vno);
    metric.Vne = toMetricSpeed(Vne);
    metric.Vsse = toMetricSpeed(Vsse);
    metric.Vso = toMetricSpeed(Vso);
    metric.Vfe = toMetricSpeed(Vfe);
    return metric;
}

// Returns the speed in knots, or nothing if the record is not usable or its speed is negative. The
// caller converts the unit.
std::optional<double> readSpeed(SensorManager* sensors, bool groundSpeed) {
    // A negative speed is the producer's mark of a speed it does not know.
    if (groundSpeed) {
        const auto* record = ownShipOf(sensors).groundSpeed().usable();
        if (!record || record->groundSpeed < 0) return std::nullopt;
        return record->groundSpeed;
    }
    const auto* record = ownShipOf(sensors).airSpeed().usable();
    if (!record || record->airSpeed < 0) return std::nullopt;
    return record->airSpeed;
}

// The unit of the scale is settled here, while render asks the screen in each frame. After a
// change of unit the panel has to be created anew for needle and scale to agree.
SpeedIndicator::SpeedIndicator(InstrumentContext* context, const SpeedSettings& settings, const SpeedScale& scale)
    : context_(context),
      settings_(settings),
      scale_(context->screen->isMetric() ? scale.toMetric() : scale),
      background_(context->skin ? context->skin->getNamedColor("bg") : irr::video::SColor(0xff000000)),
      backMask_(loadTexture(context, media::kGaugeBackBack)),
      bezel_(loadTexture(context, media::kGaugeBackAlpha)),
      needle_(loadTexture(context, media::kLongNeedle)),
      tick_(loadTexture(context, "media/roundline.png")),
      white_(loadTexture(context, "media/white.png")) {
    // drawScale divides by deltaDesc to choose its labels, so 0 must not get through. The value -1
    // is kept and means a label at every tick, as far as there is room.
    if (settings_.deltaDesc == 0) settings_.deltaDesc = 20;
}

double SpeedIndicator::dialAngle(double speed) const {
    return gauge::speedDialAngle(speed, scale_.scaleMin, scale_.scaleMax, settings_.exponent);
}

void SpeedIndicator::drawScale(const irr::core::recti& inner) {
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    Renderer2D& renderer = *context_->renderer2D;
    const irr::core::recti remembered = driver->getViewPort();
    driver->setViewPort(inner);
    const irr::s32 c = inner.getWidth() / 2;
    // Dial angles run clockwise from the top. Angle 0 becomes 90 degrees and gives (c, c -
    // radius), straight up; angle 90 becomes 180 and gives (c + radius, c), to the right. The
    // result is relative to the corner of inner.
    const auto point = [this, c](double speed, double radius) {
        const double a = (dialAngle(speed) + 90.0) * 3.14159265358979323846 / 180.0;
        return irr::core::vector2di(static_cast<irr::s32>(c - radius * std::cos(a)),
                                    static_cast<irr::s32>(c - radius * std::sin(a)));
    };
    const auto tick = [&](double speed, double from, irr::video::SColor color) {
        renderer.setColor(color);
        renderer.drawLine(tick_, point(speed, from * c), point(speed, 0.95 * c), kTickWidth, 0.5f);
    };

    irr::core::recti lastLabel(0, 0, 0, 0);
    for (int s = scale_.scaleMin; s <= scale_.scaleMax; s += 5) {
        // Vne and Vsse get their coloured ticks after the loop, where they need not be multiples
        // of 5. Tens get the longer tick, starting further in.
        if (s != scale_.Vne && s != scale_.Vsse) tick(s, s % 10 == 0 ? 0.75 : 0.85, 0xffffffff);
        // Labels are counted from the scale's start and not from 0: with a start of 30 and a step
        // of 20 they read 30, 50, 70.
        if (settings_.deltaDesc != -1 && (s - scale_.scaleMin) % settings_.deltaDesc != 0) continue;
        const std::wstring label = intToWideString(s);
        const irr::core::dimension2di size = measureText(context_, label);
        // Half the label's diagonal is the furthest its corners reach from its centre, so moving
        // the centre in by d keeps it clear of the long ticks at any angle. A label of 40 by 30
        // has d = 25; with c = 200 its centre lies at radius 150 - 25 = 125.
        const double d = std::sqrt(static_cast<double>(size.Width * size.Width + size.Height * size.Height)) / 2;
        const irr::core::vector2di centre = point(s, 0.75 * c - d) + inner.UpperLeftCorner;
        const irr::core::recti rect(centre.X - size.Width / 2, centre.Y - size.Height / 2, centre.X + size.Width / 2,
                                    centre.Y + size.Height / 2);
        // Compares with the last label drawn, not the last one tried, because a skipped label
        // leaves lastLabel alone. Crowded labels thus thin out until one fits; boxes that merely
        // touch do not count as overlapping.
        const bool overlaps = rect.UpperLeftCorner.X < lastLabel.LowerRightCorner.X &&
                              lastLabel.UpperLeftCorner.X < rect.LowerRightCorner.X &&
                              rect.UpperLeftCorner.Y < lastLabel.LowerRightCorner.Y &&
                              lastLabel.UpperLeftCorner.Y < rect.LowerRightCorner.Y;
        if (overlaps) continue;
        // The label's rectangle is in screen coordinates, having had inner's corner added, so the
        // text needs the outer viewport; the next tick needs inner again.
        driver->setViewPort(remembered);
        drawCentredText(context_, label, rect, 0xffffffff, &inner);
        driver->setViewPort(inner);
        lastLabel = rect;
    }
    // The test leaves out speeds that are not given, which are -1.
    if (scale_.Vne > 0) tick(scale_.Vne, 0.75, kVneColor);
    if (scale_.Vsse > 0) tick(scale_.Vsse, 0.75, kVsseColor);
    // The captions lie above and below the needle's hub, inside the ring of labels.
    // In a font small enough to stay inside the ring of labels (the skin's font without a font set).
    const auto caption = [&](const std::wstring& text, double below, irr::video::SColor color) {
        irr::gui::IGUIFont* font = context_->device->getGUIEnvironment()->getSkin()->getFont();
        // The font set picks a size for the caption's length and the space allowed: on a face of
        // 320 pixels that is 115 by 20. Without a set, or if it yields no font, the skin's font
        // stays; with neither, the caption is left out.
        if (FontSet* set = context_->screen->getFontSet(false))
            if (set->getSizeCount() > 0)
                if (irr::gui::IGUIFont* fitting = set->getFont(set->pickSize(
                        static_cast<irr::s32>(text.size()), static_cast<irr::s32>(kCaptionWidth * inner.getWidth()),
                        static_cast<irr::s32>(kCaptionHeight * inner.getHeight()))))
                    font = fitting;
        if (!font) return;
        const irr::core::dimension2du size = font->getDimension(text.c_str());
        const irr::core::vector2di at =
            inner.getCenter() + irr::core::vector2di(0, static_cast<irr::s32>(below * inner.getHeight()));
        const irr::s32 w = static_cast<irr::s32>(size.Width), h = static_cast<irr::s32>(size.Height);
        driver->setViewPort(remembered);
        const irr::core::recti box(at.X - w / 2 - 1, at.Y - h / 2 - 1, at.X + w / 2 + 1, at.Y + h / 2 + 1);
        font->draw(text.c_str(), box, color, true, true, nullptr);
        // Gets the same font, box and flags as the draw call above, so that the record matches
        // what is on the screen; change both together.
        noteDrawnText(font, text.c_str(), box, true, true, nullptr);
        driver->setViewPort(inner);
    };
    if (settings_.useGroundSpeed) caption(kGroundSpeedLabel, -kCaptionOffset, kGroundSpeedText);
    caption(context_->screen->isMetric() ? L"KM/H" : L"KT", kCaptionOffset, kUnitText);
    // Arcs on the circle of radius c; drawArc counts its angles from the left, so a dial angle is +90.
    const auto arc = [&](int from, int to, double thickness, irr::video::SColor color) {
        renderer.setColor(color);
        renderer.drawArc(white_, {c, c}, static_cast<irr::s32>(std::round(c * thickness)), static_cast<irr::f32>(c),
                         static_cast<irr::f32>(dialAngle(from) + 90.0), static_cast<irr::f32>(dialAngle(to) + 90.0),
                         kArcStep, 0.5f);
    };
    // The white arc is twice as thick as the others and comes first, so it still shows beside the
    // green one where they overlap. With c = 128 the thicknesses are 30 and 15.
    arc(scale_.Vso, scale_.Vfe, 0.234375, 0xffffffff);
    arc(scale_.Vs, scale_.Vno, 0.1171875, kGreenArc);
    arc(scale_.Vno, scale_.Vne, 0.1171875, kYellowArc);
    // Colour and viewport are shared state: render goes on drawing after this and expects white
    // and the viewport it had before.
    renderer.setColor(0xffffffff);
    driver->setViewPort(remembered);
}

void SpeedIndicator::render(irr::core::recti& viewport) {
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    const FlatFilter filter(context_->renderer2D.get());
    toCenteredSquare(viewport);
    const irr::s32 W = viewport.getWidth(), H = viewport.getHeight();
    const irr::s32 fw = static_cast<irr::s32>(W * gauge::kFaceScale), fh = static_cast<irr::s32>(H * gauge::kFaceScale);
    // Taking the same margin from opposite sides keeps the face centred; if the margin is odd,
    // inner comes out one pixel larger than fw.
    const irr::core::recti inner(viewport.UpperLeftCorner.X + (W - fw) / 2, viewport.UpperLeftCorner.Y + (H - fh) / 2,
                                 viewport.LowerRightCorner.X - (W - fw) / 2,
                                 viewport.LowerRightCorner.Y - (H - fh) / 2);
    driver->draw2DRectangle(0xff000000, inner);
    drawScale(inner);

    // Without a usable speed the needle parks at the scale's start under the failure flag.
    const std::optional<double> reading = readSpeed(context_->sensorManager.get(), settings_.useGroundSpeed);
    double speed = reading.value_or(0.0);
    if (context_->screen->isMetric()) speed *= gauge::kKmhPerKnot;
    RoundFace face(context_, viewport);
    // The dial angle grows clockwise, and drawFace is given the negated angle.
    face.drawFace(needle_, static_cast<irr::f32>(-dialAngle(speed)));
    face.end();
    face.setColor(background_);
    face.drawSquare(backMask_);
    face.setColor(0xffffffff);
    face.drawSquare(bezel_);
    // Comes last so that the mask and the bezel cannot cover the flag.
    if (!reading) face.drawFlag(L"SPD");
}

// ---- Factory ----

SpeedIndicatorFactory::SpeedIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Ground/AirSpeedIndicator", {"media/speed_preview.png"},
                        {{"useGroundSpeed", "Use GroundSpeed instead of Airspeed", "0", kCheckBoxRow},
                         {"speedFallOff", "Dash density at low speeds: ", "1.0", kDecimalRow},
                         {"deltaDesc", "Difference between descriptions: ", "20", kIntegerRow}},
                        kNoSlots, SensorSlots::Always) {}

void SpeedIndicatorFactory::load(IniFile& ini, const std::string& section) {
    settings_.useGroundSpeed = isSet(ini.getValue(section, "useGroundSpeed"));
    const double exponent = toDouble(ini.getValue(section, "speedFallOff"));
    // Zero, negative, infinite and NaN exponents fall back to the default of SpeedSettings, since
    // the file may hold any text. deltaDesc is taken as it is; the panel's constructor deals with
    // 0.
    settings_.exponent = exponent > 0 && std::isfinite(exponent) ? exponent : SpeedSettings{}.exponent;
    settings_.deltaDesc = toInt(ini.getValue(section, "deltaDesc"));
}

// Applies the same test as load, so a value that load would silently replace is refused here with
// a reason. Keep the two conditions alike. The reason is written only on refusal.
bool SpeedIndicatorFactory::accept(IniFile& ini, const std::string& section, std::string& reason) {
    const double exponent = toDouble(ini.getValue(section, "speedFallOff"));
    if (exponent > 0 && std::isfinite(exponent)) return true;
    reason = "The dash density must be above 0.";
    return false;
}

// The profile is read once, at creation, so a panel keeps its scale when another aircraft is
// chosen later. Without a manager the profile is null and the scale keeps the defaults of
// SpeedScale.
IPanel* SpeedIndicatorFactory::createPanel() {
    const AircraftManager* aircraft = context_->aircraftManager.get();
    const AircraftData* profile = aircraft ? aircraft->getAircraft(aircraft->getCurrentIndex()) : nullptr;
    return adopt(new SpeedIndicator(context_, settings_, SpeedScale::fromProfile(profile)));
}

}  // namespace altivue
