// The 2D map's render-to-texture tiles.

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
#include "platform/PlatformDevice.h"
#include "procedures/IProcedure.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "sensors/TrafficData.h"
#include "ui/FailureFlag.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace altivue {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;

namespace {

// Seconds of a frame for drawing tiles, the renderer's work included. With the rest of a still frame (about
// 10 ms under software rendering) that keeps within the frame floor of 36 ms, and a rebuild keeps up with a
// brisk pan (a hundredth of the view a frame) before the view runs past the grid shown.
constexpr double kTileBudget = 0.024;
// While the view moves (a drag), a smaller share, so that the frames keep pace with the finger; where the
// tiles fall behind, the elements show as dots until they come. So too while thinned tiles off the view are
// drawn again in full: the view is covered, and a page that draws more than the map keeps its frame rate.
constexpr double kMovingTileBudget = 0.010;
// Pixels a frame the view moves at the least to count as moving.
constexpr float kMovingPixels = 0.5f;
// Pixels a tile slice covers at the least to tell the renderer's pace: a fifth of a 1024 x 768 view.
constexpr double kLeastTimedArea = 150000;

// The parts of `rect` outside `hole`: up to four bands (left, right, then above and below the hole).
std::vector<irr::core::rectf> outsideOf(const irr::core::rectf& rect, const irr::core::rectf& hole) {
    std::vector<irr::core::rectf> parts;
    irr::core::rectf cut = hole;
    cut.clipAgainst(rect);
    if (cut.getWidth() <= 0 || cut.getHeight() <= 0) {
        parts.push_back(rect);
        return parts;
    }
    const irr::core::vector2df a = rect.UpperLeftCorner, b = rect.LowerRightCorner;
    const irr::core::vector2df c = cut.UpperLeftCorner, d = cut.LowerRightCorner;
    const irr::core::rectf bands[4] = {
        {a.X, a.Y, c.X, b.Y}, {d.X, a.Y, b.X, b.Y}, {c.X, a.Y, d.X, c.Y}, {c.X, d.Y, d.X, b.Y}};
    for (const irr::core::rectf& band : bands)
        if (band.getWidth() > 0 && band.getHeight() > 0) parts.push_back(band);
    return parts;
}

// The parts of `rect` outside every hole.
std::vector<irr::core::rectf> outsideOfAll(const irr::core::rectf& rect, const std::vector<irr::core::rectf>& holes) {
    std::vector<irr::core::rectf> parts{rect};
    for (const irr::core::rectf& hole : holes) {
        std::vector<irr::core::rectf> rest;
        for (const irr::core::rectf& part : parts)
            for (const irr::core::rectf& piece : outsideOf(part, hole)) rest.push_back(piece);
        parts.swap(rest);
    }
    return parts;
}

// A rectangle with its corners on whole pixels, so that neighbouring parts meet without a gap or overlap.
irr::core::rectf snapped(const irr::core::rectf& rect) {
    return irr::core::rectf(std::round(rect.UpperLeftCorner.X), std::round(rect.UpperLeftCorner.Y),
                            std::round(rect.LowerRightCorner.X), std::round(rect.LowerRightCorner.Y));
}

}  // namespace

bool Map2D::isDrawingUnfinished() const {
    if (labelImages_.getPendingCount() > 0) return true;
    if (!useRTT_) return false;
    // A redraw asked for waits for the view to come within the elements' area limit: until then none is due.
    // Tiles off the view drawn again in full change nothing shown: they go on in the frames drawn anyway, and a
    // still page does not pay for them.
    return rebuildRequested_ || !tilesComplete_ || (refining_ && countCoarseTiles(true) > 0) ||
           (redrawRequested_ && viewArea_ <= maxElementDrawArea_);
}

irr::video::ITexture* Map2D::getTile(int row, int column) const {
    const std::size_t at = static_cast<std::size_t>(row * columns_ + column);
    return at < tiles_.size() ? tiles_[at] : nullptr;
}

