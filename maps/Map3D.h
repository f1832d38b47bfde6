#pragma once
// The 3D synthetic view: terrain around the own aircraft with fog and a sky, the chart elements as 3D symbols
// and labels, the current procedure's route, traffic, the own aircraft model and the flight-display bars.
// Its scene nodes are created invisible and are animated, registered and rendered by hand inside the panel's
// viewport, so several panels share one scene manager.
//
// While a frame runs, the chart element renderers draw into the view through getAltitude, getPosition,
// addLabel and renderNode, and read getSight and getSwitches.

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "maps/ElementGrid.h"
#include "maps/Map3DBars.h"
#include "maps/SafeAltitude.h"
#include "maps/TileCover.h"
#include "ui/IPanel.h"
#include "ui/LabelAtlas.h"

#include <irrlicht.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace altivue {

class IArea;
class IChart;
class IChartElement;
class IChartElementRenderer;
class IProcedure;
class Map3DFactory;
class MapContext;
class Renderer2D;
class SkinFrame;
struct RoutePoint;

// The nine chart layer switches of the 3D view, named by their configuration keys.
struct Map3DSwitches {
    std::uint8_t terrain = 1;  // terrain and obstacles
    std::uint8_t lowObstacles = 0;
    std::uint8_t privateAirports = 0;
    std::uint8_t heliports = 0;
    std::uint8_t glider = 0;  // ultralight and glider fields
    std::uint8_t closed = 0;  // closed airports
    std::uint8_t lowIFR = 1;
    std::uint8_t highIFR = 0;
    std::uint8_t standAlone = 0;

    bool operator==(const Map3DSwitches& other) const;
    bool operator!=(const Map3DSwitches& other) const { return !(*this == other); }
};

// Everything a view is built from (the factory's loaded values).
struct Map3DSettings {
    double sight = 25000.0;    // metres
    float planeWidth = 20.0f;  // metres: span of the aircraft model
    irr::u32 backgroundColor = 0xff000000;
    irr::u32 defaultLabelColor = 0xffffffff;
    bool useSkyBox = false;
    Map3DBarSettings bars;
    Map3DSwitches switches;
};

// A label queued by a renderer for this frame.
struct Label3D {
    std::string text;
    double longitude = 0.0;
    double latitude = 0.0;
    double labelAltitude = 0.0;   // metres: where the label is drawn
    double anchorAltitude = 0.0;  // metres: where the stalk ends
    irr::s32 yOffset = 0;         // pixels added to the label's screen y
    bool stalk = false;
    bool hasTextColor = false;
    bool background = false;
    irr::video::SColor textColor;
    bool hasBackgroundColor = false;
    irr::video::SColor backgroundColor;
    double distance = 0.0;  // metres from the own aircraft
    // The text widened and measured with `measuredWith`, kept while the text and the font stay.
    std::wstring wideText;
    irr::core::dimension2du textSize;
    const irr::gui::IGUIFont* measuredWith = nullptr;
};

class Map3D : public IPanel {
public:
    Map3D(MapContext* context, const Map3DSettings& settings);
    ~Map3D() override;
    Map3D(const Map3D&) = delete;
    Map3D& operator=(const Map3D&) = delete;

