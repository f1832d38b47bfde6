// Airway segments and airspaces.

#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "core/Geo.h"
#include "core/PolygonVote.h"
#include "maps/ChartElementRenderers.h"
#include "maps/Map2D.h"
#include "maps/MapContext.h"
#include "maps/RendererSupport.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace altivue {

namespace {

const irr::video::SColor kLineWhite(0xffffffff);

// Null when there is no context, device or skin; callers then leave their text out.
irr::gui::IGUIFont* skinFont(MapContext* context) {
    if (!context || !context->device) return nullptr;
    irr::gui::IGUISkin* skin = context->device->getGUIEnvironment()->getSkin();
    return skin ? skin->getFont() : nullptr;
}

}  // namespace

// ---- AirwayRenderer

AirwayRenderer::AirwayRenderer(MapContext* context)
    : base_(context),
      glow_(base_.load("media/glow.png")),
      line_(base_.load("media/airway.png")),
      arrow_(base_.load("media/onedir.png")) {}

// Only the first letter counts and case matters: "T275" takes the blue of T and Q, while an empty
// name or another letter gets the grey.
irr::video::SColor AirwayRenderer::routeColor(const std::string& name) {
    const char kind = name.empty() ? '\0' : name[0];
    if (kind == 'I') return irr::video::SColor(0xffcdaa78);
    if (kind == 'T' || kind == 'Q') return irr::video::SColor(0xff3c96e1);
    return irr::video::SColor(0xff606060);
}

// A segment usable at both levels shows when either level's switch is on; one usable at neither
// never shows. Drawing and hit testing both ask here, so a hidden airway cannot be picked.
bool AirwayRenderer::isVisible(IChartElement* element, Map2D* map) const {
    auto* airway = static_cast<AirwayElement*>(element);
    const MapLayerFlags& layers = map->getLayerFlags();
    return map->getViewArea() <= 30 && layers.airways &&
           ((layers.lowIFR && airway->lowAltUsage) || (layers.highIFR && airway->highAltUsage));
}

void AirwayRenderer::draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) {
    if (!isVisible(element, map)) return;
    // An index already in drawn_ is skipped, so a segment met again is not drawn over itself. The
    // selected pass goes around the set, because the element has usually been drawn by then.
    if (!selected && !drawn_.insert(elementIndex).second) return;
    auto* airway = static_cast<AirwayElement*>(element);
    const irr::core::vector2df a = map->geoToScreenF(tileFlag, airway->start.X, airway->start.Y);
    const irr::core::vector2df b = map->geoToScreenF(tileFlag, airway->end.X, airway->end.Y);
    // The glow goes first, at four times the line's size, so that the line lies on top of it. At a
    // screen width of 1920 the sizes are 53 and 13.
    if (selected)
        map->drawLine(a, b, glow_, kLineWhite, tileFlag, static_cast<irr::s32>(base_.screenWidth * 0.028), false, 0.5f);
    map->drawLine(a, b, line_, routeColor(airway->name), tileFlag, static_cast<irr::s32>(base_.screenWidth * 0.007),
                  airway->oneDirection, 0.5f);
}

bool AirwayRenderer::hitTest(Map2D* map, IChartElement* element, irr::s32, const irr::core::vector2di& point) {
    if (!isVisible(element, map)) return false;
    auto* airway = static_cast<AirwayElement*>(element);
    // Projected for the view and never a tile, since the point is given in view pixels.
    const irr::core::vector2di a = map->geoToScreen(kMapView, airway->start.X, airway->start.Y);
    const irr::core::vector2di b = map->geoToScreen(kMapView, airway->end.X, airway->end.Y);
    return map->isNearSegment(irr::core::vector2df(static_cast<irr::f32>(a.X), static_cast<irr::f32>(a.Y)),
                              irr::core::vector2df(static_cast<irr::f32>(b.X), static_cast<irr::f32>(b.Y)), point);
}

