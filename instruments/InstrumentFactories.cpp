/*
 * Connects the panel sections of an ini store with the instrument panels made from them. A factory
 * gives its previews, dialog rows and slot count to InstrumentFactory, whose configure edits the
 * section and writes accepted values back. configure doesn't touch the factory's members: load has
 * to read the section before createPanel passes those members to a new panel, which otherwise gets
 * their initial values. The preview methods draw through the context's one renderer, so a preview
 * that sets a tint or a wrap mode puts white or repeat back when it is done.
 */
#include "instruments/InstrumentFactories.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/AircraftManager.h"
#include "instruments/Altimeter.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/BatteryPanel.h"
#include "instruments/CheckListPanel.h"
#include "instruments/Compass.h"
#include "instruments/DetailsPanel.h"
#include "instruments/GMeter.h"
#include "instruments/GaugeScales.h"
#include "instruments/GlideInfoPanel.h"
#include "instruments/GliderPanel.h"
#include "instruments/InstrumentContext.h"
#include "instruments/OneSegmentPanel.h"
#include "instruments/RoundFace.h"
#include "instruments/SegmentFrame.h"
#include "instruments/SideViewPanel.h"
#include "instruments/SlipIndicator.h"
#include "instruments/TurnRateIndicator.h"
#include "instruments/VerticalSpeedIndicator.h"
#include "instruments/WarningLamp.h"
#include "sensors/SensorManager.h"
#include "ui/CMBox.h"
#include "ui/Renderer2D.h"
#include "ui/SettingsDialog.h"

#include <cmath>

