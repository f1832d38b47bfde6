// Over the 2D map's elements: traffic, the selection, the own aircraft and the centre information.

#include "maps/Map2D.h"

#include "charts/AreaTree.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "maps/Map2DPrivate.h"
#include "maps/MapContext.h"
#include "maps/MapProcedures.h"
#include "maps/TerrainManager.h"
#include "procedures/IProcedure.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "sensors/TrafficData.h"
#include "ui/DrawnRecord.h"
#include "ui/FailureFlag.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace altivue {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;

// Draws what lies over the map's elements: other aircraft, the selection, the line ahead, the own
// aircraft and the texts about the view's centre. updateSelection fills hits_ and selection_ from
// the elements under the centre point, and drawCentreInfo reads them for the cross's colour and
// the name, so it relies on updateSelection having run for the same view. drawNose takes the label
// plates from the cache and breaks its line around them. Methods that change the texture wrap, the
// colour or the viewport set it back before they return, because later drawing shares that state.
void Map2D::drawTraffic() {
    const Traffic_Data* record = ownShipOf(context_->sensorManager.get()).traffic().record();
    if (!record || !traffic_) return;
    Renderer2D* r = getRenderer2D();
    r->setTextureWrap(irr::video::ETC_CLAMP, irr::video::ETC_CLAMP);
    // Drawn at double size in a close view: on a screen 800 pixels high, 40 pixels up to a view
    // area of 15 and 20 beyond it.
    const irr::s32 size = static_cast<irr::s32>((viewArea_ <= 15 ? 0.05 : 0.025) * screenSize_.Height);
    for (const auto& entry : record->targets) {
        const TrafficTarget& target = *entry.second;
        if (!isInView(kMapView, target.longitude, target.latitude, 0, 0)) continue;
        r->setColor(SColor(0xFF87A3FF));
        // Turned by the direction of flight, as the own aircraft by its heading.
        const float track = target.track == kTrafficNoTrack ? 0.0f : target.track;
        r->drawImage(traffic_, geoToScreen(kMapView, target.longitude, target.latitude), size, size, vector2df(0, 0),
                     -track);
    }
    r->setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
    r->setColor(SColor(0xFFFFFFFF));
}

// Returns -1 when nothing is selected, so callers must check before using it as an index.
std::int32_t Map2D::getSelectedIndex() const {
    return selectionCursor_ < selection_.size() ? selection_[selectionCursor_] : -1;
}

// Rebuilds the selection from nothing: collects the elements under the view's centre, ranks them
// by key, picks one with the cursor and draws it highlighted. The buttons' visibility and style
// follow from the result.
void Map2D::updateSelection() {
    bestHitKey_ = -1;
    selection_.clear();
    hits_.clear();
    const vector2di c(static_cast<irr::s32>(viewport_.getWidth() * 0.5),
                      static_cast<irr::s32>(viewport_.getHeight() * 0.5));
    IChart* chart = getChart();
    if (controlsShown_ && chart) {
        const Vector2d geo = screenToGeo(vector2df(static_cast<irr::f32>(c.X), static_cast<irr::f32>(c.Y)), kMapView);
        // A square of half a degree around the centre point, so that elements on every side are found.
        const double w = wrap180(geo.X - 0.25), n = foldLatitude(geo.Y + 0.25);
        const double e = wrap180(geo.X + 0.25), s = foldLatitude(geo.Y - 0.25);
        // The area query takes longitudes wrapped by wrap180, the leaf test those wrapped by
        // wrap360. Around a centre at longitude 0.1 the query runs from -0.15 to 0.35, and this
        // rectangle from 359.85 to 0.35.
        const GeoBounds rect{wrap360(w), n, wrap360(e), s};
        for (std::int32_t area : chart->getAreasInRect(w, n, e, s, 1.0)) collectHits(area, rect, c);
    }
    // Highest key first; elements with equal keys keep the order in which they were found.
    std::stable_sort(hits_.begin(), hits_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& hit : hits_) selection_.push_back(hit.first);
    bestHitKey_ = hits_.empty() ? -1 : hits_.front().second;
    if (buttons_[kSelectNext]) buttons_[kSelectNext]->setVisible(controlsShown_ && hits_.size() >= 2);
    if (hits_.size() >= 2) {
        // The count runs on and wraps around the hits: with 3 hits, a count of 4 selects the
        // second one. With fewer than two hits it starts again at 0, so the next crowded spot
        // begins with its highest key.
        selectionCursor_ = static_cast<std::size_t>(selectNextCount_) % hits_.size();
    } else {
        selectNextCount_ = 0;
        selectionCursor_ = 0;
    }
    irr::gui::IGUIButton* direct = buttons_[kDirect];
    // While a rebuild of the tiles is requested, the highlight is left out and the button keeps
    // its plain style, even with hits present.
    if (hits_.empty() || (useRTT_ && rebuildRequested_)) {
        if (direct) direct->setID(directStyle_);
    } else {
        const std::int32_t index = selection_[selectionCursor_];
        // The chart needs no check here: hits are collected only when there is one.
        IChartElement* element = chart->getElement(index);
        if (element) {
            const int type = static_cast<int>(element->getType());
            if (type >= 0 && type < kChartElementTypeCount && renderers_[type])
                renderers_[type]->draw2D(element, this, index, kMapView, true);
        }
        const bool accepted = element && procedures_ && procedures_->acceptsElement(element, index);
        if (direct) direct->setID(accepted ? procStyle_ : directStyle_);
    }
    if (buttons_[kInfo]) buttons_[kInfo]->setVisible(controlsShown_ && !hits_.empty());
}

