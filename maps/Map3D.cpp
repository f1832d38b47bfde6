#include "maps/Map3D.h"

#include "charts/AreaTree.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "charts/ObstructionElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "maps/IChartElementRenderer.h"
#include "maps/Map3DBars.h"
#include "maps/Map3DGeometry.h"
#include "maps/MapContext.h"
#include "maps/MaterialManager.h"
#include "maps/RendererSupport.h"
#include "maps/TerrainManager.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureGeometry.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "sensors/TrafficData.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"

#include <algorithm>
#include <cmath>

namespace altivue {

using irr::core::vector2di;
using irr::core::vector3df;
using irr::video::SColor;

namespace {

constexpr irr::u32 kFogColor = 0xffa46263;
constexpr irr::u32 kDotColor = 0xffff00ff;
constexpr irr::u32 kSecondaryDotColor = 0xff0080ff;
constexpr irr::u32 kTrafficColor = 0xff87a3ff;
constexpr double kTrafficRange = 46300.0;  // metres (25 NM)
constexpr double kObstacleClearance = 61.0;
constexpr double kTerrainClearance = 110.0;
constexpr int kDotsAhead = 100;
constexpr int kDotsBehind = 50;

// An empty mesh stands in for a model missing from the installation, so the panel keeps its nodes.
irr::scene::IMesh* loadMesh(MapContext* context, const char* path) {
    irr::scene::IMesh* mesh = loadRendererMesh(context, path);
    if (mesh) {
        mesh->grab();
        return mesh;
    }
    return new irr::scene::SMesh();
}

irr::video::ITexture* loadTexture(MapContext* context, irr::video::IVideoDriver* driver, const char* path) {
    return driver->getTexture(context->getFullPath(path).c_str());
}

void setNodeColors(irr::scene::ISceneNode* node, SColor color) {
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = node->getMaterial(i);
        m.AmbientColor = m.DiffuseColor = m.EmissiveColor = m.SpecularColor = color;
    }
}

}  // namespace

bool Map3DSwitches::operator==(const Map3DSwitches& o) const {
    return terrain == o.terrain && lowObstacles == o.lowObstacles && privateAirports == o.privateAirports &&
           heliports == o.heliports && glider == o.glider && closed == o.closed && lowIFR == o.lowIFR &&
           highIFR == o.highIFR && standAlone == o.standAlone;
}

void setNodeMaterialFlag(irr::scene::ISceneNode* node, irr::video::E_MATERIAL_FLAG flag, bool value) {
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i) node->getMaterial(i).setFlag(flag, value);
}

Map3D::Map3D(MapContext* context, const Map3DSettings& settings)
    : settings_(settings),
      context_(context),
      device_(context->device),
      driver_(device_->getVideoDriver()),
      sceneManager_(device_->getSceneManager()),
      guiEnvironment_(device_->getGUIEnvironment()),
      collisionManager_(sceneManager_->getSceneCollisionManager()),
      renderer2D_(context->renderer2D.get()),
      zoomOffset_(1.0 - 2.0 * settings.planeWidth),
      cameraBaseDistance_(2.0f * settings.planeWidth),
      dotSpacing_(50.0 * settings.planeWidth),
      screenWidth_(static_cast<irr::s32>(driver_->getScreenSize().Width)),
      screenHeight_(static_cast<irr::s32>(driver_->getScreenSize().Height)),
      labelAtlases_(driver_),
      switches_(settings.switches) {
    buildScene();
    buildControls();
}