void AirwayRenderer::drawIcon(IChartElement* element, const irr::core::recti& rect) {
    auto* airway = static_cast<AirwayElement*>(element);
    Renderer2D* renderer = base_.renderer;
    if (!renderer) return;
    const double course = getCourse(airway->start.X, airway->start.Y, airway->end.X, airway->end.Y);
    const irr::core::vector2di c = rect.getCenter();
    const irr::s32 fifth =
        std::min(static_cast<irr::s32>(0.2 * base_.screenWidth), static_cast<irr::s32>(0.2 * base_.screenHeight));
    // Half the rectangle's shorter side, but at most a fifth of the shorter screen side. On a 1920
    // x 1080 screen a 100 x 80 rectangle gives min(216, 40, 50) = 40, and the line below gets a
    // thickness of 4.
    const irr::s32 r = std::min({fifth, rect.getHeight() / 2, rect.getWidth() / 2});
    // The course runs clockwise from north while screen y grows downward, hence the negated angle.
    // With r = 40 and course 45, dx is -28 and dy 28, so the line runs from upper right to lower
    // left through the centre.
    const double a = toRadians(-course);
    const auto dx = static_cast<irr::s32>(r * std::sin(a));
    const auto dy = static_cast<irr::s32>(r * std::cos(a));
    renderer->setColor(routeColor(airway->name));
    renderer->drawLine(line_, {c.X - dx, c.Y - dy}, {c.X + dx, c.Y + dy}, r / 10, 0.5f);
    // The line looks the same in both directions, so the arrow alone tells the permitted one. A
    // course of 90 leaves the image unrotated, and a course of 0 turns it by 90.
    if (airway->oneDirection)
        renderer->drawImage(arrow_, c, r, r, irr::core::vector2df(0.5f, 0.5f), static_cast<irr::f32>(90 - course));
    renderer->setColor(kLineWhite);
}

// ---- AirspaceRenderer

AirspaceStyle AirspaceRenderer::getStyle(const std::string& c) {
    struct Row {
        std::initializer_list<const char*> classes;
        AirspaceStyle style;
    };
    // Built on the first call and shared afterwards. Each row gives the colour, whether the
    // outline is dashed, the dash frequency and the line width as a fraction of the screen width.
    static const Row rows[] = {
        {{"A", "B"}, {irr::video::SColor(0xff0082ff), false, 1.0f, 0.0035f}},
        {{"C", "CTR"}, {irr::video::SColor(0xfff700f7), false, 1.0f, 0.0035f}},
        {{"D"}, {irr::video::SColor(0xff349cff), true, 1.0f, 0.0035f}},
        {{"E", "DO", "O", "OTHER", "CBA"}, {irr::video::SColor(0xff404040), false, 1.0f, 0.0025f}},
        {{"F", "G"}, {irr::video::SColor(0xff004080), false, 1.0f, 0.0025f}},
        {{"WA", "AA", "DA"}, {irr::video::SColor(0xffffff00), true, 2.5f, 0.0035f}},
        {{"RA", "PA"}, {irr::video::SColor(0xffff0000), true, 2.5f, 0.0035f}},
        {{"MOA", "ADIZ"}, {irr::video::SColor(0xffff00ff), true, 2.5f, 0.0035f}},
        {{"NSA"}, {irr::video::SColor(0xffef00b6), true, 0.5f, 0.0075f}},
        {{"RAS"}, {irr::video::SColor(0xff00a5a5), false, 1.0f, 0.00375f}},
        {{"CTA"}, {irr::video::SColor(0xff00c602), true, 1.0f, 0.0035f}},
        {{"FIR", "UIR"}, {irr::video::SColor(0xff00ffff), true, 1.0f, 0.0035f}},
        {{"TRA", "PROTECT"}, {irr::video::SColor(0xffc0c0c0), true, 0.5f, 0.0035f}},
        {{"UTA", "TMA", "TSA", "OCA"}, {irr::video::SColor(0xffa1960d), false, 1.0f, 0.0035f}},
        {{"AMA"}, {irr::video::SColor(0xff906b00), false, 1.0f, 0.0025f}},
        {{"AWY"}, {irr::video::SColor(0xffe1e100), true, 2.5f, 0.0035f}},
        {{"TP"}, {irr::video::SColor(0xffaaaaaa), false, 1.0f, 0.0035f}},
        {{"Border"}, {irr::video::SColor(0xff000000), true, 0.5f, 0.0035f}},
    };
    // Whole names are compared, with case: "CTR" finds the row of "C" because it is listed there,
    // not because it starts with that letter.
    for (const Row& row : rows)
        for (const char* name : row.classes)
            if (c == name) return row.style;
    // A class without a row gets the default style, so callers need no check.
    return AirspaceStyle();
}

