// The 2D map's view state, projection, construction and the drawing helpers of the renderers.

#include "maps/Map2D.h"

#include "charts/IChart.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "maps/Map2DPrivate.h"
#include "maps/MapContext.h"
#include "maps/MaterialManager.h"
#include "maps/TerrainManager.h"
#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/DrawnRecord.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cmath>

namespace altivue {

using irr::core::dimension2di;
using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;

// The position in this table is the index callers use, so new flags must keep existing positions.
// An index out of range is clamped rather than refused: -1 reaches terrainEnable, and anything
// past the end reaches the last entry. The result is a live reference that can be written through.
bool& MapLayerFlags::at(int index) {
    bool* flags[kCount] = {&terrainEnable,        &lowObstacles, &chartElements, &descriptions,
                           &privateAirports,      &heliports,    &glider,        &closed,
                           &succeedingProcedures, &lowIFR,       &highIFR,       &airspaces,
                           &irrelevant,           &marks,        &airways};
    return *flags[std::clamp(index, 0, kCount - 1)];
}

bool MapLayerFlags::operator==(const MapLayerFlags& other) const {
    // at() is not const because it hands out writable references, so the comparison runs on
    // copies.
    MapLayerFlags a = *this, b = other;
    for (int i = 0; i < kCount; ++i)
        if (a.at(i) != b.at(i)) return false;
    return true;
}

namespace {

// Longitudes in [0, 360) by one step.
double to360(double angle) {
    return wrap360(angle);
}

}  // namespace

// Scales an image so its longer side becomes the given side and the proportions stay: 200 by 100
// with side 32 gives 32 by 16. A size with a zero dimension yields a square, which also avoids
// dividing by zero.
dimension2di Map2D::fitImageSize(const irr::core::dimension2du& size, irr::s32 side) {
    const double w = size.Width, h = size.Height;
    if (w <= 0 || h <= 0) return dimension2di(side, side);
    if (w <= h) return dimension2di(static_cast<irr::s32>(w * side / h), side);
    return dimension2di(side, static_cast<irr::s32>(h * side / w));
}

// Picks the power of two nearest to one and a half times the longer screen side. For 1920 by 1080,
// n is 2880, which lies 832 above 2048 and 1216 below 4096, so the result is 2048; a tie takes the
// larger one.
irr::s32 Map2D::computeTileSize(irr::u32 screenWidth, irr::u32 screenHeight,
                                const irr::core::dimension2du& maxTexture) {
    const irr::s32 n = static_cast<irr::s32>(1.5 * std::max(screenWidth, screenHeight));
    if (n < 1) return 1;
    const int k = static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0));
    const irr::s32 low = 1 << k, high = 1 << (k + 1);
    irr::s32 size = std::abs(n - low) < std::abs(n - high) ? low : high;
    for (irr::u32 limit : {maxTexture.Width, maxTexture.Height}) {
        if (limit == 0) continue;
        // A texture limit that is no power of two is rounded down, so 3000 allows 2048. A limit of
        // zero counts as unknown and is skipped above.
        size = std::min(size, 1 << static_cast<int>(std::log2(static_cast<double>(limit))));
    }
    return std::max(size, 1);
}