    // IPanel
    void onPageChanged() override;
    void onChartElementsChanged() override {
        elementGrid_.markStale();
        walkCurrent_ = false;
    }
    void onProcedureChanged() override { walkCurrent_ = false; }
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "3D-Map"; }
    void hideControls() override;
    void onTerrainMeshReleased() override;
    void onTerrainMeshReady() override;
    void onProcedurePathReleased() override;
    void onProcedurePathReady() override;
    void applyPreset(int preset) override;
    void getReadouts(std::vector<irr::core::recti>& out) const override;

    // --- What the chart element renderers use while render3D runs (main thread, during this frame only).
    // Own altitude in metres, as read at the start of this frame.
    double getAltitude() const { return altitude_; }
    // Own longitude (X) and latitude (Y) in degrees.
    Vector2d getPosition() const { return Vector2d(longitude_, latitude_); }
    // Queues a label for this frame under the key -round(distance in feet); a label of the same key replaces
    // the queued one. A null colour is "not given".
    void addLabel(const std::string& text, irr::s32 yOffset, bool stalk, const irr::video::SColor* textColor,
                  bool background, const irr::video::SColor* backgroundColor, double longitude, double latitude,
                  double labelAltitude, double anchorAltitude, double distance);
    // Animates the node with the engine timer's time and renders it at once with the panel's camera and
    // transforms in force. The node is not left in the scene manager's render lists.
    void renderNode(irr::scene::ISceneNode* node);
    // Sight distance in metres (key Sight).
    double getSight() const { return settings_.sight; }
    // The layer switches in force.
    const Map3DSwitches& getSwitches() const { return switches_; }
    MapContext* getContext() const { return context_; }
    // The panel's camera; the active camera while the frame runs.
    irr::scene::ICameraSceneNode* getCamera() const { return camera_; }
    // Screen position (relative to the panel's viewport) of a point in the scene; false when it lies behind
    // the camera.
    bool projectToScreen(const irr::core::vector3df& point, irr::core::vector2di& screen) const;

    // --- The rest of the panel, also open to tests.
    const Map3DSettings& getSettings() const { return settings_; }
    // The labels queued for this frame by key (the last queued of each key).
    std::map<irr::s32, Label3D> getLabels() const;
    // Labels drawn by the last frame (queued, in front, on the panel and not left out as crowded).
    std::size_t getDrawnLabelCount() const { return drawnLabels_; }
    // Chart element walks made so far: a frame whose walk inputs are those of the last walk makes none.
    std::uint64_t getWalkCount() const { return walks_; }
    bool isPilotView() const { return pilotView_; }
    double getHeading() const { return heading_; }
    double getZoomOffset() const { return zoomOffset_; }
    float getElevation() const { return elevation_; }
    float getAzimuth() const { return azimuth_; }
    float getDragAzimuth() const { return dragAzimuth_; }
    bool areControlsVisible() const { return controlsVisible_; }
    double getMinimumSafeAltitude() const { return safeAltitude_.metres(); }
    irr::scene::IMeshSceneNode* getPathNode() const { return pathNode_; }
    irr::scene::IMeshSceneNode* getAircraftNode() const { return planeNode_; }
    irr::gui::IGUIWindow* getOptionsWindow() const { return optionsWindow_; }
    irr::gui::IGUIButton* getButton(int index) const { return buttons_[index]; }
    irr::gui::IGUICheckBox* getOptionBox(int index) const { return optionBoxes_[index]; }
    // Route dots drawn in the last frame, in drawing order (scene positions).
    int getDotCount() const { return dotCount_; }
    const std::vector<irr::core::vector3df>& getDotPositions() const { return dotPositions_; }

    // Takes a terrain mesh centred on a position, with the terrain manager's height (metres) and flag of a
    // mesh not fit for drawing (sea level or no data), and sets up its node, materials and fog.
    void setTerrainMesh(irr::scene::IMesh* mesh, const Vector2d& centre, double radius, double height, bool unusable);
    // Route dots of a procedure around the own position; public for tests.
    void drawRoute(const IProcedure& procedure);
    // Labels, and the tapes' frames, draw from atlases of the skin font's page and their frame through the 2D
    // renderer's batch where the font allows; off, they draw with the font's and the frames' own 2D calls
    // (public for tests).
    void setAtlasDrawing(bool on) { atlasDrawing_ = on; }

    // Button indices: "+", "Center", "-", "Options", "Help".
    enum Button { kZoomIn = 0, kCenter, kZoomOut, kOptions, kHelp, kButtonCount };
    // Options window buttons.
    enum OptionsButton { kOptionsCancel = 0, kOptionsHelp, kOptionsOk, kOptionsButtonCount };
    static constexpr int kSwitchCount = 9;