// Walks down the area tree from areaIndex and adds the elements that their renderer reports as hit
// at the point, which is in viewport pixels. The rectangle is tested only at the leaves. The
// caller must have made sure that a chart is present.
void Map2D::collectHits(std::int32_t areaIndex, const GeoBounds& rect, const vector2di& point) {
    IChart* chart = getChart();
    IArea* area = chart->getArea(areaIndex);
    if (!area) return;
    if (!area->isLeaf()) {
        if (const auto* node = dynamic_cast<AreaNode*>(area))
            for (std::int32_t child : node->getChildren()) collectHits(child, rect, point);
        return;
    }
    if (!areaIntersectsRect(*area, rect.west, rect.north, rect.east, rect.south)) return;
    const auto* leaf = dynamic_cast<AreaLeaf*>(area);
    if (!leaf) return;
    for (std::int32_t index : leaf->elements) {
        IChartElement* element = chart->getElement(index);
        if (!element) continue;
        const int type = static_cast<int>(element->getType());
        IChartElementRenderer* renderer = type >= 0 && type < kChartElementTypeCount ? renderers_[type] : nullptr;
        if (!renderer || !renderer->hitTest(this, element, index, point)) continue;
        // An element can be reached through more than one leaf or starting area; a second entry
        // would make the cursor stop at it twice.
        if (std::any_of(hits_.begin(), hits_.end(), [index](const auto& hit) { return hit.first == index; })) continue;
        hits_.emplace_back(index, renderer->getSelectionKey(element));
    }
}

namespace {

// The stretches of [0, 1] that the gaps leave, in order.
std::vector<std::pair<irr::f32, irr::f32>> stretchesBetween(std::vector<std::pair<irr::f32, irr::f32>> gaps) {
    // Sorted by start, so one sweep is enough: the gaps 0.2 to 0.4 and 0.3 to 0.5 leave 0 to 0.2
    // and 0.5 to 1. Without gaps the whole range stays.
    std::sort(gaps.begin(), gaps.end());
    std::vector<std::pair<irr::f32, irr::f32>> kept;
    irr::f32 from = 0;
    for (const auto& gap : gaps) {
        if (gap.first > from) kept.emplace_back(from, gap.first);
        // The larger end is kept, because a gap lying inside an earlier one must not move the
        // start back.
        from = std::max(from, gap.second);
    }
    if (from < 1) kept.emplace_back(from, 1.0f);
    return kept;
}

}  // namespace