namespace altivue {

namespace {

// Only the slots' count: no "Sensor<k>" keys.
constexpr int kNoSlots = 0;

// Any non-zero number counts as set, so "2" and "-1" switch a checkbox value on just as "1" does.
bool isSet(const std::string& text) {
    return toInt(text) != 0;
}

// An ARGB colour from the keys name.A (when withAlpha), name.R, name.G and name.B; alpha 255 without.
irr::video::SColor readColor(IniFile& ini, const std::string& section, const std::string& name, bool withAlpha) {
    // The mask keeps the low eight bits, so an out-of-range number wraps instead of spilling into
    // a neighbouring channel: 300 gives 44, 256 gives 0 and -1 gives 255.
    const auto byte = [&](const char* suffix) {
        return static_cast<irr::u32>(toInt(ini.getValue(section, name + suffix))) & 0xffu;
    };
    // Rows of the kColorRGBRow kind are read without alpha and so come out opaque; the slip
    // indicator's two RGBA colours are the ones read with it.
    const irr::u32 alpha = withAlpha ? byte(".A") : 0xffu;
    return irr::video::SColor(alpha, byte(".R"), byte(".G"), byte(".B"));
}

}  // namespace

// ---- InstrumentFactory ----

InstrumentFactory::InstrumentFactory(InstrumentContext* context, std::string name, std::vector<std::string> previews,
                                     std::vector<SettingRow> rows, int slotCount, SensorSlots slots)
    : context_(context), name_(std::move(name)), rows_(std::move(rows)), slotCount_(slotCount), slots_(slots) {
    // The textures keep the order of the paths, and subclasses rely on it: the warning lamp picks
    // its layers by index, the battery panel draws them in sequence.
    for (const std::string& path : previews) previews_.push_back(loadTexture(context, path));
}

// Each call resets the slots, so a sensor assigned earlier is replaced by -1. A count of 2 writes
// SensorCount=2, Sensor0=-1 and Sensor1=-1; a count of 0 writes SensorCount=0 alone.
void InstrumentFactory::writeSensorSlots(IniFile& ini, const std::string& section) const {
    ini.setValue(section, "SensorCount", intToString(slotCount_));
    for (int k = 0; k < slotCount_; ++k) ini.setValue(section, "Sensor" + std::to_string(k), "-1");
}

// Runs the dialog on a scratch store until the user cancels or accept approves the values, then
// copies the row keys back. A factory without rows skips all this and counts as accepted, so its
// slots are still written under either writing policy.
bool InstrumentFactory::configure(IniFile& ini, const std::string& section) {
    bool accepted = true;
    if (!rows_.empty()) {
        // The dialog edits a copy of the section, so a refused value never reaches the store.
        IniFile entered;
        const IniFile::Sections& sections = ini.getSections();
        const auto found = sections.find(section);
        // A section that isn't stored yet leaves the scratch store empty, and the dialog is loaded
        // from that.
        if (found != sections.end())
            for (const auto& [key, value] : found->second) entered.setValue(section, key, value);
        SettingsDialog dialog(context_, section, rows_, "");
        dialog.loadValues(entered);
        SettingsLoopStyle style;
        style.updateSensors = true;
        for (;;) {
            accepted = runSettingsDialog(context_, dialog, style);
            std::string reason;
            // Cancel ends the loop before accept is asked, so values the user gives up are never
            // checked.
            if (!accepted || accept(entered, section, reason)) break;
            // The refused values go back into the dialog, so the user corrects the last entry
            // rather than starting again from the stored one.
            dialog.loadValues(entered);
            new CMBox(context_->device, toWide(reason).c_str(), L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
        }
        // Only keys that belong to a row are copied: the row's key itself, or that key followed by
        // a dot. For the row "Color" this takes Color.R and Color.G but leaves out SensorCount or
        // a key such as Colors. Other keys of the section keep their stored values.
        if (accepted)
            for (const SettingRow& row : rows_)
                for (const auto& [key, value] : entered.getSections().at(section))
                    if (key == row.key || key.rfind(row.key + ".", 0) == 0) ini.setValue(section, key, value);
    }
    // This comes after the dialog and doesn't depend on it for Always: cancelling keeps the old
    // row values but still resets the slots. OkOnly leaves the slots as they were on Cancel.
    if (slots_ == SensorSlots::Always || (slots_ == SensorSlots::OkOnly && accepted)) writeSensorSlots(ini, section);
    return accepted;
}

void InstrumentFactory::drawStretched(const irr::core::recti& rect) {
    if (previews_.empty()) return;
    context_->renderer2D->setColor(0xffffffff);
    drawTexture(*context_->renderer2D, previews_.front(), rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(),
                {0, 0}, 0);
}

// Unlike drawStretched, this works on a copy of the rectangle cut to a square, which keeps round
// gauges round in a wide or tall preview area. A texture that is null draws nothing.
void InstrumentFactory::drawPreview(const irr::core::recti& rect) {
    irr::core::recti square = rect;
    toCenteredSquare(square);
    if (previews_.empty() || !previews_.front()) return;
    context_->renderer2D->setColor(0xffffffff);
    drawTexture(*context_->renderer2D, previews_.front(), square.UpperLeftCorner, square.getWidth(), square.getHeight(),
                {0, 0}, 0);
}

// Every createPanel here returns its panel through this call, so that the panel can find its way
// back to the factory that made it. The factory keeps no pointer to the panel.
IPanel* InstrumentFactory::adopt(IPanel* panel) {
    panel->factory = this;
    return panel;
}

// ---- Round instruments ----

AttitudeIndicatorFactory::AttitudeIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "AttitudeIndicator", {"media/attitude_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* AttitudeIndicatorFactory::createPanel() {
    return adopt(new AttitudeIndicator(context_));
}

// The one factory here with OkOnly: cancelling its dialog keeps the two sensor slots already
// assigned.
TurnRateIndicatorFactory::TurnRateIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "TurnCoordinator", {"media/turn_preview.png"},
                        {{"DrawText?", "Draw turnrate text", "1", kCheckBoxRow}}, 2, SensorSlots::OkOnly) {}

void TurnRateIndicatorFactory::load(IniFile& ini, const std::string& section) {
    drawText_ = isSet(ini.getValue(section, "DrawText?"));
}

IPanel* TurnRateIndicatorFactory::createPanel() {
    return adopt(new TurnRateIndicator(context_, drawText_));
}

// With no rows, configure opens no dialog, returns true and writes SensorCount=1 and Sensor0=-1;
// the attitude, compass and vertical speed factories work the same way.
AltimeterFactory::AltimeterFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Altimeter", {"media/alt_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* AltimeterFactory::createPanel() {
    return adopt(new Altimeter(context_));
}

CompassFactory::CompassFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Compass", {"media/comp_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* CompassFactory::createPanel() {
    return adopt(new Compass(context_));
}

VerticalSpeedIndicatorFactory::VerticalSpeedIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "VerticalSpeedIndicator", {"media/vsi_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* VerticalSpeedIndicatorFactory::createPanel() {
    return adopt(new VerticalSpeedIndicator(context_));
}

GMeterFactory::GMeterFactory(InstrumentContext* context)
    : InstrumentFactory(context, "G-Meter", {"media/acc_preview.png"}, {}, kNoSlots, SensorSlots::Always) {}

IPanel* GMeterFactory::createPanel() {
    return adopt(new GMeter(context_));
}

// ---- Speed indicator ----

SpeedIndicatorFactory::SpeedIndicatorFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Ground/AirSpeedIndicator", {"media/speed_preview.png"},
                        {{"useGroundSpeed", "Use GroundSpeed instead of Airspeed", "0", kCheckBoxRow},
                         {"speedFallOff", "Dash density at low speeds: ", "1.0", kDecimalRow},
                         {"deltaDesc", "Difference between descriptions: ", "20", kIntegerRow}},
                        kNoSlots, SensorSlots::Always) {}

