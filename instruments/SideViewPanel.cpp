/*
 * Draws a vertical cut along the planned route, with terrain, airspaces, destinations, an altitude
 * scale, the route and the aircraft. Each render() places the buttons, advances the airspace
 * search in manageSearch, settles the altitude range in updateTop and then lets drawProfile paint
 * the layers. Altitudes become pixels through minimum_ and top_, so updateTop has to run before
 * drawing. onEvent only changes state such as top_, fullWidth_ and forced_, which the next
 * render() acts on.
 */
#include "instruments/SideViewPanel.h"

#include "charts/AirspaceElement.h"
#include "charts/IChart.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "instruments/SegmentFrame.h"
#include "maps/IChartElementRenderer.h"
#include "procedures/ChartAirspaceSource.h"
#include "procedures/ProcedureManager.h"
#include "procedures/ProfileRequest.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/DrawnRecord.h"
#include "ui/FailureFlag.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {

constexpr double kMetresPerFoot = 0.3048;
// An airspace limit with this value is drawn to the panel's edge instead of being converted from
// feet.
constexpr double kUnknownLimit = -999999;
constexpr double kZoomStep = 1.5;
// The time given to the airspace search in each frame, so that a long search is spread over many
// frames.
constexpr double kSliceSeconds = 0.02;
constexpr double kFadeDistance = 9260.0;  // 5 NM: the aircraft symbol is black this far from the route
constexpr double kLowestTopAboveTerrain = 20.0;
constexpr irr::u32 kSkyTop = 0xff193280;
constexpr irr::u32 kSkyBottom = 0xff50506e;
constexpr irr::u32 kTerrainFill = 0xff7a5c36;
constexpr irr::u32 kNotice = 0xa0000000;
constexpr double kDrawingFrameRatio = 3.0476190476190474;

irr::gui::IGUIFont* defaultFont(InstrumentContext* context) {
    irr::gui::IGUISkin* skin = context->device->getGUIEnvironment()->getSkin();
    return skin ? skin->getFont() : nullptr;
}

}  // namespace

// Ticks lie on whole thousands of feet in both unit systems; metric changes the labels only. From
// 0 to 3500 m the range is 11483 ft, a fifth of it is cut to a step of 2000, and the ticks are
// 1000, 3000, up to 11000 ft, labelled "1", "3" and so on, or "305", "914" in metres.
std::vector<ScaleTick> altitudeScale(double minimum, double top, bool metric) {
    std::vector<ScaleTick> ticks;
    const std::int64_t step =
        std::max<std::int64_t>(1000, static_cast<std::int64_t>((top - minimum) / kMetresPerFoot / 5 / 1000) * 1000);
    // The first whole thousand above the minimum: 500 m is 1640 ft and gives 2000. floor matters
    // below sea level, where -100 m is -328 ft and gives 0; truncation would give 1000 and lose
    // the zero tick.
    std::int64_t feet = static_cast<std::int64_t>(std::floor(minimum / kMetresPerFoot / 1000.0)) * 1000 + 1000;
    for (; feet * kMetresPerFoot < top && ticks.size() < 1000; feet += step) {
        const double metres = feet * kMetresPerFoot;
        const std::string label = metric ? intToString(static_cast<std::int32_t>(std::lround(metres)))
                                         : intToString(static_cast<std::int32_t>(feet / 1000));
        ticks.push_back({metres, toWide(label)});
    }
    return ticks;
}

SideViewPanel::SideViewPanel(InstrumentContext* context, double maxDist)
    : context_(context),
      maxDist_(maxDist),
      plane_(loadTexture(context, "media/plane_side.png")),
      tick_(loadTexture(context, "media/roundline.png")),
      course_(loadTexture(context, "media/course.png")),
      entry_(loadTexture(context, "media/entry.png")) {
    const irr::core::dimension2du screen = context->device->getVideoDriver()->getScreenSize();
    screenWidth_ = static_cast<irr::s32>(screen.Width);
    screenHeight_ = static_cast<irr::s32>(screen.Height);
    irr::gui::IGUIEnvironment* gui = context->device->getGUIEnvironment();
    // The rows must follow the order of the button indexes, because buttons_[i] is addressed by
    // those indexes everywhere else.
    const struct {
        const wchar_t* text;
        const char* style;
    } buttons[kButtonCount] = {
        {L"Airspaces", "greyVis"}, {L"+", "blueVis"}, {L"Center", "yellowVis"}, {L"-", "blueVis"}, {L"<->", "greyVis"}};
    for (int i = 0; i < kButtonCount; ++i) {
        const irr::s32 id = context->skin ? context->skin->getStyleIndex(buttons[i].style) : -1;
        // The 10 x 10 rectangle is only a start value; render() sets the real place in each frame.
        buttons_[i] = addButton(gui, irr::core::recti(0, 0, 10, 10), nullptr, id, buttons[i].text);
    }
    setControlsVisible(false);
}

