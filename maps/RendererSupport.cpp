/*
 * Gives the chart element renderers their shared drawing and test helpers. A RendererBase reads
 * the device, the 2D renderer and the screen size out of a MapContext once, at construction, and
 * its other methods work from those copies. The free functions take the map, context or renderer
 * they act on and keep no state. Point tests compare screen pixels, labels are placed through the
 * map, and a missing context, driver, renderer or screen mostly ends in false, null or nothing
 * drawn.
 */
#include "maps/RendererSupport.h"

#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "maps/Map2D.h"
#include "maps/Map3D.h"
#include "maps/MapContext.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace altivue {

bool isChartTarget(MapContext* context, std::int32_t elementIndex) {
    return context && context->isChartTarget(elementIndex);
}

// Members are initialised in the order the class declares them, so driver has to stay declared
// ahead of screenWidth and screenHeight, which read it. The pointers are borrowed from the
// context, and without a driver the size is 0 x 0.
RendererBase::RendererBase(MapContext* mapContext)
    : context(mapContext),
      driver(mapContext && mapContext->device ? mapContext->device->getVideoDriver() : nullptr),
      renderer(mapContext ? mapContext->renderer2D.get() : nullptr),
      screenWidth(driver ? static_cast<irr::s32>(driver->getScreenSize().Width) : 0),
      screenHeight(driver ? static_cast<irr::s32>(driver->getScreenSize().Height) : 0) {}

irr::video::ITexture* RendererBase::load(const char* path) const {
    irr::video::ITexture* texture = loadPattern(path);
    // A texture comes back only when there is a driver, and the constructor finds a driver only
    // through a context, so context needs no test here. loadPattern leaves its textures out of
    // this list.
    if (texture) context->symbolTextures.push_back(texture);
    return texture;
}

irr::video::ITexture* RendererBase::loadPattern(const char* path) const {
    return driver ? driver->getTexture(context->getFullPath(path).c_str()) : nullptr;
}

// The smallest of a tenth of the screen's width, a tenth of its height and both sides of rect. On
// an 800 x 480 screen the tenths are 80 and 48, so a 60 x 40 rect gives 40 and a 100 x 100 rect
// gives 48.
irr::s32 RendererBase::iconSide(const irr::core::recti& rect) const {
    const irr::s32 tenth =
        std::min(static_cast<irr::s32>(0.1 * screenWidth), static_cast<irr::s32>(0.1 * screenHeight));
    return std::min({tenth, rect.getHeight(), rect.getWidth()});
}

void RendererBase::drawIconTexture(irr::video::ITexture* texture, const irr::core::recti& rect, irr::s32 width,
                                   irr::s32 height, irr::video::SColor tint) const {
    if (!renderer) return;
    const irr::core::vector2di c = rect.getCenter();
    renderer->setColor(tint);
    // The pivot (0, 0) makes the given point the image's top left corner, hence the shift by half
    // the size to centre it in rect.
    renderer->drawImage(texture, irr::core::vector2di(c.X - width / 2, c.Y - height / 2), width, height,
                        irr::core::vector2df(0, 0), 0);
    // Back to white, so that the tint does not carry over to the next image drawn.
    renderer->setColor(irr::video::SColor(0xffffffff));
}

bool RendererBase::isMetric() const {
    return context && context->screen && context->screen->isMetric();
}

bool isInsidePanel(Map2D* map, const irr::core::vector2di& point) {
    return point.X >= 1 && point.Y >= 1 && point.X < map->getViewportWidth() && point.Y < map->getViewportHeight();
}

bool isInHitSquare(Map2D* map, double longitude, double latitude, const irr::core::vector2di& point) {
    // A point outside the panel is never a hit, even when the position lies just within the border
    // and its square would reach out to the point.
    if (!isInsidePanel(map, point)) return false;
    const irr::core::vector2di p = map->geoToScreen(kMapView, longitude, latitude);
    // Whole pixels: an element size of 25 gives 12, a square of 25 pixels with the centre one
    // counted.
    const irr::s32 half = map->getElementSize() / 2;
    return std::abs(point.X - p.X) <= half && std::abs(point.Y - p.Y) <= half;
}

