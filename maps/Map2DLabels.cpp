// The 2D map's labels: looked up, placed (on the display thread, or by the worker for the tiles) and drawn.

#include "maps/Map2D.h"

#include "core/Text.h"

#include <algorithm>

namespace altivue {

using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;

LabelBox* Map2D::getLabel(std::int32_t elementIndex) {
    // Drawing a surveyed tile takes the boxes its survey found: the cache sees each label once a pass.
    if (replayingLabels_)
        if (LabelBox* box = cover_.findBox(elementIndex)) return box;
    if (++labelUses_ > labels_.getCapacity() / 2) labels_.setCapacity(2 * labelUses_);
    LabelBox* box = labels_.get(elementIndex);
    if (box && surveyingLabels_) cover_.keepBox(elementIndex, *box);
    return box;
}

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
    const float left = x - d.Width * anchor.X, top = y - d.Height * anchor.Y;
    const Vector2d first = screenToGeo(vector2df(left, top), tileFlag);
    const Vector2d second = screenToGeo(vector2df(left + d.Width, top + d.Height), tileFlag);
    if (placer_ && tileFlag == kMapTile) {
        // The worker places it; the tile pass waits for its answer before it surveys its labels.
        const auto [pending, added] = pendingLabels_.emplace(elementIndex, 0);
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
    const vector2di a = geoToScreen(tileFlag, box.getTopLeft().X, box.getTopLeft().Y);
    const vector2di b = geoToScreen(tileFlag, box.getBottomRight().X, box.getBottomRight().Y);
    drawTextBox(toWide(text), font, recti(a, b), color, tileFlag, background);
}

void Map2D::clearLabels() {
    labels_.clear();
    pendingLabels_.clear();
    labelRequests_.clear();
    if (placer_) placer_->reset();
}

void Map2D::setLabelWorker(bool on) {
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
    std::uint64_t number = last - labelRequests_.size();
    for (const LabelPlacer::Request& request : labelRequests_) pendingLabels_[request.element] = ++number;
    awaitedLabel_ = std::max(awaitedLabel_, last);
    labelRequests_.clear();
}

void Map2D::takePlacedLabels() {
    if (!placer_) return;
    placer_->takePlaced(placedLabels_);
    for (const auto& [element, box] : placedLabels_) {
        labels_.put(element, std::make_unique<LabelBox>(box));
        pendingLabels_.erase(element);
    }
}

}  // namespace altivue