// The context and its device must exist before construction and outlive the map. Members
// initialise in declaration order, so the label caches fetch the driver through the context
// instead of relying on driver_ being set already.
Map2D::Map2D(MapContext* context, const Map2DSettings& settings)
    : context_(context),
      device_(context->device),
      driver_(context->device->getVideoDriver()),
      renderers_(context->getChartElementRenderers()),
      labelAtlases_(context->device->getVideoDriver(), true),
      labelImages_(context->device->getVideoDriver()) {
    plane_ = loadTexture("media/plane.png");
    screenSize_ = driver_->getScreenSize();
    planeSize_ = static_cast<irr::s32>(screenSize_.Height * settings.planeSize);
    useRTT_ = settings.useRTT;
    // Drawing into tiles needs framebuffer objects. Without them the setting is overruled, and
    // drawTextBox then also tries the cached label images, which it leaves alone while tiles are
    // in use.
    if (useRTT_ && !driver_->queryFeature(irr::video::EVDF_FRAMEBUFFER_OBJECT)) {
        useRTT_ = false;
        if (context_->logger) context_->logger->log("No FBOs supported, Rendering may be slow...\n");
    }
    setLabelWorker(true);
    // Symbol sizes are configured as a fraction of the screen height and kept in pixels: 0.0625 on
    // a screen 1024 pixels high gives 64.
    elementSize_ = static_cast<irr::s32>(screenSize_.Height * settings.mapElementSize);
    maxElementDrawArea_ = settings.maxElementDrawArea;
    backgroundKind_ = settings.backgroundKind;
    // The scale is in pixels per metre, so computeSpans divides pixels by it to get metres.
    scale_ = screenSize_.Height / kScreenMetresAtStart;
    drawNose_ = settings.drawNose;
    noseLength_ = settings.noseLength;
    transparency_ = settings.transparency;
    transparencyValue_ = settings.transparencyValue;
    airspacesBelow_ = settings.airspacesBelow;

    nose_ = loadTexture("media/nose.png");
    noseSegment_ = loadTexture("media/nose_segment.png");
    noseSegmentBig_ = loadTexture("media/nose_segment_big.png");
    cross_ = loadTexture("media/cross.png");
    white_ = loadTexture("media/white.png");
    crossGreen_ = loadTexture("media/crossGreen.png");
    oneDirection_ = loadTexture("media/onedir.png");
    course_ = loadTexture("media/course.png");
    entry_ = loadTexture("media/entry.png");
    proceeding_ = loadTexture("media/proceeding.png");
    traffic_ = loadTexture("media/traffic.png");

    createControls();

    irr::s32 detail = context_->screen ? context_->screen->getTerrainDetailLevel() : 0;
    // Levels other than 1 and 2, and a context without a screen, get the smallest side. At four
    // bytes per pixel an image of side 1024 takes 4 MB, against 256 KB for side 256.
    const irr::u32 side = detail == 2 ? 1024 : detail == 1 ? 512 : 256;
    // Each created image carries a reference that belongs to the map, and the destructor drops it.
    for (auto& image : shadingImages_)
        image = driver_->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(side, side));

    rebuildRequested_ = true;
    redrawRequested_ = false;
    referenceAltitude_ = 0;

    // This needs screenSize_ from above. The cap applies after the rounding to a power of two, so
    // a kMaxTileSize that is not one could become the tile size itself.
    tileSize_ =
        std::min(kMaxTileSize, computeTileSize(screenSize_.Width, screenSize_.Height, driver_->getMaxTextureSize()));
    if (context_->logger) context_->logger->logString("rttSize: " + intToString(tileSize_) + "\n");

    configuredLayers_ = settings.layers;
    layers_ = settings.layers;

    // The material manager and the skin are optional. drawTextBox tests its plate frame before use
    // and draws the bare text when that pointer is null.
    if (context_->materialManager) vertexAlpha_ = context_->materialManager->getMaterialType("VertexAlpha");
    if (context_->skin) {
        labelBg_ = context_->skin->getFrame("labelBg");
        label3DBg_ = context_->skin->getFrame("label3DBg");
        sunkenPane_ = context_->skin->getFrame("sunkenPane");
        drawingFrame_ = context_->skin->getFrame("drawing");
    }
    layerCursor_ = layerMap_.end();
}

// The shading request is cancelled before the shading images are dropped. Keep that order, or the
// terrain manager could still hold a request for this map when its images are gone. The chart is
// reached through the context, which must therefore still be valid here.
Map2D::~Map2D() {
    releaseTiles();
    if (shadingTexture_) driver_->removeTexture(shadingTexture_);
    if (IChart* chart = getChart())
        if (TerrainManager* terrain = chart->getTerrainManager()) terrain->cancelShading(this);
    for (auto& image : shadingImages_)
        if (image) image->drop();
    // remove() takes an element out of its GUI parent, which gives up its reference; without it
    // the controls would stay on screen after the map is gone.
    for (auto* button : buttons_)
        if (button) button->remove();
    if (optionsWindow_) optionsWindow_->remove();
    if (createWindow_) createWindow_->remove();
}

