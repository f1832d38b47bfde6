// One frame of the 2D map: background, shading, the time-sliced element pass (directly or into the
// render-to-texture tiles) and procedures.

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

void Map2D::readSensors(double& heading, int& warning, bool& usable) {
    heading = 0.0;
    warning = 0;
    usable = false;
    SensorManager* sensors = context_->sensorManager.get();
    if (!sensors) return;
    const Reading<Position_Data> position = sensors->getOwnShip().position();
    const Reading<Heading_Data> headingReading = sensors->getOwnShip().heading();
    usable = position.usable() && headingReading.usable();
    if (const Heading_Data* record = headingReading.record()) heading = record->heading;
    if (const Position_Data* record = position.record()) centre_ = Vector2d(record->longitude, record->latitude);
    // An unrouted type raises no warning.
    for (int level : {position.routed() ? static_cast<int>(position.level()) : 0,
                      headingReading.routed() ? static_cast<int>(headingReading.level()) : 0})
        warning = std::max(warning, level);
}

void Map2D::render(recti& viewport) {
    engineReady_ = false;
    labelImages_.renderPending(getRenderer2D(), labelAtlases_, outputTarget_);
    const bool mipMaps = driver_->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
    driver_->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);

    double heading = 0;
    int warning = 0;
    bool usable = false;
    readSensors(heading, warning, usable);

    driver_->draw2DRectangle(SColor(transparency_ ? 0x10141414 : 0xFF141414), viewport);
    driver_->setViewPort(viewport);

    if (viewport.getWidth() != viewport_.getWidth() || viewport.getHeight() != viewport_.getHeight()) {
        viewport_ = viewport;
        if (useRTT_) buildTileGrid();
    }
    viewport_ = viewport;
    const double screenArea = static_cast<double>(screenSize_.Width) * screenSize_.Height;
    panelFraction_ = screenArea > 0 ? viewport_.getArea() / screenArea : 1.0;

    if (!useRTT_) computeSpans();
    computeBounds();
    requestShading();
    computeViewArea();
    trackViewMotion();

    const double now = getSeconds();
    if (useRTT_) {
        if (rebuildRequested_) {
            prepareTiles();
            rebuildRequested_ = false;
            if (controlsShown_) lastInteraction_ = getMilliseconds();
            earliestRebuild_ = now + rebuildDelay();
        } else if (!tilesComplete_ || refining_) {
            renderTiles();
        }
        drawBackground();
        composeTiles();
        fillTileless();
        bool stale = false;
        const bool pinching = touchDown_[0] && touchDown_[1];
        if (viewArea_ <= maxElementDrawArea_ && !pinching && (redrawRequested_ || !isTileGridValid())) {
            stale = true;
            if (getSeconds() > earliestRebuild_) rebuildRequested_ = true;
        }
        if (viewArea_ > maxElementDrawArea_ || !tilesComplete_ || (stale && getSeconds() <= earliestRebuild_))
            drawProcedures(kMapView, 7);
    } else {
        for (int i = 0; i < kChartElementTypeCount; ++i)
            if (renderers_ && renderers_[i]) renderers_[i]->setTileGeometry();
        drawBackground();
        drawDirect();
    }

    drawTraffic();
    updateSelection();
    const vector2di own = geoToScreen(kMapView, centre_.X, centre_.Y);
    // A stale or missing position or heading draws no track ahead and flags the aircraft.
    if (usable) drawNose(own, heading);
    drawPlane(own, heading, warning);
    if (!usable) drawPlaneFlag(own);
    if (useRTT_ && (rebuildRequested_ || !tilesComplete_)) drawDrawingFrame();
    distanceBox_ = recti();
    if (controlsShown_ && !(useRTT_ && rebuildRequested_)) {
        drawCentreInfo();
        if (getMilliseconds() - lastInteraction_ > kControlsTimeoutMs) {
            controlsShown_ = false;
            dragging_ = false;
            dragOffset_ = Vector2d(0, 0);
            hideButtons();
            if (buttons_[kSelectNext]) buttons_[kSelectNext]->setVisible(false);
            selectNextCount_ = 0;
            tapRecentres_ = false;
        }
    }
    driver_->setViewPort(recti(0, 0, screenSize_.Width, screenSize_.Height));
    driver_->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, mipMaps);
}