private:
    // What the bars read of this view for the frame being drawn.
    Map3DBarInputs barInputs();

    void buildScene();
    void buildControls();
    void readOwnState();
    void placeCamera();
    void setSceneVisible(bool on);
    void setStatusColor();
    void computeQueryRect();
    void drawTerrain();
    void visitElement(IChartElement* element, irr::s32 index);
    // What the chart element renderers read of this frame besides the camera: a walk over the elements in
    // range gives the same labels, models and safe altitude while these stay the same.
    struct WalkInputs {
        const IChart* chart = nullptr;
        std::uint64_t grid = 0;  // the element grid's build
        double longitude = 0.0, latitude = 0.0, altitude = 0.0, terrainHeight = 0.0;
        Map3DSwitches switches;
        bool metric = false;
        // The current procedure's destination, which the renderers show as a target.
        std::uint32_t targetType = 0;
        std::int32_t targetIndex = 0;
        bool operator==(const WalkInputs& other) const;
    };
    // Queues the labels and draws the models of the chart elements in range: walks them when an input changed
    // since the last walk, else keeps its labels and revisits only the elements whose renderers drew models.
    void drawChartElements();
    void walkChartElements();
    WalkInputs walkInputs() const;
    WalkInputs walked_;
    bool walkCurrent_ = false;
    bool walkReusable_ = false;  // every renderer of the last walk keeps its output for the same inputs
    bool walking_ = false;
    std::uint64_t walks_ = 0;
    bool recordModels_ = false;  // a walk runs: renderNode notes the element being visited
    irr::s32 visitedIndex_ = 0;
    std::vector<irr::s32> modelElements_;  // elements whose renderers drew models in the last walk
    double walkedSafeAltitude_ = 0.0;
    void drawLabels();
    // A queued label where this frame shows it.
    struct ShownLabel {
        const Label3D* label = nullptr;
        irr::core::vector2di s1, s2;  // the label's point and the element's, on the panel
        irr::s32 a = 0;               // the label's rise
        irr::video::SColor textColor, plateColor;
        const std::wstring* text = nullptr;
        irr::core::dimension2du size;
        irr::core::recti box, textBox;  // the plate and the text in it
        bool onView = false, viaAtlas = false;
        bool crowded = false;  // nearer labels would cover most of its plate
    };
    // False when the label is not shown (behind the camera, or under a bar).
    bool placeLabel3D(Label3D& label, irr::gui::IGUIFont* font, ShownLabel& shown);
    // With an atlas (inside the renderer's batch), `filter` is the renderer's texture filter for the stalk.
    void drawLabel3D(const ShownLabel& shown, irr::gui::IGUIFont* font, LabelAtlas* atlas,
                     const irr::video::SMaterialLayer* filter);
    std::vector<ShownLabel> shownLabels_;
    // The chart's elements by position.
    ElementGrid elementGrid_;
    CoverMask labelMask_;  // the plates of the nearer labels shown
    std::size_t drawnLabels_ = 0;
    void drawPath(const IProcedure& procedure);
    void drawRouteLeg(const RoutePoint& from, const RoutePoint& to, int limit, int& counter);
    void setRouteDotColor(const RoutePoint& p, const RoutePoint& q);
    void drawRouteDot(const irr::core::vector3df& position, double course);
    irr::core::vector3df toLocal(const RoutePoint& point, bool atZero) const;
    void drawTraffic();
    void checkInactivity();
    void showControls();
    void layoutButtons();
    bool onButton(irr::gui::IGUIElement* caller);
    bool onMouse(const irr::SEvent::SMouseInput& mouse);
    void openOptions();
    bool guiHasFocus() const;

    Map3DSettings settings_;
    MapContext* context_;
    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    irr::scene::ISceneManager* sceneManager_;
    irr::gui::IGUIEnvironment* guiEnvironment_;
    irr::scene::ISceneCollisionManager* collisionManager_;
    Renderer2D* renderer2D_;

    irr::scene::IMesh* planeMesh_ = nullptr;
    irr::scene::IMeshSceneNode* planeNode_ = nullptr;
    irr::scene::ICameraSceneNode* camera_ = nullptr;
    irr::scene::ILightSceneNode* light_ = nullptr;
    irr::scene::ISceneNode* skyNode_ = nullptr;
    irr::scene::IMesh* dotMesh_ = nullptr;
    irr::scene::IMeshSceneNode* dotNode_ = nullptr;
    irr::scene::IMeshSceneNode* pathNode_ = nullptr;
    double pathOriginLongitude_ = 0.0;
    double pathOriginLatitude_ = 0.0;
    irr::video::ITexture* whiteTexture_ = nullptr;

    irr::gui::IGUIButton* buttons_[kButtonCount] = {};
    bool controlsVisible_ = false;
    bool dragging_ = false;
    irr::s32 lastDragX_ = -1;
    irr::s32 lastDragY_ = -1;
    float elevation_ = 0.0f;
    float azimuth_ = 0.0f;
    double zoomOffset_;
    std::int64_t lastInteraction_ = 0;
    irr::core::recti optionsRect_;
    irr::gui::IGUIWindow* optionsWindow_ = nullptr;
    irr::gui::IGUIStaticText* optionsTitle_ = nullptr;
    irr::gui::IGUICheckBox* optionBoxes_[kSwitchCount] = {};
    irr::gui::IGUIButton* optionsButtons_[kOptionsButtonCount] = {};

    float cameraBaseDistance_;
    float planeScale_ = 1.0f;
    double dotSpacing_;
    irr::core::recti viewport_{0, 0, 10, 10};
    // Where the labels of a frame may not go and their stalks are cut: the bars drawn over them (viewport
    // coordinates).
    std::vector<irr::core::recti> labelKeepOut_;
    // The track bar and its lines as last drawn (screen coordinates).
    std::vector<irr::core::recti> trackReadouts_;
    double west_ = 0.0, north_ = 0.0, east_ = 0.0, south_ = 0.0;
    double lonSpan_ = 0.0, latSpan_ = 0.0;
    irr::s32 screenWidth_;
    irr::s32 screenHeight_;
    double heading_ = 0.0;
    double altitude_ = 0.0;
    double longitude_ = 9.1;
    double latitude_ = 48.52;
    bool hasAttitude_ = false;  // a source is routed to the attitude
    // The attitude record is missing, not GOOD or stale: the view stays level and the horizon is flagged.
    bool attitudeFailed_ = false;
    Matrix3x3 attitude_;
    int status_ = 0;  // 0 good, 1 uncertain, 2 wrong
    IChart* chart_ = nullptr;
    float dragElevation_ = 0.0f;
    float dragAzimuth_ = 0.0f;
    IChartElementRenderer** renderers_ = nullptr;

    irr::video::ITexture* trafficTexture_ = nullptr;
    irr::scene::IMesh* trafficMesh_ = nullptr;
    irr::scene::IMeshSceneNode* trafficNode_ = nullptr;
    float trafficBox_[6] = {0, 0, 0, 1, 1, 1};
    bool pilotView_ = true;
    irr::video::ITexture* aircraftSymbolTexture_ = nullptr;
    irr::video::ITexture* roundlineTexture_ = nullptr;
    irr::video::ITexture* speedBarTexture_ = nullptr;
    irr::video::ITexture* pointerTexture_ = nullptr;

    irr::scene::IMeshSceneNode* terrainNode_ = nullptr;
    double terrainCentreLongitude_ = 0.0;
    double terrainCentreLatitude_ = 0.0;
    double terrainHeight_ = 0.0;
    bool terrainUnusable_ = true;
    SafeAltitude safeAltitude_;

    // The labels queued since the walk began, in slots kept with their strings' storage and measured text from
    // walk to walk (a walk of thousands of labels allocates nothing once the view has seen as many), and their
    // drawing order: by key, farthest first, the last queued of each key.
    std::vector<Label3D> labelSlots_;
    std::size_t queuedLabels_ = 0;
    std::vector<std::pair<irr::s32, std::uint32_t>> labelOrder_;  // key, slot
    bool labelsOrdered_ = true;
    bool revisiting_ = false;  // the last walk's labels stand: the models alone are drawn again
    void clearLabels();
    void orderLabels();
    irr::s32 vertexAlphaMaterial_ = 0;
    irr::s32 terrainMaterial_ = 0;
    irr::s32 solidMaterial_ = 0;
    SkinFrame* barFrame_ = nullptr;
    SkinFrame* valueFrame_ = nullptr;
    SkinFrame* infoFrame_ = nullptr;
    SkinFrame* labelFrame_ = nullptr;
    LabelAtlasCache labelAtlases_;
    CaptionCache captionCache_;
    bool atlasDrawing_ = true;
    // Material of the atlas's quads; with a shader it multiplies the texel by the whole vertex colour, so
    // that fading labels draw from the atlas too (the engine's fixed material takes only the texel's alpha).
    irr::s32 labelMaterial_ = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    bool labelMaterialFades_ = false;

    bool touchDown_[2] = {false, false};
    irr::core::vector2di touchPoint_[2];
    double pinchStartDistance_ = 0.0;
    double pinchStartZoom_ = 0.0;
    bool singleTouch_ = true;
    irr::s32 pressX_ = 0;
    irr::s32 pressY_ = 0;
    bool tapTurnEnabled_ = false;

    Map3DSwitches switches_;  // in force; settings_.switches keeps the configured ones
    int dotCount_ = 0;
    std::vector<irr::core::vector3df> dotPositions_;
};

// Sets one engine material flag on every material of a scene node.
void setNodeMaterialFlag(irr::scene::ISceneNode* node, irr::video::E_MATERIAL_FLAG flag, bool value);

}  // namespace altivue