void Map2D::releaseTiles() {
    if (context_->screen)
        for (irr::video::ITexture* tile : pool_)
            if (tile) context_->screen->releaseRenderTarget(tile, this, tilePage_);
    pool_.clear();
    tiles_.clear();
    buildTiles_.clear();
    tileOrder_.clear();
    tileFinished_.clear();
    tileCoarse_.clear();
    shownCoarse_.clear();
    refining_ = false;
    tileCursor_ = 0;
    gridShown_ = false;
    buildReusable_ = false;
}

void Map2D::dropTilesDrawnOver() {
    // The pool shares tile textures between pages: what another page's map drew into one is not this map's.
    IScreen* screen = context_->screen;
    if (!screen) return;
    const auto drawnOver = [this, screen](irr::video::ITexture* tile) {
        const void* drawer = tile ? screen->getRenderTargetDrawer(tile) : nullptr;
        return drawer && drawer != this;
    };
    // A shown tile drawn over leaves a hole, which the grid being built or the dots fill.
    for (irr::video::ITexture*& tile : tiles_)
        if (drawnOver(tile)) tile = nullptr;
    if (std::find_if(tiles_.begin(), tiles_.end(), [](irr::video::ITexture* tile) { return tile; }) == tiles_.end())
        gridShown_ = false;
    for (std::size_t at = 0; at < tileFinished_.size() && at < buildTiles_.size(); ++at)
        if (tileFinished_[at] && drawnOver(buildTiles_[at])) tileFinished_[at] = 0;
}

void Map2D::buildTileGrid() {
    tilePage_ = context_->screen ? static_cast<irr::s32>(context_->screen->getCurrentPage()) : 0;
    releaseTiles();
    // Two tiles more than the view needs each way: a grid moved by whole tiles (to keep the tiles it still
    // holds) then leaves the view at least half a tile from its edges.
    columns_ = (viewport_.getWidth() + tileSize_ - 1) / tileSize_ + 2;
    rows_ = (viewport_.getHeight() + tileSize_ - 1) / tileSize_ + 2;
    for (int i = 0; i < 2 * rows_ * columns_; ++i)
        pool_.push_back(context_->screen ? context_->screen->acquireRenderTarget(this, tilePage_, tileSize_) : nullptr);
    tiles_.assign(pool_.begin(), pool_.begin() + rows_ * columns_);
    buildTiles_.assign(pool_.begin() + rows_ * columns_, pool_.end());
    redrawRequested_ = true;
}

void Map2D::prepareTiles() {
    ++tileRebuilds_;
    refining_ = false;
    startLabelPass();
    const bool redraw = redrawRequested_;
    redrawRequested_ = false;
    computeSpans();
    computeBounds();
    computeViewArea();
    placeBuildGrid(redraw);
    tileSpans_ = Vector2d(tileSize_ * degreesPerPixel_.X, tileSize_ * degreesPerPixel_.Y);
    referenceAltitude_ = getAltitude();
    for (int i = 0; i < kChartElementTypeCount; ++i)
        if (renderers_ && renderers_[i]) renderers_[i]->setTileGeometry();
    orderTiles();
    driver_->setRenderTarget(outputTarget_, false, false);
    startOfTile_ = true;
    tilesComplete_ = false;
    renderTiles();
}

irr::video::ITexture* Map2D::findTileAt(const std::vector<irr::video::ITexture*>& slots,
                                        const std::vector<char>* finished, const GeoBounds& from, const GeoBounds& to,
                                        int row, int column) const {
    const double columnAt = getAngleDiffSigned(to.west, from.west) / tileSpans_.X + column;
    const double rowAt = (from.north - to.north) / tileSpans_.Y + row;
    const double c = std::round(columnAt), r = std::round(rowAt);
    // Another lattice: no tile lies at the same place.
    if (std::abs(columnAt - c) > 1e-3 || std::abs(rowAt - r) > 1e-3) return nullptr;
    if (c < 0 || r < 0 || c >= columns_ || r >= rows_) return nullptr;
    const std::size_t at = static_cast<std::size_t>(r * columns_ + c);
    if (at >= slots.size() || (finished && (at >= finished->size() || !(*finished)[at]))) return nullptr;
    return slots[at];
}