// The driver caches textures by name and keeps ownership, so the destructor does not release
// these. A file that cannot be loaded yields null, which drawImageAt accepts.
irr::video::ITexture* Map2D::loadTexture(const char* name) {
    return driver_->getTexture(context_->getFullPath(name).c_str());
}

// Looked up afresh on each call and not stored, so callers see the screen's current chart and must
// expect null.
IChart* Map2D::getChart() const {
    return context_->screen ? context_->screen->getChart() : nullptr;
}

// The pointer is borrowed from the context. The drawing helpers use it without a test, so the
// renderer must exist before anything is drawn.
Renderer2D* Map2D::getRenderer2D() const {
    return context_->renderer2D.get();
}

void Map2D::setFactory(Map2DFactory* mapFactory) {
    mapFactory_ = mapFactory;
}

// ---- View geometry ----

void Map2D::computeSpans() {
    // Turns the viewport's pixels into degrees: pixels over scale gives metres, and metres over
    // kMetresPerDegree gives degrees of latitude. The margin spans add one element size on both
    // sides.
    const double height = viewport_.getHeight(), width = viewport_.getWidth();
    spans_.Y = height / scale_ / kMetresPerDegree;
    marginSpans_.Y = (height + 2.0 * elementSize_) / scale_ / kMetresPerDegree;
    // The reference latitude is that of the displayed centre, including panning and dragging, held
    // far enough from the poles that its cosine cannot reach zero. With a latitude span of 10
    // degrees the limit is 84.9.
    const double limit = 89.9 - spans_.Y / 2;
    double reference = centre_.Y + panOffset_.Y + dragOffset_.Y;
    reference = std::max(std::min(reference, limit), -limit);
    const double cosine = std::cos(toRadians(reference));
    // A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees the same
    // width covers twice as many degrees as at the equator. The cap at 180 matters to
    // geoToScreenF, whose wrapped edge difference would turn a span of 200 into -160.
    spans_.X = std::min(180.0, width / scale_ / cosine / kMetresPerDegree);
    marginSpans_.X = (width + 2.0 * elementSize_) / scale_ / cosine / kMetresPerDegree;
}

void Map2D::computeBounds() {
    // Reads spans_, so computeSpans must have run for the current scale and viewport.
    const double lon = centre_.X + panOffset_.X + dragOffset_.X;
    const double lat = centre_.Y + panOffset_.Y + dragOffset_.Y;
    bounds_.west = wrap180(lon - spans_.X / 2);
    bounds_.east = wrap180(lon + spans_.X / 2);
    bounds_.north = lat + spans_.Y / 2;
    bounds_.south = lat - spans_.Y / 2;
    // When the view is pushed back from a pole, the same correction goes into the offset in use,
    // dragging or panning. Otherwise the stored centre would drift away from what is shown.
    double& offset = dragging_ ? dragOffset_.Y : panOffset_.Y;
    // The whole view is shifted, not cut, so its height stays the same: a north edge at 92 gives d
    // = -3, and both edges move 3 degrees south.
    if (bounds_.north > 89) {
        const double d = 89 - bounds_.north;
        bounds_.south += d;
        offset += d;
        bounds_.north = 89;
    }
    if (bounds_.south < -89) {
        const double d = -89 - bounds_.south;
        bounds_.north += d;
        offset += d;
        bounds_.south = -89;
    }
    // A viewport without width or height counts as one pixel, which keeps the divisions below
    // defined.
    const double width = std::max(1, viewport_.getWidth()), height = std::max(1, viewport_.getHeight());
    // One element size expressed in degrees: 50 pixels in a view 1000 pixels wide spanning 20
    // degrees is 1 degree. It widens the bounds for symbols centred just outside the edge that
    // still reach into view.
    const double dx = elementSize_ * spans_.X / width, dy = elementSize_ * spans_.Y / height;
    marginBounds_.west = wrap180(bounds_.west - dx);
    marginBounds_.north = std::clamp(bounds_.north + dy, -89.0, 89.0);
    marginBounds_.east = wrap180(bounds_.east + dx);
    marginBounds_.south = std::clamp(bounds_.south - dy, -89.0, 89.0);
}

