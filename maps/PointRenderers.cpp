// Obstacles, NDBs, VORs, waypoints and user marks.

#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/Geo.h"
#include "core/Units.h"
#include "maps/ChartElementRenderers.h"
#include "maps/Map2D.h"
#include "maps/Map3D.h"
#include "maps/MapContext.h"
#include "maps/MaterialManager.h"
#include "maps/RendererSupport.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {

const irr::video::SColor kPointWhite(0xffffffff);
// Label texts lie on dark plates (the label frame tinted white, or a quarter of the background colour over a
// chart): VOR blue and mark violet are lightened to read there at 4.5:1 or better.
const irr::video::SColor kVorLabelColor(0xff8cc4ff);
const irr::video::SColor kMarkLabelColor(0xffc8aaff);

// The own height above the obstacle's top in feet.
double heightAbove(const ObstructionElement& obstacle, double altitudeMetres) {
    // Altitude comes in metres and msl is in feet. The result is negative when the own position is
    // below the top: at 300 m over a top of 1200 ft it is about 984 - 1200 = -216.
    return altitudeMetres / units::kMetresPerFoot - obstacle.msl;
}

}  // namespace

// ---- ObstructionRenderer

ObstructionRenderer::ObstructionRenderer(MapContext* context)
    : base_(context),
      sceneManager_(context && context->device ? context->device->getSceneManager() : nullptr),
      high_(base_.load("media/high_obstruction_white.png")),
      low_(base_.load("media/low_obstruction_white.png")),
      selected_(base_.load("media/selected.png")) {
    irr::scene::IMesh* mesh = loadRendererMesh(context, "media/obstruction.obj");
    if (!mesh || !sceneManager_) return;
    // One node serves every obstacle: render3D scales, colours and places it anew for each. It
    // stays null when the mesh or the scene manager is missing, which the other methods check
    // before using it.
    node_ = sceneManager_->addMeshSceneNode(mesh, nullptr, -1);
    if (!node_) return;
    const irr::s32 alphaRef = context->materialManager ? context->materialManager->getMaterialType("AlphaRef")
                                                       : irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
    for (irr::u32 i = 0; i < node_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = node_->getMaterial(i);
        m.AmbientColor = irr::video::SColor(0xff808080);
        m.DiffuseColor = kPointWhite;
        m.EmissiveColor = irr::video::SColor(0xff000000);
        m.SpecularColor = irr::video::SColor(0xff000000);
        m.ColorMaterial = irr::video::ECM_NONE;
        m.Lighting = true;
        m.BackfaceCulling = false;
        if (alphaRef >= 0) m.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(alphaRef);
    }
    node_->setVisible(false);
}

ObstructionRenderer::~ObstructionRenderer() {
    // The scene graph owns the node, so it is removed and not dropped; the scene manager must
    // still exist at this point.
    if (node_) node_->remove();
}

// Turns the height above the top, in metres, into a ramp from red through yellow to green. Up to
// 76.5 m the colour is pure red, at 137.5 m both channels are full, and from 229 m on it is pure
// green. At 107 m the red term is 1.33, clamped to 255, and the green term is 0.5, which gives
// 128.
irr::video::SColor ObstructionRenderer::heightColor(double d) {
    const double red = (d - 46) / -91.5 + 2;
    const double green = (d - 46) / 61 - 0.5;
    const auto channel = [](double term) {
        return term < 0 ? 0u : static_cast<irr::u32>(255 * std::min(1.0, term) + 0.5);
    };
    return irr::video::SColor(255, channel(red), channel(green), 0);
}

void ObstructionRenderer::setMeshColor(irr::video::SColor color) {
    if (!node_) return;
    for (irr::u32 i = 0; i < node_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = node_->getMaterial(i);
        // Setting the emissive part too keeps the warning colour readable whatever the scene's
        // light. The node has its own copy of the materials, so the loaded mesh is not altered.
        m.AmbientColor = m.DiffuseColor = m.EmissiveColor = m.SpecularColor = color;
    }
}

