/*
 * Draws a 3D view of terrain, chart elements, traffic and the own aircraft into one viewport of a
 * shared Irrlicht scene, with the instrument bars on top. The scene nodes are built once and kept
 * hidden; each frame shows them, draws them one by one in a fixed order and hides them again. A
 * frame first reads the sensors, then places the camera, and only then draws, because the later
 * steps use the position, heading, attitude and view mode left in the members. The terrain mesh
 * arrives separately through the terrain callbacks and is drawn buffer by buffer. The safe
 * altitude starts from the terrain height and is fed by the chart elements, so the bars get their
 * inputs after both.
 */
#include "maps/Map3D.h"

#include "charts/ChartElementType.h"
#include "charts/IArea.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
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

// An empty mesh stands in for a model missing from the installation, so the panel keeps its nodes.
irr::scene::IMesh* loadMesh(MapContext* context, const char* path) {
    irr::scene::IMesh* mesh = loadRendererMesh(context, path);
    if (mesh) {
        // The extra reference puts a loaded mesh on the same footing as a new SMesh, which starts
        // with a count of one. The destructor can therefore drop either without knowing where it
        // came from.
        mesh->grab();
        return mesh;
    }
    return new irr::scene::SMesh();
}

// The driver keeps the texture in its own cache and owns it, so no reference is taken here and the
// destructor drops none.
irr::video::ITexture* loadTexture(MapContext* context, irr::video::IVideoDriver* driver, const char* path) {
    return driver->getTexture(context->getFullPath(path).c_str());
}

}  // namespace

// A switch added to the struct has to be added here as well, or two sets that differ only in that
// switch compare as equal.
bool Map3DSwitches::operator==(const Map3DSwitches& o) const {
    return terrain == o.terrain && lowObstacles == o.lowObstacles && privateAirports == o.privateAirports &&
           heliports == o.heliports && glider == o.glider && closed == o.closed && lowIFR == o.lowIFR &&
           highIFR == o.highIFR && standAlone == o.standAlone;
}

// A node without materials, such as the empty node that replaces a missing sky, passes through the
// loop untouched.
void setNodeMaterialFlag(irr::scene::ISceneNode* node, irr::video::E_MATERIAL_FLAG flag, bool value) {
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i) node->getMaterial(i).setFlag(flag, value);
}