void SpeedIndicatorFactory::load(IniFile& ini, const std::string& section) {
    settings_.useGroundSpeed = isSet(ini.getValue(section, "useGroundSpeed"));
    const double exponent = toDouble(ini.getValue(section, "speedFallOff"));
    // The comparison already fails for NaN, and isfinite rules out infinity. The fallback covers
    // sections that never went through accept, such as one without the key.
    settings_.exponent = exponent > 0 && std::isfinite(exponent) ? exponent : SpeedSettings{}.exponent;
    settings_.deltaDesc = toInt(ini.getValue(section, "deltaDesc"));
}

// Applies the same test as load, so a value the dialog lets through is never replaced by the
// default afterwards. For "0" it fills in the reason, which configure shows before offering the
// dialog again.
bool SpeedIndicatorFactory::accept(IniFile& ini, const std::string& section, std::string& reason) {
    const double exponent = toDouble(ini.getValue(section, "speedFallOff"));
    if (exponent > 0 && std::isfinite(exponent)) return true;
    reason = "The dash density must be above 0.";
    return false;
}

IPanel* SpeedIndicatorFactory::createPanel() {
    const AircraftManager* aircraft = context_->aircraftManager.get();
    // The scale is built from the aircraft that is current when the panel is made. Without a
    // manager the profile is null, and fromProfile is given that null.
    const AircraftData* profile = aircraft ? aircraft->getAircraft(aircraft->getCurrentIndex()) : nullptr;
    return adopt(new SpeedIndicator(context_, settings_, SpeedScale::fromProfile(profile)));
}

// ---- Slip indicator ----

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

IPanel* SlipIndicatorFactory::createPanel() {
    return adopt(new SlipIndicator(context_, drawText_, textColor_, fillColor_));
}

void SlipIndicatorFactory::drawPreview(const irr::core::recti& rect) {
    irr::core::recti r = rect;
    const float ratio = gauge::kSlipPreviewRatio;
    const float w = static_cast<float>(r.getWidth()), h = static_cast<float>(r.getHeight());
    // The rectangle is too wide, so both sides move in equally. At 600 by 118 and a ratio of
    // 215:59 the fitted width is 430, the inset 300 - 215 + 0.5 cut to 85, and the width left is
    // 600 - 170 = 430. The test of h avoids a division by zero; a rectangle of no height stays as
    // it is.
    if (h > 0 && w / h > ratio) {
        const irr::s32 inset = static_cast<irr::s32>(w * 0.5f - h * ratio * 0.5f + 0.5f);
        r.UpperLeftCorner.X += inset;
        r.LowerRightCorner.X -= inset;
    } else if (h > 0) {
        // Here the height is what exceeds the ratio: 215 by 159 needs a height of 59, so the inset
        // is 79.5 - 29.5 + 0.5 cut to 50, leaving 159 - 100 = 59.
        const irr::s32 inset = static_cast<irr::s32>(h * 0.5f - w / ratio * 0.5f + 0.5f);
        r.UpperLeftCorner.Y += inset;
        r.LowerRightCorner.Y -= inset;
    }
    if (!previews_.front()) return;
    context_->renderer2D->setColor(0xffffffff);
    drawTexture(*context_->renderer2D, previews_.front(), r.UpperLeftCorner, r.getWidth(), r.getHeight(), {0, 0}, 0);
}

// ---- Single-value panel ----