void Map2D::placeBuildGrid(bool redraw) {
    const double width = std::max(1, viewport_.getWidth()), height = std::max(1, viewport_.getHeight());
    const Vector2d viewDegreesPerPixel(spans_.X / width, spans_.Y / height);
    // A grid of the shown one's scale, when the view's differs by less than a tenth of a pixel over a tile:
    // its tiles can be taken over.
    const double drift = std::max(std::abs(viewDegreesPerPixel.X / shownDegreesPerPixel_.X - 1),
                                  std::abs(viewDegreesPerPixel.Y / shownDegreesPerPixel_.Y - 1)) *
                         tileSize_;
    const bool reuse = !redraw && gridShown_ && shownDegreesPerPixel_.X > 0 && drift < 0.1;
    degreesPerPixel_ = reuse ? shownDegreesPerPixel_ : viewDegreesPerPixel;
    const Vector2d span(tileSize_ * degreesPerPixel_.X, tileSize_ * degreesPerPixel_.Y);
    GeoBounds grid;
    grid.west = wrap180(bounds_.west - (columns_ * tileSize_ - width) * 0.5 * degreesPerPixel_.X);
    grid.north = std::clamp(bounds_.north + (rows_ * tileSize_ - height) * 0.5 * degreesPerPixel_.Y, -89.0, 89.0);
    if (reuse) {
        // On the shown grid's lattice, as near the view's centre as whole tiles allow.
        grid.west =
            wrap180(gridBounds_.west + span.X * std::round(getAngleDiffSigned(grid.west, gridBounds_.west) / span.X));
        grid.north = gridBounds_.north + span.Y * std::round((grid.north - gridBounds_.north) / span.Y);
    }
    grid.east = wrap180(grid.west + span.X * columns_);
    grid.south = grid.north - span.Y * rows_;
    const bool onLattice = reuse && grid.north <= 89 && grid.south >= -89;
    // The tiles to keep: the shown grid's, and the finished ones of an unfinished grid on the same lattice.
    tileSpans_ = span;
    std::vector<irr::video::ITexture*> slots(static_cast<std::size_t>(rows_ * columns_), nullptr);
    std::vector<char> kept(slots.size(), 0), coarse(slots.size(), 0);
    if (onLattice)
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < columns_; ++c) {
                irr::video::ITexture* tile = findTileAt(tiles_, nullptr, gridBounds_, grid, r, c);
                if (!tile && buildReusable_ && !tilesComplete_)
                    tile = findTileAt(buildTiles_, &tileFinished_, buildGridBounds_, grid, r, c);
                const std::size_t at = static_cast<std::size_t>(r * columns_ + c);
                slots[at] = tile;
                kept[at] = tile != nullptr;
                const auto from = std::find(tiles_.begin(), tiles_.end(), tile);
                if (tile && from != tiles_.end() && shownCoarse_.size() == tiles_.size())
                    coarse[at] = shownCoarse_[static_cast<std::size_t>(from - tiles_.begin())];
                else if (const auto built = std::find(buildTiles_.begin(), buildTiles_.end(), tile);
                         tile && built != buildTiles_.end() && tileCoarse_.size() == buildTiles_.size())
                    coarse[at] = tileCoarse_[static_cast<std::size_t>(built - buildTiles_.begin())];
            }
    buildGridBounds_ = grid;
    // A new tile is drawn with less detail first (and again in full once the grid is complete): off the view,
    // and after a zoom in the view too, so that the whole grid shows soon; after a zoom the tiles off the view
    // without labels. At the shown scale (a pan, a redraw) the view's tiles are drawn in full at once: the
    // picture there loses no detail; so too the first grid's, which nothing stands in for. While the view moves
    // (a drag), every new tile is drawn the cheapest way, without labels: a tile in full over dense data takes
    // many frames of a busy machine, and the view would show dots where it lags; once the view rests the grid
    // is drawn again in full, the view's tiles first.
    const bool rescaled = gridShown_ && !(drift < 0.1);
    const bool moving = gridShown_ && viewMotion_.getLength() > kMovingPixels;
    for (std::size_t at = 0; at < slots.size(); ++at)
        if (!kept[at] && coarseFirst_) {
            const bool inView = meetsView(static_cast<int>(at));
            coarse[at] = moving ? kBareTile : rescaled ? (inView ? kThinTile : kBareTile) : (inView ? 0 : kThinTile);
        }
    // Free textures: neither shown nor kept.
    std::vector<irr::video::ITexture*> free;
    for (irr::video::ITexture* texture : pool_) {
        const auto holds = [texture](const std::vector<irr::video::ITexture*>& set) {
            return std::find(set.begin(), set.end(), texture) != set.end();
        };
        if (texture && !(gridShown_ && holds(tiles_)) && !holds(slots)) free.push_back(texture);
    }
    for (std::size_t at = 0; at < slots.size(); ++at) {
        if (kept[at] || free.empty()) continue;
        slots[at] = free.back();
        free.pop_back();
        driver_->setRenderTarget(slots[at], true, false, SColor(0x00C0C0C0));
        if (context_->screen) context_->screen->noteRenderTargetDrawn(slots[at], this);
    }
    buildTiles_ = slots;
    tileCoarse_ = coarse;
    buildReusable_ = grid.north <= 89 && grid.south >= -89;
    tileFinished_ = kept;
}

