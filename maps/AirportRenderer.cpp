// Airports and heliports: symbols with flag overlays, runway diagrams with relaxed designator boxes, icons
// and 3D runways.

#include "charts/AirportElement.h"
#include "charts/RunwayLayout.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "core/Units.h"
#include "maps/ChartElementRenderers.h"
#include "maps/Map2D.h"
#include "maps/Map3D.h"
#include "maps/MapContext.h"
#include "maps/MaterialManager.h"
#include "maps/RendererSupport.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace altivue {

namespace {

const irr::video::SColor kAirportWhite(0xffffffff);
const irr::video::SColor kYellow(0xffffff00);

// The geographic position of a layout end.
Vector2d positionOf(const AirportElement& airport, const Vector3d& local) {
    // The layout stores its ends as offsets from the airport, so the airport's longitude and
    // latitude are the origin, passed in that order.
    return fromLocalCoordinates(local, airport.longitude, airport.latitude);
}

// Surfaces 0 and 1 count as hard, the two that surfaceColor paints black. Without runways any_of
// yields false, so a bare pad gets the soft symbol.
bool hasHardRunway(const AirportElement& airport) {
    return std::any_of(airport.runways.begin(), airport.runways.end(),
                       [](const Runway& r) { return r.surface == 0 || r.surface == 1; });
}

bool hasWaterRunway(const AirportElement& airport) {
    return std::any_of(airport.runways.begin(), airport.runways.end(), [](const Runway& r) { return r.surface == 3; });
}

// No runway, or one shorter than 151 ft.
bool isPad(const AirportElement& airport) {
    return airport.runways.empty() || (airport.runways.size() == 1 && airport.runways[0].length < 151);
}

irr::video::SColor surfaceColor(std::int32_t surface) {
    switch (surface) {
        case 2:
            return irr::video::SColor(0xff008000);
        case 3:
            return irr::video::SColor(0xff0000ff);
        case 0:
        case 1:
            return irr::video::SColor(0xff000000);
        default:
            return irr::video::SColor(0xff784600);
    }
}

std::wstring wide(const std::string& text) {
    return toWide(text);
}

}  // namespace

// ---- Box relaxation

RunwayLabel::RunwayLabel(double labelWeight, double left, double top, double right, double bottom, std::string label,
                         int endIndex, bool hasColor, irr::video::SColor color)
    : weight(labelWeight),
      x1(left),
      y1(top),
      x2(right),
      y2(bottom),
      text(std::move(label)),
      hasBoxColor(hasColor),
      boxColor(color),
      end(endIndex),
      width(right - left),
      height(bottom - top) {}

// Pushes overlapping boxes apart in place. A pair overlaps when a corner of r lies in q; each pair
// is visited in both orders, so a small box inside a large one is found as well. Moves take effect
// at once and the next pair sees them. The loop ends after a pass in which nothing moved or after
// passLimit passes, so some overlap may remain. The shift is divided by the weight, which must not
// be 0: a heavier box moves less.
void relaxBoxes(std::vector<RunwayLabel>& labels, int passLimit) {
    if (labels.empty() || passLimit < 1) return;
    for (int pass = 0; pass < passLimit; ++pass) {
        bool moved = false;
        for (RunwayLabel& q : labels) {
            for (RunwayLabel& r : labels) {
                if (&q == &r) continue;
                const double qx = (q.x1 + q.x2) / 2, qy = (q.y1 + q.y2) / 2;
                const double rx = (r.x1 + r.x2) / 2, ry = (r.y1 + r.y2) / 2;
                const double w = q.x2 - q.x1, h = q.y2 - q.y1;
                double sumX = 0, sumY = 0;
                int n = 0;
                const double corners[4][2] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
                for (const auto& c : corners) {
                    if (c[0] < q.x1 || c[0] > q.x2 || c[1] < q.y1 || c[1] > q.y2) continue;
                    // How far this corner has to go to reach the edge of q on r's side. With q
                    // from 0 to 10 both ways and r from 8 to 18 across and 1 to 11 down, corner 8,
                    // 1 needs 5 - (8 - 5) = 2 across or 5 - (1 - 5) = 9 down.
                    const double shiftX = (rx > qx ? w : -w) / 2 - (c[0] - qx);
                    const double shiftY = (ry > qy ? h : -h) / 2 - (c[1] - qy);
                    // Only the shorter way counts for a corner, so boxes part along the axis of
                    // least overlap, across in the example.
                    if (std::fabs(shiftX) < std::fabs(shiftY))
                        sumX += shiftX;
                    else
                        sumY += shiftY;
                    ++n;
                }
                // Boxes that just touch side by side end here: the corner lies on the edge, its
                // shift is 0 and the pair counts as settled. The test also keeps n above 0 for the
                // divisions below.
                if (sumX == 0 && sumY == 0) continue;
                // Half the mean shift goes to each box, in opposite directions. In the example 2
                // becomes 1, so with weights of 1 q ends at 9 and r begins at 9.
                sumX /= 2 * n;
                sumY /= 2 * n;
                q.x1 -= sumX / q.weight, q.x2 -= sumX / q.weight, q.y1 -= sumY / q.weight, q.y2 -= sumY / q.weight;
                r.x1 += sumX / r.weight, r.x2 += sumX / r.weight, r.y1 += sumY / r.weight, r.y2 += sumY / r.weight;
                moved = true;
            }
        }
        if (!moved) break;
    }
}