void ObstructionRenderer::draw2D(IChartElement* element, Map2D* map, irr::s32, int tileFlag, bool selected) {
    auto* obstacle = static_cast<ObstructionElement*>(element);
    const MapLayerFlags& layers = map->getLayerFlags();
    // The cheap tests on zoom and layer come first, because they reject an obstacle before any
    // position is worked out.
    if (map->getViewArea() > 15 || !layers.terrainEnable) return;
    const Vector2d position = obstacle->getPosition();
    if (!isInTarget(map, tileFlag, position.X, position.Y) || obstacle->agl < 20) return;
    const double h = heightAbove(*obstacle, map->getAltitude());
    // Obstacles more than 1000 ft below are left out unless the low obstacle layer is on. One
    // above the own height gives a negative h and passes.
    if (h > 1000 && !layers.lowObstacles) return;
    Renderer2D* renderer = base_.renderer;
    if (!renderer) return;
    const irr::core::vector2di p = map->geoToScreen(tileFlag, position.X, position.Y);
    const irr::s32 size = map->getElementSize();
    if (selected) drawSelectionRing(renderer, selected_, p, 2 * size, 0.625f);
    // The height is in feet here and heightColor wants metres. The colour tints the white symbol
    // textures.
    renderer->setColor(heightColor(h * units::kMetresPerFoot));
    irr::video::ITexture* texture = obstacle->agl > 1000 ? high_ : low_;
    const irr::s32 s = static_cast<irr::s32>(0.6 * size);
    const irr::core::vector2df anchor(0.5f, 1.0f);
    // A group is drawn as two half-width symbols that together fill the width of a single one.
    // With a size of 40, s is 24 and the two are 12 wide, centred 6 pixels left and right of the
    // point.
    if (obstacle->group) {
        renderer->drawImage(texture, irr::core::vector2di(p.X - s / 4, p.Y), s / 2, s, anchor, 0);
        renderer->drawImage(texture, irr::core::vector2di(p.X + s / 4, p.Y), s / 2, s, anchor, 0);
    } else {
        renderer->drawImage(texture, p, s, s, anchor, 0);
    }
    // The renderer's colour is shared state, so it goes back to white or the next image would be
    // tinted as well.
    renderer->setColor(kPointWhite);
}

bool ObstructionRenderer::hitTest(Map2D* map, IChartElement* element, irr::s32, const irr::core::vector2di& point) {
    auto* obstacle = static_cast<ObstructionElement*>(element);
    const MapLayerFlags& layers = map->getLayerFlags();
    if (!layers.terrainEnable || map->getViewArea() > 15) return false;
    if (!layers.lowObstacles && heightAbove(*obstacle, map->getAltitude()) > 1000) return false;
    if (!isInsidePanel(map, point)) return false;
    const Vector2d position = obstacle->getPosition();
    const irr::core::vector2di p = map->geoToScreen(kMapView, position.X, position.Y);
    const double s = map->getElementSize();
    // The box matches the drawn symbol, which stands on its point: 0.3 of the element size to
    // either side and 0.6 upwards. For a size of 40 that is 12 pixels left and right and 24 up.
    // Change it together with the 0.6 in draw2D.
    return p.X - 0.3 * s <= point.X && point.X <= p.X + 0.3 * s && p.Y - 0.6 * s <= point.Y && point.Y <= p.Y;
}

void ObstructionRenderer::drawIcon(IChartElement* element, const irr::core::recti& rect) {
    auto* obstacle = static_cast<ObstructionElement*>(element);
    const irr::s32 s = base_.iconSide(rect);
    base_.drawIconTexture(obstacle->agl > 1000 ? high_ : low_, rect, s, s, irr::video::SColor(0xff0046ff));
}