bool isInTarget(Map2D* map, int tileFlag, double longitude, double latitude) {
    return map->isInView(tileFlag, longitude, latitude, 0, 0);
}

void drawPointLabel(Map2D* map, irr::s32 elementIndex, const std::string& text, int tileFlag, double longitude,
                    double latitude, double k, irr::video::SColor color) {
    LabelBox* box = map->getLabel(elementIndex);
    // The position, k and tileFlag place a label only when its box is created. Later calls with
    // the same elementIndex draw in the cached box.
    if (!box) {
        const irr::core::vector2df p = map->geoToScreenF(tileFlag, longitude, latitude);
        // Screen y grows downward, so subtracting lifts the label: with k 0.5 and an element size
        // of 40 its anchor is 20 pixels above the position.
        box = map->createLabel(elementIndex, text, tileFlag, -1, irr::core::vector2df(0.5f, 1.0f), p.X,
                               static_cast<irr::f32>(p.Y - k * map->getElementSize()));
    }
    if (!box) return;
    const irr::video::SColor white(0xffffffff);
    map->drawLabelAt(text, *box, color, tileFlag, -1, &white);
}

// "SAN FRANCISCO INTL" has 18 characters and its last space within the first 16 at index 13, so it
// becomes "SAN FRANCISCO". With no space there, or the last one at index 3 or lower, five
// characters remain.
std::string shortLabelName(const std::string& name) {
    if (name.size() < 16) return name;
    const std::size_t space = name.rfind(' ', 15);
    return name.substr(0, space != std::string::npos && space > 3 ? space : 5);
}

bool passesIfrRule(bool usedByAirways, bool low, bool high, bool lowIFR, bool highIFR) {
    return usedByAirways && ((low && lowIFR) || (high && highIFR));
}

void drawSelectionRing(Renderer2D* renderer, irr::video::ITexture* ring, const irr::core::vector2di& p, irr::s32 side,
                       float pivotY) {
    if (renderer) renderer->drawImage(ring, p, side, side, irr::core::vector2df(0.5f, pivotY), 0);
}

// Compares the raw bytes of each texel with those of the first and stops at the first difference.
bool isSingleColour(irr::video::ITexture* texture) {
    if (!texture) return false;
    const irr::u32 bytes = irr::video::IImage::getBitsPerPixelFromFormat(texture->getColorFormat()) / 8;
    const irr::core::dimension2du size = texture->getSize();
    const auto* data = static_cast<const irr::u8*>(texture->lock(irr::video::ETLM_READ_ONLY));
    // Only a lock that succeeded may be unlocked, so the two failures part here.
    if (!data || bytes == 0) {
        if (data) texture->unlock();
        return false;
    }
    // Rows are stepped by the pitch, as the driver may pad them beyond width x bytes.
    const irr::u32 pitch = texture->getPitch();
    bool single = true;
    for (irr::u32 y = 0; y < size.Height && single; ++y)
        for (irr::u32 x = 0; x < size.Width && single; ++x)
            single = std::memcmp(data + y * pitch + x * bytes, data, bytes) == 0;
    texture->unlock();
    return single;
}

irr::scene::IMesh* loadRendererMesh(MapContext* context, const char* path) {
    return context && context->screen ? context->screen->loadStaticMesh(context->getFullPath(path)) : nullptr;
}

void addNavaidLabel3D(Map3D* map, IChartElement* element, bool metric, irr::video::SColor background) {
    const Vector2d own = map->getPosition();
    const Vector2d p = element->getPosition();
    const double distance = getDistance(own.X, own.Y, p.X, p.Y);
    // Written as a negated "less than" so that a distance that is not a number is turned away too.
    if (!(distance < map->getSight())) return;
    const irr::video::SColor black(0xff000000);
    const double altitude = map->getAltitude();
    // The label stands at the map's own altitude, not at the element's height.
    map->addLabel(element->getDisplayName(false, metric), 0, false, &black, true, &background, p.X, p.Y, altitude,
                  altitude + 1, distance);
}

}  // namespace altivue