void Map3D::buildScene() {
    const float w = settings_.planeWidth;
    if (MaterialManager* materials = context_->materialManager.get()) {
        vertexAlphaMaterial_ = materials->getMaterialType("VertexAlpha");
        terrainMaterial_ = materials->getMaterialType("Terrain");
        solidMaterial_ = materials->getMaterialType("Solid");
        if (materials->getMaterialType("Alpha") > irr::video::EMT_ONETEXTURE_BLEND) {
            labelMaterial_ = materials->getMaterialType("Alpha");
            labelMaterialFades_ = true;
        }
    }
    const irr::s32 aircraftMaterial =
        context_->materialManager ? context_->materialManager->getMaterialType("Aircraft") : 0;

    planeMesh_ = loadMesh(context_, "media/plane.b3d");
    planeNode_ = sceneManager_->addMeshSceneNode(planeMesh_, nullptr, -1);
    const irr::core::aabbox3df planeBox = planeMesh_->getBoundingBox();
    const float span = planeBox.MaxEdge.X - planeBox.MinEdge.X;
    planeScale_ = span > 0.0f ? w / span : 1.0f;
    planeNode_->setScale(vector3df(planeScale_));

    dotMesh_ = loadMesh(context_, "media/rect.b3d");
    dotNode_ = sceneManager_->addMeshSceneNode(dotMesh_, nullptr, -1);
    whiteTexture_ = loadTexture(context_, driver_, "media/white.png");
    for (irr::u32 i = 0; i < dotNode_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = dotNode_->getMaterial(i);
        m.ColorMaterial = irr::video::ECM_NONE;
        m.AmbientColor = 0xffc300c3;
        m.DiffuseColor = 0xff000000;
        m.ZWriteEnable = true;
        m.BackfaceCulling = false;
        m.setTexture(0, whiteTexture_);
        applyMaterialType(driver_, m, solidMaterial_);
    }

    camera_ = sceneManager_->addCameraSceneNode(nullptr, vector3df(0, 0, 0), vector3df(0, 0, 100), -1, true);
    camera_->setFarValue(static_cast<irr::f32>(2.0 * settings_.sight));
    camera_->setNearValue(1.0f);
    camera_->setPosition(vector3df(0, 0, -cameraBaseDistance_));
    camera_->setTarget(planeNode_->getPosition());

    light_ = sceneManager_->addLightSceneNode(nullptr, vector3df(0, 0, 0), irr::video::SColorf(1, 1, 1, 1), 100.0f, -1);
    light_->setRadius(2.0f * w);

    const bool mipMaps = driver_->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
    driver_->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    if (settings_.useSkyBox) {
        irr::video::ITexture* top = loadTexture(context_, driver_, "media/sky_top.png");
        irr::video::ITexture* bottom = loadTexture(context_, driver_, "media/sky_bottom.png");
        irr::video::ITexture* side = loadTexture(context_, driver_, "media/sky_front.png");
        skyNode_ = sceneManager_->addSkyBoxSceneNode(top, bottom, side, side, side, side, nullptr, -1);
    }
    if (!skyNode_) skyNode_ = sceneManager_->addEmptySceneNode(nullptr, -1);
    setNodeMaterialFlag(skyNode_, irr::video::EMF_ZBUFFER, false);
    setNodeMaterialFlag(skyNode_, irr::video::EMF_ZWRITE_ENABLE, false);
    driver_->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, mipMaps);

    roundlineTexture_ = loadTexture(context_, driver_, "media/roundline.png");
    speedBarTexture_ = loadTexture(context_, driver_, "media/pfdSpeedBar.png");
    pointerTexture_ = loadTexture(context_, driver_, "media/pfd_ptr.png");
    if (Skin* skin = context_->skin) {
        barFrame_ = skin->getFrame("pfdRect");
        valueFrame_ = skin->getFrame("pfdLabel");
        infoFrame_ = skin->getFrame("pfdLabel2");
        labelFrame_ = skin->getFrame("label3DBg");
    }

    for (irr::u32 i = 0; i < planeNode_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = planeNode_->getMaterial(i);
        m.ColorMaterial = irr::video::ECM_NONE;
        m.Lighting = true;
        applyMaterialType(driver_, m, aircraftMaterial);
    }

    trafficTexture_ = loadTexture(context_, driver_, "media/traffic3d.png");
    trafficMesh_ = loadMesh(context_, "media/traffic.b3d");
    trafficNode_ = sceneManager_->addMeshSceneNode(trafficMesh_, nullptr, -1);
    const irr::core::aabbox3df trafficBox = trafficMesh_->getBoundingBox();
    trafficBox_[0] = trafficBox.MinEdge.X;
    trafficBox_[1] = trafficBox.MinEdge.Y;
    trafficBox_[2] = trafficBox.MinEdge.Z;
    trafficBox_[3] = trafficBox.MaxEdge.X;
    trafficBox_[4] = trafficBox.MaxEdge.Y;
    trafficBox_[5] = trafficBox.MaxEdge.Z;
    for (irr::u32 i = 0; i < trafficNode_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = trafficNode_->getMaterial(i);
        m.ColorMaterial = irr::video::ECM_NONE;
        m.Lighting = false;
        applyMaterialType(driver_, m, aircraftMaterial);
    }

    aircraftSymbolTexture_ = loadTexture(context_, driver_, "media/fpsaltivue.png");
    renderers_ = context_->getChartElementRenderers();
    chart_ = context_->getChart();
    // A view made after a path was handed over (a page rebuilt from the configuration) shows that path too.
    if (ProcedureManager* procedures = context_->procedureManager.get())
        if (irr::scene::IMesh* path = procedures->getPathMesh())
            for (irr::u32 i = 0; i < path->getMeshBufferCount(); ++i)
                if (path->getMeshBuffer(i)->getVertexCount() > 0) {
                    onProcedurePathReady();
                    break;
                }

    setSceneVisible(false);
    dotNode_->setVisible(false);
}

Map3D::~Map3D() {
    if (pathNode_) pathNode_->remove();
    if (terrainNode_) terrainNode_->remove();
    for (irr::gui::IGUIButton* button : buttons_)
        if (button) button->remove();
    if (optionsWindow_) optionsWindow_->remove();
    planeNode_->remove();
    trafficNode_->remove();
    if (sceneManager_->getActiveCamera() == camera_) sceneManager_->setActiveCamera(nullptr);
    camera_->remove();
    light_->remove();
    skyNode_->remove();
    dotNode_->remove();
    planeMesh_->drop();
    dotMesh_->drop();
    trafficMesh_->drop();
    labels_.clear();
}

