// What the 2D map shows where no tile covers the view yet: a pan or a drag faster than the tiles are built
// runs past them. The elements there are drawn as plain dots, a coarser picture, until their tiles come.
// And the tiles of a new grid off the view, and after a zoom all of them: drawn first with less detail (symbols
// of a kind thinned where they pile up), so that the grid is complete soon; then again in full while no grid is
// built, the view's first.

#include "maps/Map2D.h"

#include "charts/AreaTree.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "maps/Map2DPrivate.h"
#include "maps/MapContext.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace altivue {

using irr::core::rectf;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;

namespace {
// Dots a frame at most: a count, not a time, so that a busy machine, which stretches the time of every dot,
// still gets the band filled (at 50,000 elements in view every one of them fits). Beyond it the rest of the
// band stays empty.
constexpr long kMaxDots = 60000;
const SColor kDotColor(0xFFB4B4B4);
// A tile with less detail draws one symbol of a kind per square of this fraction of the element size: any
// symbol left out lies within a quarter of that size of one drawn, under most of it.
constexpr double kCoarseCellFraction = 0.25;
// A thinned tile draws one point element of a kind per square of this fraction of the element size, the
// others under or beside it: fewer to read, label and draw.
constexpr double kCoarseElementFraction = 0.5;
// Without labels, off the view: one a square of the element size, the symbols of a kind side by side.
constexpr double kBareElementFraction = 1.0;
}  // namespace

bool Map2D::meetsView(int at) const {
    const rectf tile = buildTileRect(at / columns_, at % columns_);
    const rectf view(0, 0, static_cast<float>(viewport_.getWidth()), static_cast<float>(viewport_.getHeight()));
    // Less than half a pixel of overlap is rounding, not a part of the view.
    return std::min(tile.LowerRightCorner.X, view.LowerRightCorner.X) -
                   std::max(tile.UpperLeftCorner.X, view.UpperLeftCorner.X) >
               0.5f &&
           std::min(tile.LowerRightCorner.Y, view.LowerRightCorner.Y) -
                   std::max(tile.UpperLeftCorner.Y, view.UpperLeftCorner.Y) >
               0.5f;
}

int Map2D::countCoarseTiles(bool inView) const {
    const rectf grid = shownGridRect();
    const float w = grid.getWidth() / static_cast<float>(std::max(1, columns_)),
                h = grid.getHeight() / static_cast<float>(std::max(1, rows_));
    const rectf view(0, 0, static_cast<float>(viewport_.getWidth()), static_cast<float>(viewport_.getHeight()));
    int count = 0;
    for (std::size_t at = 0; at < shownCoarse_.size() && at < tiles_.size(); ++at) {
        const auto row = static_cast<float>(static_cast<int>(at) / columns_),
                   column = static_cast<float>(static_cast<int>(at) % columns_);
        const vector2df corner = grid.UpperLeftCorner + vector2df(w * column, h * row);
        count +=
            shownCoarse_[at] && tiles_[at] && (!inView || rectf(corner, corner + vector2df(w, h)).isRectCollided(view));
    }
    return count;
}

void Map2D::startRefine() {
    refining_ = false;
    if (countCoarseTiles() == 0) return;
    // Spare textures: the pool's that the grid shown does not hold.
    std::vector<irr::video::ITexture*> spare;
    for (irr::video::ITexture* texture : pool_)
        if (texture && std::find(tiles_.begin(), tiles_.end(), texture) == tiles_.end()) spare.push_back(texture);
    buildTiles_ = tiles_;
    tileFinished_.assign(tiles_.size(), 1);
    tileCoarse_ = shownCoarse_;
    for (std::size_t at = 0; at < tiles_.size() && at < shownCoarse_.size(); ++at) {
        if (!shownCoarse_[at] || !tiles_[at] || spare.empty()) continue;
        buildTiles_[at] = spare.back();
        spare.pop_back();
        driver_->setRenderTarget(buildTiles_[at], true, false, SColor(0x00C0C0C0));
        if (context_->screen) context_->screen->noteRenderTargetDrawn(buildTiles_[at], this);
        tileFinished_[at] = 0;
        tileCoarse_[at] = 0;
    }
    orderTiles();
    // The view's tiles first, nearest its centre first; then the rest.
    std::stable_partition(tileOrder_.begin(), tileOrder_.end(), [this](int at) { return meetsView(at); });
    startOfTile_ = true;
    refining_ = !tileOrder_.empty();
}