void Map2D::trackViewMotion() {
    const Vector2d centre(centre_.X + panOffset_.X + dragOffset_.X, centre_.Y + panOffset_.Y + dragOffset_.Y);
    const double width = std::max(1, viewport_.getWidth()), height = std::max(1, viewport_.getHeight());
    if (viewCentreKnown_ && spans_.X > 0 && spans_.Y > 0) {
        const vector2df moved(static_cast<float>(getAngleDiffSigned(centre.X, lastViewCentre_.X) * width / spans_.X),
                              static_cast<float>((lastViewCentre_.Y - centre.Y) * height / spans_.Y));
        viewMotion_ = viewMotion_ * 0.5f + moved * 0.5f;
    }
    lastViewCentre_ = centre;
    viewCentreKnown_ = true;
}

void Map2D::orderTiles() {
    tileOrder_.clear();
    tileCursor_ = 0;
    // In grid pixels: the view lies at the grid's centre; the point to build toward lies a view width ahead
    // of its motion, within the grid.
    const float gridW = static_cast<float>(columns_ * tileSize_), gridH = static_cast<float>(rows_ * tileSize_);
    vector2df ahead(gridW / 2, gridH / 2);
    const float speed = viewMotion_.getLength();
    if (speed > kMovingPixels) {
        ahead += viewMotion_ * (static_cast<float>(viewport_.getWidth()) / speed);
        ahead.X = std::clamp(ahead.X, 0.0f, gridW);
        ahead.Y = std::clamp(ahead.Y, 0.0f, gridH);
    }
    std::vector<std::pair<float, int>> keyed;
    for (int i = 0; i < rows_ * columns_; ++i) {
        const float x0 = static_cast<float>((i % columns_) * tileSize_),
                    y0 = static_cast<float>((i / columns_) * tileSize_);
        const float t = static_cast<float>(tileSize_);
        const float dx = std::max({x0 - ahead.X, 0.0f, ahead.X - x0 - t});
        const float dy = std::max({y0 - ahead.Y, 0.0f, ahead.Y - y0 - t});
        const vector2df middle(x0 + t / 2, y0 + t / 2);
        // Nearest first; among tiles that hold the point, the one whose middle is nearest.
        keyed.emplace_back((dx * dx + dy * dy) * 4 + static_cast<float>(middle.getDistanceFromSQ(ahead)) * 1e-3f, i);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first < b.first; });
    for (const auto& [key, tile] : keyed)
        if (!tileFinished_[static_cast<std::size_t>(tile)]) tileOrder_.push_back(tile);
}