// Tells whether a change of altitude, in metres, alters how the obstacle looks on the 2D map. The
// first test repeats the conditions under which draw2D shows nothing at either altitude.
bool ObstructionRenderer::isAltitudeDependent(Map2D* map, IChartElement* element, double oldAltitude,
                                              double newAltitude) {
    auto* obstacle = static_cast<ObstructionElement*>(element);
    const MapLayerFlags& layers = map->getLayerFlags();
    if (obstacle->agl < 20 || !layers.terrainEnable || map->getViewArea() > 15) return false;
    const auto visibleAt = [&](double altitude) {
        return layers.lowObstacles || heightAbove(*obstacle, altitude) <= 1000;
    };
    const bool before = visibleAt(oldAltitude);
    const bool after = visibleAt(newAltitude);
    // Crossing the 1000 ft limit makes the obstacle appear or vanish. One that stays visible
    // changes only its colour, and that counts from more than 20 m on: such a step can move the
    // green channel by a third of its range (20 / 61).
    return before != after || (after && std::fabs(newAltitude - oldAltitude) > 20);
}

void ObstructionRenderer::render3D(IChartElement* element, Map3D* map, irr::s32) {
    auto* obstacle = static_cast<ObstructionElement*>(element);
    const Map3DSwitches& switches = map->getSwitches();
    if (!node_ || obstacle->agl < 20 || !switches.terrain) return;
    const double h = heightAbove(*obstacle, map->getAltitude());
    if (h > 1000 && !switches.lowObstacles) return;
    const Vector2d own = map->getPosition();
    const Vector2d p = obstacle->getPosition();
    const double distance = getDistance(own.X, own.Y, p.X, p.Y);
    // Written as a negated comparison so that a distance that is not a number is rejected too.
    if (!(distance < map->getSight())) return;
    const double height = obstacle->agl * units::kMetresPerFoot;
    // The width follows the height up to 200 m, so tall masts do not grow into wide blocks.
    const double width = std::min(height, 200.0);
    const double above = h * units::kMetresPerFoot;
    // Skips obstacles too small to notice: frontal area over squared distance approximates the
    // apparent size. One 100 m high and 100 m wide drops out beyond about 4470 m (10000 / 0.0005 =
    // 20 million, then the root). The distance includes the height difference to the top.
    if (height * width / (above * above + distance * distance) < 0.0005) return;
    // The shared node is visible only while this method renders it, so that a normal pass over the
    // scene does not draw the last obstacle again.
    node_->setVisible(true);
    node_->setScale(
        irr::core::vector3df(static_cast<float>(width), static_cast<float>(height), static_cast<float>(width)));
    irr::video::ITexture* texture = obstacle->agl > 1000 ? high_ : low_;
    for (irr::u32 i = 0; i < node_->getMaterialCount(); ++i) node_->getMaterial(i).setTexture(0, texture);
    setMeshColor(heightColor(above));
    // msl is the height of the top, so taking off the obstacle's own height gives its foot. With
    // msl 1500 and agl 500 the foot lies at 1000 ft, or 304.8 m.
    const Vector3f base =
        getLocalOffset(own.X, own.Y, p.X, p.Y, static_cast<float>(obstacle->msl * units::kMetresPerFoot - height));
    const irr::core::vector3df position(base.X, base.Y, base.Z);
    // A group is the same node rendered twice, half a width to either side along X. The node is
    // moved between the two calls, so each must render at once.
    if (obstacle->group) {
        const float half = static_cast<float>(width / 2);
        node_->setPosition(position + irr::core::vector3df(half, 0, 0));
        map->renderNode(node_);
        node_->setPosition(position - irr::core::vector3df(half, 0, 0));
        map->renderNode(node_);
    } else {
        node_->setPosition(position);
        map->renderNode(node_);
    }
    node_->setVisible(false);
}

// ---- NDB and VOR

NavaidRenderer::NavaidRenderer(MapContext* context, const NavaidStyle& style)
    : base_(context), style_(style), selected_(base_.load("media/selected.png")) {}