bool Map2D::skipsCoarseSymbol(irr::video::ITexture* texture, const vector2di& at) {
    const std::size_t kind =
        static_cast<std::size_t>(std::find(symbolKinds_.begin(), symbolKinds_.end(), texture) - symbolKinds_.begin());
    if (kind == symbolKinds_.size()) symbolKinds_.push_back(texture);
    const irr::s32 cell = std::max(2, static_cast<irr::s32>(elementSize_ * kCoarseCellFraction));
    // Cells counted from a corner well outside the tile and its margin.
    const auto column = static_cast<std::uint64_t>(std::max(0, (at.X + (1 << 14)) / cell)) & 0xFFFFF,
               row = static_cast<std::uint64_t>(std::max(0, (at.Y + (1 << 14)) / cell)) & 0xFFFFF;
    return !symbolCells_.insert(static_cast<std::uint64_t>(kind) << 40 | row << 20 | column).second;
}

void Map2D::noteCoarseElement(const LeafElement& e) {
    const float cell = static_cast<float>(
        std::max(2, static_cast<irr::s32>(elementSize_ * (bareTile_ ? kBareElementFraction : kCoarseElementFraction))));
    const vector2df at =
        geoToScreenF(kMapTile, e.position.X, e.position.Y) +
        vector2df(static_cast<float>(tileColumn_ * tileSize_), static_cast<float>(tileRow_ * tileSize_));
    // Cells of the grid's pixels, counted from a corner well outside it: the tiles that share a cell see all of
    // its elements (within their label bounds) and keep the same one.
    const auto column = static_cast<std::uint64_t>(std::max(0.0f, std::floor((at.X + (1 << 16)) / cell))) & 0xFFFFF,
               row = static_cast<std::uint64_t>(std::max(0.0f, std::floor((at.Y + (1 << 16)) / cell))) & 0xFFFFF;
    const std::uint64_t key = static_cast<std::uint64_t>(e.type) << 40 | row << 20 | column;
    const auto [kept, added] = coarseCells_.emplace(key, e.index);
    if (!added) kept->second = std::min(kept->second, e.index);
    coarseCollected_.emplace_back(e.index, key);
}

void Map2D::thinCollected() {
    std::unordered_set<std::int32_t> left;
    for (const auto& [index, key] : coarseCollected_)
        if (coarseCells_[key] != index) left.insert(index);
    if (left.empty()) return;
    // Left out of the drawing, still counted by the census: the labels' choice is that of the tile in full.
    for (auto& [layer, indices] : layerMap_) {
        std::vector<std::int32_t> kept;
        for (std::int32_t index : indices)
            if (left.count(index))
                censusLayers_[layer].push_back(index);
            else
                kept.push_back(index);
        indices.swap(kept);
    }
}

std::vector<rectf> Map2D::finishedBuildRects() const {
    std::vector<rectf> rects;
    for (std::size_t at = 0; at < tileFinished_.size(); ++at)
        if (tileFinished_[at])
            rects.push_back(buildTileRect(static_cast<int>(at) / columns_, static_cast<int>(at) % columns_));
    return rects;
}

std::vector<rectf> Map2D::tileRects() const {
    std::vector<rectf> rects = shownRects();
    if (tilesComplete_) return rects;
    const std::vector<rectf> built = finishedBuildRects();
    rects.insert(rects.end(), built.begin(), built.end());
    return rects;
}

namespace {
bool isCovered(const std::vector<rectf>& rects, const vector2df& point) {
    for (const rectf& rect : rects)
        if (rect.isPointInside(point)) return true;
    return false;
}
}  // namespace

long Map2D::countPixelsOutside(const std::vector<rectf>& rects, irr::s32 step, rectf* extent) const {
    long outside = 0;
    for (irr::s32 y = step / 2; y < viewport_.getHeight(); y += step)
        for (irr::s32 x = step / 2; x < viewport_.getWidth(); x += step) {
            const vector2df p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            if (isCovered(rects, p)) continue;
            if (extent) {
                const rectf cell(p.X - step / 2.0f, p.Y - step / 2.0f, p.X + step / 2.0f, p.Y + step / 2.0f);
                if (outside == 0) *extent = cell;
                extent->addInternalPoint(cell.UpperLeftCorner);
                extent->addInternalPoint(cell.LowerRightCorner);
            }
            outside += static_cast<long>(step) * step;
        }
    return outside;
}