void Map3D::setSceneVisible(bool on) {
    planeNode_->setVisible(on && !pilotView_);
    trafficNode_->setVisible(on);
    light_->setVisible(on);
    skyNode_->setVisible(on);
}

void Map3D::renderNode(irr::scene::ISceneNode* node) {
    if (!node) return;
    node->OnAnimate(device_->getTimer()->getTime());
    // Registering (OnRegisterSceneNode) would leave the node in the scene manager's render lists, which only
    // drawAll empties; the transformation and the light data are brought up to date here instead.
    node->updateAbsolutePosition();
    // A model wholly outside the box around the camera's view (the engine's own culling test) draws nothing.
    if (node->getType() == irr::scene::ESNT_MESH && sceneManager_->isCulled(node)) return;
    if (node->getType() == irr::scene::ESNT_LIGHT)
        static_cast<irr::scene::ILightSceneNode*>(node)->getLightData().Position = node->getAbsolutePosition();
    node->render();
}

bool Map3D::projectToScreen(const vector3df& point, vector2di& screen) const {
    const vector3df eye = camera_->getAbsolutePosition();
    const vector3df toPoint = (point - eye).normalize();
    const vector3df view = (camera_->getTarget() - eye).normalize();
    if (toPoint.dotProduct(view) <= 0.0f) return false;
    screen = collisionManager_->getScreenCoordinatesFrom3DPosition(point, camera_, true);
    return true;
}

void Map3D::onTerrainMeshReleased() {
    if (!terrainNode_) return;
    terrainNode_->remove();
    terrainNode_ = nullptr;
}

void Map3D::onTerrainMeshReady() {
    if (!switches_.terrain) return;
    chart_ = context_->getChart();
    TerrainManager* terrain = chart_ ? chart_->getTerrainManager() : nullptr;
    if (!terrain || !terrain->getMesh()) return;
    setTerrainMesh(terrain->getMesh(), terrain->getMeshCentre(), terrain->getMeshRadius(), terrain->getMeshMaxHeight(),
                   terrain->isMeshFlat());
}

void Map3D::setTerrainMesh(irr::scene::IMesh* mesh, const Vector2d& centre, double radius, double height,
                           bool unusable) {
    terrainHeight_ = height;
    terrainUnusable_ = unusable;
    terrainCentreLongitude_ = centre.X;
    terrainCentreLatitude_ = centre.Y;
    if (terrainNode_) terrainNode_->remove();
    terrainNode_ = sceneManager_->addMeshSceneNode(mesh, nullptr, -1);
    if (!terrainNode_) return;
    terrainNode_->setVisible(false);
    driver_->setFog(SColor(kFogColor), irr::video::EFT_FOG_LINEAR, static_cast<irr::f32>(0.8 * radius),
                    static_cast<irr::f32>(0.99 * radius), 0.01f, false, false);
    auto setUp = [this](irr::video::SMaterial& m) {
        m.AntiAliasing = irr::video::EAAM_OFF;
        m.ColorMask = irr::video::ECP_ALL;
        m.ColorMaterial = irr::video::ECM_NONE;
        m.BlendOperation = irr::video::EBO_NONE;
        applyMaterialType(driver_, m, terrainMaterial_);
        m.Shininess = 0.0f;
        m.AmbientColor = m.DiffuseColor = m.SpecularColor = 0xffffffff;
        m.EmissiveColor = 0;
        m.Thickness = 1.0f;
        m.ZBuffer = irr::video::ECFN_LESSEQUAL;
        m.GouraudShading = true;
        m.Lighting = false;
        m.ZWriteEnable = true;
        m.BackfaceCulling = true;
        m.FrontfaceCulling = false;
        m.FogEnable = true;
        m.PolygonOffsetFactor = 0;
        m.PolygonOffsetDirection = irr::video::EPO_FRONT;
        m.Wireframe = m.PointCloud = m.NormalizeNormals = false;
        m.UseMipMaps = false;
    };
    for (irr::u32 i = 0; i < terrainNode_->getMaterialCount(); ++i) setUp(terrainNode_->getMaterial(i));
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
        setUp(buffer->getMaterial());
        // Kept on the graphics card until the next mesh arrives, instead of being sent every frame.
        buffer->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
        buffer->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    }
}

void Map3D::onProcedurePathReleased() {
    if (!pathNode_) return;
    pathNode_->remove();
    pathNode_ = nullptr;
}

void Map3D::onProcedurePathReady() {
    ProcedureManager* procedures = context_->procedureManager.get();
    irr::scene::IMesh* mesh = procedures ? procedures->getPathMesh() : nullptr;
    if (!mesh) return;
    const Vector2d origin = procedures->getPathMeshOrigin();
    pathOriginLongitude_ = origin.X;
    pathOriginLatitude_ = origin.Y;
    if (pathNode_) pathNode_->remove();
    pathNode_ = sceneManager_->addMeshSceneNode(mesh, nullptr, -1);
    if (!pathNode_) return;
    pathNode_->setVisible(false);
    for (irr::u32 i = 0; i < pathNode_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = pathNode_->getMaterial(i);
        m.ColorMaterial = irr::video::ECM_DIFFUSE_AND_AMBIENT;
        m.AmbientColor = m.DiffuseColor = m.EmissiveColor = m.SpecularColor = 0xffffffff;
        m.ZWriteEnable = true;
        m.BackfaceCulling = false;
        m.setTexture(0, whiteTexture_);
        applyMaterialType(driver_, m, solidMaterial_);
    }
    setNodeMaterialFlag(pathNode_, irr::video::EMF_LIGHTING, false);
}