void Map2D::renderTiles() {
    // What came before the slice is not its work.
    finishDrawing(driver_);
    const double start = getSeconds();
    Renderer2D* r = getRenderer2D();
    const Renderer2D::CoveredArea area = r->getCoveredArea();
    const recti old = driver_->getViewPort();
    // The slice's drawing commands take their time as given; the renderer carries them out after that, in
    // a time that grows with the pixels they cover.
    auto used = [&] { return getSeconds() - start + fillSeconds(area); };
    const double budget = refining_ || viewMotion_.getLength() > kMovingPixels ? kMovingTileBudget : kTileBudget;
    bool finished = true;
    for (; tileCursor_ < tileOrder_.size(); ++tileCursor_) {
        {
            if (used() > budget) {
                finished = false;
                break;
            }
            const int at = tileOrder_[tileCursor_];
            const char coarse =
                static_cast<std::size_t>(at) < tileCoarse_.size() ? tileCoarse_[static_cast<std::size_t>(at)] : 0;
            coarseTile_ = coarse != 0;
            bareTile_ = coarse == kBareTile;
            tileRow_ = at / columns_;
            tileColumn_ = at % columns_;
            const double dx = degreesPerPixel_.X, dy = degreesPerPixel_.Y;
            tileBounds_.west = wrap180(buildGridBounds_.west + dx * tileColumn_ * tileSize_);
            tileBounds_.north = buildGridBounds_.north - dy * tileRow_ * tileSize_;
            tileBounds_.east = wrap180(buildGridBounds_.west + dx * (tileColumn_ + 1) * tileSize_);
            tileBounds_.south = buildGridBounds_.north - dy * (tileRow_ + 1) * tileSize_;
            if (tileBounds_.north > 89) {
                tileBounds_.south += 89 - tileBounds_.north;
                tileBounds_.north = 89;
            }
            if (tileBounds_.south < -89) {
                tileBounds_.north += -89 - tileBounds_.south;
                tileBounds_.south = -89;
            }
            tileMarginBounds_.west = wrap180(tileBounds_.west - elementSize_ * dx);
            tileMarginBounds_.north = std::clamp(tileBounds_.north + elementSize_ * dy, -89.0, 89.0);
            tileMarginBounds_.east = wrap180(tileBounds_.east + elementSize_ * dx);
            tileMarginBounds_.south = std::clamp(tileBounds_.south - elementSize_ * dy, -89.0, 89.0);
            tileLabelBounds_.west = wrap180(tileBounds_.west - 2 * elementSize_ * dx);
            tileLabelBounds_.north = std::clamp(tileBounds_.north + 2 * elementSize_ * dy, -89.0, 89.0);
            tileLabelBounds_.east = wrap180(tileBounds_.east + 2 * elementSize_ * dx);
            tileLabelBounds_.south = std::clamp(tileBounds_.south - 2 * elementSize_ * dy, -89.0, 89.0);
            // A tile drawn without labels counts none: it collects within its own label bounds only.
            tileCapped_ = capLabels_ && layers_.descriptions && labelDensity_.setScale(degreesPerPixel_) && !bareTile_;
            tileCensusBounds_ = tileLabelBounds_;
            if (tileCapped_)
                labelDensity_.growToCells(tileCensusBounds_.west, tileCensusBounds_.north, tileCensusBounds_.east,
                                          tileCensusBounds_.south);
            irr::video::ITexture* tile =
                static_cast<std::size_t>(at) < buildTiles_.size() ? buildTiles_[static_cast<std::size_t>(at)] : nullptr;
            if (tile) driver_->setRenderTarget(tile, false, false);
            if (tile && context_->screen) context_->screen->noteRenderTargetDrawn(tile, this);
            driver_->setViewPort(recti(0, 0, tileSize_, tileSize_));
            if (startOfTile_) {
                beginElements(kMapTile);
                startOfTile_ = false;
            }
            if (layers_.chartElements && viewArea_ <= maxElementDrawArea_) {
                if (!drawElementsTimed(kMapTile, budget - used())) {
                    finished = false;
                    break;
                }
            }
            endElements(kMapTile);
            startOfTile_ = true;
            tileFinished_[static_cast<std::size_t>(at)] = 1;
            // A tile drawn again in full replaces the shown one at once.
            if (refining_ && static_cast<std::size_t>(at) < tiles_.size()) {
                tiles_[static_cast<std::size_t>(at)] = buildTiles_[static_cast<std::size_t>(at)];
                shownCoarse_[static_cast<std::size_t>(at)] = 0;
            }
        }
    }
    coarseTile_ = bareTile_ = false;
    if (finished) {
        tileCursor_ = 0;
        tilesComplete_ = true;
        tiles_ = buildTiles_;
        shownCoarse_ = tileCoarse_;
        gridBounds_ = buildGridBounds_;
        shownDegreesPerPixel_ = degreesPerPixel_;
        gridShown_ = true;
        startRefine();
    }
    driver_->setRenderTarget(outputTarget_, false, false);
    driver_->setViewPort(old);
    const double issued = getSeconds() - start;
    finishDrawing(driver_);
    const double spent = getSeconds() - start;
    // The renderer's time against the expected one corrects each kind of pixel by its share in the
    // expectation, half way. A slice that covers too few pixels to time (nothing much left to draw) teaches
    // nothing.
    const Renderer2D::CoveredArea& now = r->getCoveredArea();
    const double covered[2] = {now.nearest - area.nearest, now.filtered - area.filtered};
    const double expected = fillSeconds(area);

    if (covered[0] + covered[1] > kLeastTimedArea && expected > 0) {
        const double ratio = std::clamp((spent - issued) / expected, 0.25, 4.0);
        for (int i = 0; i < 2; ++i) {
            const double share = pixelSeconds_[i] * covered[i] / expected;
            pixelSeconds_[i] = std::clamp(pixelSeconds_[i] * (1 + 0.5 * (ratio - 1) * share), 1e-10, 1e-6);
        }
    }
}