long Map2D::countTilelessPixels(irr::s32 step, rectf* extent) const {
    if (!useRTT_ || step < 1) return 0;
    return countPixelsOutside(tileRects(), step, extent);
}

long Map2D::countPixelsAwaitingTiles(irr::s32 step) const {
    if (!useRTT_ || tilesComplete_ || step < 1) return 0;
    return countPixelsOutside(finishedBuildRects(), step, nullptr);
}

long Map2D::countUncoveredPixels(irr::s32 step) const {
    return coarseComplete_ ? 0 : countTilelessPixels(step, nullptr);
}

const std::vector<Map2D::LeafElement>* Map2D::leafElements(std::int32_t index, IArea* area) {
    const auto* leaf = dynamic_cast<AreaLeaf*>(area);
    IChart* chart = getChart();
    if (!leaf || !chart) return nullptr;
    // Kept until the elements change: told, or seen by a leaf's count or another chart.
    if (dotPlaceCount_ > kMaxDotPlaces || chart != leafChart_) {
        dotPlaces_.clear();
        dotPlaceCount_ = 0;
        leafChart_ = chart;
    }
    auto& [count, places] = dotPlaces_[index];
    if (count == leaf->elements.size()) return &places;
    dotPlaceCount_ -= std::min(dotPlaceCount_, places.size());
    places.clear();
    count = leaf->elements.size();
    for (std::int32_t element : leaf->elements) {
        IChartElement* e = elementMemo_.get(*chart, element);
        const int type = e ? static_cast<int>(e->getType()) : -1;
        if (type >= 0 && type < kChartElementTypeCount && renderers_[type])
            places.push_back({element, type, renderers_[type]->getLayerKey(e), e->getPosition()});
    }
    dotPlaceCount_ += places.size();
    return &places;
}

void Map2D::fillTileless() {
    coarseComplete_ = true;
    coarseDots_ = 0;
    IChart* chart = getChart();
    if (!coarseFill_ || !chart || !layers_.chartElements || viewArea_ > maxElementDrawArea_) return;
    rectf band;
    if (countTilelessPixels(8, &band) == 0) return;
    const Vector2d nw = screenToGeo(band.UpperLeftCorner, kMapView), se = screenToGeo(band.LowerRightCorner, kMapView);
    const GeoBounds rect{wrap360(nw.X), foldLatitude(nw.Y), wrap360(se.X), foldLatitude(se.Y)};
    const std::vector<rectf> rects = tileRects();
    Renderer2D* r = getRenderer2D();
    const irr::s32 side = std::max(2, elementSize_ / 10);
    r->beginBatch();
    r->setColor(kDotColor);
    // Depth first through the areas that meet the band; false once out of time.
    std::function<bool(std::int32_t)> walk = [&](std::int32_t index) {
        IArea* area = chart->getArea(index);
        if (!area || !areaIntersectsRect(*area, rect.west, rect.north, rect.east, rect.south)) return true;
        if (!area->isLeaf()) {
            if (const auto* node = dynamic_cast<AreaNode*>(area))
                for (std::int32_t child : node->getChildren())
                    if (!walk(child)) return false;
            return true;
        }
        const std::vector<LeafElement>* places = leafElements(index, area);
        if (!places) return true;
        for (const LeafElement& e : *places) {
            const vector2df at = geoToScreenF(kMapView, e.position.X, e.position.Y);
            if (!band.isPointInside(at) || isCovered(rects, at)) continue;
            r->drawImage(white_, vector2di(roundAway(at.X), roundAway(at.Y)), side, side, vector2df(0.5f, 0.5f), 0);
            ++coarseDots_;
            if (coarseDots_ >= kMaxDots) return false;
        }
        return true;
    };
    for (std::int32_t area : chart->getAreasInRect(wrap180(nw.X), nw.Y, wrap180(se.X), se.Y, 0.5))
        if (!(coarseComplete_ = walk(area))) break;
    r->endBatch();
    r->setColor(SColor(0xFFFFFFFF));
}

}  // namespace altivue
