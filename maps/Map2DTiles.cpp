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
// Pixels a tile slice covers at the least to tell the renderer's pace: a fifth of a 1024 x 768 view.
constexpr double kLeastTimedArea = 150000;

}  // namespace

irr::video::ITexture* Map2D::getTile(int row, int column) const {
    const std::size_t at = static_cast<std::size_t>(row * columns_ + column);
    return at < tiles_.size() ? tiles_[at] : nullptr;
}

void Map2D::releaseTiles() {
    for (std::vector<irr::video::ITexture*>* set : {&tiles_, &buildTiles_}) {
        if (context_->screen)
            for (irr::video::ITexture* tile : *set)
                if (tile) context_->screen->releaseRenderTarget(tile, this, tilePage_);
        set->clear();
    }
    gridShown_ = false;
}

void Map2D::buildTileGrid() {
    tilePage_ = context_->screen ? static_cast<irr::s32>(context_->screen->getCurrentPage()) : 0;
    releaseTiles();
    columns_ = std::max(1, roundAway(2.0 * viewport_.getWidth() / tileSize_));
    rows_ = std::max(1, roundAway(2.0 * viewport_.getHeight() / tileSize_));
    for (std::vector<irr::video::ITexture*>* set : {&tiles_, &buildTiles_})
        for (int i = 0; i < rows_ * columns_; ++i)
            set->push_back(context_->screen ? context_->screen->acquireRenderTarget(this, tilePage_, tileSize_)
                                            : nullptr);
    redrawRequested_ = true;
}

void Map2D::prepareTiles() {
    ++tileRebuilds_;
    startLabelPass();
    redrawRequested_ = false;
    computeSpans();
    computeBounds();
    computeViewArea();
    const double width = std::max(1, viewport_.getWidth()), height = std::max(1, viewport_.getHeight());
    degreesPerPixel_ = Vector2d(spans_.X / width, spans_.Y / height);
    GeoBounds& grid = buildGridBounds_;
    grid.west = wrap180(bounds_.west - (columns_ * tileSize_ - width) * 0.5 * degreesPerPixel_.X);
    grid.north = std::clamp(bounds_.north + (rows_ * tileSize_ - height) * 0.5 * degreesPerPixel_.Y, -89.0, 89.0);
    grid.east = wrap180(grid.west + degreesPerPixel_.X * columns_ * tileSize_);
    grid.south = grid.north - degreesPerPixel_.Y * rows_ * tileSize_;
    tileSpans_ = Vector2d(tileSize_ * degreesPerPixel_.X, tileSize_ * degreesPerPixel_.Y);
    referenceAltitude_ = getAltitude();
    for (int i = 0; i < kChartElementTypeCount; ++i)
        if (renderers_ && renderers_[i]) renderers_[i]->setTileGeometry();
    for (irr::video::ITexture* tile : buildTiles_)
        if (tile) driver_->setRenderTarget(tile, true, false, SColor(0x00C0C0C0));
    driver_->setRenderTarget(outputTarget_, false, false);
    tileRow_ = tileColumn_ = 0;
    startOfTile_ = true;
    tilesComplete_ = false;
    renderTiles();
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
    bool finished = true;
    for (; tileRow_ < rows_; ++tileRow_) {
        for (; tileColumn_ < columns_; ++tileColumn_) {
            if (used() > kTileBudget) {
                finished = false;
                break;
            }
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
            const std::size_t at = static_cast<std::size_t>(tileRow_ * columns_ + tileColumn_);
            irr::video::ITexture* tile = at < buildTiles_.size() ? buildTiles_[at] : nullptr;
            if (tile) driver_->setRenderTarget(tile, false, false);
            driver_->setViewPort(recti(0, 0, tileSize_, tileSize_));
            if (startOfTile_) {
                beginElements(kMapTile);
                startOfTile_ = false;
            }
            if (layers_.chartElements && viewArea_ <= maxElementDrawArea_) {
                if (!drawElementsTimed(kMapTile, kTileBudget - used())) {
                    finished = false;
                    break;
                }
            }
            endElements(kMapTile);
            startOfTile_ = true;
        }
        if (!finished) break;
        tileColumn_ = 0;
    }
    if (finished) {
        tileRow_ = 0;
        tileColumn_ = 0;
        tilesComplete_ = true;
        std::swap(tiles_, buildTiles_);
        gridBounds_ = buildGridBounds_;
        gridShown_ = true;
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

void Map2D::composeTiles() {
    if (tiles_.empty() || !gridShown_) return;
    const vector2df p1 = geoToScreenF(kMapView, gridBounds_.west, gridBounds_.north);
    const vector2df p2 = geoToScreenF(kMapView, gridBounds_.east, gridBounds_.south);
    const irr::s32 tileW = roundAway((p2.X - p1.X) / columns_), tileH = roundAway((p2.Y - p1.Y) / rows_);
    Renderer2D* r = getRenderer2D();
    // The engine's OpenGL driver already draws render targets the right way up: no flip of the tiles.
    const irr::s32 material = r->getMaterialType();
    if (transparency_) {
        r->setMaterialType(vertexAlpha_);
        r->setColor(SColor((static_cast<irr::u32>(transparencyValue_) << 24) | 0xFFFFFF));
    } else {
        r->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    }
    // Tiles have no mip levels and are drawn upright near 1:1: trilinear and anisotropic sampling add nothing
    // but blur and, with a software renderer, most of the frame's time. At exactly 1:1 each pixel centre meets
    // a texel centre, so that nearest sampling gives the same pixels as bilinear, for less of that time.
    const irr::video::SMaterialLayer filter = r->getMaterial().TextureLayer[0];
    r->setTextureFilter(tileW != tileSize_ || tileH != tileSize_, false, 0);
    for (int i = 0; i < rows_; ++i)
        for (int j = 0; j < columns_; ++j)
            if (irr::video::ITexture* tile = getTile(i, j))
                r->drawImage(tile, vector2di(roundAway(p1.X) + j * tileW, roundAway(p1.Y) + i * tileH), tileW, tileH,
                             vector2df(0, 0), 0);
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
        if (dependent) return false;
    }
    const vector2df p1 = geoToScreenF(kMapView, buildGridBounds_.west, buildGridBounds_.north);
    const vector2df p2 = geoToScreenF(kMapView, buildGridBounds_.east, buildGridBounds_.south);
    // Used up once the view has crossed half the grid's spare margin on a side: while panning goes on, the next
    // grid is built before the view reaches this one's edge.
    const float width = static_cast<float>(viewport_.getWidth()), height = static_cast<float>(viewport_.getHeight());
    const float marginX = std::max(0.0f, (p2.X - p1.X - width) / 4),
                marginY = std::max(0.0f, (p2.Y - p1.Y - height) / 4);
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
