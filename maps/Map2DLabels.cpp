// The 2D map's labels: looked up, placed (on the display thread, or by the worker for the tiles) and drawn.

#include "maps/Map2D.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Text.h"
#include "maps/IChartElementRenderer.h"
#include "maps/MapLabels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace altivue {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;

// Finds, places and draws the map's text labels, keeping each box as geographic corners so that it
// holds its place while the view moves. A box found by getLabel or made by createLabel is turned
// back into pixels by drawLabelAt. With a placer, createLabel queues tile labels instead;
// flushLabelRequests hands the queue over and takePlacedLabels moves the answers into the cache,
// where getLabel finds them. Until then pendingLabels_ keeps an element from being queued twice.
// While requestingLabels_ is set, labels are only counted, and requestCensusLabels then requests
// those that the density limit keeps.
LabelBox* Map2D::getLabel(std::int32_t elementIndex) {
    // The census counts every label of its cells, placed or not.
    if (requestingLabels_ || labelDensity_.isDropped(elementIndex)) return nullptr;
    // Drawing a surveyed tile takes the boxes its survey found: the cache sees each label once a pass.
    if (replayingLabels_)
        if (LabelBox* box = cover_.findBox(elementIndex)) return box;
    // Keeps room for twice the labels used in this pass, so that a crowded pass does not push out
    // its own boxes: at a capacity of 100, the 51st use raises it to 102.
    if (++labelUses_ > labels_.getCapacity() / 2) labels_.setCapacity(2 * labelUses_);
    LabelBox* box = labels_.get(elementIndex);
    if (box && surveyingLabels_) cover_.keepBox(elementIndex, *box);
    return box;
}

// Sizes the cache for the pass about to start from the uses counted in the last one, never below
// kCapacity. prepareTiles calls it once for each new grid.
void Map2D::startLabelPass() {
    lastLabelUses_ = labelUses_;
    labelUses_ = 0;
    labels_.setCapacity(std::max(LabelCache::kCapacity, 2 * lastLabelUses_));
    labels_.shrinkToCapacity();
}

LabelBox* Map2D::createLabel(std::int32_t elementIndex, const std::string& text, int tileFlag, irr::s32 fontSizeOffset,
                             const vector2df& anchor, irr::f32 x, irr::f32 y) {
    irr::gui::IGUIFont* font = getLabelFont(fontSizeOffset, 1);
    const std::wstring wide = toWide(text);
    const irr::core::dimension2du d = font ? font->getDimension(wide.c_str()) : irr::core::dimension2du(0, 0);
    // The anchor is the fraction of the text's size that lies left of and above the point: a text
    // 80 pixels wide at x = 200 with an anchor of 0.5 spans 160 to 240.
    const float left = x - d.Width * anchor.X, top = y - d.Height * anchor.Y;
    const Vector2d first = screenToGeo(vector2df(left, top), tileFlag);
    const Vector2d second = screenToGeo(vector2df(left + d.Width, top + d.Height), tileFlag);
    // Without a font the size is zero and both corners fall on one point.
    if (labelDensity_.isDropped(elementIndex)) return nullptr;
    if (requestingLabels_) {
        // The plate as drawLabelAt draws it: the text box and its margin.
        const double margin = labelPlateMargin(d.Width, d.Height);
        // Counted with the margin, since that is the area the label hides: 80 by 20 pixels with a
        // margin of 3 count as 86 * 26 = 2236.
        countLabel(elementIndex, first, second, (d.Width + 2 * margin) * (d.Height + 2 * margin));
        return nullptr;
    }
    if (placer_ && tileFlag == kMapTile) {
        // The worker places it; the tile pass waits for its answer before it surveys its labels.
        const auto [pending, added] = pendingLabels_.emplace(elementIndex, 0);
        // A pending number of 0 marks a request still in the queue; flushLabelRequests replaces it
        // with the placer's number. A label already pending only raises awaitedLabel_, so that
        // this tile waits for that answer too.
        if (added)
            labelRequests_.push_back({elementIndex, first, second});
        else
            awaitedLabel_ = std::max(awaitedLabel_, pending->second);
        return nullptr;
    }
    LabelBox* box = labels_.place(elementIndex, 1, first, second, 1.0);
    if (surveyingLabels_) cover_.keepBox(elementIndex, *box);
    return box;
}

void Map2D::drawLabelAt(const std::string& text, const LabelBox& box, SColor color, int tileFlag,
                        irr::s32 fontSizeOffset, const SColor* background) {
    if (requestingLabels_) return;
    irr::gui::IGUIFont* font = getLabelFont(fontSizeOffset, 1);
    if (!font) return;
    // The box comes from the stored corners and not from the text's present size, so it scales
    // with the view that tileFlag selects.
    const vector2di a = geoToScreen(tileFlag, box.getTopLeft().X, box.getTopLeft().Y);
    const vector2di b = geoToScreen(tileFlag, box.getBottomRight().X, box.getBottomRight().Y);
    drawTextBox(toWide(text), font, recti(a, b), color, tileFlag, background);
}