void Map2D::computeViewArea() {
    const double screenArea = static_cast<double>(screenSize_.Width) * screenSize_.Height;
    // Dividing by the panel's share of the screen makes the zoom limits independent of panel size:
    // a panel filling a quarter of the screen has its area multiplied by four. An empty viewport
    // counts as the full screen, which avoids a division by zero.
    panelFraction_ = screenArea > 0 ? viewport_.getArea() / screenArea : 1.0;
    if (panelFraction_ <= 0) panelFraction_ = 1.0;
    viewArea_ = std::abs((bounds_.east - bounds_.west) * (bounds_.north - bounds_.south)) / panelFraction_;
}

// The order is fixed: the bounds are built from the spans, and the view area from the bounds. No
// limit is checked here; setScaleChecked and the zoom methods do that.
void Map2D::setScale(double scale) {
    scale_ = scale;
    computeSpans();
    computeBounds();
    computeViewArea();
}

// The limits apply to the view area, which is known only after the new scale has been worked
// through. The scale is therefore applied first and the previous one put back if the result falls
// outside.
bool Map2D::setScaleChecked(double scale) {
    const double previous = scale_;
    setScale(scale);
    if (viewArea_ < kMinViewArea || viewArea_ > kMaxViewArea) {
        setScale(previous);
        return false;
    }
    return true;
}

// Tests only the lower limit, so a view that is already too large can still be zoomed in. A
// refused step is undone and returns false, but it still clears the labels and postpones the
// rebuild.
bool Map2D::zoomIn() {
    redrawRequested_ = true;
    setScale(scale_ * kZoomStep);
    bool kept = true;
    if (viewArea_ < kMinViewArea) {
        setScale(scale_ / kZoomStep);
        kept = false;
    }
    lastInteraction_ = getMilliseconds();
    clearLabels();
    // Counted from this step, so each further zoom step moves the earliest rebuild later.
    earliestRebuild_ = getSeconds() + rebuildDelay();
    return kept;
}

// The mirror of zoomIn: it tests only the upper limit, so zooming out of a view that is too small
// remains possible.
bool Map2D::zoomOut() {
    redrawRequested_ = true;
    setScale(scale_ / kZoomStep);
    bool kept = true;
    if (viewArea_ > kMaxViewArea) {
        setScale(scale_ * kZoomStep);
        kept = false;
    }
    lastInteraction_ = getMilliseconds();
    clearLabels();
    earliestRebuild_ = getSeconds() + rebuildDelay();
    return kept;
}

// Seconds to wait after a zoom, depending on the view area. Small views return a negative delay,
// which puts the earliest rebuild in the past and so means no waiting; areas from 3 to 100 wait
// half a second.
double Map2D::rebuildDelay() const {
    if (viewArea_ > 100) return 1.0;
    if (viewArea_ < 3) return -1.0;
    return 0.5;
}

// Lets the projection code treat a tile and the visible view alike. A non-zero flag selects the
// square tile with its own bounds and spans.
Map2D::Target Map2D::getTarget(int tileFlag) const {
    if (tileFlag) return Target{tileBounds_, tileSize_, tileSize_, tileSpans_.X, tileSpans_.Y};
    return Target{bounds_, viewport_.getWidth(), viewport_.getHeight(), spans_.X, spans_.Y};
}

dimension2di Map2D::getTargetSize(int tileFlag) const {
    return tileFlag ? dimension2di(tileSize_, tileSize_) : dimension2di(viewport_.getWidth(), viewport_.getHeight());
}

// ---- Projection ----

vector2df Map2D::geoToScreenF(int tileFlag, double longitude, double latitude) const {
    // Results are in pixels from the target's upper left corner. Points outside the target are not
    // rejected and get coordinates beyond its edges.
    const Target t = getTarget(tileFlag);
    const double w = to360(t.bounds.west);
    double e = to360(t.bounds.east);
    while (e <= w) e += 360;
    double p = to360(longitude);
    // Of the point's equivalent longitudes, the one nearest the middle of the target is used. With
    // edges 350 and 10, the east edge becomes 370 and the middle 360, so longitude 5 becomes 365
    // and lands at 15/20 of the width.
    const double m = (w + e) / 2;
    while (std::abs(m - (p + 360)) < std::abs(m - p)) p += 360;
    const double span = wrap180(e - w);
    const double x = span != 0 ? wrap180(p - w) / span * t.width : 0.0;
    // Latitude is mapped linearly from the north edge downwards; the stretch for latitude comes
    // only from the longitude span set in computeSpans. Bounds without height give 0.
    const double ns = t.bounds.north - t.bounds.south;
    const double y = ns != 0 ? (t.bounds.north - latitude) / ns * t.height : 0.0;
    return vector2df(static_cast<irr::f32>(x), static_cast<irr::f32>(y));
}