void Map3D::addLabel(const std::string& text, irr::s32 yOffset, bool stalk, const SColor* textColor, bool background,
                     const SColor* backgroundColor, double longitude, double latitude, double labelAltitude,
                     double anchorAltitude, double distance) {
    Label3D& label = labels_[labelKey(distance)];
    label.text = text;
    label.longitude = longitude;
    label.latitude = latitude;
    label.labelAltitude = labelAltitude;
    label.anchorAltitude = anchorAltitude;
    label.yOffset = yOffset;
    label.stalk = stalk;
    label.hasTextColor = textColor != nullptr;
    label.textColor = textColor ? *textColor : SColor(0);
    label.background = background;
    label.hasBackgroundColor = backgroundColor != nullptr;
    label.backgroundColor = backgroundColor ? *backgroundColor : SColor(0);
    label.distance = distance;
}

void Map3D::readOwnState() {
    SensorManager* sensors = context_->sensorManager.get();
    hasAttitude_ = false;
    attitudeFailed_ = false;
    status_ = 0;
    if (!sensors) return;
    const OwnShip& ship = sensors->getOwnShip();
    if (const Heading_Data* h = ship.heading().record()) heading_ = h->heading;
    if (const Attitude_Data* a = ship.attitude().record()) {
        hasAttitude_ = true;
        attitudeFailed_ = ship.attitude().usable() == nullptr;
        attitude_ = attitudeFailed_ ? Matrix3x3::rotationAboutY(toRadians(heading_)) : a->rotation;
    }
    if (const Position_Data* p = ship.position().record()) {
        longitude_ = p->longitude;
        latitude_ = p->latitude;
    }
    if (const Altitude_Data* alt = ship.altitude().record()) altitude_ = alt->altitude;
    for (std::int32_t type :
         {SensorDataType::Position, SensorDataType::Heading, SensorDataType::Altitude, SensorDataType::Attitude}) {
        const ReadingState& reading = ship.state(type);
        if (!reading.routed) continue;
        const SensorWarningLevel level = reading.level;
        if (level == WRONG) {
            status_ = 2;
            break;
        }
        if (level == MAYBE_WRONG) status_ = 1;
    }
}

void Map3D::placeCamera() {
    pilotView_ = usesPilotView(hasAttitude_, zoomOffset_, cameraBaseDistance_, settings_.planeWidth);
    setSceneVisible(true);
    const vector3df euler = hasAttitude_ ? toEulerDegrees(attitude_) : vector3df(0, 0, 0);
    const vector3df own(0, static_cast<irr::f32>(altitude_), 0);
    if (!pilotView_) {
        const Vector3d p = orbitCameraPosition(elevation_ + dragElevation_, azimuth_ + dragAzimuth_, heading_,
                                               zoomOffset_ + cameraBaseDistance_, altitude_);
        if (hasAttitude_) planeNode_->setRotation(euler);
        planeNode_->setPosition(own);
        camera_->setPosition(
            vector3df(static_cast<irr::f32>(p.X), static_cast<irr::f32>(p.Y), static_cast<irr::f32>(p.Z)));
        camera_->setRotation(vector3df(0, 0, 0));
        camera_->setUpVector(vector3df(0, 1, 0));
        camera_->setTarget(own);
        return;
    }
    const Vector3d forward = Matrix3x3::getThirdColumn(attitude_);
    const Vector3d up = Matrix3x3::getSecondColumn(attitude_);
    camera_->setPosition(own);
    camera_->setRotation(euler);
    camera_->setTarget(own + vector3df(static_cast<irr::f32>(forward.X), static_cast<irr::f32>(forward.Y),
                                       static_cast<irr::f32>(forward.Z)));
    camera_->setUpVector(
        vector3df(static_cast<irr::f32>(up.X), static_cast<irr::f32>(up.Y), static_cast<irr::f32>(up.Z)));
}

void Map3D::computeQueryRect() {
    const QueryRect rect = queryRectAround(longitude_, latitude_, settings_.sight);
    west_ = rect.west;
    east_ = rect.east;
    north_ = rect.north;
    south_ = rect.south;
    lonSpan_ = rect.lonSpan;
    latSpan_ = rect.latSpan;
}