// Draws the line from the aircraft at p along its heading, with a tick for each unit of
// noseLength_, leaving room for the labels in view. Heading 0 points up the screen and 90 to the
// right, hence the sine for x and the negated cosine for y.
void Map2D::drawNose(const vector2di& p, double heading) {
    if (!drawNose_ || noseLength_ < 1 || !nose_) return;
    const double h = toRadians(heading);
    const double sinH = std::sin(h), cosH = std::cos(h);
    // Texture sizes are meant for a viewport 500 pixels high; at 1000 they are doubled.
    const double k = viewport_.getHeight() / 500.0;
    // Nautical miles to metres to pixels: a length of 5 at a scale of 0.02 gives 185.2 pixels.
    const float length = static_cast<float>(noseLength_ * scale_ * 1852);
    const vector2di end(roundAway(p.X + length * sinH), roundAway(p.Y - length * cosH));
    const irr::s32 width = roundAway(k * nose_->getOriginalSize().Height);
    // The line passes under the names it meets (the destination's, straight ahead): it leaves a gap over
    // each label's plate, and leaves out the ticks that would reach onto one, so that neither covers a name.
    const vector2df a(static_cast<irr::f32>(p.X), static_cast<irr::f32>(p.Y));
    const vector2df b(static_cast<irr::f32>(end.X), static_cast<irr::f32>(end.Y));
    const irr::f32 half = static_cast<irr::f32>(width) / 2;
    const std::vector<recti> plates = labelPlatesInView();
    std::vector<std::pair<irr::f32, irr::f32>> gaps;
    for (const recti& plate : plates) {
        // Grown by half the line's width, so that testing the centre line alone also keeps the
        // line's edges off the plate.
        const irr::core::rectf widened(static_cast<irr::f32>(plate.UpperLeftCorner.X) - half,
                                       static_cast<irr::f32>(plate.UpperLeftCorner.Y) - half,
                                       static_cast<irr::f32>(plate.LowerRightCorner.X) + half,
                                       static_cast<irr::f32>(plate.LowerRightCorner.Y) + half);
        irr::f32 t0 = 0, t1 = 0;
        // The gap is kept as fractions of the way from a to b; a line that merely touches a corner
        // gives no length and no gap.
        if (segmentInRect(a, b, widened, t0, t1) && t1 > t0) gaps.emplace_back(t0, t1);
    }
    Renderer2D* r = getRenderer2D();
    const vector2di origin = driver_->getViewPort().UpperLeftCorner;
    const vector2df shift(static_cast<irr::f32>(origin.X), static_cast<irr::f32>(origin.Y));
    for (const auto& [from, to] : stretchesBetween(gaps)) {
        const vector2df f = a + (b - a) * from, t = a + (b - a) * to;
        r->drawLine(nose_, vector2di(roundAway(f.X), roundAway(f.Y)), vector2di(roundAway(t.X), roundAway(t.Y)), width,
                    0.5f);
        // Drawing uses positions within the viewport, while the record gets them shifted by the
        // viewport's origin.
        noteDrawnLine(L"line ahead", f + shift, t + shift, static_cast<irr::f32>(width));
    }
    const double turn = toRadians(90 - heading);
    const double turnCos = std::cos(turn), turnSin = std::sin(turn);
    // Starts at 1 and stops before noseLength_, so neither the aircraft nor the line's end gets a
    // tick: a length of 10 draws 9, with the big one at 5.
    for (int i = 1; i < noseLength_; ++i) {
        irr::video::ITexture* tick = i % 5 == 0 ? noseSegmentBig_ : noseSegment_;
        if (!tick) continue;
        const double d = i * scale_ * 1852;
        const vector2di point(roundAway(p.X + d * sinH), roundAway(p.Y - d * cosH));
        const irr::s32 tickW = roundAway(k * tick->getOriginalSize().Width);
        const irr::s32 tickH = roundAway(k * tick->getOriginalSize().Height);
        // The tick turned with the heading, within its bounds on the screen.
        const irr::s32 reachX =
            static_cast<irr::s32>(std::ceil(std::abs(tickW * turnCos) + std::abs(tickH * turnSin))) / 2 + 1;
        const irr::s32 reachY =
            static_cast<irr::s32>(std::ceil(std::abs(tickW * turnSin) + std::abs(tickH * turnCos))) / 2 + 1;
        // Half the turned extent each way, plus a pixel for what the whole-number division drops.
        // At heading 90 a tick of 8 by 2 pixels reaches 5 sideways and 2 up and down.
        const recti bounds(point.X - reachX, point.Y - reachY, point.X + reachX, point.Y + reachY);
        if (std::any_of(plates.begin(), plates.end(),
                        [&bounds](const recti& plate) { return plate.isRectCollided(bounds); }))
            continue;
        r->drawImage(tick, point, tickW, tickH, vector2df(0.5f, 0.5f), static_cast<irr::f32>(90 - heading));
    }
}