bool AirspaceRenderer::isShown(const AirspaceElement& airspace, Map2D* map) const {
    // This class depends on the view area alone: the airspace switch, the altitude limit and the
    // blacklist do not apply to it.
    if (airspace.airspaceClass == "TP") return map->getViewArea() <= 0.3;
    const MapLayerFlags& layers = map->getLayerFlags();
    // Tested before the irrelevant switch, which therefore lifts only the blacklist and never the
    // altitude limit. Without a screen the blacklist counts as empty.
    if (airspace.bottom > map->getAirspacesBelow() || !layers.airspaces) return false;
    if (layers.irrelevant) return true;
    const IScreen* screen = base_.context ? base_.context->screen : nullptr;
    const irr::s32 count = screen ? screen->getAirspaceBlacklistCount() : 0;
    for (irr::s32 i = 0; i < count; ++i)
        if (screen->getAirspaceBlacklistEntry(i) == airspace.airspaceClass) return false;
    return true;
}

namespace {

// How far the first byte lies from 'A' (65): "A" gives 0, "D" and "DA" both 3, an empty name 65.
// The unsigned cast keeps bytes above 127 from turning negative.
int classDistance(const std::string& airspaceClass) {
    const int c = airspaceClass.empty() ? 0 : static_cast<unsigned char>(airspaceClass[0]);
    return std::abs(c - 65);
}

}  // namespace

irr::s32 AirspaceRenderer::getLayerKey(IChartElement* element) {
    // Keys run from 401 to 427: "A" gets 427, "D" 424 and an empty name 401. Ascending drawing
    // order puts classes near A on top.
    return 427 - std::min(classDistance(static_cast<AirspaceElement*>(element)->airspaceClass), 26);
}

// Favours small airspaces, then classes near A, then low floors. A box area of 400000000 gives x =
// 20 and p3 = 80000; class "C" gives p2 = 800 and a bottom of 4000 gives p1 = 90, so the key is
// 80000 + 800 + 90 + 400 = 81290.
irr::s32 AirspaceRenderer::getSelectionKey(IChartElement* element) {
    auto* airspace = static_cast<AirspaceElement*>(element);
    const double x = std::sqrt(getAirspaceBox(airspace->vertices).area / 1000000.0);
    // The cap comes before the cast, so a huge box cannot overflow the integer; from x = 100 on,
    // size adds nothing.
    const irr::s32 p3 = 100000 - static_cast<irr::s32>(1000 * std::min(x, 100.0));
    const irr::s32 p2 = 1000 - 100 * std::min(classDistance(airspace->airspaceClass), 10);
    // A negative bottom counts like 0 and earns the full 100. Bottoms from 40000 up earn nothing.
    const irr::s32 p1 = airspace->bottom >= 0 ? 100 - std::min(airspace->bottom, 40000) / 400 : 100;
    // The division drops the part of p3 below a thousand: x = 20.5 gives 79500, which counts as
    // 79000.
    return 1000 * (p3 / 1000) + p2 + p1 + 400;
}

AirspaceRenderer::AirspaceRenderer(MapContext* context)
    : base_(context),
      dashed_(base_.loadPattern("media/dashed.png")),
      white_(base_.loadPattern("media/white.png")),
      glow_(base_.loadPattern("media/airspace_glow.png")),
      whiteIsPlain_(isSingleColour(white_)) {
    // Reserved once, because set_used(0) keeps the storage and the outlines can then be refilled
    // without allocating. Longer outlines still grow the array.
    points_.reallocate(32768);
    box_.reallocate(4);
}