namespace {

struct NavaidFacts {
    bool high, low, airways;
};

// Reads the usage flags that both navaid classes have under the same names. Whatever is not a VOR
// is cast to an NDB without a check, so no other element type may be passed.
NavaidFacts navaidFacts(IChartElement* element) {
    if (element->getType() == VOR) {
        auto* vor = static_cast<VORElement*>(element);
        return {vor->highAltUsage != 0, vor->lowAltUsage != 0, vor->usedByAirways != 0};
    }
    auto* ndb = static_cast<NDBElement*>(element);
    return {ndb->highAltUsage != 0, ndb->lowAltUsage != 0, ndb->usedByAirways != 0};
}

}  // namespace

// Shared by drawing, labels and hit test, so that a navaid that is not shown cannot be picked.
// Beyond a view area of 30 even a chart target is hidden; up to 1 all navaids show; in between,
// targets pass and the others must meet the IFR layer rule.
bool NavaidRenderer::isVisible(IChartElement* element, Map2D* map, irr::s32 elementIndex) {
    const double area = map->getViewArea();
    if (area > 30) return false;
    if (area <= 1 || isChartTarget(base_.context, elementIndex)) return true;
    const NavaidFacts facts = navaidFacts(element);
    const MapLayerFlags& layers = map->getLayerFlags();
    return passesIfrRule(facts.airways, facts.low, facts.high, layers.lowIFR, layers.highIFR);
}

void NavaidRenderer::draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) {
    const Vector2d p = element->getPosition();
    if (!isVisible(element, map, elementIndex) || !isInTarget(map, tileFlag, p.X, p.Y)) return;
    if (selected)
        drawSelectionRing(base_.renderer, selected_, map->geoToScreen(tileFlag, p.X, p.Y), 2 * map->getElementSize());
    // The VOR symbols are not square. This 74 by 64 ratio is the 0.8648649 (64 / 74) used in
    // drawIcon, so the two must be changed together.
    const irr::core::dimension2du nominal(74, 64);
    map->drawImageAt(symbolOf(element), tileFlag, style_.vorShape ? &nominal : nullptr, p.X, p.Y, 0.9);
}

void NavaidRenderer::drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) {
    const Vector2d p = element->getPosition();
    if (skip || !isVisible(element, map, elementIndex) || !isInTarget(map, tileFlag, p.X, p.Y)) return;
    drawPointLabel(map, elementIndex, identOf(element), tileFlag, p.X, p.Y, 0.3, style_.labelColor);
}

bool NavaidRenderer::hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex,
                             const irr::core::vector2di& point) {
    const Vector2d p = element->getPosition();
    return isVisible(element, map, elementIndex) && isInHitSquare(map, p.X, p.Y, point);
}

void NavaidRenderer::drawIcon(IChartElement* element, const irr::core::recti& rect) {
    const irr::s32 s = base_.iconSide(rect);
    // The height of a VOR icon is reduced to keep its shape: a side of 37 pixels gives a height of
    // 32.
    base_.drawIconTexture(symbolOf(element), rect, s,
                          style_.vorShape ? static_cast<irr::s32>(std::round(0.8648649 * s)) : s);
}

void NavaidRenderer::render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) {
    const Map3DSwitches& switches = map->getSwitches();
    const NavaidFacts facts = navaidFacts(element);
    // A chart target always gets its label; the stand-alone switch lets the others through without
    // the IFR rule.
    if (!isChartTarget(base_.context, elementIndex) && !switches.standAlone &&
        !passesIfrRule(facts.airways, facts.low, facts.high, switches.lowIFR, switches.highIFR))
        return;
    addNavaidLabel3D(map, element, base_.isMetric(), style_.label3DBackground);
}

NDBRenderer::NDBRenderer(MapContext* context)
    : NavaidRenderer(context, {irr::video::SColor(0xfffba7ff), irr::video::SColor(0xffc900d0), false}),
      symbol_(base_.load("media/ndb.png")) {}