void Map3D::setStatusColor() {
    auto rgb = [](SColor c) { return c.color & 0x00ffffffu; };
    // Only the parts painted in a status colour change, so the model's other colours stay.
    static const std::vector<irr::u32> kFixedFunctionPaints = {0x808080, 0x800000, 0x808000, 0xffffff};
    static const std::vector<irr::u32> kShaderPaints = {0xffffff, 0xfe0000, 0xffff00};
    SColor color;
    const std::vector<irr::u32>* painted = &kShaderPaints;
    if (solidMaterial_ == 0) {
        sceneManager_->setAmbientLight(irr::video::SColorf(0.5f, 0.5f, 0.5f, 1.0f));
        color = status_ == 2 ? 0xff800000 : status_ == 1 ? 0xff808000 : 0xff808080;
        painted = &kFixedFunctionPaints;
    } else {
        color = status_ == 2 ? 0xfffe0000 : status_ == 1 ? 0xffffff00 : 0xffffffff;
    }
    for (irr::u32 i = 0; i < planeNode_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = planeNode_->getMaterial(i);
        if (std::find(painted->begin(), painted->end(), rgb(m.DiffuseColor)) == painted->end()) continue;
        m.AmbientColor = m.DiffuseColor = m.EmissiveColor = m.SpecularColor = color;
    }
}

void Map3D::drawTerrain() {
    if (!terrainNode_ || !switches_.terrain || terrainUnusable_) return;
    terrainNode_->setPosition(
        getLocalOffset(longitude_, latitude_, terrainCentreLongitude_, terrainCentreLatitude_, 0.0f));
    driver_->setAllowZWriteOnTransparent(true);
    terrainNode_->OnAnimate(device_->getTimer()->getTime());
    terrainNode_->updateAbsolutePosition();
    driver_->setTransform(irr::video::ETS_PROJECTION, camera_->getProjectionMatrix());
    driver_->setTransform(irr::video::ETS_VIEW, camera_->getViewMatrix());
    driver_->setTransform(irr::video::ETS_WORLD, terrainNode_->getAbsoluteTransformation());
    driver_->setMaterial(terrainNode_->getMaterial(0));
    irr::scene::IMesh* mesh = terrainNode_->getMesh();
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) driver_->drawMeshBuffer(mesh->getMeshBuffer(i));
}

void Map3D::visitArea(irr::s32 areaIndex) {
    IArea* area = chart_->getArea(areaIndex);
    if (!area) return;
    if (!area->isLeaf()) {
        for (irr::s32 child : static_cast<AreaNode*>(area)->getChildren()) visitArea(child);
        return;
    }
    if (!areaIntersectsRect(*area, west_, north_, east_, south_)) return;
    for (irr::s32 index : static_cast<AreaLeaf*>(area)->elements)
        if (IChartElement* element = chart_->getElement(index)) visitElement(element, index);
}

void Map3D::visitElement(IChartElement* element, irr::s32 index) {
    const ChartElementType type = element->getType();
    if (type == OBSTRUCTION) {
        const double top = static_cast<ObstructionElement*>(element)->msl * 0.3048 + kObstacleClearance;
        minimumSafeAltitude_ = std::max(minimumSafeAltitude_, top);
    }
    const int typeIndex = static_cast<int>(type);  // the type may come from a damaged record
    if (renderers_ && typeIndex >= 0 && typeIndex < kChartElementTypeCount && renderers_[typeIndex])
        renderers_[typeIndex]->render3D(element, this, index);
}

void Map3D::drawLabels() {
    if (labels_.empty()) return;
    irr::gui::IGUIFont* font = guiEnvironment_->getSkin()->getFont();
    // The bars are drawn over the labels translucently: a label or stalk under one would show through its scale.
    const irr::s32 textH = font ? static_cast<irr::s32>(font->getDimension(L"O").Height) : 0;
    labelKeepOut_ =
        shownBars(irr::core::recti(0, 0, viewport_.getWidth(), viewport_.getHeight()), settings_.bars, std::max(1, textH));
    LabelAtlas* atlas = renderer2D_ && font && atlasDrawing_ ? labelAtlases_.get(font, labelFrame_) : nullptr;
    if (!atlas) {
        for (const auto& entry : labels_) drawLabel3D(entry.second, font, nullptr, nullptr);
        return;
    }
    const irr::s32 type = renderer2D_->getMaterialType();
    const irr::video::SMaterialLayer filter = renderer2D_->getMaterial().TextureLayer[0];
    renderer2D_->beginBatch();
    for (const auto& entry : labels_) drawLabel3D(entry.second, font, atlas, &filter);
    renderer2D_->endBatch();
    renderer2D_->setMaterialType(type);
    renderer2D_->setTextureFilter(filter.BilinearFilter, filter.TrilinearFilter, filter.AnisotropicFilter);
}