irr::core::recti toRectI(double x1, double y1, double x2, double y2) {
    const auto r = [](double v) { return static_cast<irr::s32>(std::round(v)); };
    return irr::core::recti(r(x1), r(y1), r(x2), r(y2));
}

// ---- AirportRenderer

AirportRenderer::AirportRenderer(MapContext* context)
    : base_(context),
      sceneManager_(context && context->device ? context->device->getSceneManager() : nullptr),
      hardSurface_(base_.load("media/hardSurface.png")),
      softSurface_(base_.load("media/softSurface.png")),
      hardSurfaceTowered_(base_.load("media/hardSurfaceTowered.png")),
      softSurfaceTowered_(base_.load("media/softSurfaceTowered.png")),
      private_(base_.load("media/privateLabel.png")),
      heliport_(base_.load("media/heliportLabel.png")),
      glider_(base_.load("media/gliderLabel.png")),
      sea_(base_.load("media/seaLabel.png")),
      closed_(base_.load("media/closedLabel.png")),
      selected_(base_.load("media/selected.png")),
      georef_(base_.load("media/georef.png")),
      line_(base_.load("media/line.png")),
      patternArrow_(base_.load("media/patternArrow.png")) {
    // Entry 0 is the texture for runway 36, since runwayNumber takes its result modulo 36.
    for (int n = 0; n < 36; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "media/runway%02d.png", n);
        numbers_[n] = base_.load(path);
    }
    irr::scene::IMesh* mesh = loadRendererMesh(context, "media/airport.obj");
    if (!mesh || !sceneManager_) return;
    node_ = sceneManager_->addMeshSceneNode(mesh, nullptr, -1);
    if (!node_) return;
    const irr::s32 solid = context->materialManager ? context->materialManager->getMaterialType("Solid") : -1;
    for (irr::u32 i = 0; i < node_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = node_->getMaterial(i);
        if (solid >= 0) m.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(solid);
        // ECFN_NEVER switches the depth test off in Irrlicht, and with depth writes off too the
        // order of drawing alone decides what is on top.
        m.ZBuffer = irr::video::ECFN_NEVER;
        m.Lighting = false;
        m.ZWriteEnable = false;
    }
    // The scene manager would otherwise draw the node in its own pass; render3D makes it visible
    // just while it draws the runways.
    node_->setVisible(false);
}

AirportRenderer::~AirportRenderer() {
    // remove takes the node out of the scene, which drops its reference, so the renderer has to be
    // destroyed before the scene manager is.
    if (node_) node_->remove();
}