irr::video::ITexture* NDBRenderer::symbolOf(IChartElement*) {
    return symbol_;
}

std::string NDBRenderer::identOf(IChartElement* element) {
    return static_cast<NDBElement*>(element)->ident;
}

VORRenderer::VORRenderer(MapContext* context)
    : NavaidRenderer(context, {kVorLabelColor, irr::video::SColor(0xff0076ec), true}),
      symbols_{base_.load("media/vor.png"), base_.load("media/vortac.png"), base_.load("media/vordme.png"),
               base_.load("media/tacan.png")} {}

irr::video::ITexture* VORRenderer::symbolOf(IChartElement* element) {
    const std::int32_t type = static_cast<VORElement*>(element)->vorType;
    // Types 1 to 3 pick the VORTAC, VOR-DME and TACAN textures in the order loaded above. Any
    // other value, negative ones included, falls back to the plain VOR and keeps the index inside
    // the array.
    return symbols_[type >= 1 && type <= 3 ? type : 0];
}

std::string VORRenderer::identOf(IChartElement* element) {
    return static_cast<VORElement*>(element)->ident;
}

// ---- WaypointRenderer

WaypointRenderer::WaypointRenderer(MapContext* context)
    : base_(context),
      waypoint_(base_.load("media/waypoint.png")),
      reportingPoint_(base_.load("media/reppoint.png")),
      selected_(base_.load("media/selected.png")) {}

bool WaypointRenderer::isVisible(IChartElement* element, Map2D* map, irr::s32 elementIndex) {
    auto* waypoint = static_cast<WaypointElement*>(element);
    const double area = map->getViewArea();
    if (area > 15) return false;
    const bool target = isChartTarget(base_.context, elementIndex);
    const MapLayerFlags& layers = map->getLayerFlags();
    // Four ways to qualify by zoom: close in, as a chart target, below a view area of 1 with rp
    // set, or by the IFR layer rule. At an area of 0.5 a waypoint without rp that is no target
    // therefore depends on the layers.
    const bool shown = area <= 0.3 || target || (area < 1 && waypoint->rp) ||
                       passesIfrRule(waypoint->usedByAirways, waypoint->lowAltUsage, waypoint->highAltUsage,
                                     layers.lowIFR, layers.highIFR);
    // Zooming in is not enough: unless it is a target, a waypoint with neither pub nor airway use
    // stays hidden even at an area of 0.2.
    return shown && (target || waypoint->pub || waypoint->usedByAirways);
}

void WaypointRenderer::draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) {
    auto* waypoint = static_cast<WaypointElement*>(element);
    const Vector2d p = waypoint->getPosition();
    if (!isVisible(element, map, elementIndex) || !isInTarget(map, tileFlag, p.X, p.Y)) return;
    if (selected)
        drawSelectionRing(base_.renderer, selected_, map->geoToScreen(tileFlag, p.X, p.Y), 2 * map->getElementSize());
    // A waypoint can be visible as a target or through its airways without pub. It then has no
    // symbol, but the selection ring above is still drawn.
    if (waypoint->pub) map->drawImageAt(waypoint->rp ? reportingPoint_ : waypoint_, tileFlag, nullptr, p.X, p.Y, 0.75);
}

// Labels are stricter than symbols to limit clutter: a waypoint that shows only because the map is
// zoomed in gets a symbol but no name.
void WaypointRenderer::drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) {
    auto* waypoint = static_cast<WaypointElement*>(element);
    if (skip || !isVisible(element, map, elementIndex) || !waypoint->pub) return;
    if (!isChartTarget(base_.context, elementIndex) && !waypoint->rp && !waypoint->usedByAirways) return;
    // This holds for chart targets too, so with rp set the name goes at a view area above 1 while
    // the symbol may remain.
    if (waypoint->rp && map->getViewArea() > 1) return;
    const Vector2d p = waypoint->getPosition();
    if (!isInTarget(map, tileFlag, p.X, p.Y)) return;
    drawPointLabel(map, elementIndex, waypoint->ident, tileFlag, p.X, p.Y, 0.25, kPointWhite);
}