double Map2D::fillSeconds(const Renderer2D::CoveredArea& from) const {
    const Renderer2D::CoveredArea& now = getRenderer2D()->getCoveredArea();
    return pixelSeconds_[0] * (now.nearest - from.nearest) + pixelSeconds_[1] * (now.filtered - from.filtered);
}

irr::core::rectf Map2D::shownGridRect() const {
    const vector2df p1 = geoToScreenF(kMapView, gridBounds_.west, gridBounds_.north);
    const vector2df p2 = geoToScreenF(kMapView, gridBounds_.east, gridBounds_.south);
    return irr::core::rectf(p1, p2);
}

std::vector<irr::core::rectf> Map2D::shownRects() const {
    std::vector<irr::core::rectf> rects;
    if (!gridShown_ || tiles_.empty()) return rects;
    const irr::core::rectf grid = shownGridRect();
    const float x0 = static_cast<float>(roundAway(grid.UpperLeftCorner.X)),
                y0 = static_cast<float>(roundAway(grid.UpperLeftCorner.Y));
    const float w = static_cast<float>(roundAway(grid.getWidth() / static_cast<float>(columns_))),
                h = static_cast<float>(roundAway(grid.getHeight() / static_cast<float>(rows_)));
    if (std::find(tiles_.begin(), tiles_.end(), nullptr) == tiles_.end()) {
        rects.emplace_back(x0, y0, x0 + static_cast<float>(columns_) * w, y0 + static_cast<float>(rows_) * h);
        return rects;
    }
    for (int i = 0; i < rows_; ++i)
        for (int j = 0; j < columns_; ++j)
            if (getTile(i, j))
                rects.emplace_back(x0 + static_cast<float>(j) * w, y0 + static_cast<float>(i) * h,
                                   x0 + static_cast<float>(j + 1) * w, y0 + static_cast<float>(i + 1) * h);
    return rects;
}