OneSegmentPanelFactory::OneSegmentPanelFactory(InstrumentContext* context)
    : InstrumentFactory(
          context, "OneSegmentPanel", {media::kSegmentFrame},
          {{"Color", "Select Color", "0,0,128", kColorRGBRow}, {"Type", "Type: ", segmentTypeChoices(), kChoiceRow}},
          kNoSlots, SensorSlots::Always) {}

void OneSegmentPanelFactory::load(IniFile& ini, const std::string& section) {
    color_ = readColor(ini, section, "Color", false);
    // A negative result means the name is unknown; the check below then keeps the current type, so
    // type_ remains usable for the preview caption and the panel.
    const int type = segmentTypeFromName(ini.getValue(section, "Type"));
    if (type >= 0) type_ = type;
}

IPanel* OneSegmentPanelFactory::createPanel() {
    return adopt(new OneSegmentPanel(context_, color_, type_));
}

void OneSegmentPanelFactory::drawPreview(const irr::core::recti& rect) {
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setColor(color_);
    drawTexture(renderer, previews_.front(), rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(), {0, 0}, 0);
    // Each text box is the full height less this half, so with an odd height the two overlap by
    // one pixel: at 101 the upper box spans 0 to 51 and the lower one 50 to 101.
    const irr::s32 half = rect.getHeight() / 2;
    drawCellText(
        context_, toWide(segmentPreviewCaption(type_)),
        {rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X, rect.LowerRightCorner.Y - half},
        invertedColor(color_), rect);
    drawCellText(
        context_, L"n/A",
        {rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y + half, rect.LowerRightCorner.X, rect.LowerRightCorner.Y},
        0xffffffff, rect);
    // The tint must not leak into later drawing: the battery preview, for one, sets no colour
    // before it draws.
    renderer.setColor(0xffffffff);
}

// ---- Warning lamp ----

WarningLampFactory::WarningLampFactory(InstrumentContext* context)
    : InstrumentFactory(context, "WarningLamp", {kLampOverlay, lampBaseImage(kLampDefaultSensors)},
                        {{"Type", "WarningLamp Type: ", "DEFAULTSENSORS;ALTITUDE;COURSE;SPEED", kChoiceRow}}, kNoSlots,
                        SensorSlots::Always) {}

void WarningLampFactory::load(IniFile& ini, const std::string& section) {
    const int type = lampTypeFromName(ini.getValue(section, "Type"));
    // Returning before either assignment keeps type_ and the base image in step, since the preview
    // uses both.
    if (type < 0) return;
    type_ = type;
    // Slot 1 holds the base image of the current type. Slot 0, the overlay, is the same for all
    // types and stays loaded.
    previews_[1] = loadTexture(context_, lampBaseImage(type_));
}

IPanel* WarningLampFactory::createPanel() {
    return adopt(new WarningLamp(context_, type_));
}

void WarningLampFactory::drawPreview(const irr::core::recti& rect) {
    irr::core::recti square = rect;
    toCenteredSquare(square);
    Renderer2D& renderer = *context_->renderer2D;
    // The base image is tinted green, then white is set again so that the overlay on top keeps its
    // own colours. The overlay is drawn for the default sensor type alone.
    renderer.setColor(0xff00ff00);
    drawTexture(renderer, previews_[1], square.UpperLeftCorner, square.getWidth(), square.getHeight(), {0, 0}, 0);
    renderer.setColor(0xffffffff);
    if (type_ == kLampDefaultSensors)
        drawTexture(renderer, previews_[0], square.UpperLeftCorner, square.getWidth(), square.getHeight(), {0, 0}, 0);
}

// ---- Battery panel ----

BatteryPanelFactory::BatteryPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "BatteryPanel",
                        {media::kBatteryShadow, media::kBatteryColor, media::kBatteryLight, media::kBatteryUnknown}, {},
                        kNoSlots, SensorSlots::Always) {}

IPanel* BatteryPanelFactory::createPanel() {
    return adopt(new BatteryPanel(context_));
}

void BatteryPanelFactory::drawPreview(const irr::core::recti& rect) {
    const irr::core::recti r = fitToAspectRatio(rect, kBatteryAspectRatio);
    Renderer2D& renderer = *context_->renderer2D;
    // Clamping keeps texture filtering at the borders from blending in texels of the opposite
    // edge, which would show as thin lines around the scaled layers. Repeat is set again after the
    // last layer.
    renderer.setTextureWrap(irr::video::ETC_CLAMP_TO_EDGE, irr::video::ETC_CLAMP_TO_EDGE);
    // The layers go from back to front in the constructor's order: shadow, colour, light, unknown.
    // Reordering the paths there changes the picture.
    for (irr::video::ITexture* texture : previews_)
        drawTexture(renderer, texture, r.UpperLeftCorner, r.getWidth(), r.getHeight(), {0, 0}, 0);
    renderer.setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
}