vector2di Map2D::geoToScreen(int tileFlag, double longitude, double latitude) const {
    const vector2df p = geoToScreenF(tileFlag, longitude, latitude);
    return vector2di(roundAway(p.X), roundAway(p.Y));
}

Vector2d Map2D::screenToGeo(const vector2df& point, int tileFlag) const {
    const Target t = getTarget(tileFlag);
    // Reverses the projection using the stored span instead of the difference of the edges, so the
    // 180 degree line needs no special case: west 170, span 20 and pixel 750 of 1000 give 185,
    // which wraps to -175.
    const double width = std::max(1, t.width), height = std::max(1, t.height);
    return Vector2d(wrap180(t.bounds.west + point.X * t.lonSpan / width),
                    t.bounds.north - point.Y * t.latSpan / height);
}

bool Map2D::isInView(int tileFlag, double longitude, double latitude, double longitudeMargin,
                     double latitudeMargin) const {
    // A capped tile's census counts every label of the cells its labels touch.
    const GeoBounds& bounds = !tileFlag || !labelBatch_          ? getMarginBounds(tileFlag)
                              : requestingLabels_ && tileCapped_ ? tileCensusBounds_
                                                                 : tileLabelBounds_;
    return liesWithin(bounds, longitude, latitude, longitudeMargin, latitudeMargin);
}

bool Map2D::liesWithin(const GeoBounds& m, double longitude, double latitude, double longitudeMargin,
                       double latitudeMargin) {
    // East edge and point are lifted onto one rising axis that starts at the west edge, so a box
    // across the 180 degree line compares as plain numbers: 170 to -170 becomes 170 to 190, and
    // -175 becomes 185.
    const double w = to360(m.west);
    double e = to360(m.east), p = to360(longitude);
    while (e <= w) e += 360;
    while (p <= w) p += 360;
    return w - longitudeMargin <= p && p <= e + longitudeMargin && m.south - latitudeMargin <= latitude &&
           latitude <= m.north + latitudeMargin;
}

// ---- Drawing helpers ----

void Map2D::drawImageAt(irr::video::ITexture* texture, int tileFlag, const irr::core::dimension2du* nominalSize,
                        double longitude, double latitude, double sizeFraction) {
    if (!texture) return;
    const irr::s32 s = roundAway(elementSize_ * sizeFraction);
    // Only the proportions of this size matter, since fitImageSize scales it. The original size is
    // used because the driver may have resized the texture itself, for instance to powers of two.
    const irr::core::dimension2du size = nominalSize ? *nominalSize : texture->getOriginalSize();
    const dimension2di drawn = fitImageSize(size, s);
    const vector2di p = geoToScreen(tileFlag, longitude, latitude);
    if (skippingSymbols_) {
        // Every pixel the centred quad may touch, one to spare on each side.
        const recti area(static_cast<irr::s32>(std::floor(p.X - drawn.Width * 0.5)) - 1,
                         static_cast<irr::s32>(std::floor(p.Y - drawn.Height * 0.5)) - 1,
                         static_cast<irr::s32>(std::ceil(p.X + drawn.Width * 0.5)) + 1,
                         static_cast<irr::s32>(std::ceil(p.Y + drawn.Height * 0.5)) + 1);
        if (cover_.hidesSymbol(area)) return;
    }
    if (coarseTile_ && tileFlag == kMapTile && skipsCoarseSymbol(texture, p)) return;
    getRenderer2D()->drawImage(texture, p, drawn.Width, drawn.Height, vector2df(0.5f, 0.5f), 0.0f);
}