// The element must be an AirportElement, as static_cast checks nothing; the same holds for the
// other methods that take an IChartElement.
irr::s32 AirportRenderer::getSelectionKey(IChartElement* element) {
    return static_cast<AirportElement*>(element)->towered ? 102220 : 102210;
}

// Up to a view area of 15 symbols are twice as large: an element size of 40 gives 52 pixels, and
// above 15 it gives 26.
irr::s32 AirportRenderer::symbolSize(Map2D* map) {
    const double factor = map->getViewArea() <= 15 ? 1.3 : 0.65;
    return static_cast<irr::s32>(factor * map->getElementSize());
}

// draw2D, drawLabel2D and hitTest all ask here, so an airport that is not drawn has no label and
// cannot be hit. The order of the tests matters: above a view area of 55 even a chart target is
// dropped unless it has a tower, while up to 55 a target is shown whatever the layer switches say.
bool AirportRenderer::isVisible(AirportElement& airport, Map2D* map, irr::s32 elementIndex) const {
    if (map->getViewArea() > 55 && !airport.towered) return false;
    const MapLayerFlags& layers = map->getLayerFlags();
    // The heliport layer governs pads only; a heliport with a longer runway, or with several,
    // stays on the map without it.
    const bool hiddenHeliport = airport.heliport && isPad(airport) && !layers.heliports;
    if (isChartTarget(base_.context, elementIndex)) return true;
    if (hiddenHeliport) return false;
    if (airport.isPrivate && !layers.privateAirports) return false;
    if (airport.glider && !airport.towered && !layers.glider) return false;
    return !(airport.closed && !layers.closed);
}

// Chooses between runway diagram and plain symbol by measuring on screen how far the layout's
// outer position lies from the airport. With a symbol of 52 pixels the diagram starts beyond 78.
// draw2D and drawLabel2D must share this test, or a diagram could appear together with the label
// meant for a symbol.
bool AirportRenderer::isDiagram(AirportElement& airport, Map2D* map, int tileFlag) const {
    // built can hold a layout made for this call, which the reference then points into, so it has
    // to live as long as layout is used.
    std::unique_ptr<RunwayLayout> built;
    const RunwayLayout& layout = RunwayLayout::of(airport, built);
    if (layout.getRunwayCount() == 0) return false;
    const Vector2d position = airport.getPosition();
    const Vector2d outerPosition = layout.getOuterPosition();
    const irr::core::vector2di p = map->geoToScreen(tileFlag, position.X, position.Y);
    const irr::core::vector2di outer = map->geoToScreen(tileFlag, outerPosition.X, outerPosition.Y);
    const double dx = outer.X - p.X, dy = outer.Y - p.Y;
    return std::sqrt(dx * dx + dy * dy) > 1.5 * symbolSize(map);
}

irr::video::ITexture* AirportRenderer::symbolOf(const AirportElement& airport) const {
    const bool hard = hasHardRunway(airport);
    if (airport.towered) return hard ? hardSurfaceTowered_ : softSurfaceTowered_;
    return hard ? hardSurface_ : softSurface_;
}

// Picks the entry one below the screen's font index, clamped to the fonts there are: index 3 gives
// entry 2, or entry 1 if there are just two fonts. Without a font set it falls back to the skin's
// font, and to null without a skin; callers then measure labels as 0 by 0.
irr::gui::IGUIFont* AirportRenderer::labelFont() const {
    IScreen* screen = base_.context ? base_.context->screen : nullptr;
    FontSet* fonts = screen ? screen->getFontSet(false) : nullptr;
    if (!fonts || fonts->getSizeCount() == 0) {
        irr::gui::IGUISkin* skin =
            base_.context && base_.context->device ? base_.context->device->getGUIEnvironment()->getSkin() : nullptr;
        return skin ? skin->getFont() : nullptr;
    }
    const irr::s32 index = screen->getFontIndex() <= 0 ? 0 : screen->getFontIndex() - 1;
    return fonts->getFont(std::min(index, fonts->getSizeCount() - 1));
}

