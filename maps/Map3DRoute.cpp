/*
 * Shows the active procedure in the 3D scene, either as a ready-made path mesh or as a row of dots
 * along its legs. The two path callbacks create and remove the mesh node, and drawPath takes the
 * mesh while that node exists and the dots otherwise. Points are placed relative to the own
 * position, which is the scene's origin on the ground, so everything is positioned anew on each
 * draw. One dot node is recoloured, moved and rendered for each dot, so its colour must be set
 * before the dots of a leg.
 */
#include "maps/Map3D.h"

#include "core/Geo.h"
#include "maps/Map3DGeometry.h"
#include "maps/MapContext.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureGeometry.h"
#include "procedures/ProcedureManager.h"
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>

namespace altivue {

using irr::core::vector3df;
using irr::video::SColor;

namespace {

constexpr irr::u32 kDotColor = 0xffff00ff;
constexpr irr::u32 kSecondaryDotColor = 0xff0080ff;
constexpr int kDotsAhead = 100;
constexpr int kDotsBehind = 50;

void setNodeColors(irr::scene::ISceneNode* node, SColor color) {
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = node->getMaterial(i);
        m.AmbientColor = m.DiffuseColor = m.EmissiveColor = m.SpecularColor = color;
    }
}

}  // namespace

void Map3D::onProcedurePathReleased() {
    if (!pathNode_) return;
    pathNode_->remove();
    // The cleared pointer is what makes drawPath go back to dots; remove may have freed the node.
    pathNode_ = nullptr;
}

void Map3D::onProcedurePathReady() {
    ProcedureManager* procedures = context_->procedureManager.get();
    irr::scene::IMesh* mesh = procedures ? procedures->getPathMesh() : nullptr;
    // Without a mesh, an existing node and its origin stay untouched.
    if (!mesh) return;
    const Vector2d origin = procedures->getPathMeshOrigin();
    pathOriginLongitude_ = origin.X;
    pathOriginLatitude_ = origin.Y;
    if (pathNode_) pathNode_->remove();
    pathNode_ = sceneManager_->addMeshSceneNode(mesh, nullptr, -1);
    if (!pathNode_) return;
    // Hidden except while drawPath renders it, so no other pass over the scene shows it.
    pathNode_->setVisible(false);
    for (irr::u32 i = 0; i < pathNode_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = pathNode_->getMaterial(i);
        m.ColorMaterial = irr::video::ECM_DIFFUSE_AND_AMBIENT;
        m.AmbientColor = m.DiffuseColor = m.EmissiveColor = m.SpecularColor = 0xffffffff;
        m.ZWriteEnable = true;
        // The path has to be visible from both sides, as the camera can be on either.
        m.BackfaceCulling = false;
        m.setTexture(0, whiteTexture_);
        applyMaterialType(driver_, m, solidMaterial_);
    }
    setNodeMaterialFlag(pathNode_, irr::video::EMF_LIGHTING, false);
}

vector3df Map3D::toLocal(const RoutePoint& point, bool atZero) const {
    return getLocalOffset(longitude_, latitude_, point.longitude, point.latitude,
                          atZero ? 0.0f : static_cast<irr::f32>(point.altitude));
}

void Map3D::setRouteDotColor(const RoutePoint& p, const RoutePoint& q) {
    // One secondary end is enough to give the whole leg the secondary colour.
    setNodeColors(dotNode_, SColor(p.secondary || q.secondary ? kSecondaryDotColor : kDotColor));
}

void Map3D::drawRouteDot(const vector3df& position, double course) {
    ++dotCount_;
    dotPositions_.push_back(position);
    // A dot at the eye (the first dot of a leg that starts at the own position) would fill much of the view:
    // a dot closer to the camera than its own size is counted but not drawn.
    const vector3df size = dotNode_->getScale();
    // The node's scale serves as its size: a dot of 33 by 33 by 66 is left out within 66 of the
    // camera.
    const float reach = std::max(size.X, std::max(size.Y, size.Z));
    if (camera_ && position.getDistanceFrom(camera_->getAbsolutePosition()) < reach) return;
    dotNode_->setPosition(position);
    dotNode_->setRotation(vector3df(0, static_cast<irr::f32>(course), 0));
    renderNode(dotNode_);
}