// The zoom offset and the base distance add up to 1 at the start: with a planeWidth of 10 they are
// -19 and 20. placeCamera uses that sum as the orbit distance, so changing one of the two formulas
// alone moves the starting view. The members taken from device_ also need it to be declared before
// them, since members are initialised in order of declaration.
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
        // EMT_ONETEXTURE_BLEND is the last of the engine's built-in types, so only a type
        // registered on top of them passes this test. With anything else the label material and
        // its fade flag keep their defaults.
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
    // The model is scaled to be planeWidth wide whatever units it was made in: a width of 20 and a
    // model 4 units across give a scale of 5. A box without width would mean a division by zero,
    // so the scale is then 1.
    planeScale_ = span > 0.0f ? w / span : 1.0f;
    planeNode_->setScale(vector3df(planeScale_));

    dotMesh_ = loadMesh(context_, "media/rect.b3d");
    dotNode_ = sceneManager_->addMeshSceneNode(dotMesh_, nullptr, -1);
    whiteTexture_ = loadTexture(context_, driver_, "media/white.png");
    for (irr::u32 i = 0; i < dotNode_->getMaterialCount(); ++i) {
        irr::video::SMaterial& m = dotNode_->getMaterial(i);
        // With ECM_NONE the lighting takes its colours from the material fields set below instead
        // of from the vertex colours of the mesh.
        m.ColorMaterial = irr::video::ECM_NONE;
        m.AmbientColor = 0xffc300c3;
        m.DiffuseColor = 0xff000000;
        m.ZWriteEnable = true;
        m.BackfaceCulling = false;
        m.setTexture(0, whiteTexture_);
        applyMaterialType(driver_, m, solidMaterial_);
    }

    // The last argument makes this camera the active one at once. During drawing, render()
    // switches to it explicitly and puts the previous camera back.
    camera_ = sceneManager_->addCameraSceneNode(nullptr, vector3df(0, 0, 0), vector3df(0, 0, 100), -1, true);
    camera_->setFarValue(static_cast<irr::f32>(2.0 * settings_.sight));
    camera_->setNearValue(1.0f);
    camera_->setPosition(vector3df(0, 0, -cameraBaseDistance_));
    camera_->setTarget(planeNode_->getPosition());

    light_ = sceneManager_->addLightSceneNode(nullptr, vector3df(0, 0, 0), irr::video::SColorf(1, 1, 1, 1), 100.0f, -1);
    light_->setRadius(2.0f * w);

    // The flag belongs to the driver and affects each texture loaded while it is set, so the old
    // value is saved and put back once the sky images are loaded.
    const bool mipMaps = driver_->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
    driver_->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    if (settings_.useSkyBox) {
        irr::video::ITexture* top = loadTexture(context_, driver_, "media/sky_top.png");
        irr::video::ITexture* bottom = loadTexture(context_, driver_, "media/sky_bottom.png");
        irr::video::ITexture* side = loadTexture(context_, driver_, "media/sky_front.png");
        skyNode_ = sceneManager_->addSkyBoxSceneNode(top, bottom, side, side, side, side, nullptr, -1);
    }
    // The empty node lets setSceneVisible and the destructor use skyNode_ without a null check
    // when the sky box is switched off or could not be made.
    if (!skyNode_) skyNode_ = sceneManager_->addEmptySceneNode(nullptr, -1);
    // The sky neither tests nor writes depth. It is drawn before the terrain and the elements, so
    // whatever follows covers it, however near the faces of the box are.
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
        // The colours have to come from the material, because setStatusColor shows the sensor
        // status by changing the material colours of this node.
        m.ColorMaterial = irr::video::ECM_NONE;
        m.Lighting = true;
        applyMaterialType(driver_, m, aircraftMaterial);
    }

    trafficTexture_ = loadTexture(context_, driver_, "media/traffic3d.png");
    trafficMesh_ = loadMesh(context_, "media/traffic.b3d");
    trafficNode_ = sceneManager_->addMeshSceneNode(trafficMesh_, nullptr, -1);
    const irr::core::aabbox3df trafficBox = trafficMesh_->getBoundingBox();
    // The box is stored flat: the three minimum coordinates first, then the three maximum ones.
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

    // The scene manager is shared, so the nodes stay invisible outside render(); otherwise a
    // drawAll made for something else would draw them too.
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
    // The scene manager holds its own reference to the active camera, so without this step a
    // camera already taken out of the scene would stay active.
    if (sceneManager_->getActiveCamera() == camera_) sceneManager_->setActiveCamera(nullptr);
    camera_->remove();
    light_->remove();
    skyNode_->remove();
    dotNode_->remove();
    // These drops give back the references taken in loadMesh. The nodes held references of their
    // own, which went with them.
    planeMesh_->drop();
    dotMesh_->drop();
    trafficMesh_->drop();
}

// The aircraft model depends on pilotView_ as well, so the view mode has to be settled before this
// is called. The dot and terrain nodes are left out because they stay hidden all the time.
void Map3D::setSceneVisible(bool on) {
    planeNode_->setVisible(on && !pilotView_);
    trafficNode_->setVisible(on);
    light_->setVisible(on);
    skyNode_->setVisible(on);
}

// Draws one node at once, outside the scene manager's own passes. While recordModels_ is set, the
// index of the element being visited is noted once for a run of models: nodes drawn for elements
// 4, 4 and 5 leave 4 and 5 in the list.
void Map3D::renderNode(irr::scene::ISceneNode* node) {
    if (!node) return;
    node->OnAnimate(device_->getTimer()->getTime());
    // Registering (OnRegisterSceneNode) would leave the node in the scene manager's render lists, which only
    // drawAll empties; the transformation and the light data are brought up to date here instead.
    node->updateAbsolutePosition();
    // A model wholly outside the box around the camera's view (the engine's own culling test) draws nothing.
    if (recordModels_ && (modelElements_.empty() || modelElements_.back() != visitedIndex_))
        modelElements_.push_back(visitedIndex_);
    // The index is recorded before this test, so the list also names elements whose models are out
    // of view at the moment. Cameras, lights and the sky are not mesh nodes and skip the culling.
    if (node->getType() == irr::scene::ESNT_MESH && sceneManager_->isCulled(node)) return;
    // The driver is given the light data and not the node, so the position must be copied across
    // before render() hands the light over.
    if (node->getType() == irr::scene::ESNT_LIGHT)
        static_cast<irr::scene::ILightSceneNode*>(node)->getLightData().Position = node->getAbsolutePosition();
    node->render();
}