void AirportRenderer::drawOverlays(const AirportElement& airport, const irr::core::vector2di& p, irr::s32 sym,
                                   bool water) {
    Renderer2D* r = base_.renderer;
    const irr::core::vector2df centre(0.5f, 0.5f);
    if (airport.isPrivate && airport.heliport) {
        // The two marks share the symbol side by side: with sym 52 each is 26 wide, centred 13
        // pixels left and right of the middle.
        r->drawImage(private_, {p.X - sym / 4, p.Y}, sym / 2, sym / 2, centre, 0);
        r->drawImage(heliport_, {p.X + sym / 4, p.Y}, sym / 2, sym / 2, centre, 0);
    } else if (airport.isPrivate || airport.heliport) {
        r->drawImage(airport.isPrivate ? private_ : heliport_, p, sym / 2, sym / 2, centre, 0);
    }
    if (airport.glider) r->drawImage(glider_, p, sym, sym, centre, 0);
    if (water && hasWaterRunway(airport)) r->drawImage(sea_, p, sym, sym, centre, 0);
    if (airport.closed) r->drawImage(closed_, p, sym, sym, centre, 0);
}

void AirportRenderer::drawIdentBox(AirportElement& airport, Map2D* map, const irr::core::vector2di& p, int tileFlag) {
    if (airport.ident.empty()) return;
    const bool noChart = map->getBackgroundKind() == kBackgroundNone;
    // Over a chart background the box is grey for each airport; without one its colour tells
    // towered airports from the rest.
    const irr::video::SColor box = !noChart          ? irr::video::SColor(0xff404040)
                                   : airport.towered ? irr::video::SColor(0xff0f4888)
                                                     : irr::video::SColor(0xff882858);
    map->drawText(airport.ident, p.X, p.Y, kAirportWhite, tileFlag ? 1 : 0, irr::core::vector2df(0.5f, 0.5f), 0, &box,
                  1);
}

void AirportRenderer::drawDiagram(AirportElement& airport, Map2D* map, int tileFlag) {
    Renderer2D* r = base_.renderer;
    std::unique_ptr<RunwayLayout> built;
    const RunwayLayout& layout = RunwayLayout::of(airport, built);
    const irr::s32 size = map->getElementSize();
    irr::gui::IGUIFont* font = labelFont();
    const irr::video::SColor box =
        map->getBackgroundKind() == kBackgroundNone ? kAirportWhite : irr::video::SColor(0xff404040);
    // The layout's ends (parallel runways moved apart) back on the map.
    const auto ends = [&](const RunwaySegment& segment, irr::core::vector2di& a, irr::core::vector2di& b) {
        const Vector2d e0 = positionOf(airport, segment.end0);
        const Vector2d e1 = positionOf(airport, segment.end1);
        a = map->geoToScreen(tileFlag, e0.X, e0.Y);
        b = map->geoToScreen(tileFlag, e1.X, e1.Y);
    };
    irr::core::vector2di a, b;
    // The rims of the lit runways are drawn first, all of them, so that where runways cross no rim
    // lies over another runway's surface. At size 40 the rim line is 13 wide under a surface of 8.
    r->setColor(kYellow);
    for (std::int32_t i = 0; i < layout.getRunwayCount(); ++i) {
        const RunwaySegment& segment = layout.getRunway(i);
        if (!segment.runway->light) continue;
        ends(segment, a, b);
        r->drawLine(line_, a, b, size / 3, 0.5f);
    }
    std::vector<RunwayLabel> labels;
    for (std::int32_t i = 0; i < layout.getRunwayCount(); ++i) {
        const RunwaySegment& segment = layout.getRunway(i);
        const Runway& runway = *segment.runway;
        ends(segment, a, b);
        r->setColor(surfaceColor(runway.surface));
        r->drawLine(line_, a, b, size / 5, 0.5f);
        for (int end = 0; end < 2; ++end) {
            const std::string text = getRunwayEndName(runway, end == 0);
            const irr::core::dimension2du d = font ? font->getDimension(wide(text).c_str()) : irr::core::dimension2du();
            const irr::core::vector2di& e = end == 0 ? a : b;
            // Each box starts with its upper left corner on the runway end. After relaxing, that
            // corner is the position given to drawText, so an unmoved label stays at its end.
            labels.emplace_back(1.0, e.X, e.Y, e.X + static_cast<double>(d.Width), e.Y + static_cast<double>(d.Height),
                                text, end);
        }
    }
    relaxBoxes(labels, 5);
    for (const RunwayLabel& label : labels)
        map->drawText(label.text, static_cast<irr::s32>(std::round(label.x1)),
                      static_cast<irr::s32>(std::round(label.y1)), kAirportWhite, tileFlag ? 1 : 0,
                      irr::core::vector2df(0.5f, 0.5f), -1, &box, 1);
    // The colour is renderer state; without this the images drawn next would be tinted with the
    // last surface colour.
    r->setColor(kAirportWhite);
}