// ---- Glider panel ----

GliderPanelFactory::GliderPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "GliderPanel", {"media/glider_preview.png"},
                        {{"units", "Units: ", std::string(kGliderUnitNames[0]) + ";" + kGliderUnitNames[1], kChoiceRow},
                         {"averageTimeSpan", "Time span for average calculation (ms): ", "60000", kIntegerRow}},
                        kNoSlots, SensorSlots::None) {}

void GliderPanelFactory::load(IniFile& ini, const std::string& section) {
    const std::string units = ini.getValue(section, "units");
    // The texts compared are the same ones the constructor joins into the dialog's choices, and
    // the index found is the units number the panel takes: 0 for feet, 1 for metres. The match is
    // exact, including case.
    for (int i = 0; i < 2; ++i)
        if (units == kGliderUnitNames[i]) units_ = i;
    // In contrast to the units, no earlier span survives a load: whatever the text converts to
    // replaces it.
    averageTimeSpan_ = toInt(ini.getValue(section, "averageTimeSpan"));
}

IPanel* GliderPanelFactory::createPanel() {
    return adopt(new GliderPanel(context_, units_, averageTimeSpan_));
}

// Stretches the picture over the whole area because the panel is a table, with no round face to
// keep in shape.
void GliderPanelFactory::drawPreview(const irr::core::recti& rect) {
    drawStretched(rect);
}

// ---- Glide information panel ----

GlideInfoPanelFactory::GlideInfoPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "GlideInfoPanel", {media::kSegmentFrame},
                        {{"Color", "Select Color", "0,0,128", kColorRGBRow}}, kNoSlots, SensorSlots::Always) {}

// The colour has no alpha key, so it is opaque whatever the section holds.
void GlideInfoPanelFactory::load(IniFile& ini, const std::string& section) {
    color_ = readColor(ini, section, "Color", false);
}

IPanel* GlideInfoPanelFactory::createPanel() {
    return adopt(new GlideInfoPanel(context_, color_));
}

void GlideInfoPanelFactory::drawPreview(const irr::core::recti& rect) {
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setColor(color_);
    drawTexture(renderer, previews_.front(), rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(), {0, 0}, 0);
    const irr::core::dimension2di size = measureText(context_, L"GlideInfo");
    // The caption is left out unless it is strictly smaller than the area both ways; a text
    // exactly as wide as the rectangle isn't drawn. The tinted frame appears in either case.
    if (size.Width < rect.getWidth() && size.Height < rect.getHeight())
        drawCellText(context_, L"GlideInfo", rect, invertedColor(color_), rect);
    renderer.setColor(0xffffffff);
}

// ---- Details panel ----

DetailsPanelFactory::DetailsPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Details", {"media/detailsPreview.png"}, {}, kNoSlots, SensorSlots::None) {}

// The factory has no rows and the None policy, so configure returns true and leaves the section
// untouched.
IPanel* DetailsPanelFactory::createPanel() {
    return adopt(new DetailsPanel(context_, false));
}

// ---- Checklists ----

CheckListPanelFactory::CheckListPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "CheckListPanel", {"media/checkPreview.png"}, {}, kNoSlots, SensorSlots::Always) {}

// No settings reach this panel from the section; configure writes only SensorCount=0 there.
IPanel* CheckListPanelFactory::createPanel() {
    return adopt(new CheckListPanel(context_));
}

// ---- Side view ----

SideViewPanelFactory::SideViewPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "SideViewPanel", {"media/sidePanel.png"},
                        {{"maxDist", "Maximum distance for airspace view [m]:", "10000000", kDecimalRow}}, kNoSlots,
                        SensorSlots::Always) {}

void SideViewPanelFactory::load(IniFile& ini, const std::string& section) {
    // The initial 10000000 holds only until the first load, after which the section's value is
    // used, with no check of its range.
    maxDist_ = toDouble(ini.getValue(section, "maxDist"));
}

IPanel* SideViewPanelFactory::createPanel() {
    return adopt(new SideViewPanel(context_, maxDist_));
}

}  // namespace altivue