// Starts with a dot at from and leaves out the one at to, which the next leg begins with: a length
// of 250 and a spacing of 100 give dots at 0, 100 and 200. The counter runs on across legs, so the
// limit holds for the whole direction.
void Map3D::drawRouteLeg(const RoutePoint& from, const RoutePoint& to, int limit, int& counter) {
    setRouteDotColor(from, to);
    const vector3df f = toLocal(from, false);
    const vector3df t = toLocal(to, false);
    const double length = (t - f).getLength();
    if (length < 1e-7 || counter >= limit) return;
    for (double d = 0.0; d < length && counter < limit; d += dotSpacing_) {
        const double k = d / length;
        drawRouteDot(f + (t - f) * static_cast<irr::f32>(k), from.course + (to.course - from.course) * k);
        ++counter;
    }
}

void Map3D::drawRoute(const IProcedure& procedure) {
    dotCount_ = 0;
    dotPositions_.clear();
    const Route route = procedure.getRoute();
    if (route.empty()) return;
    // Tolerances are to one side, so the dot is twice as large: a lateral tolerance of 50 makes it
    // 100 wide.
    dotNode_->setScale(vector3df(
        procedure.lateralAlarmEnabled ? static_cast<irr::f32>(2 * procedure.lateralTolerance) : 33.0f,
        procedure.verticalAlarmEnabled ? static_cast<irr::f32>(2 * procedure.verticalTolerance) : 33.0f, 66.0f));
    if (route.size() < 2) return;
    dotNode_->setVisible(true);
    const vector3df ownGround(0, 0, 0);
    std::size_t nearest = 0;
    float best = 0.0f;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        // The nearest leg is chosen in plan, with all heights at 0, so the own altitude does not
        // affect the choice; of equally near legs the first wins.
        const vector3df c = closestPointOnSegment(toLocal(route[i], true), toLocal(route[i + 1], true), ownGround);
        const float d = c.getDistanceFrom(ownGround);
        if (i == 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    const RoutePoint& p = route[nearest];
    const RoutePoint& q = route[nearest + 1];
    setRouteDotColor(p, q);
    const vector3df a = toLocal(p, false);
    const vector3df b = toLocal(q, false);
    // On the chosen leg the closest point is found again, now in space and with the own altitude.
    const vector3df c = closestPointOnSegment(a, b, vector3df(0, static_cast<irr::f32>(altitude_), 0));
    const double length = (b - a).getLength();
    if (length < 1e-7) {
        dotNode_->setVisible(false);
        return;
    }
    const double s = dotSpacing_;
    const double k = (c - a).getLength() / s;
    auto dotAt = [&](double along) {
        const double f = along / length;
        drawRouteDot(a + (b - a) * static_cast<irr::f32>(f), p.course + (q.course - p.course) * f);
    };
    int ahead = 0;
    // Whole multiples of the spacing tie the dots to the leg's start, so they do not slide along
    // with the aircraft: 730 along with a spacing of 100 starts at 700.
    double i = std::trunc(k);
    if (i * s > length) i = length / s;
    for (; i * s <= length && ahead < kDotsAhead; i += 1.0) {
        dotAt(i * s);
        ++ahead;
    }
    // On the last leg the end of the route seldom falls on a multiple of the spacing, so it gets a
    // dot of its own.
    if (ahead < kDotsAhead && nearest + 2 == route.size()) {
        drawRouteDot(b, q.course);
        ++ahead;
    }
    int behind = 0;
    // Comes before the further legs because drawRouteLeg changes the dot colour.
    for (double j = std::trunc(k); j >= 0.0 && behind < kDotsBehind; j -= 1.0) {
        dotAt(j * s);
        ++behind;
    }
    for (std::size_t n = nearest + 1; n + 1 < route.size() && ahead < kDotsAhead; ++n)
        drawRouteLeg(route[n], route[n + 1], kDotsAhead, ahead);
    // drawRouteLeg leaves out the end of each leg, so the route's last point is added here if the
    // limit allows.
    if (ahead < kDotsAhead && nearest + 2 < route.size()) {
        setRouteDotColor(route[route.size() - 2], route.back());
        drawRouteDot(toLocal(route.back(), false), route.back().course);
    }
    // The earlier legs are walked backwards, each from its end to its start, so the dots nearest
    // the aircraft use up the limit first.
    for (std::size_t n = nearest; n > 0 && behind < kDotsBehind; --n)
        drawRouteLeg(route[n], route[n - 1], kDotsBehind, behind);
    dotNode_->setVisible(false);
}

// While the mesh is used, dotCount_ and dotPositions_ keep the values of the last drawRoute.
void Map3D::drawPath(const IProcedure& procedure) {
    if (pathNode_) {
        pathNode_->setPosition(getLocalOffset(longitude_, latitude_, pathOriginLongitude_, pathOriginLatitude_, 0.0f));
        pathNode_->setVisible(true);
        renderNode(pathNode_);
        pathNode_->setVisible(false);
        return;
    }
    drawRoute(procedure);
}

}  // namespace altivue
