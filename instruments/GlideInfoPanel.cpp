/*
 * Turns speeds, position and altitude into a flown glide ratio, an average vertical speed and two
 * arrival altitudes at the procedure's destination. render() calls update() once per frame, which
 * feeds both sample histories and returns the texts for the cells, so the averages advance only
 * while update() is being called. onEvent() opens the entry window and stores the pilot's ratio in
 * pilotRatio_, which the next update() reads. The button and the window live in the GUI
 * environment, so the panel has to hide and remove them itself.
 */
#include "instruments/GlideInfoPanel.h"

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "instruments/SegmentFrame.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureGeometry.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/DrawnRecord.h"
#include "ui/FailureFlag.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/MessageWindow.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"

#include <cmath>

namespace altivue {

namespace {

constexpr double kMinimumSpan = 0.01;
// Used twice: as metres per second, below which the averaged vertical speed counts as level, and
// as a bare ratio, at or below which no arrival altitude is worked out.
constexpr double kLevel = 0.0001;
// Ids of the entry window's controls: a block of three per panel.
constexpr irr::s32 kFirstEntryId = 0x6a100;
// Shared by all panels and never lowered, so no two panels get the same ids: the first takes
// 0x6a100 to 0x6a102, the second starts at 0x6a103.
irr::s32 nextIdBase = kFirstEntryId;

std::wstring signedMagnitude(double value, double magnitude) {
    return toWide(std::string(value < 0 ? "-" : "+") + intToString(static_cast<std::int32_t>(magnitude + 0.5)));
}

}  // namespace

// ---- SampleHistory ----

void SampleHistory::add(double value, double t) {
    // A sample too close to the last stored one is dropped: after one at 12.00 s, one at 12.05 is
    // lost and one at 12.12 is kept. This also keeps the deque in ascending time order, which
    // average() relies on.
    if (samples_.empty() || t - samples_.back().t >= kMinSpacing) samples_.push_back({value, t});
    while (!samples_.empty() && samples_.front().t < t - kRetention) samples_.pop_front();
}

// Trapezoid rule: the first sample in the window is held back to its start, neighbours are joined
// by straight lines and the last is held to the end. Over 0 to 10 s with 2 at t = 2 and 4 at t = 6
// the parts are 4 + 12 + 16 = 32, so the mean is 3.2. On false, mean is left untouched.
bool SampleHistory::average(double from, double to, double keepFrom, double minimumSpan, double& mean) {
    const double lo = std::min(from, to), hi = std::max(from, to);
    if (lo + minimumSpan >= hi) return false;
    while (!samples_.empty() && samples_.front().t < lo && samples_.front().t < keepFrom) samples_.pop_front();
    // Samples before lo can still be present when keepFrom is earlier than lo, so they are skipped
    // here rather than removed.
    auto it = samples_.begin();
    while (it != samples_.end() && it->t < lo) ++it;
    if (it == samples_.end()) return false;
    double integral = (it->t - lo) * it->value;
    const Sample* last = &*it;
    for (++it; it != samples_.end() && it->t <= hi; ++it) {
        integral += (it->t - last->t) * (last->value + it->value) / 2;
        last = &*it;
    }
    // If the first sample found lies after hi, this term is negative and cancels the excess,
    // leaving that sample's value as the mean.
    integral += (hi - last->t) * last->value;
    mean = integral / (hi - lo);
    return true;
}

// ---- GlideInfoPanel ----

GlideInfoPanel::GlideInfoPanel(InstrumentContext* context, irr::video::SColor color)
    : context_(context), color_(color), inverse_(invertedColor(color)), idBase_(nextIdBase), frame_() {
    nextIdBase += 3;
    color_.setAlpha(255);
    frame_ = acquireSegmentFrame(context);
    irr::gui::IGUIEnvironment* gui = context->device->getGUIEnvironment();
    const irr::s32 style = context->skin ? context->skin->getStyleIndex("yellowVis") : -1;
    // Size and text are placeholders; render() sets both before it shows the button.
    ratioButton_ = addButton(gui, irr::core::recti(0, 0, 10, 10), nullptr, style, L"1:40");
    ratioButton_->setVisible(false);
    entryWindow_ = addMessageWindow(
        gui, L"",
        L"Please enter your inverse glide ratio (e.g. 40 for 1:40) or 0 for your aircraft's default glide ratio:", L"0",
        false, true, getEntryEditId(), getEntryOkId(), getEntryCancelId());
    entryWindow_->setVisible(false);
    entryWindow_->setDraggable(false);
}

GlideInfoPanel::~GlideInfoPanel() {
    // The GUI parent holds a reference to each element, so without these calls the button and
    // window would outlive the panel.
    ratioButton_->remove();
    entryWindow_->remove();
}

void GlideInfoPanel::onPageChanged() {
    hideControls();
}

void GlideInfoPanel::hideControls() {
    // An open entry window stays up; the button comes back with the next render().
    ratioButton_->setVisible(false);
}

GlideInfoTexts GlideInfoPanel::update() {
    // Values whose record is missing, not GOOD or stale show dashes, never a reading.
    SensorManager* sensors = context_->sensorManager.get();
    const auto* groundSpeed = ownShipOf(sensors).groundSpeed().usable();
    const auto* verticalSpeed = ownShipOf(sensors).verticalSpeed().usable();
    const auto* position = ownShipOf(sensors).position().usable();
    const auto* altitude = ownShipOf(sensors).altitude().usable();
    // A negative ground speed is the producer's mark of one it does not know.
    const bool speeds = groundSpeed && verticalSpeed && groundSpeed->groundSpeed >= 0;

    // Zero marks "not computed" for both the distance and the altitude, and the texts below turn
    // either one into n/A.
    double d = 0, a = 0;
    ProcedureManager* procedures = context_->procedureManager.get();
    IProcedure* procedure = procedures ? procedures->getCurrentProcedure() : nullptr;
    // The null procedure is a real object, so testing the pointer alone would take it for a
    // destination.
    const bool hasDestination = procedure && procedure != procedures->getNullProcedure();
    if (altitude && position && hasDestination) {
        const Vector2d destination = procedure->getDestination();
        d = getDistance(position->longitude, position->latitude, destination.X, destination.Y);
        a = altitude->altitude;
    }

    // A pilot ratio of 0 selects the aircraft's own, rounded: 37.6 becomes 38. Without a profile
    // the result is 0, the button reads 1:0 and the assumed altitude n/A.
    double assumed = pilotRatio_;
    if (pilotRatio_ == 0) {
        const AircraftManager* aircraft = context_->aircraftManager.get();
        const AircraftData* profile = aircraft ? aircraft->getAircraft(aircraft->getCurrentIndex()) : nullptr;
        assumed = profile ? static_cast<double>(std::lround(profile->inverseGlideRatio)) : 0;
    }

    const double t = getSeconds();
    double averageS = 0, averageV = 0;
    if (speeds) {
        // Converted from knots so that both averages are in metres per second and their quotient
        // has no unit.
        const double s = groundSpeed->groundSpeed * kMetresPerSecondPerKnot;
        const double v = verticalSpeed->verticalSpeed;
        groundSpeeds_.add(s, t);
        verticalSpeeds_.add(v, t);
        // The window always spans the last 30 seconds. While the history is shorter, its oldest
        // sample is held back over the empty part, so one second after a restart the first sample
        // still fills about 29 of the 30 seconds.
        if (!groundSpeeds_.average(t - kAverageSeconds, t, t - kAverageSeconds, kMinimumSpan, averageS)) averageS = s;
        if (!verticalSpeeds_.average(t - kAverageSeconds, t, t - kAverageSeconds, kMinimumSpan, averageV)) averageV = v;
    } else {
        // The averages start afresh with the next usable sample rather than bridging the gap.
        groundSpeeds_.clear();
        verticalSpeeds_.clear();
    }
    // Positive in a descent, where averageV is negative: 26 m/s forward at -1 m/s gives 26, shown
    // as "+1:26". A climb gives a negative ratio, and 0 stands for level flight or missing speeds.
    const double flown = !speeds || std::fabs(averageV) < kLevel ? 0 : -averageS / averageV;

    const bool metric = context_->screen && context_->screen->isMetric();
    // The arrival altitudes name their unit: a bare "+402" reads as either.
    const auto altitudeText = [&](double value) {
        return signedMagnitude(value, std::fabs(metric ? value : gauge::metresToFeet(value))) +
               (metric ? L" m" : L" ft");
    };
    const bool located = altitude && position;

    GlideInfoTexts texts;
    texts.ratioButton = toWide("1:" + intToString(static_cast<std::int32_t>(assumed)));
    if (!speeds)
        texts.flownRatio = kNoValueText;
    else
        texts.flownRatio = flown != 0 ? toWide(std::string(flown < 0 ? "-" : "+") +
                                               "1:" + intToString(static_cast<std::int32_t>(std::fabs(flown) + 0.5)))
                                      : L"-";
    // Dashes mean that a destination is set but flight data is missing; n/A means there is nothing
    // to work out, for example no destination or a ratio below 1.
    if (hasDestination && !located)
        texts.assumedAltitude = kNoValueText;
    else
        texts.assumedAltitude = d == 0 || a == 0 || assumed < 1 ? L"n/A" : altitudeText(a - d / assumed);
    // Level or climbing flight never comes down to the destination, hence n/A. With d = 20000 m, a
    // = 1000 m and flown = 26 the result is 1000 - 769 = "+231 m".
    if (hasDestination && (!located || !speeds))
        texts.flownAltitude = kNoValueText;
    else
        texts.flownAltitude = d == 0 || a == 0 || flown <= kLevel ? L"n/A" : altitudeText(a - d / flown);
    if (!speeds)
        texts.verticalSpeed = kNoValueText;
    else if (metric)
        texts.verticalSpeed = toWide(std::string(averageV < 0 ? "-" : "+") + formatNumber(1, std::fabs(averageV)));
    else
        texts.verticalSpeed = signedMagnitude(averageV, gauge::metresPerSecondToFeetPerMinute(std::fabs(averageV)));
    return texts;
}

void GlideInfoPanel::render(irr::core::recti& viewport) {
    // Runs before the frame check, so the histories keep filling even when there is no frame to
    // draw.
    const GlideInfoTexts texts = update();
    if (!frame_) {
        if (Logger* logger = Logger::getInstance()) logger->log("OneSegmentPanel::render error.\n", 3, 0);
        return;
    }
    const irr::video::SColor corners[4] = {color_, color_, color_, color_};
    frame_->draw(viewport, nullptr, corners);
    const irr::s32 x1 = viewport.UpperLeftCorner.X, y1 = viewport.UpperLeftCorner.Y;
    const double w = viewport.getWidth(), k = viewport.getHeight();
    // Maps fractions of the panel to pixels: with x1 = 100 and a width of 400, 0.05 lands on 120.
    // Cells that share a fraction share the pixel edge, so no gap opens between them.
    const auto cell = [&](double left, double right, double top, double bottom) {
        return irr::core::recti(x1 + static_cast<irr::s32>(left * w), y1 + static_cast<irr::s32>(top * k),
                                x1 + static_cast<irr::s32>(right * w), y1 + static_cast<irr::s32>(bottom * k));
    };
    const auto topText = [&](const wchar_t* text, const irr::core::recti& rect) {
        if (irr::gui::IGUIFont* font = fittingFont(context_, text, rect.getWidth())) {
            font->draw(text, rect, inverse_, true, false, &rect);
            // Records the text with the same arguments as the draw call above; change the two
            // together.
            noteDrawnText(font, text, rect, true, false, &rect);
        }
    };
    topText(L"Glide Ratio / Glide Altitude:", cell(0.05, 0.65, 0.05, 0.35));
    topText(L"  Average\nVert. Speed:", cell(0.675, 0.95, 0.05, 0.65));
    ratioButton_->setRelativePosition(cell(0.05, 0.35, 0.35, 0.65));
    ratioButton_->setText(texts.ratioButton.c_str());
    ratioButton_->setVisible(true);
    drawCellText(context_, texts.flownRatio, cell(0.35, 0.65, 0.35, 0.65), inverse_, cell(0.35, 0.65, 0.35, 0.65));
    drawCellText(context_, texts.assumedAltitude, cell(0.05, 0.35, 0.65, 0.95), inverse_, cell(0.05, 0.35, 0.65, 0.95));
    drawCellText(context_, texts.flownAltitude, cell(0.35, 0.65, 0.65, 0.95), inverse_, cell(0.35, 0.65, 0.65, 0.95));
    drawCellText(context_, texts.verticalSpeed, cell(0.65, 0.95, 0.65, 0.95), inverse_, cell(0.65, 0.95, 0.65, 0.95));
    // Halfway between the left block's edge at 0.65 and the right heading's start at 0.675.
    const irr::s32 divider = x1 + static_cast<irr::s32>(0.6625 * w);
    context_->device->getVideoDriver()->draw2DLine({divider, y1 + static_cast<irr::s32>(0.05 * k)},
                                                   {divider, y1 + static_cast<irr::s32>(0.95 * k)}, inverse_);
    context_->renderer2D->setColor(0xffffffff);
}

bool GlideInfoPanel::onEvent(const irr::SEvent& event) {
    if (event.EventType != irr::EET_GUI_EVENT || event.GUIEvent.EventType != irr::gui::EGET_BUTTON_CLICKED) return true;
    irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
    if (caller == ratioButton_) {
        // Not the engine's modal screen: hidden, that would still dim the display and hold the focus.
        entryWindow_->setVisible(true);
        entryWindow_->getParent()->bringToFront(entryWindow_);
        context_->device->getGUIEnvironment()->setFocus(entryWindow_);
    } else if (caller && caller->getID() == getEntryOkId() && containsElement(entryWindow_, caller)) {
        irr::gui::IGUIElement* edit = entryWindow_->getElementFromId(getEntryEditId(), true);
        // A missing edit box gives 0, which falls back to the aircraft's ratio. Cancel, below,
        // leaves the earlier ratio in force.
        pilotRatio_ = edit ? wideStringToInt(edit->getText()) : 0;
        entryWindow_->setVisible(false);
    } else if (caller && caller->getID() == getEntryCancelId() && containsElement(entryWindow_, caller)) {
        entryWindow_->setVisible(false);
    }
    return true;
}

// ---- Factory ----

GlideInfoPanelFactory::GlideInfoPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "GlideInfoPanel", {media::kSegmentFrame},
                        {{"Color", "Select Color", "0,0,128", kColorRGBRow}}, kNoSlots, SensorSlots::Always) {}

void GlideInfoPanelFactory::load(IniFile& ini, const std::string& section) {
    color_ = readColor(ini, section, "Color", false);
}

IPanel* GlideInfoPanelFactory::createPanel() {
    // The panel takes the colour by value, so load() has to run first, and a later load() does not
    // recolour panels already made.
    return adopt(new GlideInfoPanel(context_, color_));
}

void GlideInfoPanelFactory::drawPreview(const irr::core::recti& rect) {
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setColor(color_);
    drawTexture(renderer, previews_.front(), rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(), {0, 0}, 0);
    const irr::core::dimension2di size = measureText(context_, L"GlideInfo");
    // The caption is left out unless it fits the preview in both directions.
    if (size.Width < rect.getWidth() && size.Height < rect.getHeight())
        drawCellText(context_, L"GlideInfo", rect, invertedColor(color_), rect);
    // The frame above was tinted through the renderer's current colour; white is put back so that
    // the tint does not carry over to later drawing.
    renderer.setColor(0xffffffff);
}

}  // namespace altivue
