// One frame of the 2D map: background, shading, the time-sliced element pass (directly or into the
// render-to-texture tiles), procedures, traffic, selection and the own aircraft.

#include "maps/Map2D.h"

#include "charts/AreaTree.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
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

namespace {

irr::s32 roundAway(double value) {
    return static_cast<irr::s32>(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

}  // namespace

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

    const double now = getSeconds();
    if (useRTT_) {
        if (rebuildRequested_) {
            prepareTiles();
            rebuildRequested_ = false;
            if (controlsShown_) lastInteraction_ = getMilliseconds();
            earliestRebuild_ = now + rebuildDelay();
        } else if (!tilesComplete_) {
            renderTiles(kTileBudget);
        }
        drawBackground();
        composeTiles();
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
    collectionBounds_ = getMarginBounds(tileFlag);
    IChart* chart = getChart();
    areaList_ = chart ? chart->getAreasInRect(collectionBounds_.west, collectionBounds_.north, collectionBounds_.east,
                                              collectionBounds_.south, 0.5)
                      : std::vector<std::int32_t>();
    viewArea_ = std::abs((bounds_.east - bounds_.west) * (bounds_.north - bounds_.south)) / panelFraction_;
    layerMap_.clear();
    collected_.clear();
    collecting_ = true;
    drawing_ = false;
    labelling_ = false;
    newLayer_ = true;
    areaCursor_ = 0;
    layerCursor_ = layerMap_.end();
    elementCursor_ = 0;
}

bool Map2D::drawElementsTimed(int tileFlag, double budget) {
    // Symbols and labels are collected into batches, the view's and each tile's alike (the batch ends before
    // the tile's target changes); whatever draws past the renderer flushes first.
    struct BatchScope {
        explicit BatchScope(Renderer2D* r) : renderer(r) { renderer->beginBatch(); }
        ~BatchScope() { renderer->endBatch(); }
        Renderer2D* renderer;
    } batch(getRenderer2D());
    const double start = getSeconds();
    // The quads collected so far are drawn when the batch ends: their drawing counts too. Since that is an
    // estimate, they are drawn once they come to a quarter of the budget, and the clock tells the rest.
    auto overTime = [&] {
        Renderer2D* r = getRenderer2D();
        if (r->getFlushEstimate() > budget / 4) r->flush();
        return getSeconds() - start + r->getFlushEstimate() > budget + 0.001;
    };
    IChart* chart = getChart();
    if (!chart) return true;
    getRenderer2D()->setTextureFilter(true, true, 16);

    if (collecting_) {
        if (layers_.chartElements && viewArea_ <= maxElementDrawArea_) {
            const GeoBounds rect{wrap360(collectionBounds_.west), foldLatitude(collectionBounds_.north),
                                 wrap360(collectionBounds_.east), foldLatitude(collectionBounds_.south)};
            while (areaCursor_ < areaList_.size()) {
                collectElements(areaList_[areaCursor_++], tileFlag, rect);
                if (overTime()) return false;
            }
        }
        collecting_ = false;
        drawing_ = true;
        newLayer_ = true;
        layerCursor_ = layerMap_.begin();
    }

    // Draws (or labels) from the cursor on; false when over time.
    auto walk = [&](bool labels) {
        for (; layerCursor_ != layerMap_.end(); ++layerCursor_) {
            if (newLayer_) {
                elementCursor_ = 0;
                newLayer_ = false;
            }
            const std::vector<std::int32_t>& indices = layerCursor_->second;
            while (elementCursor_ < indices.size()) {
                const std::int32_t index = indices[elementCursor_++];
                IChartElement* element = chart->getElement(index);
                if (element) {
                    const int type = static_cast<int>(element->getType());
                    IChartElementRenderer* renderer =
                        type >= 0 && type < kChartElementTypeCount ? renderers_[type] : nullptr;
                    if (renderer) {
                        if (labels)
                            renderer->drawLabel2D(element, this, index, tileFlag, false);
                        else
                            renderer->draw2D(element, this, index, tileFlag, false);
                    }
                }
                if (overTime()) return false;
            }
            newLayer_ = true;
            if (!labels)
                for (int i = 0; i < kChartElementTypeCount; ++i)
                    if (renderers_[i]) renderers_[i]->endLayer(this, layerCursor_->first);
        }
        return true;
    };

    if (drawing_) {
        if (!walk(false)) return false;
        drawing_ = false;
        newLayer_ = true;
        layerCursor_ = layerMap_.begin();
        labelling_ = layers_.descriptions && viewArea_ <= 4;
    }
    if (labelling_) {
        // Labels draw from their atlases with the engine's 2D sampling (nearest texel).
        struct LabelScope {
            explicit LabelScope(Map2D* map_) : map(map_) {
                Renderer2D* r = map->getRenderer2D();
                material = r->getMaterialType();
                param = r->getMaterial().MaterialTypeParam;
                filter = r->getMaterial().TextureLayer[0];
                r->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
                r->setMaterialTypeParam(0);
                r->setTextureFilter(false, false, 0);
                map->labelBatch_ = true;
            }
            ~LabelScope() {
                map->labelBatch_ = false;
                Renderer2D* r = map->getRenderer2D();
                r->setMaterialType(material);
                r->setMaterialTypeParam(param);
                r->setTextureFilter(filter.BilinearFilter, filter.TrilinearFilter, filter.AnisotropicFilter);
            }
            Map2D* map;
            irr::s32 material = 0;
            irr::f32 param = 0;
            irr::video::SMaterialLayer filter;
        } scope(this);
        if (!walk(true)) return false;
        labelling_ = false;
    }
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
        const auto* leaf = dynamic_cast<AreaLeaf*>(area);
        if (!leaf) return;
        for (std::int32_t index : leaf->elements) {
            // Elements filed in several leaves (on a leaf edge, or spread over many) are collected once.
            if (!collected_.insert(index).second) continue;
            IChartElement* element = chart->getElement(index);
            if (!element) continue;
            const int type = static_cast<int>(element->getType());
            if (type < 0 || type >= kChartElementTypeCount || !renderers_[type]) continue;
            layerMap_[renderers_[type]->getLayerKey(element)].push_back(index);
        }
        return;
    }
    const auto* node = dynamic_cast<AreaNode*>(area);
    if (!node) return;
    for (std::int32_t child : node->getChildren()) collectElements(child, tileFlag, rect);
}

void Map2D::endElements(int tileFlag) {
    for (int i = 0; i < kChartElementTypeCount; ++i)
        if (renderers_ && renderers_[i]) renderers_[i]->endFrame(tileFlag);
    drawProcedures(tileFlag, 0);
    areaList_.clear();
}

void Map2D::drawDirect() {
    startLabelPass();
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

// ---- Traffic, selection, aircraft ----

void Map2D::drawTraffic() {
    const Traffic_Data* record = ownShipOf(context_->sensorManager.get()).traffic().record();
    if (!record || !traffic_) return;
    Renderer2D* r = getRenderer2D();
    r->setTextureWrap(irr::video::ETC_CLAMP, irr::video::ETC_CLAMP);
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

std::int32_t Map2D::getSelectedIndex() const {
    return selectionCursor_ < selection_.size() ? selection_[selectionCursor_] : -1;
}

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
        const GeoBounds rect{wrap360(w), n, wrap360(e), s};
        for (std::int32_t area : chart->getAreasInRect(w, n, e, s, 1.0)) collectHits(area, rect, c);
    }
    std::stable_sort(hits_.begin(), hits_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& hit : hits_) selection_.push_back(hit.first);
    bestHitKey_ = hits_.empty() ? -1 : hits_.front().second;
    if (buttons_[kSelectNext]) buttons_[kSelectNext]->setVisible(controlsShown_ && hits_.size() >= 2);
    if (hits_.size() >= 2) {
        selectionCursor_ = static_cast<std::size_t>(selectNextCount_) % hits_.size();
    } else {
        selectNextCount_ = 0;
        selectionCursor_ = 0;
    }
    irr::gui::IGUIButton* direct = buttons_[kDirect];
    if (hits_.empty() || (useRTT_ && rebuildRequested_)) {
        if (direct) direct->setID(directStyle_);
    } else {
        const std::int32_t index = selection_[selectionCursor_];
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
        if (std::any_of(hits_.begin(), hits_.end(), [index](const auto& hit) { return hit.first == index; })) continue;
        hits_.emplace_back(index, renderer->getSelectionKey(element));
    }
}

void Map2D::drawNose(const vector2di& p, double heading) {
    if (!drawNose_ || noseLength_ < 1 || !nose_) return;
    const double h = toRadians(heading);
    const double sinH = std::sin(h), cosH = std::cos(h);
    const double k = viewport_.getHeight() / 500.0;
    const float length = static_cast<float>(noseLength_ * scale_ * 1852);
    const vector2di end(roundAway(p.X + length * sinH), roundAway(p.Y - length * cosH));
    Renderer2D* r = getRenderer2D();
    r->drawLine(nose_, p, end, roundAway(k * nose_->getOriginalSize().Height), 0.5f);
    for (int i = 1; i < noseLength_; ++i) {
        irr::video::ITexture* tick = i % 5 == 0 ? noseSegmentBig_ : noseSegment_;
        if (!tick) continue;
        const double d = i * scale_ * 1852;
        const vector2di point(roundAway(p.X + d * sinH), roundAway(p.Y - d * cosH));
        r->drawImage(tick, point, roundAway(k * tick->getOriginalSize().Width),
                     roundAway(k * tick->getOriginalSize().Height), vector2df(0.5f, 0.5f),
                     static_cast<irr::f32>(90 - heading));
    }
}

void Map2D::drawPlane(const vector2di& p, double heading, int warning) {
    if (!plane_) return;
    Renderer2D* r = getRenderer2D();
    const bool tinted = warning >= 1;
    if (tinted) r->setColor(SColor(warning >= 2 ? 0xFFFF0000 : 0xFFFFFF00));
    r->drawImage(plane_, p, planeSize_, planeSize_, vector2df(0.5f, 0.5f), static_cast<irr::f32>(-heading));
    if (tinted) r->setColor(SColor(0xFFFFFFFF));
}

void Map2D::drawPlaneFlag(const vector2di& p) {
    const irr::s32 half = std::max(planeSize_, elementSize_) / 2;
    Renderer2D* r = getRenderer2D();
    if (!r || !white_) return;
    drawFailureFlag(driver_, *r, white_, recti(p.X - half, p.Y - half, p.X + half, p.Y + half), nullptr, nullptr);
}

void Map2D::drawDrawingFrame() {
    if (!drawingFrame_) return;
    resetEngine2D();
    const recti old = driver_->getViewPort();
    driver_->setViewPort(recti(0, 0, screenSize_.Width, screenSize_.Height));
    const irr::s32 cx = viewport_.UpperLeftCorner.X + viewport_.getWidth() / 2;
    const irr::s32 f = static_cast<irr::s32>(screenSize_.Width * 0.125);
    const irr::s32 l = static_cast<irr::s32>(f / 3.0476190476190474) / 2;
    const irr::s32 y = viewport_.UpperLeftCorner.Y + viewport_.getHeight() / 4;
    drawingFrame_->draw(recti(cx - f / 2, y - l, cx + f / 2, y + l));
    driver_->setViewPort(old);
}

void Map2D::drawCentreInfo() {
    selectionNameBox_ = recti();
    const irr::s32 width = viewport_.getWidth(), height = viewport_.getHeight();
    const vector2di c(static_cast<irr::s32>(width * 0.5), static_cast<irr::s32>(height * 0.5));
    irr::video::ITexture* cross = hits_.empty() ? cross_ : crossGreen_;
    const irr::s32 crossSize = static_cast<irr::s32>(screenSize_.Height * 0.075);
    if (cross) getRenderer2D()->drawImage(cross, c, crossSize, crossSize, vector2df(0.5f, 0.5f), 0);

    resetEngine2D();
    const recti old = driver_->getViewPort();
    driver_->setViewPort(recti(0, 0, screenSize_.Width, screenSize_.Height));
    irr::gui::IGUIFont* font = device_->getGUIEnvironment()->getSkin()->getFont();
    const Vector2d geo = screenToGeo(vector2df(static_cast<irr::f32>(c.X), static_cast<irr::f32>(c.Y)), kMapView);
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

    IChart* chart = getChart();
    IChartElement* element = !hits_.empty() && chart ? chart->getElement(getSelectedIndex()) : nullptr;
    if (element) {
        std::string name = element->getDisplayName(true, metric);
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
        const irr::s32 bottom = r.UpperLeftCorner.Y + static_cast<irr::s32>(height * 0.5) -
                                static_cast<irr::s32>(0.0375 * screenSize_.Height);
        irr::s32 left = r.UpperLeftCorner.X + c.X - static_cast<irr::s32>(ns.Width) / 2;
        irr::s32 right = left + static_cast<irr::s32>(ns.Width);
        const irr::s32 q =
            r.UpperLeftCorner.X + width - static_cast<irr::s32>(std::min(0.15 * screenSize_.Width, 0.3 * width));
        if (right > q) {
            right = q;
            left = std::max(r.UpperLeftCorner.X, q - static_cast<irr::s32>(ns.Width));
        }
        recti nameBox(left, bottom - static_cast<irr::s32>(ns.Height), right, bottom);
        // Above the own aircraft when it would cover it (the map centred on the aircraft).
        const vector2di own = geoToScreen(kMapView, centre_.X, centre_.Y) + r.UpperLeftCorner;
        const irr::s32 half = std::max(planeSize_, elementSize_) / 2;
        const recti ownBox(own.X - half, own.Y - half, own.X + half, own.Y + half);
        if (nameBox.isRectCollided(ownBox)) {
            const irr::s32 shift = nameBox.LowerRightCorner.Y - (ownBox.UpperLeftCorner.Y - 2);
            nameBox.UpperLeftCorner.Y -= shift;
            nameBox.LowerRightCorner.Y -= shift;
        }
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

// ---- Render-to-texture tiles ----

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
    renderTiles(kTileBudget);
}

void Map2D::renderTiles(double budget) {
    double mark = getSeconds();
    const recti old = driver_->getViewPort();
    double remaining = budget;
    bool finished = true;
    for (; tileRow_ < rows_; ++tileRow_) {
        for (; tileColumn_ < columns_; ++tileColumn_) {
            if (getSeconds() - mark > remaining) {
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
                const bool done = drawElementsTimed(kMapTile, remaining);
                const double now = getSeconds();
                remaining -= now - mark;
                mark = now;
                if (remaining < 0 && !done) {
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
    for (int i = 0; i < rows_; ++i)
        for (int j = 0; j < columns_; ++j)
            if (irr::video::ITexture* tile = getTile(i, j))
                r->drawImage(tile, vector2di(roundAway(p1.X) + j * tileW, roundAway(p1.Y) + i * tileH), tileW, tileH,
                             vector2df(0, 0), 0);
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