void Map3D::drawLabel3D(const Label3D& label, irr::gui::IGUIFont* font, LabelAtlas* atlas,
                        const irr::video::SMaterialLayer* filter) {
    const vector3df p = getLocalOffset(longitude_, latitude_, label.longitude, label.latitude,
                                       static_cast<irr::f32>(label.labelAltitude));
    vector2di s1;
    if (!projectToScreen(p, s1)) return;
    const double fade = labelFade(label.distance, settings_.sight);
    const vector2di s2 = collisionManager_->getScreenCoordinatesFrom3DPosition(
        p + vector3df(0, static_cast<irr::f32>(label.anchorAltitude - label.labelAltitude), 0), camera_, true);
    const irr::s32 a = label.yOffset - labelShift(label.distance, settings_.sight, screenHeight_);
    SColor c = label.hasTextColor ? label.textColor : SColor(settings_.defaultLabelColor);
    c.setAlpha(static_cast<irr::u32>(std::lround(fade * c.getAlpha())));
    SColor g = label.hasBackgroundColor ? label.backgroundColor : SColor(c.color ^ 0x00ffffffu);
    // On its plate the text must read: black or white where the asked colour stands off too little.
    if (label.background) c = readableLabelColor(c, g);
    g.setAlpha(static_cast<irr::u32>(std::lround(fade * g.getAlpha())));

    const irr::s32 t = static_cast<irr::s32>(std::lround(screenWidth_ * 0.0035));
    const auto underBar = [&](const irr::core::recti& area) {
        return std::any_of(labelKeepOut_.begin(), labelKeepOut_.end(),
                           [&](const irr::core::recti& bar) { return bar.isRectCollided(area); });
    };
    if (label.stalk) {
        irr::core::recti stalk(s2, s2);
        stalk.addInternalPoint(s1.X, s1.Y + a + t + 2);
        stalk.UpperLeftCorner -= vector2di(t, 0);
        stalk.LowerRightCorner += vector2di(t, 0);
        if (underBar(stalk)) return;
    }
    if (font) {
        const std::wstring text(label.text.begin(), label.text.end());
        const irr::core::dimension2du size = font->getDimension(text.c_str());
        const irr::s32 half = static_cast<irr::s32>(size.Width >> 1);
        if (underBar(irr::core::recti(s1.X - half - 2, s1.Y + a - 2 - static_cast<irr::s32>(size.Height), s1.X + half + 2,
                                      s1.Y + a + 2)))
            return;
    }

    if (label.stalk && renderer2D_) {
        const irr::s32 previousType = renderer2D_->getMaterialType();
        if (filter)
            renderer2D_->setTextureFilter(filter->BilinearFilter, filter->TrilinearFilter, filter->AnisotropicFilter);
        renderer2D_->setMaterialType(vertexAlphaMaterial_);
        renderer2D_->setColor(g);
        renderer2D_->drawLine(roundlineTexture_, vector2di(s1.X, s1.Y + a + t + 2), s2, 2 * t, 0.5f);
        renderer2D_->setColor(SColor(0xffffffff));
        renderer2D_->setMaterialType(previousType);
    }
    if (!font) return;

    // The plate around the text, in the panel's viewport.
    const std::wstring text(label.text.begin(), label.text.end());
    const irr::core::dimension2du size = font->getDimension(text.c_str());
    const irr::s32 tw = static_cast<irr::s32>(size.Width >> 1);
    const irr::s32 x = s1.X;
    const irr::s32 y = s1.Y + a;
    irr::core::recti box(x - tw - 2, y - 2 - static_cast<irr::s32>(size.Height), x + tw + 2, y + 2);
    const irr::s32 pad = static_cast<irr::s32>(std::lround(std::min(box.getWidth(), box.getHeight()) * 0.175));
    box.UpperLeftCorner -= vector2di(pad, pad);
    box.LowerRightCorner += vector2di(pad, pad);
    if (!box.isRectCollided(irr::core::recti(0, 0, viewport_.getWidth(), viewport_.getHeight()))) return;

    const bool opaque = c.getAlpha() == 255 && (!label.background || g.getAlpha() == 255);
    if (atlas && (opaque || labelMaterialFades_)) {
        renderer2D_->setMaterialType(labelMaterial_);
        renderer2D_->setTextureFilter(false, false, 0);
        // The text centred in the plate as the font centres it.
        const vector2di at(box.UpperLeftCorner.X + (box.getWidth() - static_cast<irr::s32>(size.Width)) / 2,
                           box.UpperLeftCorner.Y + (box.getHeight() - static_cast<irr::s32>(size.Height)) / 2);
        if (atlas->draw(renderer2D_, font, text, irr::core::recti(at, box.LowerRightCorner), c,
                        label.background ? &box : nullptr, g))
            return;
    }
    // The font and the frame draw past the renderer: what it gathered goes first.
    if (renderer2D_ && renderer2D_->isBatching()) renderer2D_->flush();
    const irr::core::recti saved = driver_->getViewPort();
    driver_->setViewPort(irr::core::recti(0, 0, screenWidth_, screenHeight_));
    box += saved.UpperLeftCorner;
    if (label.background) drawSkinFrame(driver_, labelFrame_, box, g, &saved);
    font->draw(text.c_str(), box, c, true, true, &saved);
    driver_->setViewPort(saved);
}

vector3df Map3D::toLocal(const RoutePoint& point, bool atZero) const {
    return getLocalOffset(longitude_, latitude_, point.longitude, point.latitude,
                          atZero ? 0.0f : static_cast<irr::f32>(point.altitude));
}