// Returns false and leaves screen unchanged for a point beside or behind the camera, since the
// perspective division would mirror such a point into the picture. Looking along +Z from the
// origin, a point at (0, 0, -5) gives a dot product of -1 and is refused. A point at the eye gives
// 0 and is refused too. True only means that the point lies ahead: it may still fall outside the
// viewport.
bool projectToScreen(irr::scene::ICameraSceneNode* camera, irr::scene::ISceneCollisionManager* collisions,
                     const vector3df& point, vector2di& screen) {
    const vector3df eye = camera->getAbsolutePosition();
    const vector3df toPoint = (point - eye).normalize();
    const vector3df view = (camera->getTarget() - eye).normalize();
    if (toPoint.dotProduct(view) <= 0.0f) return false;
    screen = collisions->getScreenCoordinatesFrom3DPosition(point, camera, true);
    return true;
}

bool Map3D::projectToScreen(const vector3df& point, vector2di& screen) const {
    return altivue::projectToScreen(camera_, collisionManager_, point, screen);
}

// Collects a snapshot of the frame for the bars. It has to be taken after the sensors are read,
// the camera is placed and the chart elements are visited, or the attitude, view and safe altitude
// would be those of an earlier stage. The track readouts passed in are still the ones from the
// previous frame. The label atlases and captions go in as pointers, so they live on in this object
// from frame to frame.
Map3DBarInputs Map3D::barInputs() {
    Map3DBarInputs in;
    in.bars = settings_.bars;
    in.lastTrackReadouts = trackReadouts_;
    in.context = context_;
    in.chart = chart_;
    in.driver = driver_;
    in.renderer2D = renderer2D_;
    in.font = guiEnvironment_->getSkin()->getFont();
    in.viewport = viewport_;
    in.screenWidth = screenWidth_;
    in.screenHeight = screenHeight_;
    in.camera = camera_;
    in.collisions = collisionManager_;
    in.altitude = altitude_;
    in.heading = heading_;
    in.attitude = attitude_;
    in.attitudeFailed = attitudeFailed_;
    in.minimumSafeAltitude = safeAltitude_.metres();
    in.whiteTexture = whiteTexture_;
    in.roundlineTexture = roundlineTexture_;
    in.speedBarTexture = speedBarTexture_;
    in.pointerTexture = pointerTexture_;
    in.aircraftSymbolTexture = aircraftSymbolTexture_;
    in.barFrame = barFrame_;
    in.valueFrame = valueFrame_;
    in.infoFrame = infoFrame_;
    in.atlasDrawing = atlasDrawing_;
    in.labelAtlases = &labelAtlases_;
    in.labelMaterial = labelMaterial_;
    in.labelMaterialFades = labelMaterialFades_;
    in.captions = &captionCache_;
    return in;
}

// Removing the node gives up its hold on the mesh. Until setTerrainMesh runs again, drawTerrain
// finds no node and returns.
void Map3D::onTerrainMeshReleased() {
    if (!terrainNode_) return;
    terrainNode_->remove();
    terrainNode_ = nullptr;
}

// A mesh that arrives while terrain is switched off is not taken over. The chart is fetched afresh
// because the one remembered from the last frame may have been replaced.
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
    // The node only holds the mesh, its material and its transformation. drawTerrain submits the
    // buffers itself, so the node must never be drawn by the scene manager.
    terrainNode_->setVisible(false);
    // The fog thickens towards the rim of the mesh and is complete just before it, which hides the
    // edge: a radius of 10000 starts the fog at 8000 and closes it at 9900.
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
    // Node and buffers get the same settings. drawTerrain sets the node's first material once and
    // draws all the buffers with it, so buffers with differing materials would not show their
    // differences.
    for (irr::u32 i = 0; i < terrainNode_->getMaterialCount(); ++i) setUp(terrainNode_->getMaterial(i));
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
        setUp(buffer->getMaterial());
        // Kept on the graphics card until the next mesh arrives, instead of being sent every frame.
        buffer->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
        buffer->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    }
}