void AirportRenderer::drawSymbolRunways(AirportElement& airport, const irr::core::vector2di& p, irr::s32 sym) {
    std::unique_ptr<RunwayLayout> built;
    const RunwayLayout& layout = RunwayLayout::of(airport, built);
    // The negated comparison also catches a NaN radius, besides the 0 by which k would divide.
    if (layout.getRunwayCount() == 0 || !(layout.getRadius() > 0)) return;
    Renderer2D* r = base_.renderer;
    // Scales the layout to 90 percent of half the symbol: with sym 52 and a radius of 1000, k is
    // 0.0234 and an end at full radius lands 23 pixels out.
    const double k = sym * 0.5 / layout.getRadius() * 0.9;
    for (std::int32_t i = 0; i < layout.getRunwayCount(); ++i) {
        const RunwaySegment& segment = layout.getRunway(i);
        const irr::core::vector2di a(p.X + static_cast<irr::s32>(std::round(k * segment.end0.X)),
                                     p.Y - static_cast<irr::s32>(std::round(k * segment.end0.Z)));
        const irr::core::vector2di b(p.X + static_cast<irr::s32>(std::round(k * segment.end1.X)),
                                     p.Y - static_cast<irr::s32>(std::round(k * segment.end1.Z)));
        // Each runway is a black core over a rim, 3 pixels on 5 for sym 52; the rim is yellow when
        // lit, else grey.
        r->setColor(segment.runway->light ? kYellow : irr::video::SColor(0xff808080));
        r->drawLine(line_, a, b, sym / 10, 0.5f);
        r->setColor(irr::video::SColor(0xff000000));
        r->drawLine(line_, a, b, sym / 15, 0.5f);
    }
    r->setColor(kAirportWhite);
}

void AirportRenderer::draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) {
    auto& airport = *static_cast<AirportElement*>(element);
    if (!base_.renderer || !isVisible(airport, map, elementIndex)) return;
    Renderer2D* r = base_.renderer;
    const Vector2d position = airport.getPosition();
    const irr::core::vector2di p = map->geoToScreen(tileFlag, position.X, position.Y);
    const irr::s32 sym = symbolSize(map);
    const irr::core::vector2df centre(0.5f, 0.5f);
    if (isDiagram(airport, map, tileFlag)) {
        // A selected airport shows the marker, its symbol and its ident here in place of the
        // runway diagram.
        if (selected) {
            r->drawImage(selected_, p, static_cast<irr::s32>(2.5 * sym), static_cast<irr::s32>(2.5 * sym), centre, 0);
            r->drawImage(symbolOf(airport), p, sym, sym, centre, 0);
            drawIdentBox(airport, map, p, tileFlag);
            return;
        }
        r->drawImage(symbolOf(airport), p, sym, sym, centre, 0);
        drawDiagram(airport, map, tileFlag);
        return;
    }
    if (selected)
        r->drawImage(selected_, p, static_cast<irr::s32>(2.5 * sym), static_cast<irr::s32>(2.5 * sym), centre, 0);
    r->drawImage(symbolOf(airport), p, sym, sym, centre, 0);
    drawSymbolRunways(airport, p, sym);
    drawOverlays(airport, p, sym, true);
}