std::vector<recti> Map2D::labelPlatesInView() const {
    std::vector<recti> plates;
    const recti view(0, 0, viewport_.getWidth(), viewport_.getHeight());
    // Takes each cached box, whether or not its label is drawn in this frame, so a plate here may
    // belong to a label not shown.
    labels_.forEach([&](std::int32_t, const LabelBox* box) {
        const vector2di a = geoToScreen(kMapView, box->getTopLeft().X, box->getTopLeft().Y);
        const vector2di b = geoToScreen(kMapView, box->getBottomRight().X, box->getBottomRight().Y);
        const irr::s32 m = labelPlateMargin(b.X - a.X, b.Y - a.Y);
        const recti plate(a.X - m, a.Y - m, b.X + m, b.Y + m);
        if (plate.isRectCollided(view)) plates.push_back(plate);
    });
    return plates;
}

void Map2D::clearLabels() {
    labels_.clear();
    labelDensity_.clear();
    census_.clear();
    // The lattice of the zoom now shown: a tile pass of the zoom before, still going on, is not capped.
    if (viewport_.getWidth() > 0 && viewport_.getHeight() > 0)
        labelDensity_.setScale(Vector2d(spans_.X / viewport_.getWidth(), spans_.Y / viewport_.getHeight()));
    // Emptied together with the cache: an element left in here would count as requested, and
    // createLabel would not queue it again.
    pendingLabels_.clear();
    labelRequests_.clear();
    if (placer_) placer_->reset();
}

void Map2D::setLabelWorker(bool on) {
    // Runs on each call, even when the setting does not change. A worker is made only for a map
    // that draws tiles; without one createLabel places each box at once.
    clearLabels();
    if (on && useRTT_ && !placer_)
        placer_ = std::make_unique<LabelPlacer>();
    else if (!on)
        placer_.reset();
}

void Map2D::flushLabelRequests() {
    if (!placer_ || labelRequests_.empty()) return;
    placer_->setCapacity(labels_.getCapacity());
    const std::uint64_t last = placer_->request(labelRequests_);
    // The placer returns the number of the last request, and the others are counted back from it:
    // 3 requests ending at 12 get 10, 11 and 12, in queue order.
    std::uint64_t number = last - labelRequests_.size();
    for (const LabelPlacer::Request& request : labelRequests_) pendingLabels_[request.element] = ++number;
    awaitedLabel_ = std::max(awaitedLabel_, last);
    labelRequests_.clear();
}

void Map2D::countLabel(std::int32_t elementIndex, const Vector2d& first, const Vector2d& second, double plateArea) {
    // Without the density limit each label goes straight to the census and none is weighed against
    // its neighbours.
    if (!tileCapped_) {
        census_.push_back({elementIndex, first, second});
        return;
    }
    IChart* chart = getChart();
    IChartElement* element = chart ? elementMemo_.get(*chart, elementIndex) : nullptr;
    if (!element) return;
    const int type = static_cast<int>(element->getType());
    if (type < 0 || type >= kChartElementTypeCount || !renderers_[type]) return;
    const Vector2d position = element->getPosition();
    // Placed only by the tiles that draw it.
    if (liesWithin(tileLabelBounds_, position.X, position.Y, 0, 0)) census_.push_back({elementIndex, first, second});
    // Also counts labels outside this tile's label bounds: a cell reaching over the tile's edge is
    // judged by all its labels, not just by those this tile draws.
    labelDensity_.add({elementIndex, position, renderers_[type]->getSelectionKey(element), plateArea});
}

// True when nothing is left to ask about the label: its cell is decided, and it is either dropped
// or already has a box. Peeking adds nothing to labelUses_.
bool Map2D::isLabelSettled(IChartElement* element, std::int32_t elementIndex) const {
    if (!tileCapped_ || !labelDensity_.isDecided(element->getPosition())) return false;
    return labelDensity_.isDropped(elementIndex) || labels_.peek(elementIndex) != nullptr;
}

void Map2D::requestCensusLabels() {
    // Must come before the loop, which skips the labels dropped by this decision.
    labelDensity_.decide();
    if (placer_)
        for (const LabelPlacer::Request& request : census_) {
            if (labelDensity_.isDropped(request.element) || labels_.get(request.element)) continue;
            const auto [pending, added] = pendingLabels_.emplace(request.element, 0);
            if (added)
                labelRequests_.push_back(request);
            else
                awaitedLabel_ = std::max(awaitedLabel_, pending->second);
        }
    census_.clear();
    flushLabelRequests();
}

void Map2D::takePlacedLabels() {
    if (!placer_) return;
    placer_->takePlaced(placedLabels_);
    // Each answer enters the cache before its pending mark goes. Once the mark is gone, a label
    // later pushed out of the cache can be requested anew.
    for (const auto& [element, box] : placedLabels_) {
        labels_.put(element, std::make_unique<LabelBox>(box));
        pendingLabels_.erase(element);
    }
}

}  // namespace altivue