// A warning of 1 tints the aircraft yellow, 2 or more red, and anything lower leaves the image's
// own colours.
void Map2D::drawPlane(const vector2di& p, double heading, int warning) {
    if (!plane_) return;
    Renderer2D* r = getRenderer2D();
    const bool tinted = warning >= 1;
    if (tinted) r->setColor(SColor(warning >= 2 ? 0xFFFF0000 : 0xFFFFFF00));
    r->drawImage(plane_, p, planeSize_, planeSize_, vector2df(0.5f, 0.5f), static_cast<irr::f32>(-heading));
    if (tinted) r->setColor(SColor(0xFFFFFFFF));
}

void Map2D::drawPlaneFlag(const vector2di& p) {
    // Uses the larger of the two symbol sizes, so the flag covers at least the aircraft's square.
    const irr::s32 half = std::max(planeSize_, elementSize_) / 2;
    Renderer2D* r = getRenderer2D();
    if (!r || !white_) return;
    drawFailureFlag(driver_, *r, white_, recti(p.X - half, p.Y - half, p.X + half, p.Y + half), nullptr, nullptr);
}

void Map2D::drawDrawingFrame() {
    if (!drawingFrame_) return;
    resetEngine2D();
    const recti old = driver_->getViewPort();
    // The frame is placed in screen coordinates, with viewport_'s own offset included, so the
    // driver's viewport must span the whole screen while it draws.
    driver_->setViewPort(recti(0, 0, screenSize_.Width, screenSize_.Height));
    const irr::s32 cx = viewport_.UpperLeftCorner.X + viewport_.getWidth() / 2;
    const irr::s32 f = static_cast<irr::s32>(screenSize_.Width * 0.125);
    // Half the frame's height, from its fixed proportions: on a screen 800 pixels wide f is 100,
    // the height 32 and l 16.
    const irr::s32 l = static_cast<irr::s32>(f / 3.0476190476190474) / 2;
    const irr::s32 y = viewport_.UpperLeftCorner.Y + viewport_.getHeight() / 4;
    drawingFrame_->draw(recti(cx - f / 2, y - l, cx + f / 2, y + l));
    driver_->setViewPort(old);
}

// Appends to out without clearing it. The box is the one drawCentreInfo last stored, in screen
// coordinates; an empty box is left out.
void Map2D::getReadouts(std::vector<recti>& out) const {
    if (distanceBox_.isValid() && distanceBox_.getArea() > 0) out.push_back(distanceBox_);
}