// From a view area of 1 upward the label is the ident alone, which may be empty. Below that it is
// the short name, with two dots when shortLabelName cut something off, and the ident on a second
// line if there is one.
std::string AirportRenderer::labelText(const AirportElement& airport, double viewArea) {
    if (viewArea >= 1) return airport.ident;
    std::string text = shortLabelName(airport.name);
    if (text.size() < airport.name.size()) text += "..";
    if (!airport.ident.empty()) text += "\n" + airport.ident;
    return text;
}

void AirportRenderer::drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) {
    auto& airport = *static_cast<AirportElement*>(element);
    if (skip || !isVisible(airport, map, elementIndex)) return;
    const Vector2d position = airport.getPosition();
    const irr::core::vector2di p = map->geoToScreen(tileFlag, position.X, position.Y);
    if (isDiagram(airport, map, tileFlag)) {
        drawIdentBox(airport, map, p, tileFlag);
        return;
    }
    // A private airport gets its ident box in diagram form but no label beside its symbol.
    if (airport.isPrivate) return;
    const std::string text = labelText(airport, map->getViewArea());
    if (text.empty()) return;
    LabelBox* box = map->getLabel(elementIndex);
    // A box the map already holds for this index is reused, so the start position counts only when
    // one is created. With sym 52 that is 31 pixels right of the airport's point and 26 above it.
    if (!box) {
        const irr::s32 sym = symbolSize(map);
        box = map->createLabel(elementIndex, text, tileFlag, -1, irr::core::vector2df(0, 0),
                               static_cast<irr::f32>(p.X + sym / 2 + 5), static_cast<irr::f32>(p.Y - sym / 2));
    }
    if (box) map->drawLabelAt(text, *box, kAirportWhite, tileFlag, -1, &kAirportWhite);
}

bool AirportRenderer::hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex,
                              const irr::core::vector2di& point) {
    auto& airport = *static_cast<AirportElement*>(element);
    if (!isVisible(airport, map, elementIndex) || !isInsidePanel(map, point)) return false;
    const Vector2d position = airport.getPosition();
    const irr::core::vector2di p = map->geoToScreen(kMapView, position.X, position.Y);
    // Uses the factors of symbolSize, which must change together with these, but without
    // truncating. At element size 40 and a view area up to 15, a point up to 26 pixels away on
    // each axis hits. The area stays that of the symbol even when a diagram is shown.
    const double half = (map->getViewArea() <= 15 ? 1.3 : 0.65) * map->getElementSize() * 0.5;
    return std::abs(point.X - p.X) <= half && std::abs(point.Y - p.Y) <= half;
}