void Map3D::setRouteDotColor(const RoutePoint& p, const RoutePoint& q) {
    setNodeColors(dotNode_, SColor(p.secondary || q.secondary ? kSecondaryDotColor : kDotColor));
}

void Map3D::drawRouteDot(const vector3df& position, double course) {
    ++dotCount_;
    dotPositions_.push_back(position);
    // A dot at the eye (the first dot of a leg that starts at the own position) would fill much of the view:
    // a dot closer to the camera than its own size is counted but not drawn.
    const vector3df size = dotNode_->getScale();
    const float reach = std::max(size.X, std::max(size.Y, size.Z));
    if (camera_ && position.getDistanceFrom(camera_->getAbsolutePosition()) < reach) return;
    dotNode_->setPosition(position);
    dotNode_->setRotation(vector3df(0, static_cast<irr::f32>(course), 0));
    renderNode(dotNode_);
}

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
    dotNode_->setScale(vector3df(
        procedure.lateralAlarmEnabled ? static_cast<irr::f32>(2 * procedure.lateralTolerance) : 33.0f,
        procedure.verticalAlarmEnabled ? static_cast<irr::f32>(2 * procedure.verticalTolerance) : 33.0f, 66.0f));
    if (route.size() < 2) return;
    dotNode_->setVisible(true);
    const vector3df ownGround(0, 0, 0);
    std::size_t nearest = 0;
    float best = 0.0f;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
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
    double i = std::trunc(k);
    if (i * s > length) i = length / s;
    for (; i * s <= length && ahead < kDotsAhead; i += 1.0) {
        dotAt(i * s);
        ++ahead;
    }
    if (ahead < kDotsAhead && nearest + 2 == route.size()) {
        drawRouteDot(b, q.course);
        ++ahead;
    }
    int behind = 0;
    for (double j = std::trunc(k); j >= 0.0 && behind < kDotsBehind; j -= 1.0) {
        dotAt(j * s);
        ++behind;
    }
    for (std::size_t n = nearest + 1; n + 1 < route.size() && ahead < kDotsAhead; ++n)
        drawRouteLeg(route[n], route[n + 1], kDotsAhead, ahead);
    if (ahead < kDotsAhead && nearest + 2 < route.size()) {
        setRouteDotColor(route[route.size() - 2], route.back());
        drawRouteDot(toLocal(route.back(), false), route.back().course);
    }
    for (std::size_t n = nearest; n > 0 && behind < kDotsBehind; --n)
        drawRouteLeg(route[n], route[n - 1], kDotsBehind, behind);
    dotNode_->setVisible(false);
}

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

void Map3D::drawTraffic() {
    const Traffic_Data* traffic = ownShipOf(context_->sensorManager.get()).traffic().record();
    if (!traffic) return;
    const irr::s32 vw = viewport_.getWidth();
    const irr::s32 vh = viewport_.getHeight();
    const irr::s32 symbol = static_cast<irr::s32>(vh * 0.065);
    const float modelHeight = trafficBox_[4] - trafficBox_[1];
    irr::gui::IGUIFont* font = guiEnvironment_->getSkin()->getFont();
    for (const auto& entry : traffic->targets) {
        const TrafficTarget& target = *entry.second;
        if (target.altitude == kTrafficNoValue || target.longitude == kTrafficNoPosition ||
            target.latitude == kTrafficNoPosition)
            continue;
        const Vector3d local =
            getLocalProjection(longitude_, latitude_, target.longitude, target.latitude, target.altitude, 10000.0);
        const vector3df p(static_cast<irr::f32>(local.X), static_cast<irr::f32>(local.Y),
                          static_cast<irr::f32>(local.Z));
        if (getDistance(longitude_, latitude_, target.longitude, target.latitude) > kTrafficRange) continue;
        vector2di s;
        if (!projectToScreen(p, s) || s.X < 0 || s.Y < 0 || s.X >= vw || s.Y >= vh) continue;
        if (target.track != kTrafficNoTrack) {
            const vector3df own(0, static_cast<irr::f32>(altitude_), 0);
            trafficNode_->setPosition(vector3df(p.X * 0.25f, own.Y + (p.Y - own.Y) * 0.25f, p.Z * 0.25f));
            const double climb = trafficClimbAngle(target.climbRate, target.velocity);
            trafficNode_->setRotation(toEulerDegrees(trafficRotation(target.track, climb)));
            const float scale = modelHeight > 0.0f ? (p - own).getLength() * 0.00625f / modelHeight : 1.0f;
            trafficNode_->setScale(vector3df(scale));
            renderNode(trafficNode_);
        }
        if (renderer2D_) {
            renderer2D_->setColor(SColor(kTrafficColor));
            renderer2D_->drawImage(trafficTexture_, s, symbol, symbol, irr::core::vector2df(0.5f, 0.5f), 0.0f);
        }
        if (!font) continue;
        const long r = std::lround((target.altitude - altitude_) / 50.0);
        const std::wstring text = std::to_wstring(r * 50);
        const irr::core::recti saved = driver_->getViewPort();
        driver_->setViewPort(irr::core::recti(0, 0, screenWidth_, screenHeight_));
        const irr::core::dimension2du size = font->getDimension(text.c_str());
        const irr::s32 x = s.X + saved.UpperLeftCorner.X;
        const irr::s32 y = s.Y + saved.UpperLeftCorner.Y + (r < 0 ? 1 : -1) * static_cast<irr::s32>(0.55 * 0.065 * vh);
        const irr::s32 tw = static_cast<irr::s32>(size.Width) / 2;
        irr::core::recti box(x - tw - 2, y - static_cast<irr::s32>(size.Height) - 2, x + tw + 2, y + 2);
        const irr::s32 pad = static_cast<irr::s32>(std::lround(std::min(box.getWidth(), box.getHeight()) * 0.175));
        box.UpperLeftCorner -= vector2di(pad, pad);
        box.LowerRightCorner += vector2di(pad, pad);
        font->draw(text.c_str(), box, SColor(0xffffffff), true, true, &saved);
        driver_->setViewPort(saved);
    }
    if (renderer2D_) renderer2D_->setColor(SColor(0xffffffff));
}