// The buttons live in the GUI environment's element tree, which would go on showing them after the
// panel is gone.
SideViewPanel::~SideViewPanel() {
    for (irr::gui::IGUIButton* button : buttons_) button->remove();
}

// A top_ of 0 means that no range is chosen yet, so updateTop fits the view to the terrain again.
void SideViewPanel::onPageChanged() {
    setControlsVisible(false);
    top_ = 0;
}

SideViewPanel::Search SideViewPanel::getSearch() const {
    return running_ ? Search::Running : requested_ ? Search::Requested : Search::Idle;
}

void SideViewPanel::setControlsVisible(bool show) {
    controlsShown_ = show;
    for (int i = kZoomIn; i < kButtonCount; ++i) buttons_[i]->setVisible(show);
    ProcedureManager* procedures = context_->procedureManager.get();
    const ProfileRequest* profile = procedures ? procedures->getTerrainProfile() : nullptr;
    // The airspace button is offered only for a profile with a procedure whose scan could still be
    // requested. profile is non-null only if procedures is, so testing profile covers the calls on
    // procedures after it.
    buttons_[kAirspaces]->setVisible(show && profile && !procedures->getProcedureList().empty() &&
                                     !profile->isScanStartedOrLonger(maxDist_));
}

// minimum_ maps to the bottom edge h_ and top_ to 0. With h_ 200 and a range of 0 to 1000 m, 250 m
// gives y = 150. Altitudes outside the range give values outside the panel, which callers must
// clamp or clip. The span is held at 1 or more to avoid dividing by zero.
double SideViewPanel::altitudeToY(double metres) const {
    const double span = std::max(top_ - minimum_, 1.0);
    return h_ - h_ * (metres - minimum_) / span;
}

bool SideViewPanel::isInside(irr::s32 x, irr::s32 y) const {
    return x > x1_ && x < x1_ + w_ && y > y1_ && y < y1_ + h_;
}

// Scales the span and leaves the lower edge where it is: from 100 to 700 m, a factor of 1.5 moves
// the top to 1000 m.
void SideViewPanel::zoom(double factor) {
    top_ = minimum_ + (top_ - minimum_) * factor;
    lastTouch_ = getMilliseconds();
}

void SideViewPanel::updateTop(const ProfileRequest& profile) {
    const double lowest = profile.minTerrain, highest = profile.maxTerrain;
    minimum_ = lowest;
    if (top_ == 0) {
        // Leaves half the terrain's height difference free above the highest point: terrain from
        // 100 to 500 m gives a top of 700 m. A usable aircraft altitude can raise that further,
        // but not lower it.
        top_ = (highest - lowest) * 0.5 + highest;
        if (const auto* altitude = ownShipOf(context_->sensorManager.get()).altitude().usable())
            top_ = std::max(top_, altitude->altitude + kAircraftMargin);
        // Flat terrain without an altitude would leave no span at all.
        top_ = std::max(top_, lowest + kMinimumSpan);
    } else if (top_ > kHighestTop) {
        // One step per frame, so a range far above the limit comes down over several frames.
        top_ /= kZoomStep;
    } else if (top_ < lowest + kLowestTopAboveTerrain) {
        top_ = lowest + kLowestTopAboveTerrain;
    }
    // Infinity stays infinite when divided, and NaN fails both comparisons above, so neither would
    // be corrected by those branches.
    if (!std::isfinite(top_)) top_ = lowest + kMinimumSpan;
}