void AirportRenderer::drawIcon(IChartElement* element, const irr::core::recti& rect) {
    auto& airport = *static_cast<AirportElement*>(element);
    Renderer2D* r = base_.renderer;
    if (!r || !base_.driver) return;
    const irr::core::vector2di c = rect.getCenter();
    const irr::s32 tenth = static_cast<irr::s32>(std::min(0.1 * base_.screenWidth, 0.1 * base_.screenHeight));
    const irr::core::vector2df centre(0.5f, 0.5f);
    if (airport.runways.empty() || isPad(airport)) {
        const irr::s32 s = base_.iconSide(rect);
        // A pad is shown as a symbol with its overlays, not as runways drawn to scale; false
        // leaves out the water mark.
        r->drawImage(airport.towered ? softSurfaceTowered_ : softSurface_, c, s, s, centre, 0);
        drawOverlays(airport, c, s, false);
        return;
    }
    std::unique_ptr<RunwayLayout> built;
    const RunwayLayout& layout = RunwayLayout::of(airport, built);
    const double k = layout.getFitScale(rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X,
                                        rect.LowerRightCorner.Y);
    // Sets the line widths and arrow size. On a 1080 by 1920 screen with a rect 200 wide and 100
    // high, the least of 108, 70 and 140 is 70: rims are 23 wide, surfaces 14 and arrows 35.
    const irr::s32 s =
        std::min({tenth, static_cast<irr::s32>(0.7 * rect.getHeight()), static_cast<irr::s32>(0.7 * rect.getWidth())});
    const auto at = [&](const Vector3d& e) {
        return irr::core::vector2di(c.X + static_cast<irr::s32>(k * e.X), c.Y + static_cast<irr::s32>(-k * e.Z));
    };
    irr::gui::IGUIFont* font = labelFont();
    r->setColor(kYellow);
    for (std::int32_t i = 0; i < layout.getRunwayCount(); ++i) {
        const RunwaySegment& segment = layout.getRunway(i);
        if (segment.runway->light) r->drawLine(line_, at(segment.end0), at(segment.end1), s / 3, 0.5f);
    }
    std::vector<RunwayLabel> labels;
    for (std::int32_t i = 0; i < layout.getRunwayCount(); ++i) {
        const RunwaySegment& segment = layout.getRunway(i);
        const Runway& runway = *segment.runway;
        r->setColor(surfaceColor(runway.surface));
        r->drawLine(line_, at(segment.end0), at(segment.end1), s / 5, 0.5f);
        for (int end = 0; end < 2; ++end) {
            const std::string text = getRunwayEndName(runway, end == 0);
            const irr::core::dimension2du d = font ? font->getDimension(wide(text).c_str()) : irr::core::dimension2du();
            const irr::core::vector2di e = at(end == 0 ? segment.end0 : segment.end1);
            const bool stored = end == 0 ? runway.threshold0Present : runway.threshold1Present;
            // Red marks an end whose threshold is not stored; a stored one is yellow if the
            // accuracy of the airport or of the runway is below 2, else green.
            const irr::video::SColor color = !stored ? irr::video::SColor(0xffff5858)
                                             : airport.accuracy < 2 || runway.accuracy < 2
                                                 ? irr::video::SColor(0xffffff21)
                                                 : irr::video::SColor(0xff58ff58);
            const double w = d.Width, h = d.Height;
            // The box itself is painted below, so it is centred on the runway end, unlike in
            // drawDiagram.
            labels.emplace_back(1.0, e.X - w / 2, e.Y - h / 2, e.X + w / 2, e.Y + h / 2, text, end, true, color);
        }
    }
    r->setColor(kAirportWhite);
    r->setTextureWrap(irr::video::ETC_MIRROR, irr::video::ETC_MIRROR);
    for (std::int32_t i = 0; i < layout.getRunwayCount(); ++i) {
        const RunwaySegment& segment = layout.getRunway(i);
        const Vector2d e0 = positionOf(airport, segment.end0);
        const Vector2d e1 = positionOf(airport, segment.end1);
        const double course = getCourse(e0.X, e0.Y, e1.X, e1.Y);
        const irr::s32 side = s / 2;
        const auto arrow = [&](std::int32_t code, const irr::core::vector2di& at, double angle) {
            if (code >= 2) return;
            // Code 1 mirrors the image left to right, so its anchor moves from 0.109375 to 1 -
            // 0.109375 = 0.890625. Codes of 2 and more have already returned without an arrow.
            const ScopedTextureFlip mirrored(r, code == 1, false);
            r->drawImage(patternArrow_, at, side, side, irr::core::vector2df(code == 1 ? 0.890625f : 0.109375f, 1.0f),
                         static_cast<irr::f32>(angle));
        };
        arrow(segment.runway->trafficPattern1, at(segment.end0), 180 - course);
        arrow(segment.runway->trafficPattern0, at(segment.end1), 360 - course);
    }
    r->setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
    relaxBoxes(labels, 5);
    for (const RunwayLabel& label : labels) {
        const irr::core::recti box = toRectI(label.x1, label.y1, label.x2, label.y2);
        // Box and text are clipped to rect, so a label that relaxing pushed over the border does
        // not spill out of the icon.
        base_.driver->draw2DRectangle(label.hasBoxColor ? label.boxColor : kAirportWhite, box, &rect);
        if (font) font->draw(wide(label.text).c_str(), box, irr::video::SColor(0xff000000), true, true, &rect);
    }
    r->setColor(kAirportWhite);
    const irr::s32 mark = static_cast<irr::s32>(0.06 * base_.screenHeight);
    r->drawImage(georef_, c, mark, mark, centre, 0);
}