// Measures from the point to the closest spot on the segment, in viewport pixels; points outside
// the viewport never match. For a segment from (0,0) to (100,0) and a point at (120,0) the end is
// closest, so the distance is 20.
bool Map2D::isNearSegment(const vector2df& from, const vector2df& to, const vector2di& point) const {
    if (point.X < 0 || point.Y < 0 || point.X >= viewport_.getWidth() || point.Y >= viewport_.getHeight()) return false;
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    const double length = std::sqrt(dx * dx + dy * dy);
    double qx = from.X, qy = from.Y;
    if (length != 0) {
        const double ux = dx / length, uy = dy / length;
        // The direction has length one, so t is the distance along the segment in pixels. A
        // negative t keeps the start as the closest spot, as does a segment of no length.
        const double t = (point.X - from.X) * ux + (point.Y - from.Y) * uy;
        if (t >= 0) {
            if (t > length) {
                qx = to.X;
                qy = to.Y;
            } else {
                qx = from.X + ux * t;
                qy = from.Y + uy * t;
            }
        }
    }
    const double ex = point.X - qx, ey = point.Y - qy;
    return std::sqrt(ex * ex + ey * ey) <= elementSize_ / 2;
}

void Map2D::drawLine(const vector2df& from, const vector2df& to, irr::video::ITexture* texture, SColor color,
                     int tileFlag, irr::s32 width, bool arrow, irr::f32 centreFraction) {
    // A width of zero or less takes the texture's height. Untextured lines ignore the width, which
    // then only sizes the arrow.
    irr::s32 w = width;
    if (w <= 0 && texture) w = static_cast<irr::s32>(texture->getOriginalSize().Height);
    Renderer2D* r = getRenderer2D();
    if (texture) {
        r->setColor(color);
        r->drawLine(texture, vector2di(static_cast<irr::s32>(from.X + 0.5f), static_cast<irr::s32>(from.Y + 0.5f)),
                    vector2di(static_cast<irr::s32>(to.X + 0.5f), static_cast<irr::s32>(to.Y + 0.5f)), w,
                    centreFraction);
        // The colour stays set in the shared renderer, so it goes back to white or later images
        // would be tinted.
        r->setColor(SColor(0xFFFFFFFF));
    } else if (tileFlag) {
        resetEngine2D();
        driver_->draw2DLine(vector2di(static_cast<irr::s32>(from.X), static_cast<irr::s32>(from.Y)),
                            vector2di(static_cast<irr::s32>(to.X), static_cast<irr::s32>(to.Y)), color);
    } else {
        resetEngine2D();
        // The engine's line is drawn here in whole-screen coordinates, so the ends are moved by
        // the panel's corner. The old viewport must be restored, as later drawing into the panel
        // depends on it.
        const recti old = driver_->getViewPort();
        driver_->setViewPort(recti(0, 0, screenSize_.Width, screenSize_.Height));
        const vector2di shift = old.UpperLeftCorner;
        driver_->draw2DLine(vector2di(static_cast<irr::s32>(from.X), static_cast<irr::s32>(from.Y)) + shift,
                            vector2di(static_cast<irr::s32>(to.X), static_cast<irr::s32>(to.Y)) + shift, color);
        driver_->setViewPort(old);
    }
    if (arrow && oneDirection_) {
        // Screen Y grows downwards, hence the changed sign: a line from (0,0) to (10,10) gives -45
        // degrees. The arrow sits at the middle and grows with the line width, 24 by 20 pixels for
        // width 2.
        const float angle = -std::atan2(to.Y - from.Y, to.X - from.X) * 180.0f / irr::core::PI;
        r->drawImage(
            oneDirection_,
            vector2di(static_cast<irr::s32>((from.X + to.X) * 0.5f), static_cast<irr::s32>((from.Y + to.Y) * 0.5f)),
            12 * w, 10 * w, vector2df(0.5f, 0.5f), angle);
    }
}