// Starts the airspace search over two frames. The first sets requested_ and draws the notice, so
// that it is already on the screen when the next frame starts the scan. From then on each frame
// runs one time slice until the scan reports that it is done. forced_ lifts the limit on the route
// length for an automatic search, but not the exclusion by maxDist_.
void SideViewPanel::manageSearch(ProfileRequest& profile) {
    noticeShown_ = false;
    const bool excluded = profile.isScanStartedOrLonger(maxDist_);
    if (!excluded && !requested_ && (forced_ || profile.routeLength < kAutomaticSearchLength)) {
        forced_ = false;
        requested_ = true;
        noticeShown_ = true;
        irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
        // The notice covers the middle half of the screen, not of the panel, so the viewport is
        // widened for it and put back afterwards.
        const irr::core::recti viewport = driver->getViewPort();
        driver->setViewPort(irr::core::recti(0, 0, screenWidth_, screenHeight_));
        const irr::core::recti notice(screenWidth_ / 4, screenHeight_ / 4, 3 * screenWidth_ / 4, 3 * screenHeight_ / 4);
        driver->draw2DRectangle(kNotice, notice);
        drawCellText(context_, L"Please wait...", notice, 0xffffffff, notice);
        driver->setViewPort(viewport);
    } else if (!excluded && requested_) {
        requested_ = false;
        running_ = true;
        ChartAirspaceSource source(context_);
        profile.startAirspaceScan(source);
    }
    if (running_) {
        ChartAirspaceSource source(context_);
        // A true result ends the search; only then may the scan's working data be released, since
        // the slices in between still need it.
        if (profile.continueAirspaceScan(source, kSliceSeconds)) {
            running_ = false;
            profile.releaseScanData();
        }
    }
}

void SideViewPanel::render(irr::core::recti& viewport) {
    // This changes the caller's rectangle too, as the viewport is passed by reference.
    if (fullWidth_) {
        viewport.UpperLeftCorner.X = 0;
        viewport.LowerRightCorner.X = screenWidth_;
    }
    x1_ = viewport.UpperLeftCorner.X;
    y1_ = viewport.UpperLeftCorner.Y;
    w_ = viewport.getWidth();
    h_ = viewport.getHeight();
    // Both records describe the current frame only. Clearing them here keeps old values from
    // surviving when drawing ends early.
    aircraft_ = AircraftMark();
    markerLines_.clear();

    // The button width is the smaller of 9% of the screen and 15% of the panel: on a 1280 wide
    // screen a 600 wide panel gets min(115.2, 90) = 90. The airspace button at the left is one and
    // a half times as wide.
    const irr::s32 m = static_cast<irr::s32>(std::min(0.09 * screenWidth_, 0.15 * w_));
    const irr::s32 q = h_ / 4;
    buttons_[kAirspaces]->setRelativePosition(
        irr::core::recti(x1_, y1_, x1_ + static_cast<irr::s32>(1.5 * m), y1_ + q));
    for (int i = kZoomIn; i < kButtonCount; ++i)
        buttons_[i]->setRelativePosition(irr::core::recti(x1_ + w_ - m, y1_ + (i - 1) * q, x1_ + w_, y1_ + i * q));

    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    driver->draw2DRectangle(viewport, kSkyTop, kSkyTop, kSkyBottom, kSkyBottom);

    ProcedureManager* procedures = context_->procedureManager.get();
    irr::video::ITexture* side = procedures ? procedures->getSideTexture() : nullptr;
    ProfileRequest* profile = procedures ? procedures->getTerrainProfile() : nullptr;
    if (profile != lastProfile_) {
        lastProfile_ = profile;
        // A search that was running becomes a request for the new profile, which manageSearch can
        // start in this same frame. The order matters: clearing running_ first would lose the
        // request.
        requested_ = running_;
        running_ = false;
    }
    if (!profile || procedures->getProcedureList().empty()) {
        setControlsVisible(false);
        drawCellText(context_, L"SideView", viewport, 0xffffffff, viewport);
    } else {
        manageSearch(*profile);
        updateTop(*profile);
        drawProfile(*profile, side);
    }
    // Clicks, zooming and mouse events over the panel renew lastTouch_; once they stop for long
    // enough, the buttons disappear.
    if (controlsShown_ && static_cast<std::uint64_t>(getMilliseconds() - lastTouch_) > kControlsShownMs)
        setControlsVisible(false);
}