// Gives an index from 0 to 35 into numbers_. Two leading digits win: 09L gives 9 and 36 gives 0.
// Any other name falls back to the course, where 359 rounds to 36 and becomes 0. The course must
// not be negative, since % would keep the sign.
int AirportRenderer::runwayNumber(const std::string& name0, double course) {
    if (name0.size() >= 2 && name0[0] >= '0' && name0[0] <= '9' && name0[1] >= '0' && name0[1] <= '9')
        return toInt(name0.substr(0, 2)) % 36;
    return static_cast<int>(std::round(course / 10)) % 36;
}

void AirportRenderer::render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) {
    auto& airport = *static_cast<AirportElement*>(element);
    const Map3DSwitches& switches = map->getSwitches();
    // A chart target skips these switches but still has to be within sight. The heliport switch
    // applies here only to heliports without any runway.
    if (!isChartTarget(base_.context, elementIndex)) {
        if (airport.heliport && airport.runways.empty() && !switches.heliports) return;
        if (airport.isPrivate && !switches.privateAirports) return;
        if (airport.glider && !switches.glider && !airport.towered) return;
        if (airport.closed && !switches.closed) return;
    }
    const Vector2d own = map->getPosition();
    const Vector2d position = airport.getPosition();
    const double distance = getDistance(own.X, own.Y, position.X, position.Y);
    if (!(distance < map->getSight())) return;
    const double elevation = airport.elevation * units::kMetresPerFoot;
    if (node_ && distance < 14000) {
        // One node serves for all runways: each turn of the loop overwrites its scale, texture,
        // rotation and position and renders it at once, before the next runway changes it. From a
        // distance of 14000 on only the label remains.
        node_->setVisible(true);
        for (const Runway& runway : airport.runways) {
            Vector2d e0, e1;
            getRunwayEnd(airport, runway, true, e0);
            getRunwayEnd(airport, runway, false, e1);
            const double length = std::max(getDistance(e0.X, e0.Y, e1.X, e1.Y), 10.0);
            // A runway 100 ft wide is 30.48 m and is drawn 80.48 wide. The length is at least 10,
            // so ends that coincide do not give a zero scale.
            node_->setScale(
                irr::core::vector3df(static_cast<float>(std::max(runway.width * units::kMetresPerFoot + 50, 10.0)),
                                     10.0f, static_cast<float>(length)));
            const double course = getCourse(e0.X, e0.Y, e1.X, e1.Y);
            irr::video::ITexture* number = numbers_[runwayNumber(runway.name0, course)];
            irr::scene::IMesh* mesh = node_->getMesh();
            // Node material i belongs to mesh buffer i. Buffers whose own material has a texture
            // get the runway number; the others keep their look.
            for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
                if (mesh->getMeshBuffer(i)->getMaterial().getTexture(0)) node_->getMaterial(i).setTexture(0, number);
            node_->setRotation(irr::core::vector3df(0, static_cast<float>(course), 0));
            Vector3d l0 = getLocalProjection(own.X, own.Y, e0.X, e0.Y, elevation);
            Vector3d l1 = getLocalProjection(own.X, own.Y, e1.X, e1.Y, elevation);
            // Comes after course and length were taken from the geographic ends, so the shift
            // changes only the position.
            offsetParallelRunway(runway, l0, l1);
            node_->setPosition(
                irr::core::vector3df(static_cast<float>(l1.X), static_cast<float>(l1.Y), static_cast<float>(l1.Z)));
            map->renderNode(node_);
        }
        node_->setVisible(false);
    }
    // Reached whether or not runways were drawn, so a distant airport within sight still gets its
    // label.
    const std::string name = airport.getDisplayName(false, base_.isMetric());
    if (name.empty()) return;
    const irr::video::SColor black(0xff000000);
    const irr::video::SColor grey(0xffc8c8c8);
    map->addLabel(name, 0, true, &black, true, &grey, position.X, position.Y, map->getAltitude(), elevation, distance);
}

}  // namespace altivue