void Map2D::requestShading() {
    if (shadingPending_ || !layers_.terrainEnable) return;
    IChart* chart = getChart();
    TerrainManager* terrain = chart ? chart->getTerrainManager() : nullptr;
    if (!terrain || !shadingImages_[1]) return;
    terrain->requestShading(this, Vector2d(wrap360(marginBounds_.west), std::clamp(marginBounds_.north, -90.0, 90.0)),
                            Vector2d(wrap360(marginBounds_.east), std::clamp(marginBounds_.south, -90.0, 90.0)),
                            shadingImages_[1], backgroundKind_ != kBackgroundNone);
    shadingPending_ = true;
}

void Map2D::onTerrainShadingReady(const Vector2d& first, const Vector2d& second, irr::video::IImage* image, bool flat) {
    if (shadingTexture_) driver_->removeTexture(shadingTexture_);
    shadingTexture_ = nullptr;
    shadingFlat_ = flat;
    shadingFirst_ = first;
    shadingSecond_ = second;
    if (image == shadingImages_[1]) std::swap(shadingImages_[0], shadingImages_[1]);
    const bool mipMaps = driver_->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
    driver_->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    if (shadingImages_[0])
        shadingTexture_ = driver_->addTexture(
            ulongToString(reinterpret_cast<std::uintptr_t>(shadingImages_[0])).c_str(), shadingImages_[0]);
    driver_->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, mipMaps);
    shadingPending_ = false;
}

// ---- Element pass ----

void Map2D::beginElements(int tileFlag) {
    for (int i = 0; i < kChartElementTypeCount; ++i)
        if (renderers_ && renderers_[i]) renderers_[i]->beginFrame();
    collectionBounds_ = tileFlag ? (tileCapped_ ? tileCensusBounds_ : tileLabelBounds_) : marginBounds_;
    IChart* chart = getChart();
    areaList_ = chart ? chart->getAreasInRect(collectionBounds_.west, collectionBounds_.north, collectionBounds_.east,
                                              collectionBounds_.south, 0.5)
                      : std::vector<std::int32_t>();
    viewArea_ = std::abs((bounds_.east - bounds_.west) * (bounds_.north - bounds_.south)) / panelFraction_;
    layerMap_.clear();
    censusLayers_.clear();
    censusRest_ = false;
    collectedOther_.clear();
    if (++collectStamp_ == 0) {
        std::fill(collectedStamps_.begin(), collectedStamps_.end(), 0u);
        collectStamp_ = 1;
    }
    symbolCells_.clear();
    coarseCells_.clear();
    coarseCollected_.clear();
    collecting_ = true;
    drawing_ = false;
    labelling_ = false;
    surveying_ = false;
    requesting_ = awaitingLabels_ = false;
    cover_.end();
    newLayer_ = true;
    areaCursor_ = 0;
    layerCursor_ = layerMap_.end();
    elementCursor_ = 0;
}