// The flags and the status start afresh in each frame, while heading, position and altitude keep
// their last values when no record is there. The picture then stays where it was instead of
// jumping to zero.
void Map3D::readOwnState() {
    SensorManager* sensors = context_->sensorManager.get();
    hasAttitude_ = false;
    attitudeFailed_ = false;
    status_ = 0;
    if (!sensors) return;
    const OwnShip& ship = sensors->getOwnShip();
    if (const Heading_Data* h = ship.heading().record()) heading_ = h->heading;
    // A routed source keeps the attitude view even when it hands out no record (a replay without its file, a
    // link gone quiet): the view then stays level under the flag instead of falling back to the orbit of the
    // aircraft model, which would look like a picture drawn from data.
    if (ship.attitude().routed()) {
        hasAttitude_ = true;
        const Attitude_Data* usable = ship.attitude().usable();
        attitudeFailed_ = usable == nullptr;
        attitude_ = usable ? usable->rotation : Matrix3x3::rotationAboutY(toRadians(heading_));
    }
    if (const Position_Data* p = ship.position().record()) {
        longitude_ = p->longitude;
        latitude_ = p->latitude;
    }
    if (const Altitude_Data* alt = ship.altitude().record()) altitude_ = alt->altitude;
    // The worst level among the routed sources decides: 0 for none, 1 for MAYBE_WRONG, 2 for
    // WRONG. A doubtful position together with a wrong altitude gives 2, and the loop can stop
    // there because nothing ranks higher. Sources that are not routed do not count.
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
    // This comes first because setSceneVisible reads pilotView_ to decide whether the aircraft
    // model is shown.
    pilotView_ = usesPilotView(hasAttitude_, zoomOffset_, cameraBaseDistance_, settings_.planeWidth);
    setSceneVisible(true);
    const vector3df euler = hasAttitude_ ? toEulerDegrees(attitude_) : vector3df(0, 0, 0);
    // The own aircraft stays at x = 0 and z = 0, and only its height changes. Movement over the
    // ground is shown by shifting the surroundings, as drawTerrain does, which keeps the float
    // coordinates small.
    const vector3df own(0, static_cast<irr::f32>(altitude_), 0);
    if (!pilotView_) {
        const Vector3d p = orbitCameraPosition(elevation_ + dragElevation_, azimuth_ + dragAzimuth_, heading_,
                                               zoomOffset_ + cameraBaseDistance_, altitude_);
        // Without an attitude the model keeps the rotation it had last.
        if (hasAttitude_) planeNode_->setRotation(euler);
        planeNode_->setPosition(own);
        camera_->setPosition(
            vector3df(static_cast<irr::f32>(p.X), static_cast<irr::f32>(p.Y), static_cast<irr::f32>(p.Z)));
        camera_->setRotation(vector3df(0, 0, 0));
        camera_->setUpVector(vector3df(0, 1, 0));
        camera_->setTarget(own);
        return;
    }
    // The columns of the rotation matrix are the aircraft's own axes in world coordinates: the
    // third points ahead, the second up. For an identity matrix these are (0, 0, 1) and (0, 1, 0).
    const Vector3d forward = Matrix3x3::getThirdColumn(attitude_);
    const Vector3d up = Matrix3x3::getSecondColumn(attitude_);
    camera_->setPosition(own);
    camera_->setRotation(euler);
    // The target is a point and not a direction, so the forward axis is added to the own position.
    // The up vector below carries the bank; with a fixed (0, 1, 0) the horizon would stay level in
    // a turn.
    camera_->setTarget(own + vector3df(static_cast<irr::f32>(forward.X), static_cast<irr::f32>(forward.Y),
                                       static_cast<irr::f32>(forward.Z)));
    camera_->setUpVector(
        vector3df(static_cast<irr::f32>(up.X), static_cast<irr::f32>(up.Y), static_cast<irr::f32>(up.Z)));
}

// Works from longitude_ and latitude_, so readOwnState has to run before it in the frame.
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
    // Each list also holds the colours that are painted below, compared without alpha, so a part
    // coloured in one frame is found again in the next. A part painted 0xfffe0000 matches 0xfe0000
    // and can return to white once the status is 0. A new status colour must be added to its list,
    // or the parts would stay stuck in it.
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
    // The mesh is placed by the offset of its centre from the own position, so one mesh serves for
    // many frames while the aircraft moves across it.
    terrainNode_->setPosition(
        getLocalOffset(longitude_, latitude_, terrainCentreLongitude_, terrainCentreLatitude_, 0.0f));
    driver_->setAllowZWriteOnTransparent(true);
    terrainNode_->OnAnimate(device_->getTimer()->getTime());
    // OnAnimate does nothing for an invisible node, and this one stays invisible. Without this
    // call the world matrix set below would be that of the previous position.
    terrainNode_->updateAbsolutePosition();
    driver_->setTransform(irr::video::ETS_PROJECTION, camera_->getProjectionMatrix());
    driver_->setTransform(irr::video::ETS_VIEW, camera_->getViewMatrix());
    driver_->setTransform(irr::video::ETS_WORLD, terrainNode_->getAbsoluteTransformation());
    driver_->setMaterial(terrainNode_->getMaterial(0));
    irr::scene::IMesh* mesh = terrainNode_->getMesh();
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) driver_->drawMeshBuffer(mesh->getMeshBuffer(i));
}

