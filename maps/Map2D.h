#pragma once
// The 2D moving map: a north-up equirectangular map centred on the own position. It draws background chart
// tiles, terrain shading, chart elements through their renderers layer by layer with labels, procedures,
// traffic, the selected element and the own aircraft. Chart elements are drawn either directly each frame or
// into a grid of render-to-texture tiles about twice the viewport that follow panning without redrawing;
// both ways are time-sliced. The user pans, zooms, selects elements and switches layers.
//
// Every drawing and projection operation takes a tile flag (MapTarget): kMapView is the panel's viewport,
// kMapTile the render-to-texture tile being drawn. Screen points are pixels from the target's top-left.

#include "maps/ElementMemo.h"
#include "maps/IChartElementRenderer.h"
#include "maps/LabelDensity.h"
#include "maps/LabelPlacer.h"
#include "maps/MapLabels.h"
#include "maps/TileCover.h"
#include "ui/IPanel.h"
#include "ui/LabelAtlas.h"
#include "ui/LabelImageCache.h"
#include "ui/Renderer2D.h"

#include <irrlicht.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace altivue {

class IArea;
class IChart;
class IChartElement;
class IMapProcedures;
class IProcedure;
class MapContext;
class Renderer2D;
class SkinFrame;
class Map2DFactory;

// The layer switches of the map, in preset order (index 0 to 14).
struct MapLayerFlags {
    static constexpr int kCount = 15;
    bool terrainEnable = true;
    bool lowObstacles = false;
    bool chartElements = true;
    bool descriptions = true;
    bool privateAirports = false;
    bool heliports = false;
    bool glider = false;
    bool closed = false;
    bool succeedingProcedures = true;
    bool lowIFR = true;
    bool highIFR = false;
    bool airspaces = true;
    bool irrelevant = false;
    bool marks = false;
    bool airways = false;

    bool& at(int index);
    bool operator==(const MapLayerFlags& other) const;
};

// The background chart kinds (bgType).
enum MapBackground : int { kBackgroundVfr = 0, kBackgroundLowIfr = 1, kBackgroundHighIfr = 2, kBackgroundNone = 3 };

// The configuration the factory hands to a new map.
struct Map2DSettings {
    double mapElementSize = 0.05;     // fraction of the screen height
    double maxElementDrawArea = 4.0;  // view-area units
    int backgroundKind = kBackgroundVfr;
    double planeSize = 0.1;  // fraction of the screen height
    bool drawNose = true;
    int noseLength = 10;  // NM
    bool transparency = false;
    int transparencyValue = 128;
    bool useRTT = false;
    MapLayerFlags layers;
    int airspacesBelow = 10000;  // feet
};

// West, north, east, south in degrees.
struct GeoBounds {
    double west = 0, north = 0, east = 0, south = 0;
};

class Map2D : public IPanel {
public:
    // Starting view: the centre and 0.75 degree of latitude over the screen height.
    static constexpr double kStartLongitude = 9.1;
    static constexpr double kStartLatitude = 48.52;
    static constexpr double kScreenMetresAtStart = 83396.20525904474;
    static constexpr double kMetresPerDegree = 111194.940345393;
    static constexpr double kMinViewArea = 0.00056;
    static constexpr double kMaxViewArea = 200.0;
    static constexpr double kZoomStep = 1.5;
    static constexpr std::int64_t kControlsTimeoutMs = 5000;

    Map2D(MapContext* context, const Map2DSettings& settings);
    ~Map2D() override;
    Map2D(const Map2D&) = delete;
    Map2D& operator=(const Map2D&) = delete;