void Map3D::render(irr::core::recti& viewport) {
    labels_.clear();
    viewport_ = viewport;
    chart_ = context_->getChart();
    dotCount_ = 0;
    dotPositions_.clear();

    driver_->draw2DRectangle(SColor(settings_.backgroundColor), viewport);
    driver_->setViewPort(viewport);
    sceneManager_->setAmbientLight(irr::video::SColorf(0.5f, 0.5f, 0.5f, 1.0f));
    irr::scene::ICameraSceneNode* previousCamera = sceneManager_->getActiveCamera();
    if (previousCamera) previousCamera->grab();
    camera_->setAspectRatio(static_cast<irr::f32>(viewport.getWidth()) / std::max(1, viewport.getHeight()));
    sceneManager_->setActiveCamera(camera_);
    const float w = settings_.planeWidth;
    light_->setPosition(planeNode_->getPosition() + vector3df(0, 2 * w, 2 * w));

    readOwnState();
    placeCamera();
    computeQueryRect();
    setStatusColor();

    irr::video::SMaterial plain;
    driver_->setMaterial(plain);
    for (irr::video::E_TRANSFORMATION_STATE state :
         {irr::video::ETS_PROJECTION, irr::video::ETS_VIEW, irr::video::ETS_WORLD, irr::video::ETS_TEXTURE_3,
          irr::video::ETS_TEXTURE_2, irr::video::ETS_TEXTURE_1, irr::video::ETS_TEXTURE_0})
        driver_->setTransform(state, irr::core::IdentityMatrix);
    setSceneVisible(true);

    renderNode(camera_);
    driver_->deleteAllDynamicLights();
    driver_->setAmbientLight(sceneManager_->getAmbientLight());
    renderNode(light_);
    renderNode(skyNode_);

    minimumSafeAltitude_ = terrainHeight_ + kTerrainClearance;
    drawTerrain();

    if (chart_) {
        if (!chart_->customElementsInAreaTree())
            for (irr::s32 index = -1;; --index) {
                IChartElement* element = chart_->getElement(index);
                if (!element) break;
                visitElement(element, index);
            }
        const std::vector<std::int32_t> areas = chart_->getAreasInRect(west_, north_, east_, south_, 1.0);
        west_ = wrap360(west_);
        east_ = wrap360(east_);
        north_ = foldLatitude(north_);
        south_ = foldLatitude(south_);
        for (std::int32_t area : areas) visitArea(area);
    }
    drawLabels();

    if (ProcedureManager* procedures = context_->procedureManager.get()) {
        IProcedure* procedure = procedures->getCurrentProcedure();
        if (procedure && procedure->getKind() != kNullProcedure) drawPath(*procedure);
    }

    driver_->clearZBuffer();
    drawTraffic();
    if (!pilotView_) renderNode(planeNode_);
    Map3DBars bars(*this);
    if (pilotView_) bars.drawPilotOverlay();

    setSceneVisible(false);
    checkInactivity();
    sceneManager_->setActiveCamera(previousCamera);
    if (previousCamera) previousCamera->drop();
    driver_->setViewPort(irr::core::recti(0, 0, screenWidth_, screenHeight_));
    bars.drawTapes();
}

void Map3D::applyPreset(int preset) {
    Map3DSwitches s;
    switch (preset) {
        case 0:
            switches_ = settings_.switches;
            return;
        case 1:
            s = {1, 0, 1, 0, 1, 0, 0, 0, 0};
            break;
        case 2:
            s = {1, 0, 0, 0, 0, 0, 0, 0, 0};
            break;
        case 3:
            s = {1, 0, 0, 0, 0, 0, 1, 0, 0};
            break;
        case 4:
            s = {1, 0, 0, 0, 0, 0, 0, 1, 0};
            break;
        default:
            return;
    }
    switches_ = s;
}

}  // namespace altivue