void Map2D::resetEngine2D() {
    // Quads collected by the renderer go first. After a quad drawn with a shader material the engine's own
    // textured 2D drawing (fonts, frames) draws nothing until a fixed-function material was used: one empty
    // quad switches back, once per frame and after each use of a shader.
    Renderer2D* r = getRenderer2D();
    // Must happen even when the engine is ready and the function returns early, or quads collected
    // earlier would end up on top of the text or line drawn next.
    r->flush();
    const bool shader = r->takeShaderUse();
    if (engineReady_ && !shader) return;
    // The material is saved and restored around the empty quad because callers may have chosen
    // their own.
    const irr::s32 type = r->getMaterialType();
    r->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    r->drawImage(nullptr, vector2di(0, 0), 0, 0, vector2df(0, 0), 0);
    r->flush();
    r->setMaterialType(type);
    r->takeShaderUse();
    engineReady_ = true;
}

// Sizes outside the set are clamped to its smallest or largest font: index 3, offset 1 and a
// request of -6 sum to -2 and give font 0. The built-in font stands in when there is no screen, no
// filled set or no font at that index.
irr::gui::IGUIFont* Map2D::getLabelFont(irr::s32 fontSizeOffset, int fontSet) const {
    IScreen* screen = context_->screen;
    FontSet* set = screen ? screen->getFontSet(fontSet != 0) : nullptr;
    if (!set || set->getSizeCount() == 0) return context_->device->getGUIEnvironment()->getBuiltInFont();
    const irr::s32 index =
        std::clamp(screen->getFontIndex() + screen->getFontOffset() + fontSizeOffset, 0, set->getSizeCount() - 1);
    irr::gui::IGUIFont* font = set->getFont(index);
    return font ? font : context_->device->getGUIEnvironment()->getBuiltInFont();
}