void AirspaceRenderer::draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) {
    auto* airspace = static_cast<AirspaceElement*>(element);
    if (!isShown(*airspace, map) || !base_.renderer) return;
    const AirspaceBounds box = getAirspaceBox(airspace->vertices).bounds;
    const irr::core::vector2df topLeft = map->geoToScreenF(tileFlag, box.west, box.north);
    const irr::core::vector2df bottomRight = map->geoToScreenF(tileFlag, box.east, box.south);
    const irr::core::dimension2di size = map->getTargetSize(tileFlag);
    // Whether the span from a to b touches 0 to limit, with the ends in either order. For a limit
    // of 800, -50 and 900 meet it by covering it, while -50 and -10 do not.
    const auto meets = [](float a, float b, float limit) {
        return (a >= 0 && a <= limit) || (b >= 0 && b <= limit) || (a < 0 && b > limit) || (b < 0 && a > limit);
    };
    if (!meets(topLeft.X, bottomRight.X, static_cast<float>(size.Width)) ||
        !meets(topLeft.Y, bottomRight.Y, static_cast<float>(size.Height)))
        return;
    // Comes after the bounds test, so an airspace outside this target is not marked as drawn and a
    // later call can still draw it.
    if (!selected && !drawn_.insert(elementIndex).second) return;
    const AirspaceStyle style = getStyle(airspace->airspaceClass);
    // Wide views get thinner outlines: 0.0035 at a screen width of 1920 gives 6 pixels, and half
    // of it gives 3.
    const float fraction = map->getViewArea() > 30 ? style.widthFraction / 2 : style.widthFraction;
    points_.set_used(0);
    for (const Vector2d& v : airspace->vertices) points_.push_back(map->geoToScreenF(tileFlag, v.X, v.Y));
    const irr::s32 width = static_cast<irr::s32>(fraction * base_.screenWidth);
    const float offset = airspace->excludes ? 1.0f : 0.0f;
    // At least 1, since the dash frequency is divided by it.
    const float screenWidth = static_cast<float>(std::max(base_.screenWidth, 1));
    Renderer2D* renderer = base_.renderer;
    // Anisotropic sampling of the thin strips costs most of their time under software rendering.
    const bool plain = !style.dashed && whiteIsPlain_;
    // A copy of the settings, taken before they change: the renderer is shared, and the caller's
    // filtering has to return once the outline is drawn.
    const irr::video::SMaterialLayer filter = renderer->getMaterial().TextureLayer[0];
    if (plain) renderer->setTextureFilter(false, false, 0);
    renderer->drawPolyline(points_, style.color, width, style.dashed ? dashed_ : white_, true,
                           style.dashFrequency * 60 / screenWidth, offset);
    if (plain) renderer->setTextureFilter(filter.BilinearFilter, filter.TrilinearFilter, filter.AnisotropicFilter);
    // Reuses the points just projected and lies over the outline, unlike the airway's glow, which
    // goes under its line.
    if (selected) base_.renderer->drawPolyline(points_, kLineWhite, width, glow_, true, 0.1f, offset);
}

bool AirspaceRenderer::hitTest(Map2D* map, IChartElement* element, irr::s32, const irr::core::vector2di& point) {
    auto* airspace = static_cast<AirspaceElement*>(element);
    if (!isShown(*airspace, map) || airspace->vertices.empty()) return false;
    const AirspaceBounds box = getAirspaceBox(airspace->vertices).bounds;
    const irr::core::vector2df topLeft = map->geoToScreenF(kMapView, box.west, box.north);
    const irr::core::vector2df bottomRight = map->geoToScreenF(kMapView, box.east, box.south);
    const irr::core::vector2df p(static_cast<irr::f32>(point.X), static_cast<irr::f32>(point.Y));
    // The projected box turns most points away before the whole outline has to be projected.
    if (p.X < topLeft.X || p.X > bottomRight.X || p.Y < topLeft.Y || p.Y > bottomRight.Y) return false;
    // The same scratch array as in draw2D(), so its contents last only until the next call of
    // either method.
    points_.set_used(0);
    for (const Vector2d& v : airspace->vertices) points_.push_back(map->geoToScreenF(kMapView, v.X, v.Y));
    return isPointInPolygon(points_, p, topLeft, bottomRight, 3);
}

bool isPointInPolygon(const irr::core::array<irr::core::vector2df>& points, const irr::core::vector2df& point,
                      const irr::core::vector2df& boxTopLeft, const irr::core::vector2df& boxBottomRight,
                      int rayCount) {
    // With its default arguments, intersectWith() counts a crossing only where it lies on both
    // segments, not on their extensions.
    const auto intersect = [](const irr::core::vector2df& a0, const irr::core::vector2df& a1,
                              const irr::core::vector2df& b0, const irr::core::vector2df& b1,
                              irr::core::vector2df& hit) {
        return irr::core::line2df(a0, a1).intersectWith(irr::core::line2df(b0, b1), hit);
    };
    // The box's diagonal is the greatest distance between two points in it: a box of 300 x 400
    // gives 500. A length of that size reaches past the outline from wherever the point lies in
    // the box.
    return isInsideByRayVote(points, points.size(), point, (boxBottomRight - boxTopLeft).getLength(), rayCount, 2.0,
                             intersect);
}