    // IPanel.
    void onPageChanged() override;
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "2D-Map"; }
    void onChartElementsChanged() override;
    void onProcedureChanged() override;
    void hideControls() override;
    void onTerrainShadingReady(const Vector2d& first, const Vector2d& second, irr::video::IImage* image,
                               bool flat) override;
    void applyPreset(int preset) override;
    // While tiles are built, those in view redrawn in full, a rebuild or redraw is due, or label images are made.
    bool isDrawingUnfinished() const override;

    // Projection.
    irr::core::vector2df geoToScreenF(int tileFlag, double longitude, double latitude) const;
    // geoToScreenF rounded half away from zero.
    irr::core::vector2di geoToScreen(int tileFlag, double longitude, double latitude) const;
    // (longitude, latitude) of a point of the target.
    Vector2d screenToGeo(const irr::core::vector2df& point, int tileFlag) const;
    // Whether the point lies within the target's margin bounds widened by the margins (degrees).
    bool isInView(int tileFlag, double longitude, double latitude, double longitudeMargin, double latitudeMargin) const;
    static bool liesWithin(const GeoBounds& bounds, double longitude, double latitude, double longitudeMargin,
                           double latitudeMargin);

    // Drawing helpers of the renderers.
    // The texture centred on the position, its longer side round(S x sizeFraction), with the aspect of the
    // nominal size (null: the texture's own size).
    void drawImageAt(irr::video::ITexture* texture, int tileFlag, const irr::core::dimension2du* nominalSize,
                     double longitude, double latitude, double sizeFraction);
    // Whether the view point lies inside the viewport and within S / 2 of the segment.
    bool isNearSegment(const irr::core::vector2df& from, const irr::core::vector2df& to,
                       const irr::core::vector2di& point) const;
    // A line: textured (width <= 0: the texture's height) or plain; with arrow, the one-way arrow at its middle.
    void drawLine(const irr::core::vector2df& from, const irr::core::vector2df& to, irr::video::ITexture* texture,
                  irr::video::SColor color, int tileFlag, irr::s32 width, bool arrow, irr::f32 centreFraction);
    // Text whose point `anchor` (fractions of its box) lies on (x, y), on a label frame when background is
    // given. flags bit 0: tile. fontSet 1: the screen's bold set, 0 the plain one.
    void drawText(const std::string& text, irr::s32 x, irr::s32 y, irr::video::SColor color, int flags,
                  const irr::core::vector2df& anchor, irr::s32 fontSizeOffset, const irr::video::SColor* background,
                  int fontSet);
    // Own altitude in metres: the altitude record, else the GPS altitude of the same sensor, else 0.
    double getAltitude() const;

    // Labels.
    LabelBox* getLabel(std::int32_t elementIndex);
    // Places a new label box for the text whose anchor point lies on (x, y) of the target.
    LabelBox* createLabel(std::int32_t elementIndex, const std::string& text, int tileFlag, irr::s32 fontSizeOffset,
                          const irr::core::vector2df& anchor, irr::f32 x, irr::f32 y);
    void drawLabelAt(const std::string& text, const LabelBox& box, irr::video::SColor color, int tileFlag,
                     irr::s32 fontSizeOffset, const irr::video::SColor* background);
    LabelCache& getLabelCache() { return labels_; }
    // Forgets every placed label (the zoom or the data changed): the next passes place them anew.
    void clearLabels();
    // Whether the tiles' labels are placed by the worker (on unless turned off, with render-to-texture):
    // the same boxes as placed on the display thread, in the same order.
    void setLabelWorker(bool on);
    // Whether tile passes leave out the symbols and labels that later labels hide completely (on unless
    // turned off); the tiles' pixels are the same either way.
    void setSkipHidden(bool skip) { skipHidden_ = skip; }
    // Whether tile passes leave out the labels of crowded cells (LabelDensity.h; on unless turned off).
    void setLabelDensityCap(bool on) {
        capLabels_ = on;
        clearLabels();
    }
    const LabelDensity& getLabelDensity() const { return labelDensity_; }
    // Symbols and labels left out as hidden since the last call.
    long takeSkippedDraws() { return cover_.takeSkipped(); }
    const LabelImageCache& getLabelImages() const { return labelImages_; }

    // Plain values read by the renderers.
    double getViewArea() const { return viewArea_; }
    irr::s32 getElementSize() const { return elementSize_; }
    irr::s32 getPlaneSize() const { return planeSize_; }
    // Where the centre's selection named its element at the last frame (screen coordinates); empty without.
    const irr::core::recti& getSelectionNameBox() const { return selectionNameBox_; }
    void getReadouts(std::vector<irr::core::recti>& out) const override;
    double getScale() const { return scale_; }
    irr::s32 getViewportWidth() const { return viewport_.getWidth(); }
    irr::s32 getViewportHeight() const { return viewport_.getHeight(); }
    // Width and height of the target: the viewport, or the square tile.
    irr::core::dimension2di getTargetSize(int tileFlag) const;
    int getBackgroundKind() const { return backgroundKind_; }
    const MapLayerFlags& getLayerFlags() const { return layers_; }
    int getAirspacesBelow() const { return airspacesBelow_; }
    Renderer2D* getRenderer2D() const;
    irr::video::IVideoDriver* getDriver() const { return driver_; }
    MapContext* getContext() const { return context_; }
    IChart* getChart() const;
    // Bounds of the target (view or tile being drawn), and the same widened by S pixels.
    const GeoBounds& getBounds(int tileFlag) const { return tileFlag ? tileBounds_ : bounds_; }
    const GeoBounds& getMarginBounds(int tileFlag) const { return tileFlag ? tileMarginBounds_ : marginBounds_; }

    // View state.
    Vector2d getCentre() const { return centre_; }
    void setCentre(const Vector2d& centre) { centre_ = centre; }
    Vector2d getPanOffset() const { return panOffset_; }
    void setPanOffset(const Vector2d& offset) { panOffset_ = offset; }
    Vector2d getSpans() const { return spans_; }
    bool getUseRTT() const { return useRTT_; }
    int getNoseLength() const { return noseLength_; }
    // Zoom by one step (the "+" and "-" buttons); false when the step was undone at a limit.
    bool zoomIn();
    bool zoomOut();
    // Sets the scale (pixels per metre) and recomputes spans, bounds and view area; the step is undone and
    // false returned when the view area would leave [kMinViewArea, kMaxViewArea].
    bool setScaleChecked(double scale);
    void setScale(double scale);
    void computeSpans();
    void computeBounds();
    void computeViewArea();

    // Selection (best first) and the element at the selection cursor, -1 for none.
    const std::vector<std::int32_t>& getSelection() const { return selection_; }
    std::int32_t getSelectedIndex() const;
    bool areControlsShown() const { return controlsShown_; }
    // Touches of the first two fingers (screen pixels): a pinch of both zooms at half the finger rate. The
    // engine delivers the first finger also as mouse events.
    enum TouchPhase { kTouchDown, kTouchMoved, kTouchUp };
    void onTouch(int id, TouchPhase phase, const irr::core::vector2di& point);
    void showControls();

    // The shading image in use, or the spare one handed to the next shading request.
    irr::video::IImage* getShadingImage(bool spare) const { return shadingImages_[spare ? 1 : 0]; }

    // Render-to-texture state.
    bool isRebuildRequested() const { return rebuildRequested_; }
    bool areTilesComplete() const { return tilesComplete_; }
    // Shown tiles with less detail, or those of them the view meets: a new grid's off the view, after a zoom all.
    int countCoarseTiles(bool inView = false) const;
    void setCoarseFirst(bool on) { coarseFirst_ = on; }
    bool isRedrawRequested() const { return redrawRequested_; }
    void requestRedraw() { redrawRequested_ = true; }
    const GeoBounds& getGridBounds() const { return gridBounds_; }  // of the grid shown
    int getTileRebuildCount() const { return tileRebuilds_; }       // tile rebuilds started (prepareTiles)
    // Pixels of the view that neither the grid shown nor the finished tiles of the grid being built cover,
    // counted on a lattice of `step` pixels (each point stands for step^2); `extent`, when given, receives
    // their bounding rectangle.
    long countTilelessPixels(irr::s32 step = 8, irr::core::rectf* extent = nullptr) const;
    // Of those, the pixels that show only the background at the last frame: all of them unless the dots
    // that stand in for the tiles there (on unless turned off) were all drawn.
    long countUncoveredPixels(irr::s32 step = 8) const;
    // Pixels of the view the grid being built has not drawn yet (0 once complete): the grid before, or dots.
    long countPixelsAwaitingTiles(irr::s32 step = 8) const;
    void setCoarseFill(bool on) { coarseFill_ = on; }
    long getCoarseDots() const { return coarseDots_; }  // drawn at the last frame where no tile covers the view
    // The side of a tile in pixels: the texture size computed for the screen, at most kMaxTileSize.
    irr::s32 getTileSize() const { return tileSize_; }
    static constexpr irr::s32 kMaxTileSize = 512;  // the tiles a pan needs next come within a few frames
    irr::video::ITexture* getTile(int row, int column) const;

    // Element pass, callable by tests and benchmarks: starts a pass over the target, continues it for at
    // most the budget (seconds, the renderer's work on the pixels covered included), ends it.
    // drawElementsTimed answers true when the pass finished.
    void beginElements(int tileFlag);
    bool drawElementsTimed(int tileFlag, double budget);
    void endElements(int tileFlag);
    // Element indices of the last pass by layer key.
    const std::map<irr::s32, std::vector<std::int32_t>>& getLayers() const { return layerMap_; }

    // The procedures seam; the map does not own it. Null: no procedures.
    void setProcedures(IMapProcedures* procedures) { procedures_ = procedures; }
    // Where the background chart tiles come from: the texture of an area for a background kind, or null.
    using BackgroundSource = std::function<irr::video::ITexture*(int kind, std::int32_t area)>;
    void setBackgroundSource(BackgroundSource source) { backgroundSource_ = std::move(source); }
    // The render target the frame draws into (null: the screen); tile drawing returns to it.
    void setOutputTarget(irr::video::ITexture* target) { outputTarget_ = target; }
    // The factory that made the map (for reloading); may stay null.
    void setFactory(Map2DFactory* mapFactory);

    // The options window and the Create window (for tests and the help pages).
    irr::gui::IGUIWindow* getOptionsWindow() const { return optionsWindow_; }
    irr::gui::IGUIWindow* getCreateWindow() const { return createWindow_; }
    irr::gui::IGUIButton* getButton(int which) const { return buttons_[which]; }
    enum Button { kDirect, kInfo, kCreate, kZoomIn, kCenter, kZoomOut, kOptions, kHelp, kSelectNext, kButtonCount };

    // Drawn size of an image whose longer side becomes `side`, with the aspect of `size`; a size with a side
    // of 0 (a texture that did not load) gives the square.
    static irr::core::dimension2di fitImageSize(const irr::core::dimension2du& size, irr::s32 side);
    static irr::s32 computeTileSize(irr::u32 screenWidth, irr::u32 screenHeight,
                                    const irr::core::dimension2du& maxTexture);