irr::core::rectf Map2D::buildTileRect(int row, int column) const {
    const vector2df p1 = geoToScreenF(kMapView, buildGridBounds_.west, buildGridBounds_.north);
    const vector2df p2 = geoToScreenF(kMapView, buildGridBounds_.east, buildGridBounds_.south);
    const float w = (p2.X - p1.X) / static_cast<float>(columns_), h = (p2.Y - p1.Y) / static_cast<float>(rows_);
    const vector2df corner(p1.X + w * static_cast<float>(column), p1.Y + h * static_cast<float>(row));
    return irr::core::rectf(corner, corner + vector2df(w, h));
}

void Map2D::composeTiles() {
    const bool partial = !tilesComplete_ && !tileFinished_.empty();
    if (!(gridShown_ && !tiles_.empty()) && !partial) return;
    Renderer2D* r = getRenderer2D();
    // The engine's OpenGL driver already draws render targets the right way up: no flip of the tiles.
    const irr::s32 material = r->getMaterialType();
    const SColor tint =
        transparency_ ? SColor((static_cast<irr::u32>(transparencyValue_) << 24) | 0xFFFFFF) : SColor(0xFFFFFFFF);
    if (transparency_) {
        r->setMaterialType(vertexAlpha_);
        r->setColor(tint);
    } else {
        r->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    }
    const irr::video::SMaterialLayer filter = r->getMaterial().TextureLayer[0];
    const std::vector<irr::core::rectf> shown = shownRects();  // where the grid shown is drawn
    if (gridShown_ && !tiles_.empty()) {
        const irr::core::rectf grid = shownGridRect();
        const vector2df p1 = grid.UpperLeftCorner, p2 = grid.LowerRightCorner;
        const irr::s32 tileW = roundAway((p2.X - p1.X) / columns_), tileH = roundAway((p2.Y - p1.Y) / rows_);
        // Tiles have no mip levels and are drawn upright near 1:1: trilinear and anisotropic sampling add
        // nothing but blur and, with a software renderer, most of the frame's time. At exactly 1:1 each pixel
        // centre meets a texel centre, so that nearest sampling gives the same pixels as bilinear, for less of
        // that time.
        r->setTextureFilter(tileW != tileSize_ || tileH != tileSize_, false, 0);
        for (int i = 0; i < rows_; ++i)
            for (int j = 0; j < columns_; ++j)
                if (irr::video::ITexture* tile = getTile(i, j))
                    r->drawImage(tile, vector2di(roundAway(p1.X) + j * tileW, roundAway(p1.Y) + i * tileH), tileW,
                                 tileH, vector2df(0, 0), 0);
    }
    if (partial) {
        // The finished tiles of the grid being built fill what the grid shown leaves of the view, and only
        // that: the view never shows two pictures of the same place.
        r->setTextureFilter(false, false, 0);
        for (int i = 0; i < rows_; ++i)
            for (int j = 0; j < columns_; ++j) {
                const std::size_t at = static_cast<std::size_t>(i * columns_ + j);
                if (at >= buildTiles_.size() || !buildTiles_[at] || !tileFinished_[at]) continue;
                const irr::core::rectf tile = snapped(buildTileRect(i, j));
                for (const irr::core::rectf& part : outsideOfAll(tile, shown)) {
                    const float w = tile.getWidth(), h = tile.getHeight();
                    const irr::core::rectf source((part.UpperLeftCorner.X - tile.UpperLeftCorner.X) / w,
                                                  (part.UpperLeftCorner.Y - tile.UpperLeftCorner.Y) / h,
                                                  (part.LowerRightCorner.X - tile.UpperLeftCorner.X) / w,
                                                  (part.LowerRightCorner.Y - tile.UpperLeftCorner.Y) / h);
                    r->drawRect(buildTiles_[at], part, source, tint);
                }
            }
    }
    r->setTextureFilter(filter.BilinearFilter, filter.TrilinearFilter, filter.AnisotropicFilter);
    r->setMaterialType(material);
    r->setColor(SColor(0xFFFFFFFF));
}