// The box is in pixels of the tile or the viewport. Measuring, surveying and replaying share this
// path with drawing, so the order of the early returns matters. A null background means text
// without a plate.
void Map2D::drawTextBox(const std::wstring& text, irr::gui::IGUIFont* font, recti box, SColor color, int tileFlag,
                        const SColor* background) {
    // Asking the worker for label boxes draws nothing.
    if (requestingLabels_) return;
    const irr::s32 w = box.getWidth(), h = box.getHeight();
    SkinFrame* frame = nullptr;
    SColor frameColor(0);
    recti frameBox;
    if (background) {
        const irr::s32 m = labelPlateMargin(w, h);
        frameBox = recti(box.UpperLeftCorner.X - m, box.UpperLeftCorner.Y - m, box.LowerRightCorner.X + m,
                         box.LowerRightCorner.Y + m);
        if (backgroundKind_ == kBackgroundNone) {
            frame = labelBg_;
            frameColor = *background;
        } else {
            frame = label3DBg_;
            // This plate is tinted with a quarter of the background's brightness, so red 200
            // becomes 50, while the alpha stays unchanged.
            frameColor = SColor(background->getAlpha(), static_cast<irr::u32>(background->getRed() * 0.25),
                                static_cast<irr::u32>(background->getGreen() * 0.25),
                                static_cast<irr::u32>(background->getBlue() * 0.25));
        }
    }
    const irr::s32 vw = viewport_.getWidth(), vh = viewport_.getHeight();
    // True if the range from a to b touches 0 to size. The last case catches a box larger than the
    // view, such as -10 to 900 in a view of 800. Tiles skip this test because their size is not
    // the viewport's.
    auto meets = [](irr::s32 a, irr::s32 b, irr::s32 size) {
        return (a >= 0 && a <= size) || (b >= 0 && b <= size) || (a < 0 && b > size);
    };
    if (!tileFlag && (!meets(box.UpperLeftCorner.X, box.LowerRightCorner.X, vw) ||
                      !meets(box.UpperLeftCorner.Y, box.LowerRightCorner.Y, vh)))
        return;
    // A tile's survey notes where the label would land; its drawing leaves out the labels found hidden.
    if (surveyingLabels_) {
        // These are the same conditions as for batched drawing further down; keep the two in step,
        // so that the survey lays out the labels that will be drawn from the atlas.
        LabelAtlas* atlas = labelBatch_ && frame && color.getAlpha() == 255 && frameColor.getAlpha() == 255
                                ? labelAtlases_.get(font, frame)
                                : nullptr;
        // The buffer is reused from label to label, so quads of the previous one must go first.
        surveyQuads_.clear();
        if (atlas && atlas->layout(font, text, box, color, &frameBox, frameColor, surveyQuads_))
            cover_.addLabel(walkElement_, *atlas, surveyQuads_);
        else
            cover_.addOtherLabel(walkElement_);
        return;
    }
    // The question is put for the element's next label, not for a particular text, so the replay
    // must meet the same labels in the same order as the survey. A new early return above has to
    // act alike in both passes.
    if (replayingLabels_ && cover_.nextLabelHidden(walkElement_)) return;
    if (!tileFlag && DrawnRecorder::active()) {
        const recti view = driver_->getViewPort();
        if (frame) noteDrawnSymbol(L"label plate", frameBox + view.UpperLeftCorner, &view);
        noteDrawnText(font, text.c_str(), box + view.UpperLeftCorner, false, false, &view);
    }
    // In the label pass opaque labels go into the renderer's batch; in the view its viewport clips them.
    // Drawn directly, its finished image when cached, else its glyphs and frame (and the image is made for the
    // next frame). The tiles draw a label once per rebuild: an image would only add work there.
    if (labelBatch_ && frame && color.getAlpha() == 255 && frameColor.getAlpha() == 255)
        if (LabelAtlas* atlas = labelAtlases_.get(font, frame)) {
            Renderer2D* r = getRenderer2D();
            if (!useRTT_ && labelImages_.draw(r, atlas, font, text, box, color, frameBox, frameColor)) return;
            // The renderer keeps its material between calls, so it is set here for the atlas
            // quads. If the atlas cannot draw the label, control falls through to the direct
            // drawing below.
            r->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
            r->setMaterialTypeParam(0);
            if (atlas->draw(r, font, text, box, color, &frameBox, frameColor)) return;
        }
    const SColor colors[4] = {frameColor, frameColor, frameColor, frameColor};
    resetEngine2D();
    if (tileFlag) {
        if (frame) frame->draw(frameBox, nullptr, colors);
        font->draw(text.c_str(), box, color, false, false, nullptr);
        return;
    }
    // Font and frame are given screen coordinates, with the old viewport as the clipping rectangle
    // so nothing spills out of the panel. The box was passed by value, so shifting it does not
    // affect the caller.
    const recti old = driver_->getViewPort();
    driver_->setViewPort(recti(0, 0, screenSize_.Width, screenSize_.Height));
    const vector2di shift = old.UpperLeftCorner;
    box += shift;
    frameBox += shift;
    if (frame) frame->draw(frameBox, &old, colors);
    font->draw(text.c_str(), box, color, false, false, &old);
    driver_->setViewPort(old);
}

void Map2D::drawText(const std::string& text, irr::s32 x, irr::s32 y, SColor color, int flags, const vector2df& anchor,
                     irr::s32 fontSizeOffset, const SColor* background, int fontSet) {
    irr::gui::IGUIFont* font = getLabelFont(fontSizeOffset, fontSet);
    if (!font) return;
    const std::wstring wide = toWide(text);
    const irr::core::dimension2du d = font->getDimension(wide.c_str());
    // The anchor is the fraction of the text size that lies left of and above the given point: 0
    // puts the point at the upper left, 0.5 at the centre. Text 40 pixels wide at x = 100 with
    // anchor 0.5 starts at 80.
    const irr::s32 left = static_cast<irr::s32>(x - d.Width * anchor.X);
    const irr::s32 top = static_cast<irr::s32>(y - d.Height * anchor.Y);
    // Only the lowest bit of the flags is used here, as the choice between tile and view.
    drawTextBox(wide, font, recti(left, top, left + d.Width, top + d.Height), color, flags & 1, background);
}

double Map2D::getAltitude() const {
    // An altitude record takes precedence over the GPS altitude. Without either the result is 0,
    // which callers cannot tell from a real altitude of zero.
    const Reading<Altitude_Data> reading = ownShipOf(context_->sensorManager.get()).altitude();
    if (const Altitude_Data* altitude = reading.record()) return altitude->altitude;
    if (const GPS_Data* gps = reading.gps()) return gps->altitude;
    return 0.0;
}

}  // namespace altivue
