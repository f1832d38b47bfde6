// What the 2D map shows where no tile covers the view yet: a pan or a drag faster than the tiles are built
// runs past them. The elements there are drawn as plain dots, a coarser picture, until their tiles come.

#include "maps/Map2D.h"

#include "charts/AreaTree.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "maps/Map2DPrivate.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <functional>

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
}  // namespace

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

const std::vector<Vector2d>* Map2D::dotPlaces(std::int32_t index, IArea* area) {
    const auto found = dotPlaces_.find(index);
    if (found != dotPlaces_.end()) return &found->second;
    const auto* leaf = dynamic_cast<AreaLeaf*>(area);
    IChart* chart = getChart();
    if (!leaf || !chart) return nullptr;
    // Reading the elements is most of the work: a leaf's places are kept until the elements change.
    if (dotPlaceCount_ > kMaxDotPlaces) {
        dotPlaces_.clear();
        dotPlaceCount_ = 0;
    }
    std::vector<Vector2d>& places = dotPlaces_[index];
    for (std::int32_t element : leaf->elements) {
        IChartElement* e = chart->getElement(element);
        const int type = e ? static_cast<int>(e->getType()) : -1;
        if (type >= 0 && type < kChartElementTypeCount && renderers_[type]) places.push_back(e->getPosition());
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
        const std::vector<Vector2d>* places = dotPlaces(index, area);
        if (!places) return true;
        for (const Vector2d& p : *places) {
            const vector2df at = geoToScreenF(kMapView, p.X, p.Y);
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