// Later layers cover earlier ones: the terrain is painted after the airspaces and so hides the
// parts of them that lie below ground. Each section sets the viewport that its calls expect, and
// must leave it as the next one needs it.
void SideViewPanel::drawProfile(ProfileRequest& profile, irr::video::ITexture* side) {
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    Renderer2D& renderer = *context_->renderer2D;
    const irr::core::recti screenViewport = driver->getViewPort();
    // The drawing helper and the airspace boxes draw relative to the panel with the driver's viewport set to
    // it; the driver's own 2D calls and texts draw in screen coordinates, clipped to the panel.
    const irr::core::recti panel(x1_, y1_, x1_ + w_, y1_ + h_);
    const auto inPanel = [&](bool relative) { driver->setViewPort(relative ? panel : screenViewport); };
    const auto onScreen = [&](irr::s32 left, irr::s32 top, irr::s32 right, irr::s32 bottom) {
        return irr::core::recti(x1_ + left, y1_ + top, x1_ + right, y1_ + bottom);
    };
    const bool metric = context_->screen && context_->screen->isMetric();
    const double n = std::max<std::uint32_t>(profile.count, 1);
    IChart* chart = context_->getChart();

    // Airspaces.
    inPanel(true);
    IChartElementRenderer* airspaceRenderer = context_->getChartElementRenderers()[AIRSPACE];
    for (const ProfileRequest::Crossing& crossing : profile.crossings) {
        // Crossings refer to chart elements by number, so they are looked up in each frame; one
        // that gives no airspace is skipped.
        auto* airspace = chart ? dynamic_cast<AirspaceElement*>(chart->getElement(crossing.element)) : nullptr;
        if (!airspace || !airspaceRenderer) continue;
        // Sample numbers become pixels by their share of the profile: with 400 samples on 800
        // pixels, a crossing from 100 to 150 spans x = 200 to 300.
        const irr::s32 xa = static_cast<irr::s32>(std::lround(crossing.firstInside / n * w_));
        const irr::s32 xb = static_cast<irr::s32>(std::lround(crossing.end / n * w_));
        const irr::s32 yTop =
            airspace->top == kUnknownLimit ? 0 : static_cast<irr::s32>(altitudeToY(airspace->top * kMetresPerFoot));
        const irr::s32 yBottom = airspace->bottom == kUnknownLimit
                                     ? h_
                                     : static_cast<irr::s32>(altitudeToY(airspace->bottom * kMetresPerFoot));
        airspaceRenderer->drawSideView(airspace, irr::core::recti(xa, yTop, xb, yBottom));
    }
    inPanel(false);

    // Markers: a white line under each destination's label, inside the panel.
    irr::gui::IGUIFont* font = defaultFont(context_);
    for (const ProfileRequest::Marker& marker : profile.markers) {
        IChartElement* element = chart ? chart->getElement(static_cast<irr::s32>(marker.element)) : nullptr;
        if (!element || profile.routeLength <= 0) continue;
        const std::wstring label = toWide(element->getDisplayName(false, metric));
        const irr::core::dimension2du size = font ? font->getDimension(label.c_str()) : irr::core::dimension2du();
        const irr::s32 width = static_cast<irr::s32>(size.Width), height = static_cast<irr::s32>(size.Height);
        const irr::s32 x = static_cast<irr::s32>(std::lround(marker.distance / profile.routeLength * w_)) - 1;
        const irr::core::recti line(x, height, x + 1, h_);
        markerLines_.push_back(line);
        driver->draw2DRectangle(
            0xffffffff,
            onScreen(line.UpperLeftCorner.X, line.UpperLeftCorner.Y, line.LowerRightCorner.X, line.LowerRightCorner.Y),
            &panel);
        // Centred on the line, then moved inside the left and right edges. The right edge is
        // checked last, so a label wider than the panel ends flush with it and has its start
        // clipped.
        irr::s32 left = std::max(x - width / 2, 0);
        if (left + width > w_) left = w_ - width;
        if (font) {
            const irr::core::recti box = onScreen(left, 0, left + width, height);
            font->draw(label.c_str(), box, 0xffffffff, false, false, &panel);
            noteDrawnText(font, label.c_str(), box, false, false, &panel);
        }
    }

    // Terrain: the side texture, transparent above the ground; without one, columns from the heights.
    const double span = std::max(top_ - minimum_, 1.0);
    if (side) {
        inPanel(true);
        // Clamping keeps filtering from blending the texture's opposite edges into each other at
        // the borders.
        renderer.setTextureWrap(irr::video::ETC_CLAMP_TO_EDGE, irr::video::ETC_CLAMP_TO_EDGE);
        const irr::s32 previousMaterial = renderer.getMaterialType();
        renderer.setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
        renderer.setColor(0xffffffff);
        // The pivot {0, 1} puts the image's lower left corner at the panel's bottom left. Its
        // height is the terrain's share of the visible range: 100 to 500 m in a range up to 700 m
        // fills 200 of 300 pixels.
        renderer.drawImage(side, {0, h_}, w_,
                           static_cast<irr::s32>((profile.maxTerrain - profile.minTerrain) * h_ / span), {0, 1}, 0);
        renderer.setMaterialType(previousMaterial);
        inPanel(false);
    } else if (!profile.terrain.empty()) {
        for (irr::s32 x = 0; x < w_; ++x) {
            // Picks the height sample for a pixel column: with 400 samples on 800 pixels, column
            // 600 reads sample 300. The minimum keeps the index inside the array.
            const std::size_t i =
                std::min(profile.terrain.size() - 1,
                         static_cast<std::size_t>(static_cast<double>(x) / w_ * profile.terrain.size()));
            const irr::s32 y = static_cast<irr::s32>(altitudeToY(profile.terrain[i]));
            if (y < h_) driver->draw2DRectangle(kTerrainFill, onScreen(x, std::max(y, 0), x + 1, h_), &panel);
        }
    }

    // Altitude scale: the ticks relative to the panel, their labels on the screen.
    const irr::s32 tickLength = static_cast<irr::s32>(0.01 * screenWidth_);
    const irr::s32 tickWidth = std::max(1, static_cast<irr::s32>(0.008 * screenWidth_));
    const std::vector<ScaleTick> ticks = altitudeScale(minimum_, top_, metric);
    inPanel(true);
    renderer.setColor(0xff000000);
    for (const ScaleTick& tick : ticks) {
        const irr::s32 y = static_cast<irr::s32>(altitudeToY(tick.metres));
        if (tick_) renderer.drawLine(tick_, {0, y}, {tickLength, y}, tickWidth, 0.5f);
    }
    inPanel(false);
    for (const ScaleTick& tick : ticks) {
        if (!font) break;
        const irr::core::dimension2du size = font->getDimension(tick.label.c_str());
        const irr::s32 height = static_cast<irr::s32>(size.Height);
        // Centred on the tick but kept inside the panel: with h_ 300 and a text 20 high, a tick at
        // y = 5 puts the label at 0, and one at 295 puts it at 280.
        const irr::s32 top =
            std::min(std::max(static_cast<irr::s32>(altitudeToY(tick.metres)) - height / 2, 0), h_ - height);
        const irr::s32 left = static_cast<irr::s32>(0.0125 * screenWidth_);
        const irr::core::recti box = onScreen(left, top, left + static_cast<irr::s32>(size.Width), top + height);
        font->draw(tick.label.c_str(), box, 0xffffffff, false, false, &panel);
        noteDrawnText(font, tick.label.c_str(), box, false, false, &panel);
    }

    inPanel(true);
    drawRoute(profile);
    drawAircraft(profile);
    // The renderer is shared, so colour and wrap mode are put back for whatever is drawn next.
    renderer.setColor(0xffffffff);
    renderer.setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
    inPanel(false);
    if (aircraft_.flag) {
        irr::gui::IGUISkin* skin = context_->device->getGUIEnvironment()->getSkin();
        drawFailureFlag(driver, renderer, loadTexture(context_, media::kWhite), panel, skin ? skin->getFont() : nullptr,
                        aircraft_.flag);
    }

    // The search's busy frame, centred on the panel.
    if (running_ && context_->skin) {
        if (SkinFrame* frame = context_->skin->getFrame("drawing")) {
            const irr::s32 P = static_cast<irr::s32>(0.125 * screenWidth_);
            // Halving before use keeps the frame symmetric about the centre. On a 1280 wide screen
            // P is 160, the height 52.5 is cut to 52, and half is 26.
            const irr::s32 half = static_cast<irr::s32>(P / kDrawingFrameRatio) / 2;
            const irr::core::vector2di c(x1_ + w_ / 2, y1_ + h_ / 2);
            frame->draw(irr::core::recti(c.X - P / 2, c.Y - half, c.X + P / 2, c.Y + half));
        }
    }
}