void AirspaceRenderer::drawIcon(IChartElement* element, const irr::core::recti& rect) {
    auto* airspace = static_cast<AirspaceElement*>(element);
    irr::gui::IGUIFont* font = skinFont(base_.context);
    if (!font || !base_.driver) return;
    const std::string text = airspace->airspaceClass == "TP" ? "Traffic Pattern" : "Class: " + airspace->airspaceClass;
    // Widened byte by byte, which suits plain ASCII names.
    const std::wstring wide(text.begin(), text.end());
    const irr::core::dimension2du size = font->getDimension(wide.c_str());
    const irr::core::vector2di c = rect.getCenter();
    const irr::s32 w = static_cast<irr::s32>(size.Width);
    const irr::s32 h = static_cast<irr::s32>(size.Height);
    // Twice the text's size each way, so a text of 60 x 12 sits centred in a 120 x 24 plate. Both
    // the plate and the text are clipped to the icon's rectangle.
    const irr::core::recti box(c.X - w, c.Y - h, c.X + w, c.Y + h);
    base_.driver->draw2DRectangle(irr::video::SColor(0xff000000), box, &rect);
    font->draw(wide.c_str(), box, getStyle(airspace->airspaceClass).color, true, true, &rect);
}

void AirspaceRenderer::drawSideView(IChartElement* element, const irr::core::recti& rect) {
    auto* airspace = static_cast<AirspaceElement*>(element);
    if (!base_.driver || !base_.renderer) return;
    const AirspaceStyle style = getStyle(airspace->airspaceClass);
    box_.set_used(0);
    const auto corner = [](irr::s32 x, irr::s32 y) {
        return irr::core::vector2df(static_cast<irr::f32>(x), static_cast<irr::f32>(y));
    };
    // Down the left side, along the bottom and up the right. The corners stay in the viewport's
    // coordinates, for the outline drawn after the viewport is restored.
    box_.push_back(corner(rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y));
    box_.push_back(corner(rect.UpperLeftCorner.X, rect.LowerRightCorner.Y));
    box_.push_back(corner(rect.LowerRightCorner.X, rect.LowerRightCorner.Y));
    box_.push_back(corner(rect.LowerRightCorner.X, rect.UpperLeftCorner.Y));
    const irr::core::recti viewport = base_.driver->getViewPort();
    // The fill and text are drawn with the viewport opened to the whole screen and the old one as
    // clip rectangle. Both need screen coordinates, hence the shift below: with a viewport
    // starting at x = 200, a box from 10 to 60 becomes 210 to 260.
    base_.driver->setViewPort(irr::core::recti(irr::core::vector2di(0, 0), base_.driver->getScreenSize()));
    irr::core::recti filled = rect;
    filled += viewport.UpperLeftCorner;
    irr::video::SColor fill = style.color;
    // 96 of 255, about 38 percent, so what lies behind the airspace stays visible. The text and
    // outline use the style's own colour.
    fill.setAlpha(0x60);
    base_.driver->draw2DRectangle(fill, filled, &viewport);
    if (irr::gui::IGUIFont* font = skinFont(base_.context)) {
        const std::wstring wide(airspace->airspaceClass.begin(), airspace->airspaceClass.end());
        font->draw(wide.c_str(), filled, style.color, true, true, &viewport);
    }
    // Must come before the outline, whose corners were never shifted to screen coordinates. It
    // also leaves the driver as the caller had it.
    base_.driver->setViewPort(viewport);
    const float screenWidth = static_cast<float>(std::max(base_.screenWidth, 1));
    base_.renderer->drawPolyline(box_, style.color, static_cast<irr::s32>(style.widthFraction * base_.screenWidth),
                                 style.dashed ? dashed_ : white_, true, style.dashFrequency * 60 / screenWidth, 0.5f);
}

}  // namespace altivue