private:
    struct Target {
        GeoBounds bounds;
        irr::s32 width, height;
        double lonSpan, latSpan;
    };
    Target getTarget(int tileFlag) const;
    irr::gui::IGUIFont* getLabelFont(irr::s32 fontSizeOffset, int fontSet) const;
    void drawTextBox(const std::wstring& text, irr::gui::IGUIFont* font, irr::core::recti box, irr::video::SColor color,
                     int tileFlag, const irr::video::SColor* background);
    irr::video::ITexture* loadTexture(const char* name);
    void resetEngine2D();
    // The label cache holds at least twice the labels a whole pass (the view, or every tile) looks up, so
    // that labels in view are placed once and not evicted by each other.
    void startLabelPass();

    // Frame.
    // The own aircraft's heading, the sensors' warning level and whether its position and heading may be
    // shown as readings (served, GOOD and fresh).
    void readSensors(double& heading, int& warning, bool& usable);
    void requestShading();
    void drawBackground();
    void drawBackgroundArea(std::int32_t area, int tileFlag, int depth, const GeoBounds& rect);
    void drawDirect();
    void collectElements(std::int32_t area, int tileFlag, const GeoBounds& rect);
    void drawProcedures(int tileFlag, int limit);
    void drawProcedure(IProcedure* procedure, int tileFlag, bool succeeding);
    void drawTraffic();
    void updateSelection();
    void collectHits(std::int32_t area, const GeoBounds& rect, const irr::core::vector2di& point);
    void drawNose(const irr::core::vector2di& position, double heading);
    // The plates of the placed labels that lie in the view, in view pixels.
    std::vector<irr::core::recti> labelPlatesInView() const;
    void drawPlane(const irr::core::vector2di& position, double heading, int warning);
    // The failure flag over the own aircraft, drawn from a position or heading that is not a reading.
    void drawPlaneFlag(const irr::core::vector2di& position);
    void drawDrawingFrame();
    void drawCentreInfo();
    double rebuildDelay() const;

    // Tiles.
    void buildTileGrid();
    void releaseTiles();
    // Forgets the tiles a map on another page drew over while that page showed.
    void dropTilesDrawnOver();
    void prepareTiles();
    // Draws tiles for a slice of the frame, the renderer's work included (the pipeline is finished and timed).
    void renderTiles();
    void composeTiles();
    // The tiles of the grid being built in the order the view needs them: those nearest the point a view
    // width ahead of the view's motion first (the view's centre when still).
    void orderTiles();
    // Places the grid to build (buildGridBounds_) and fills its slots: tiles the grid shown or the one being
    // built hold at the same place are taken over when the scale is the same and no redraw was asked for;
    // the others get free textures of the pool, cleared.
    void placeBuildGrid(bool redraw);
    // The finished tile of a grid (slots, finished flags or null for all, west and north) at the place of
    // the tile (row, column) of the grid placed at (west, north), with the same degrees per pixel.
    irr::video::ITexture* findTileAt(const std::vector<irr::video::ITexture*>& slots, const std::vector<char>* finished,
                                     const GeoBounds& from, const GeoBounds& to, int row, int column) const;
    void trackViewMotion();
    // The screen rectangles of the grid shown and of a tile of the grid being built.
    irr::core::rectf shownGridRect() const;
    // Where the shown grid's tiles are drawn, in whole pixels: the whole grid, or each tile it still holds.
    std::vector<irr::core::rectf> shownRects() const;
    irr::core::rectf buildTileRect(int row, int column) const;
    // Where tiles cover the view: the grid shown and the finished tiles of the grid being built.
    std::vector<irr::core::rectf> tileRects() const;
    std::vector<irr::core::rectf> finishedBuildRects() const;
    long countPixelsOutside(const std::vector<irr::core::rectf>& rects, irr::s32 step, irr::core::rectf* extent) const;
    // Draws the elements where no tile covers the view as dots (Map2DCoarse.cpp).
    void fillTileless();
    bool isTileGridValid();
    bool findAltitudeDependent(std::int32_t area, const GeoBounds& rect);

    // Interaction.
    void createControls();
    void layoutControls();
    void hideButtons();
    void onMouse(const irr::SEvent::SMouseInput& mouse);
    bool isInputBlocked() const;
    bool onGui(const irr::SEvent::SGUIEvent& gui);
    void fillOptions();
    void acceptOptions();
    void refreshOptionStates();
    void updateCreatePosition();
    void openCreateWindow();
    void createElement();
    void afterWindowButton();

    MapContext* context_;
    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    IMapProcedures* procedures_ = nullptr;
    BackgroundSource backgroundSource_;
    irr::video::ITexture* outputTarget_ = nullptr;
    Map2DFactory* mapFactory_ = nullptr;
    IChartElementRenderer** renderers_;
    LabelCache labels_;
    std::int32_t labelUses_ = 0, lastLabelUses_ = 0;
    // The tiles' labels: a tile pass first asks the worker for the boxes of its labels not placed yet (in
    // the order it would place them), then surveys and draws once the worker has answered them all.
    std::unique_ptr<LabelPlacer> placer_;
    std::unordered_map<std::int32_t, std::uint64_t> pendingLabels_;  // asked for, by element: request number
    std::vector<LabelPlacer::Request> labelRequests_;                // not handed over yet
    std::vector<std::pair<std::int32_t, LabelBox>> placedLabels_;
    std::uint64_t awaitedLabel_ = 0;  // the last request the tile pass waits for
    bool requesting_ = false, requestingLabels_ = false, awaitingLabels_ = false;
    void takePlacedLabels();
    void flushLabelRequests();
    // A tile pass first takes the census of the labels its cells hold (in the order it would place them),
    // decides the cells new to the cap, and asks the worker for the kept labels not placed yet.
    LabelDensity labelDensity_;
    bool capLabels_ = true, tileCapped_ = false;
    std::vector<LabelPlacer::Request> census_;
    void countLabel(std::int32_t elementIndex, const Vector2d& first, const Vector2d& second, double plateArea);
    void requestCensusLabels();
    bool isLabelSettled(IChartElement* element, std::int32_t elementIndex) const;
    bool engineReady_ = false;  // the engine's 2D drawing was switched back this frame

    // Configuration.
    irr::s32 elementSize_ = 0;
    double maxElementDrawArea_ = 4.0;
    int backgroundKind_ = kBackgroundVfr;
    irr::s32 planeSize_ = 0;
    irr::core::recti selectionNameBox_;
    irr::core::recti distanceBox_;
    bool drawNose_ = true;
    int noseLength_ = 10;
    bool transparency_ = false, useRTT_ = false;
    int transparencyValue_ = 128;
    int airspacesBelow_ = 10000;
    MapLayerFlags configuredLayers_;
    MapLayerFlags layers_;

    // View state.
    Vector2d centre_{kStartLongitude, kStartLatitude};
    double scale_ = 1.0;
    Vector2d panOffset_{0, 0};
    Vector2d dragOffset_{0, 0};
    bool dragging_ = false;
    Vector2d spans_{0.5, 0.5};
    Vector2d marginSpans_{0.6, 0.6};
    GeoBounds bounds_, marginBounds_;
    irr::core::recti viewport_{0, 0, 0, 0};
    irr::core::dimension2du screenSize_;
    double panelFraction_ = 1.0, viewArea_ = 1.0;

    // Element pass.
    GeoBounds collectionBounds_;
    std::vector<std::int32_t> areaList_;
    std::size_t areaCursor_ = 0;
    std::map<irr::s32, std::vector<std::int32_t>> layerMap_;
    // The point elements a capped tile pass counts but does not draw (beyond its label bounds, within its
    // census bounds), and whether the census walks them now.
    std::map<irr::s32, std::vector<std::int32_t>> censusLayers_;
    bool censusRest_ = false;
    // Per element index, the pass that last collected it: an element filed in several leaves is collected once.
    // A table stamped anew each pass needs neither hashing nor clearing.
    std::vector<std::uint32_t> collectedStamps_;
    std::uint32_t collectStamp_ = 0;
    static constexpr std::int32_t kMaxStampedIndex = 1 << 24;
    std::unordered_set<std::int32_t> collectedOther_;
    bool collectOnce(std::int32_t index);
    std::map<irr::s32, std::vector<std::int32_t>>::iterator layerCursor_;
    std::size_t elementCursor_ = 0;
    bool collecting_ = false, drawing_ = false, newLayer_ = true, labelling_ = false;
    // A tile pass surveys its labels before it draws its symbols (TileCover.h); the flags hold only while
    // the element pass surveys labels, draws symbols or draws the surveyed labels.
    bool surveying_ = false;
    bool surveyingLabels_ = false, skippingSymbols_ = false, replayingLabels_ = false;
    bool skipHidden_ = true;
    std::int32_t walkElement_ = -1;  // the element the pass is at
    TileCover cover_;
    std::vector<LabelAtlas::Quad> surveyQuads_;

    // Terrain shading.
    irr::video::IImage* shadingImages_[2] = {nullptr, nullptr};  // in use, spare
    irr::video::ITexture* shadingTexture_ = nullptr;
    Vector2d shadingFirst_, shadingSecond_;
    bool shadingFlat_ = true;
    bool shadingPending_ = false;

    // Selection.
    std::vector<std::pair<std::int32_t, irr::s32>> hits_;
    std::vector<std::int32_t> selection_;
    irr::s32 bestHitKey_ = -1;
    std::size_t selectionCursor_ = 0;
    int selectNextCount_ = 0;

    irr::core::array<irr::core::vector2df> routePoints_;

    // Textures.
    irr::video::ITexture* plane_ = nullptr;
    irr::video::ITexture* nose_ = nullptr;
    irr::video::ITexture* noseSegment_ = nullptr;
    irr::video::ITexture* noseSegmentBig_ = nullptr;
    irr::video::ITexture* white_ = nullptr;
    irr::video::ITexture* cross_ = nullptr;
    irr::video::ITexture* crossGreen_ = nullptr;
    irr::video::ITexture* oneDirection_ = nullptr;
    irr::video::ITexture* course_ = nullptr;
    irr::video::ITexture* entry_ = nullptr;
    irr::video::ITexture* proceeding_ = nullptr;
    irr::video::ITexture* traffic_ = nullptr;
    irr::s32 vertexAlpha_ = 0;
    SkinFrame* labelBg_ = nullptr;
    SkinFrame* label3DBg_ = nullptr;
    // Label frames and text of the label pass go through the renderer's batch from these atlases
    // (one per font and frame); null entries mark pairs that cannot have one.
    LabelAtlasCache labelAtlases_;
    // Declared after the atlases: its images refer to them.
    LabelImageCache labelImages_;
    bool labelBatch_ = false;  // inside the label pass
    SkinFrame* sunkenPane_ = nullptr;
    SkinFrame* drawingFrame_ = nullptr;

    // Render-to-texture tiles.
    irr::s32 tileSize_ = 256;
    irr::s32 columns_ = 0, rows_ = 0;
    // The grid shown (tiles_ at gridBounds_, once one is complete) and the grid being drawn (buildTiles_ at
    // buildGridBounds_), which takes its place when complete; meanwhile its finished tiles fill only what the
    // grid shown leaves of the view. A grid that follows a pan at the same scale lies on the same lattice as
    // the one before and takes over its tiles that it still holds: only the new ones are drawn. The slots of
    // both grids refer to textures of the pool, which holds two grids' worth.
    std::vector<irr::video::ITexture*> pool_, tiles_, buildTiles_;
    Vector2d shownDegreesPerPixel_{0, 0};
    bool buildReusable_ = false;  // the grid being built lies on a lattice a later one may share
    irr::s32 tilePage_ = 0;
    GeoBounds gridBounds_, buildGridBounds_;
    bool gridShown_ = false;
    Vector2d degreesPerPixel_{0, 0}, tileSpans_{0, 0};
    GeoBounds tileBounds_, tileMarginBounds_;
    // A tile's labels come from the elements within twice the margin: a label stands beside its symbol and
    // would be cut at the tile's edge if only the symbols' margin were drawn.
    GeoBounds tileLabelBounds_;
    GeoBounds tileCensusBounds_;  // a capped tile's label bounds grown to whole cells of the density cap
    int tileRow_ = 0, tileColumn_ = 0;
    std::vector<int> tileOrder_;      // indices into buildTiles_, the next one first
    std::size_t tileCursor_ = 0;      // into tileOrder_
    std::vector<char> tileFinished_;  // per tile of buildTiles_
    // Tiles with less detail (kThinTile: symbols of a kind thinned; kBareTile: without labels too), per tile of
    // buildTiles_ and tiles_; a complete grid redraws them in full (refining_) into spare textures. A coarse tile's
    // (kind, cell) drawn, kinds by texture.
    static constexpr char kThinTile = 1, kBareTile = 2;
    std::vector<char> tileCoarse_, shownCoarse_;
    bool refining_ = false, coarseTile_ = false, bareTile_ = false, coarseFirst_ = true;
    std::unordered_set<std::uint64_t> symbolCells_;
    std::vector<irr::video::ITexture*> symbolKinds_;
    bool meetsView(int at) const;  // whether the tile `at` of the grid being built lies partly in the view
    void startRefine();
    bool skipsCoarseSymbol(irr::video::ITexture* texture, const irr::core::vector2di& at);
    // The view's motion in screen pixels a frame (smoothed), and the view centre at the last frame.
    irr::core::vector2df viewMotion_{0, 0};
    Vector2d lastViewCentre_{0, 0};
    bool viewCentreKnown_ = false;
    bool coarseFill_ = true, coarseComplete_ = true;
    long coarseDots_ = 0;
    // The elements of each area leaf that have a renderer, with what the dots and the collection of a pass
    // read from them, by leaf index (beside the leaf's element count then): reading them is most of the work.
    struct LeafElement {
        std::int32_t index, type, layerKey;
        Vector2d position;
    };
    std::unordered_map<std::int32_t, std::pair<std::size_t, std::vector<LeafElement>>> dotPlaces_;
    // The elements a pass looks up again in each of its stages.
    ElementMemo elementMemo_;
    const IChart* leafChart_ = nullptr;  // the chart they were read from
    std::size_t dotPlaceCount_ = 0;
    static constexpr std::size_t kMaxDotPlaces = 1000000;
    const std::vector<LeafElement>* leafElements(std::int32_t index, IArea* area);
    // A thinned tile's point elements by (kind, cell of the grid): each cell's least index is drawn, the rest counted.
    std::unordered_map<std::uint64_t, std::int32_t> coarseCells_;
    std::vector<std::pair<std::int32_t, std::uint64_t>> coarseCollected_;
    void noteCoarseElement(const LeafElement& e);
    void thinCollected();
    bool rebuildRequested_ = true, redrawRequested_ = false, tilesComplete_ = false, startOfTile_ = false;
    double earliestRebuild_ = 0, referenceAltitude_ = 0;
    int tileRebuilds_ = 0;
    // The renderer's seconds per pixel covered (sampled nearest, filtered), beyond the time the drawing is
    // given in, from the last tile slices: a software renderer's work grows with the pixels it fills.
    double pixelSeconds_[2] = {8e-9, 1e-8};
    // Seconds the renderer is expected to take over what was covered since `from`.
    double fillSeconds(const Renderer2D::CoveredArea& from) const;
    // One slice of the element pass (drawElementsTimed) and its stages, each false when the slice is over time.
    struct ElementSlice {
        double start = 0.0;
        double budget = 0.0;
        Renderer2D::CoveredArea area;
    };
    bool sliceOver(const ElementSlice& slice);
    bool collectTimed(int tileFlag, const ElementSlice& slice);
    bool walkTimed(int tileFlag, bool labels, const ElementSlice& slice);
    bool requestLabelsTimed(int tileFlag, const ElementSlice& slice);
    class LabelScope;

    // Controls and touch state.
    bool controlsShown_ = false;
    std::int64_t lastInteraction_ = 0;
    irr::core::vector2di pressPoint_;
    double pressTime_ = 0;
    irr::core::vector2di lastDrag_{-1, -1};
    bool tapRecentres_ = false;
    bool touchDown_[2] = {false, false};
    irr::core::vector2di touchPoints_[2];
    double pinchStartDistance_ = 0, pinchStartScale_ = 0;
    bool singleTouch_ = true;
    Vector2d aircraftPosition_{0, 0}, markedPosition_{0, 0};
    irr::s32 directStyle_ = -1, procStyle_ = -1;

    irr::gui::IGUIButton* buttons_[kButtonCount] = {};
    irr::gui::IGUIWindow* optionsWindow_ = nullptr;
    irr::gui::IGUIWindow* createWindow_ = nullptr;
    struct OptionControls {
        irr::gui::IGUICheckBox* nose = nullptr;
        irr::gui::IGUIEditBox* noseLength = nullptr;
        irr::gui::IGUICheckBox* layer[MapLayerFlags::kCount] = {};
        irr::gui::IGUIEditBox* airspacesBelow = nullptr;
        irr::gui::IGUIComboBox* background = nullptr;
        irr::gui::IGUIButton* cancel = nullptr;
        irr::gui::IGUIButton* help = nullptr;
        irr::gui::IGUIButton* ok = nullptr;
    } options_;
    struct CreateControls {
        irr::gui::IGUIComboBox* type = nullptr;
        irr::gui::IGUICheckBox* marked = nullptr;
        irr::gui::IGUICheckBox* aircraft = nullptr;
        irr::gui::IGUIStaticText* position = nullptr;
        irr::gui::IGUIButton* create = nullptr;
        irr::gui::IGUIButton* close = nullptr;
    } create_;
};

}  // namespace altivue