void Map3D::visitElement(IChartElement* element, irr::s32 index) {
    const int typeIndex = static_cast<int>(element->getType());  // the type may come from a damaged record
    // This happens before the type is checked, so an element that has no renderer still counts
    // towards the safe altitude.
    safeAltitude_.add(*element);
    if (!renderers_ || typeIndex < 0 || typeIndex >= kChartElementTypeCount || !renderers_[typeIndex]) return;
    // renderNode reads this index when the renderer draws models through it, so it is set before
    // render3D. While recording, a single renderer that is not reusable marks the whole walk as
    // not reusable.
    visitedIndex_ = index;
    if (recordModels_ && !renderers_[typeIndex]->isRender3DReusable()) walkReusable_ = false;
    renderers_[typeIndex]->render3D(element, this, index);
}

void Map3D::render(irr::core::recti& viewport) {
    viewport_ = viewport;
    chart_ = context_->getChart();
    dotCount_ = 0;
    dotPositions_.clear();

    driver_->draw2DRectangle(SColor(settings_.backgroundColor), viewport);
    driver_->setViewPort(viewport);
    sceneManager_->setAmbientLight(irr::video::SColorf(0.5f, 0.5f, 0.5f, 1.0f));
    irr::scene::ICameraSceneNode* previousCamera = sceneManager_->getActiveCamera();
    // Changing the active camera makes the scene manager release the old one. The reference taken
    // here keeps it alive until it is put back at the end.
    if (previousCamera) previousCamera->grab();
    // The height is held at 1 or more, so a collapsed viewport does not cause a division by zero.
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

    // The camera goes first: its render() updates its matrices and hands projection and view to
    // the driver, replacing the identity matrices set above. The culling test and the later draws
    // depend on them.
    renderNode(camera_);
    // Rendering the light node adds a light to the driver each time, so the lights of the last
    // frame are cleared first or they would pile up.
    driver_->deleteAllDynamicLights();
    driver_->setAmbientLight(sceneManager_->getAmbientLight());
    renderNode(light_);
    renderNode(skyNode_);

    // The reset has to come before the chart walk, because visitElement adds each element to this
    // value.
    safeAltitude_.reset(terrainHeight_);
    drawTerrain();

    drawChartElements();
    drawLabels();

    if (ProcedureManager* procedures = context_->procedureManager.get()) {
        IProcedure* procedure = procedures->getCurrentProcedure();
        if (procedure && procedure->getKind() != kNullProcedure) drawPath(*procedure);
    }

    // With the depth buffer cleared, traffic and the own aircraft appear in front of terrain and
    // chart elements, even when a hill lies between them and the camera.
    driver_->clearZBuffer();
    drawTraffic();
    if (!pilotView_) renderNode(planeNode_);
    Map3DBars bars(barInputs());
    // The overlay is drawn while this view's camera and viewport are still in force. The tapes
    // wait until the previous camera and the full-screen viewport are back.
    if (pilotView_) bars.drawPilotOverlay();

    setSceneVisible(false);
    checkInactivity();
    sceneManager_->setActiveCamera(previousCamera);
    if (previousCamera) previousCamera->drop();
    driver_->setViewPort(irr::core::recti(0, 0, screenWidth_, screenHeight_));
    bars.drawTapes();
    // Kept for two uses: getReadouts hands them out, and the next frame passes them to the bars as
    // the previous readouts.
    trackReadouts_ = bars.getTrackReadouts();
}

// Appends to the list without clearing it, so several sources can fill one list. The rectangles
// are those of the last finished frame.
void Map3D::getReadouts(std::vector<irr::core::recti>& out) const {
    out.insert(out.end(), trackReadouts_.begin(), trackReadouts_.end());
}

// Preset 0 returns to the configured switches, and an unknown number changes nothing. The values
// of the others are given by position, so a field inserted into or moved within Map3DSwitches
// would shift their meaning. Only switches_ is written; drawTerrain reads it on each frame and so
// follows the change at the next one.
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