// Cuts the route into runs of equal flag, each drawn with its own texture, and keeps only those
// points of a run where the altitude profile bends. An altitude of exactly 0 adds no point.
void SideViewPanel::drawRoute(const ProfileRequest& profile) {
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
    renderer.setColor(0xffffffff);
    const irr::s32 width = std::max(1, static_cast<irr::s32>(0.01 * screenWidth_));
    // The shortest of the three lengths, so that one index is valid in both arrays even if they
    // differ from count.
    const std::size_t n = std::min<std::size_t>({profile.count, profile.routeAltitude.size(), profile.flags.size()});
    irr::core::array<irr::core::vector2df> points;
    std::uint8_t runFlag = n ? profile.flags[0] : 0;
    const auto drawRun = [&] {
        irr::video::ITexture* texture = runFlag ? entry_ : course_;
        // Two points make a plain line and more make a polyline; a run with fewer draws nothing.
        // The points are cleared in each case, ready for the next run.
        if (points.size() == 2 && texture)
            renderer.drawLine(texture, {static_cast<irr::s32>(points[0].X), static_cast<irr::s32>(points[0].Y)},
                              {static_cast<irr::s32>(points[1].X), static_cast<irr::s32>(points[1].Y)}, width, 0.5f);
        else if (points.size() > 2)
            // Centred on the planned altitude, as the two-point line is.
            renderer.drawPolyline(points, 0xffffffff, width, texture, false, 1.0f, 0.5f);
        points.clear();
    };
    bool runStart = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t flag = profile.flags[i];
        if (flag != runFlag) {
            // Must come before runFlag changes, because drawRun chooses its texture by the flag of
            // the run just finished.
            drawRun();
            runFlag = flag;
            runStart = true;
        }
        const double a = profile.routeAltitude[i];
        const bool last = i + 1 == n;
        const bool flagChanges = last || profile.flags[i + 1] != flag;
        // The altitude change before and after this sample. Altitudes 1000, 1010, 1020 give 10 and
        // 10, so the middle point is dropped; 1000, 1010, 1010 give 10 and 0, so it is kept. The
        // values at the ends stand for missing neighbours and make the difference large.
        const double dPrevious = i == 0 ? -9999 : a - profile.routeAltitude[i - 1];
        const double dNext = last ? 9999 : profile.routeAltitude[i + 1] - a;
        if (a != 0 && (runStart || flagChanges || std::fabs(dPrevious - dNext) > 0.1))
            points.push_back(
                {static_cast<irr::f32>(static_cast<double>(i) / n * w_), static_cast<irr::f32>(altitudeToY(a))});
        runStart = false;
    }
    // The loop draws a run only when the flag changes, so the last one is still waiting here.
    drawRun();
}