bool WaypointRenderer::hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex,
                               const irr::core::vector2di& point) {
    const Vector2d p = element->getPosition();
    return isVisible(element, map, elementIndex) && isInHitSquare(map, p.X, p.Y, point);
}

void WaypointRenderer::drawIcon(IChartElement* element, const irr::core::recti& rect) {
    const irr::s32 s = base_.iconSide(rect);
    base_.drawIconTexture(static_cast<WaypointElement*>(element)->rp ? reportingPoint_ : waypoint_, rect, s, s);
}

void WaypointRenderer::render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) {
    auto* waypoint = static_cast<WaypointElement*>(element);
    const bool target = isChartTarget(base_.context, elementIndex);
    const Map3DSwitches& switches = map->getSwitches();
    if (!target && !waypoint->pub) return;
    // The stand-alone switch replaces only the layer rule; the pub test above still applies to
    // anything but a chart target.
    if (!target && !switches.standAlone &&
        !passesIfrRule(waypoint->usedByAirways, waypoint->lowAltUsage, waypoint->highAltUsage, switches.lowIFR,
                       switches.highIFR))
        return;
    addNavaidLabel3D(map, element, base_.isMetric(), irr::video::SColor(0xff646464));
}

irr::s32 WaypointRenderer::getSelectionKey(IChartElement* element) {
    return static_cast<WaypointElement*>(element)->pub ? 102310 : 101910;
}

// ---- MarkRenderer

MarkRenderer::MarkRenderer(MapContext* context)
    : base_(context), flag_(base_.load("media/flag.png")), selected_(base_.load("media/selected.png")) {}

// Shortens the name as the map zooms out: the full name below a view area of 0.3, the short form
// from 0.3 up to but not including 1, and nothing from 1 on. An empty result tells drawLabel2D to
// draw no label.
std::string MarkRenderer::labelText(const std::string& name, double viewArea) {
    if (viewArea < 0.3) return name;
    if (viewArea >= 1) return std::string();
    return shortLabelName(name);
}

void MarkRenderer::draw2D(IChartElement* element, Map2D* map, irr::s32, int tileFlag, bool selected) {
    const Vector2d p = element->getPosition();
    if (!map->getLayerFlags().marks || !isInTarget(map, tileFlag, p.X, p.Y)) return;
    // The ring is 1.5 element sizes here, against 2 for navaids and waypoints.
    if (selected)
        drawSelectionRing(base_.renderer, selected_, map->geoToScreen(tileFlag, p.X, p.Y),
                          static_cast<irr::s32>(1.5 * map->getElementSize()));
    const irr::core::dimension2du nominal(71, 64);
    map->drawImageAt(flag_, tileFlag, &nominal, p.X, p.Y, 0.75);
}

void MarkRenderer::drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) {
    const Vector2d p = element->getPosition();
    if (skip || !map->getLayerFlags().marks || !isInTarget(map, tileFlag, p.X, p.Y)) return;
    const std::string text = labelText(static_cast<MarkElement*>(element)->name, map->getViewArea());
    if (text.empty()) return;
    drawPointLabel(map, elementIndex, text, tileFlag, p.X, p.Y, 0.25, kMarkLabelColor);
}

bool MarkRenderer::hitTest(Map2D* map, IChartElement* element, irr::s32, const irr::core::vector2di& point) {
    const Vector2d p = element->getPosition();
    // Marks have no zoom limit, so the layer switch alone decides whether they can be picked; at a
    // view area of 1 or more that works on the flag without its name.
    return map->getLayerFlags().marks && isInHitSquare(map, p.X, p.Y, point);
}

void MarkRenderer::drawIcon(IChartElement*, const irr::core::recti& rect) {
    const irr::s32 s = base_.iconSide(rect);
    base_.drawIconTexture(flag_, rect, s, s);
}

}  // namespace altivue