namespace {

// Symbols and labels are collected into batches, the view's and each tile's alike (the batch ends before the
// tile's target changes); whatever draws past the renderer flushes first.
struct BatchScope {
    explicit BatchScope(Renderer2D* r) : renderer(r) { renderer->beginBatch(); }
    ~BatchScope() { renderer->endBatch(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
    Renderer2D* renderer;
};

// Holds a flag for the duration of one part of the pass.
struct FlagScope {
    explicit FlagScope(bool& flag_) : flag(flag_) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    bool& flag;
};

}  // namespace

// Labels draw from their atlases with the engine's 2D sampling (nearest texel).
class Map2D::LabelScope {
public:
    explicit LabelScope(Map2D* map) : map_(map) {
        Renderer2D* r = map_->getRenderer2D();
        material_ = r->getMaterialType();
        param_ = r->getMaterial().MaterialTypeParam;
        filter_ = r->getMaterial().TextureLayer[0];
        r->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
        r->setMaterialTypeParam(0);
        r->setTextureFilter(false, false, 0);
        map_->labelBatch_ = true;
    }
    ~LabelScope() {
        map_->labelBatch_ = false;
        Renderer2D* r = map_->getRenderer2D();
        r->setMaterialType(material_);
        r->setMaterialTypeParam(param_);
        r->setTextureFilter(filter_.BilinearFilter, filter_.TrilinearFilter, filter_.AnisotropicFilter);
    }
    LabelScope(const LabelScope&) = delete;
    LabelScope& operator=(const LabelScope&) = delete;

private:
    Map2D* map_;
    irr::s32 material_ = 0;
    irr::f32 param_ = 0;
    irr::video::SMaterialLayer filter_;
};

// The quads collected so far are drawn when the batch ends: their drawing counts too. Since that is an estimate,
// they are drawn once they come to a quarter of the budget, and the clock tells the rest. The renderer fills the
// pixels covered later still, at the pace the last tile slices showed.
bool Map2D::sliceOver(const ElementSlice& slice) {
    Renderer2D* r = getRenderer2D();
    if (r->getFlushEstimate() > slice.budget / 4) r->flush();
    return getSeconds() - slice.start + r->getFlushEstimate() + fillSeconds(slice.area) > slice.budget + 0.001;
}

bool Map2D::drawElementsTimed(int tileFlag, double budget) {
    BatchScope batch(getRenderer2D());
    const ElementSlice slice{getSeconds(), budget, getRenderer2D()->getCoveredArea()};
    if (!getChart()) return true;
    // Symbols are drawn upright at one size: bilinear sampling of the nearest mip level serves. Blending two
    // levels (trilinear) or anisotropic sampling would add nothing but the software renderer's time.
    getRenderer2D()->setTextureFilter(true, false, 0);

    if (collecting_ && !collectTimed(tileFlag, slice)) return false;
    if (requesting_ && !requestLabelsTimed(tileFlag, slice)) return false;
    if (awaitingLabels_) {
        // The rest of the slice waits for the worker; the next frame goes on when it has not answered yet.
        if (placer_ && !placer_->placeThrough(awaitedLabel_, budget - (getSeconds() - slice.start))) return false;
        takePlacedLabels();
        awaitingLabels_ = false;
    }
    if (surveying_) {
        LabelScope scope(this);
        FlagScope survey(surveyingLabels_);
        if (!walkTimed(tileFlag, true, slice)) return false;
        surveying_ = false;
        cover_.finish();
        drawing_ = true;
        newLayer_ = true;
        layerCursor_ = layerMap_.begin();
    }
    if (drawing_) {
        FlagScope skipping(skippingSymbols_);
        if (!walkTimed(tileFlag, false, slice)) return false;
        drawing_ = false;
        newLayer_ = true;
        layerCursor_ = layerMap_.begin();
        labelling_ = layers_.descriptions && viewArea_ <= 4 && !(bareTile_ && tileFlag == kMapTile);
    }
    if (labelling_) {
        LabelScope scope(this);
        FlagScope replay(replayingLabels_);
        if (!walkTimed(tileFlag, true, slice)) return false;
        labelling_ = false;
    }
    return true;
}

// Collects the elements of the areas in view into layers, then decides which parts of the pass follow.
bool Map2D::collectTimed(int tileFlag, const ElementSlice& slice) {
    if (layers_.chartElements && viewArea_ <= maxElementDrawArea_) {
        const GeoBounds rect{wrap360(collectionBounds_.west), foldLatitude(collectionBounds_.north),
                             wrap360(collectionBounds_.east), foldLatitude(collectionBounds_.south)};
        while (areaCursor_ < areaList_.size()) {
            collectElements(areaList_[areaCursor_++], tileFlag, rect);
            if (sliceOver(slice)) return false;
        }
    }
    collecting_ = false;
    if (coarseTile_ && tileFlag == kMapTile) thinCollected();
    // A tile's labels are counted first: the crowded cells' are left out, and those not placed yet are handed to
    // the worker (Map2D::createLabel). A thinned tile off the view has no labels until it is drawn in full.
    const bool labelled = layers_.descriptions && viewArea_ <= 4 && !(bareTile_ && tileFlag == kMapTile);
    requesting_ = tileFlag == kMapTile && (placer_ || capLabels_) && labelled;
    if (requesting_) {
        takePlacedLabels();
        awaitedLabel_ = 0;
        census_.clear();
    }
    // A tile's labels are placed and laid out first, so that its symbols and labels that later labels hide are
    // known before any of them is drawn.
    surveying_ = tileFlag == kMapTile && skipHidden_ && labelled;
    if (surveying_) cover_.begin(tileSize_, tileSize_);
    drawing_ = !surveying_;
    newLayer_ = true;
    layerCursor_ = layerMap_.begin();
    return true;
}

// Draws (or labels) the collected elements from the cursor on.
bool Map2D::walkTimed(int tileFlag, bool labels, const ElementSlice& slice) {
    IChart* chart = getChart();
    for (; layerCursor_ != (censusRest_ ? censusLayers_ : layerMap_).end(); ++layerCursor_) {
        if (newLayer_) {
            elementCursor_ = 0;
            newLayer_ = false;
        }
        const std::vector<std::int32_t>& indices = layerCursor_->second;
        while (elementCursor_ < indices.size()) {
            const std::int32_t index = indices[elementCursor_++];
            walkElement_ = index;
            IChartElement* element = elementMemo_.get(*chart, index);
            if (element) {
                const int type = static_cast<int>(element->getType());
                IChartElementRenderer* renderer =
                    type >= 0 && type < kChartElementTypeCount ? renderers_[type] : nullptr;
                // The census leaves out the labels whose cells are decided and that are placed or left out.
                if (renderer && !(requestingLabels_ && isLabelSettled(element, index))) {
                    if (labels)
                        renderer->drawLabel2D(element, this, index, tileFlag, false);
                    else
                        renderer->draw2D(element, this, index, tileFlag, false);
                }
            }
            if (sliceOver(slice)) return false;
        }
        newLayer_ = true;
        if (!labels)
            for (int i = 0; i < kChartElementTypeCount; ++i)
                if (renderers_[i]) renderers_[i]->endLayer(this, layerCursor_->first);
    }
    return true;
}

// A tile's labels' bounds, as when they are drawn, handed to the worker to be placed.
bool Map2D::requestLabelsTimed(int tileFlag, const ElementSlice& slice) {
    {
        LabelScope scope(this);
        FlagScope requests(requestingLabels_);
        if (!walkTimed(tileFlag, true, slice)) return false;
        if (!censusRest_ && !censusLayers_.empty()) {
            censusRest_ = true;
            newLayer_ = true;
            layerCursor_ = censusLayers_.begin();
            if (!walkTimed(tileFlag, true, slice)) return false;
        }
    }
    censusRest_ = false;
    requestCensusLabels();
    requesting_ = false;
    awaitingLabels_ = true;
    newLayer_ = true;
    layerCursor_ = layerMap_.begin();
    return true;
}

namespace {
// The kinds whose renderers draw only from a position within the target's bounds.
bool isPointType(int type) {
    return type == OBSTRUCTION || type == WAYPOINT || type == MARK || type == NDB || type == VOR;
}
}  // namespace

bool Map2D::collectOnce(std::int32_t index) {
    // The user's own elements (negative indices) and an index beyond any chart's element count go by the set.
    if (index < 0 || index >= kMaxStampedIndex) return collectedOther_.insert(index).second;
    const auto at = static_cast<std::size_t>(index);
    if (at >= collectedStamps_.size()) collectedStamps_.resize(std::max(at + 1, collectedStamps_.size() * 2), 0u);
    if (collectedStamps_[at] == collectStamp_) return false;
    collectedStamps_[at] = collectStamp_;
    return true;
}

void Map2D::collectElements(std::int32_t areaIndex, int tileFlag, const GeoBounds& rect) {
    IChart* chart = getChart();
    IArea* area = chart ? chart->getArea(areaIndex) : nullptr;
    if (!area) {
        if (context_->logger) context_->logger->log("Error in worldwide Area Tree.\n");
        return;
    }
    if (area->isLeaf()) {
        if (!areaIntersectsRect(*area, rect.west, rect.north, rect.east, rect.south)) return;
        const std::vector<LeafElement>* elements = leafElements(areaIndex, area);
        if (!elements) return;
        for (const LeafElement& e : *elements) {
            // A leaf reaches far beyond a tile: its point elements outside the pass's bounds draw nothing (their
            // renderers draw a symbol or label only from a position within them) and are left out.
            bool census = false;
            if (isPointType(e.type)) {
                if (!liesWithin(collectionBounds_, e.position.X, e.position.Y, 0, 0)) continue;
                // Beyond a tile's label bounds: only counted by the census of a capped tile.
                census = tileFlag == kMapTile && tileCapped_ &&
                         !liesWithin(tileLabelBounds_, e.position.X, e.position.Y, 0, 0);
            }
            // Elements filed in several leaves (on a leaf edge, or spread over many) are collected once.
            if (!collectOnce(e.index)) continue;
            (census ? censusLayers_ : layerMap_)[e.layerKey].push_back(e.index);
            if (!census && coarseTile_ && tileFlag == kMapTile && isPointType(e.type)) noteCoarseElement(e);
        }
        return;
    }
    const auto* node = dynamic_cast<AreaNode*>(area);
    if (!node) return;
    for (std::int32_t child : node->getChildren()) collectElements(child, tileFlag, rect);
}

void Map2D::endElements(int tileFlag) {
    cover_.end();
    for (int i = 0; i < kChartElementTypeCount; ++i)
        if (renderers_ && renderers_[i]) renderers_[i]->endFrame(tileFlag);
    drawProcedures(tileFlag, 0);
    areaList_.clear();
}

void Map2D::drawDirect() {
    // While the tiles are being built their pass keeps the labels it placed: the view's may not shrink the cache.
    if (!useRTT_ || tilesComplete_) startLabelPass();
    beginElements(kMapView);
    if (layers_.chartElements && viewArea_ <= maxElementDrawArea_) drawElementsTimed(kMapView, 300.0);
    endElements(kMapView);
}

// ---- Background ----

void Map2D::drawBackground() {
    Renderer2D* r = getRenderer2D();
    const irr::s32 material = r->getMaterialType();
    if (transparency_) {
        r->setMaterialType(vertexAlpha_);
        r->setColor(SColor((static_cast<irr::u32>(transparencyValue_) << 24) | 0xFFFFFF));
    }
    if (IChart* chart = getChart()) {
        const GeoBounds& m = marginBounds_;
        const GeoBounds rect{wrap360(m.west), foldLatitude(m.north), wrap360(m.east), foldLatitude(m.south)};
        if (backgroundKind_ != kBackgroundNone && backgroundSource_)
            for (std::int32_t area : chart->getAreasInRect(m.west, m.north, m.east, m.south, 0.5))
                drawBackgroundArea(area, kMapView, 0, rect);
    }
    if (shadingTexture_ && layers_.terrainEnable && !shadingFlat_) {
        const vector2di p1 = geoToScreen(kMapView, shadingFirst_.X, shadingFirst_.Y);
        const vector2di p2 = geoToScreen(kMapView, shadingSecond_.X, shadingSecond_.Y);
        r->drawImage(shadingTexture_, p1, p2.X - p1.X + 1, p2.Y - p1.Y + 1, vector2df(0, 0), 0);
    }
    if (transparency_) {
        r->setMaterialType(material);
        r->setColor(SColor(0xFFFFFFFF));
    }
}

void Map2D::drawBackgroundArea(std::int32_t areaIndex, int tileFlag, int depth, const GeoBounds& rect) {
    IChart* chart = getChart();
    IArea* area = chart ? chart->getArea(areaIndex) : nullptr;
    if (!area) return;
    if (!area->isLeaf() && depth >= 1) {
        if (const auto* node = dynamic_cast<AreaNode*>(area))
            for (std::int32_t child : node->getChildren()) drawBackgroundArea(child, tileFlag, depth - 1, rect);
        return;
    }
    if (!areaIntersectsRect(*area, rect.west, rect.north, rect.east, rect.south)) return;
    irr::video::ITexture* texture = backgroundSource_ ? backgroundSource_(backgroundKind_, areaIndex) : nullptr;
    if (!texture) return;
    const Vector2d nw = area->getNorthWest(), se = area->getSouthEast();
    const vector2di a = geoToScreen(tileFlag, nw.X, nw.Y), b = geoToScreen(tileFlag, se.X, se.Y);
    getRenderer2D()->drawImage(texture, a, b.X - a.X + 1, b.Y - a.Y + 1, vector2df(0, 0), 0);
}

// ---- Procedures ----

void Map2D::drawProcedures(int tileFlag, int limit) {
    if (!procedures_) return;
    if (layers_.succeedingProcedures)
        for (IProcedure* procedure : procedures_->getSucceeding(limit)) drawProcedure(procedure, tileFlag, true);
    drawProcedure(procedures_->getCurrent(), tileFlag, false);
}

void Map2D::drawProcedure(IProcedure* procedure, int tileFlag, bool succeeding) {
    if (!procedure) return;
    const Route route = procedure->getRoute();
    if (route.empty()) return;
    const irr::s32 width = static_cast<irr::s32>(screenSize_.Width * 0.013);
    auto flush = [&](bool secondary) {
        if (routePoints_.size() < 2) return;
        irr::video::ITexture* texture = succeeding ? proceeding_ : secondary ? entry_ : course_;
        getRenderer2D()->drawPolyline(routePoints_, SColor(0xFFFFFFFF), width, texture, false, 0.1f, 0.5f);
    };
    routePoints_.set_used(0);
    routePoints_.push_back(geoToScreenF(tileFlag, route[0].longitude, route[0].latitude));
    for (std::size_t i = 1; i < route.size(); ++i) {
        const vector2df p = geoToScreenF(tileFlag, route[i].longitude, route[i].latitude);
        routePoints_.push_back(p);
        if (route[i].secondary != route[i - 1].secondary) {
            flush(route[i - 1].secondary != 0);
            routePoints_.set_used(0);
            routePoints_.push_back(p);
        }
    }
    flush(route.back().secondary != 0);
}

}  // namespace altivue