void SideViewPanel::drawAircraft(const ProfileRequest& profile) {
    SensorManager* sensors = context_->sensorManager.get();
    // The aircraft only from records that may be shown as readings; otherwise the panel is flagged.
    const auto* position = ownShipOf(sensors).position().usable();
    const auto* speed = ownShipOf(sensors).groundSpeed().usable();
    const auto* altitude = ownShipOf(sensors).altitude().usable();
    // A missing position or speed is reported ahead of a missing altitude. With a flag set, no
    // aircraft is drawn.
    aircraft_.flag = !position || !speed ? L"POS" : !altitude ? L"ALT" : nullptr;
    const std::size_t n = std::min<std::size_t>(profile.count, profile.positions.size());
    if (aircraft_.flag || n == 0) return;
    // Finds the route sample closest to the aircraft by trying each one; of equally close samples
    // the first wins.
    std::size_t nearest = 0;
    double best = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d =
            getDistance(position->longitude, position->latitude, profile.positions[i].X, profile.positions[i].Y);
        if (i == 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    // Falls from 1 on the route to 0 at the fade distance and beyond: 2315 m away gives 0.75 and a
    // grey of 191.
    const double g = std::clamp(1.0 - best / kFadeDistance, 0.0, 1.0);
    const irr::u32 grey = static_cast<irr::u32>(g * 255);
    double pitch = 0;
    // Rounding can leave the matrix element slightly outside -1 to 1, where asin gives NaN, hence
    // the clamp. Without a usable attitude the symbol is drawn level.
    if (const auto* attitude = ownShipOf(sensors).attitude().usable())
        pitch = std::asin(std::clamp(attitude->rotation(1, 2), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
    aircraft_.drawn = true;
    // Divides by profile.count, as the airspace crossings do, so that the symbol lines up with
    // them.
    aircraft_.at = irr::core::vector2di(static_cast<irr::s32>(static_cast<double>(nearest) / profile.count * w_),
                                        static_cast<irr::s32>(altitudeToY(altitude->altitude)));
    aircraft_.grey = grey;
    aircraft_.pitch = pitch;
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setColor(irr::video::SColor(255, grey, grey, grey));
    drawTexture(renderer, plane_, aircraft_.at, static_cast<irr::s32>(0.07 * screenWidth_),
                static_cast<irr::s32>(0.035 * screenWidth_), {0.5f, 0.5f}, static_cast<irr::f32>(pitch));
}

bool SideViewPanel::onEvent(const irr::SEvent& event) {
    irr::gui::IGUIEnvironment* gui = context_->device->getGUIEnvironment();
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT) {
        // While a GUI element has the focus, or the pointer is outside the panel, mouse events are
        // left alone.
        if (gui->getFocus()) return true;
        if (!isInside(event.MouseInput.X, event.MouseInput.Y)) return true;
        // Zooming waits until top_ has been set by a first fit, since 0 is the mark for "not
        // chosen" and no altitude to scale.
        if (event.MouseInput.Event == irr::EMIE_MOUSE_WHEEL) {
            // A desktop has no pinch: the wheel zooms like "+" and "-".
            if (top_ != 0) zoom(event.MouseInput.Wheel > 0 ? 1 / kZoomStep : kZoomStep);
            return false;
        }
        // A press brings the buttons up; once they are shown, other mouse events over the panel,
        // even a move, keep them up.
        if (event.MouseInput.Event == irr::EMIE_LMOUSE_PRESSED_DOWN || controlsShown_) {
            setControlsVisible(true);
            lastTouch_ = getMilliseconds();
            return false;
        }
        return true;
    }
    if (event.EventType != irr::EET_GUI_EVENT || event.GUIEvent.EventType != irr::gui::EGET_BUTTON_CLICKED) return true;
    irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
    if (caller == buttons_[kZoomIn]) {
        top_ /= kZoomStep;
    } else if (caller == buttons_[kZoomOut]) {
        top_ *= kZoomStep;
    } else if (caller == buttons_[kCenter]) {
        top_ = 0;
    } else if (caller == buttons_[kWide]) {
        fullWidth_ = !fullWidth_;
    } else {
        if (caller == buttons_[kAirspaces]) {
            // The search itself starts from manageSearch in a later render(), which also clears
            // this again.
            forced_ = true;
            buttons_[kAirspaces]->setVisible(false);
        }
        return true;
    }
    lastTouch_ = getMilliseconds();
    return false;
}

// ---- Factory ----

SideViewPanelFactory::SideViewPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "SideViewPanel", {"media/sidePanel.png"},
                        {{"maxDist", "Maximum distance for airspace view [m]:", "10000000", kDecimalRow}}, kNoSlots,
                        SensorSlots::Always) {}

void SideViewPanelFactory::load(IniFile& ini, const std::string& section) {
    maxDist_ = toDouble(ini.getValue(section, "maxDist"));
}

IPanel* SideViewPanelFactory::createPanel() {
    // The panel gets the distance by value, so a later load() affects only panels created after
    // it.
    return adopt(new SideViewPanel(context_, maxDist_));
}

}  // namespace altivue