bool Map2D::isTileGridValid() {
    if (viewArea_ <= 15 && std::abs(referenceAltitude_ - getAltitude()) > 76.2) {
        IChart* chart = getChart();
        bool dependent = false;
        if (chart) {
            const double width = std::max(1, viewport_.getWidth()), height = std::max(1, viewport_.getHeight());
            const double e = spans_.X * (tileSize_ / 2.0) / width;
            const double c = tileSize_ / 2.0 * spans_.Y / height;
            const GeoBounds rect{
                wrap360(buildGridBounds_.west - e), std::clamp(buildGridBounds_.north + c, -89.0, 89.0),
                wrap360(buildGridBounds_.east + e), std::clamp(buildGridBounds_.south - c, -89.0, 89.0)};
            for (std::int32_t area : chart->getAreasInRect(rect.west, rect.north, rect.east, rect.south, 0.5))
                if ((dependent = findAltitudeDependent(area, rect))) break;
        }
        referenceAltitude_ = getAltitude();
        // Tiles drawn for another altitude are not taken over by the next grid.
        if (dependent) {
            redrawRequested_ = true;
            return false;
        }
    }
    const vector2df p1 = geoToScreenF(kMapView, buildGridBounds_.west, buildGridBounds_.north);
    const vector2df p2 = geoToScreenF(kMapView, buildGridBounds_.east, buildGridBounds_.south);
    // Used up once the view has crossed near half the grid's spare margin on a side: while panning goes on,
    // the next grid is built before the view reaches this one's edge. A grid moved by whole tiles lies off
    // centre by up to half a tile, which leaves more than 0.9 of that half margin.
    const float width = static_cast<float>(viewport_.getWidth()), height = static_cast<float>(viewport_.getHeight());
    const float marginX = std::max(0.0f, 0.9f * (p2.X - p1.X - width) / 4),
                marginY = std::max(0.0f, 0.9f * (p2.Y - p1.Y - height) / 4);
    return p1.X <= -marginX && p1.Y <= -marginY && p2.X >= width + marginX && p2.Y >= height + marginY;
}

bool Map2D::findAltitudeDependent(std::int32_t areaIndex, const GeoBounds& rect) {
    IChart* chart = getChart();
    IArea* area = chart ? chart->getArea(areaIndex) : nullptr;
    if (!area) {
        if (context_->logger) context_->logger->log("Error in worldwide Area Tree.\n");
        return false;
    }
    if (!areaIntersectsRect(*area, rect.west, rect.north, rect.east, rect.south)) return false;
    if (!area->isLeaf()) {
        if (const auto* node = dynamic_cast<AreaNode*>(area))
            for (std::int32_t child : node->getChildren())
                if (findAltitudeDependent(child, rect)) return true;
        return false;
    }
    const auto* leaf = dynamic_cast<AreaLeaf*>(area);
    if (!leaf) return false;
    const double altitude = getAltitude();
    for (std::int32_t index : leaf->elements) {
        IChartElement* element = chart->getElement(index);
        if (!element) continue;
        const Vector2d p = element->getPosition();
        if (p.Y < rect.south + 1e-8 || p.Y > rect.north - 1e-8) continue;
        const double offset = getAngleDiffSigned(p.X, rect.west);
        if (offset < 1e-8 || offset > getAngleDiffSigned(rect.east, rect.west) - 1e-8) continue;
        const int type = static_cast<int>(element->getType());
        if (type < 0 || type >= kChartElementTypeCount || !renderers_[type]) continue;
        if (renderers_[type]->isAltitudeDependent(this, element, referenceAltitude_, altitude)) return true;
    }
    return false;
}

}  // namespace altivue