void Map2D::drawCentreInfo() {
    // Cleared first, so that no box of an earlier name remains when nothing is selected now.
    selectionNameBox_ = recti();
    const irr::s32 width = viewport_.getWidth(), height = viewport_.getHeight();
    const vector2di c(static_cast<irr::s32>(width * 0.5), static_cast<irr::s32>(height * 0.5));
    irr::video::ITexture* cross = hits_.empty() ? cross_ : crossGreen_;
    const irr::s32 crossSize = static_cast<irr::s32>(screenSize_.Height * 0.075);
    // Drawn before the viewport is widened, because c counts from the viewport's corner and not
    // from the screen's.
    if (cross) getRenderer2D()->drawImage(cross, c, crossSize, crossSize, vector2df(0.5f, 0.5f), 0);

    resetEngine2D();
    const recti old = driver_->getViewPort();
    driver_->setViewPort(recti(0, 0, screenSize_.Width, screenSize_.Height));
    irr::gui::IGUIFont* font = device_->getGUIEnvironment()->getSkin()->getFont();
    const Vector2d geo = screenToGeo(vector2df(static_cast<irr::f32>(c.X), static_cast<irr::f32>(c.Y)), kMapView);
    // From the map's centre position to the point under the cross, in metres: 9260 is 5 nautical
    // miles or 9.26 kilometres before formatting.
    const double d = getDistance(geo.X, geo.Y, centre_.X, centre_.Y);
    const bool metric = context_->screen && context_->screen->isMetric();
    const std::wstring text =
        toWide("Distance: " + formatNumber(1, metric ? d / 1000 : d / 1852) + (metric ? " KM" : " NM"));
    const irr::core::dimension2du size = font->getDimension(text.c_str());
    const recti r = viewport_;
    const recti box(r.UpperLeftCorner.X, r.UpperLeftCorner.Y + height - static_cast<irr::s32>(size.Height),
                    r.UpperLeftCorner.X + static_cast<irr::s32>(size.Width), r.UpperLeftCorner.Y + height);
    driver_->draw2DRectangle(SColor(0xFFFFFFFF), box, &r);
    font->draw(text.c_str(), box, SColor(0xFF000000), false, false, &r);
    distanceBox_ = box;

    IChart* chart = getChart();
    // Relies on hits_ and the cursor as updateSelection left them, and the element may still be
    // null.
    IChartElement* element = !hits_.empty() && chart ? chart->getElement(getSelectedIndex()) : nullptr;
    if (element) {
        std::string name = element->getDisplayName(true, metric);
        // Wraps long names by turning a space into a line break once at least 20 characters stand
        // on the line. A longer word is never split, and a break already in the name starts the
        // count again.
        int sinceBreak = 0;
        for (char& ch : name) {
            if (ch == '\n') {
                sinceBreak = 0;
                continue;
            }
            if (ch == ' ' && sinceBreak > 19) {
                ch = '\n';
                sinceBreak = 0;
                continue;
            }
            ++sinceBreak;
        }
        const std::wstring wide = toWide(name);
        const irr::core::dimension2du ns = font->getDimension(wide.c_str());
        // Half the cross's size above the centre, 0.0375 being half of 0.075, so the name stands
        // on top of the cross.
        const irr::s32 bottom = r.UpperLeftCorner.Y + static_cast<irr::s32>(height * 0.5) -
                                static_cast<irr::s32>(0.0375 * screenSize_.Height);
        irr::s32 left = r.UpperLeftCorner.X + c.X - static_cast<irr::s32>(ns.Width) / 2;
        irr::s32 right = left + static_cast<irr::s32>(ns.Width);
        // Keeps a strip free at the view's right edge. With a screen 1000 pixels wide and a view
        // of 400 starting at 0, the strip is the smaller of 150 and 120, so names end at 280 at
        // the latest.
        const irr::s32 q =
            r.UpperLeftCorner.X + width - static_cast<irr::s32>(std::min(0.15 * screenSize_.Width, 0.3 * width));
        if (right > q) {
            right = q;
            // A name too wide for the space left starts at the view's left edge, so its box
            // becomes narrower than the text.
            left = std::max(r.UpperLeftCorner.X, q - static_cast<irr::s32>(ns.Width));
        }
        recti nameBox(left, bottom - static_cast<irr::s32>(ns.Height), right, bottom);
        // Above the own aircraft when it would cover it (the map centred on the aircraft).
        const vector2di own = geoToScreen(kMapView, centre_.X, centre_.Y) + r.UpperLeftCorner;
        const irr::s32 half = std::max(planeSize_, elementSize_) / 2;
        const recti ownBox(own.X - half, own.Y - half, own.X + half, own.Y + half);
        if (nameBox.isRectCollided(ownBox)) {
            // Moves the name up until it ends 2 pixels above the aircraft's box: a bottom at 300
            // over a box starting at 290 shifts by 12, to 288.
            const irr::s32 shift = nameBox.LowerRightCorner.Y - (ownBox.UpperLeftCorner.Y - 2);
            nameBox.UpperLeftCorner.Y -= shift;
            nameBox.LowerRightCorner.Y -= shift;
        }
        // Stored only after the shifts, so that it matches the place where the name is drawn.
        selectionNameBox_ = nameBox;
        if (sunkenPane_) {
            const SColor orange(0xC8FF8000);
            const SColor colors[4] = {orange, orange, orange, orange};
            sunkenPane_->draw(nameBox, &r, colors);
        }
        font->draw(wide.c_str(), nameBox, SColor(0xFF000000), false, false, &r);
    }
    driver_->setViewPort(old);
}

}  // namespace altivue
