#pragma once
// The renderers of the eight chart element types: point symbols (obstacles, NDBs, VORs, waypoints, marks),
// airway strips, airspace bands and airports (symbols or runway diagrams), on the 2D map, in the 3D view and
// as icons. They keep no state per element; the airway and airspace renderers keep the list of what a 2D
// pass has drawn.

#include "maps/IChartElementRenderer.h"

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace altivue {

class AirportElement;
class AirspaceElement;
class IChartElement;
class Map2D;
class Map3D;
class MapContext;
class Renderer2D;

// Whether an element is the destination of the current procedure (MapContext::isChartTarget); none is
// without a context.
bool isChartTarget(MapContext* context, std::int32_t elementIndex);

// What every renderer holds: the context, the driver, the 2D drawing helper and the screen size at
// construction.
struct RendererBase {
    explicit RendererBase(MapContext* context);
    // A texture drawn as whole images (quads): noted in the context's symbol textures for the atlas.
    irr::video::ITexture* load(const char* path) const;
    // A texture repeated along polylines: kept out of the atlas.
    irr::video::ITexture* loadPattern(const char* path) const;
    // Side of a square icon in the rectangle: the smallest of a tenth of the screen and the rectangle's sides.
    irr::s32 iconSide(const irr::core::recti& rect) const;
    // The texture s x s centred in the rectangle, tinted; the colour is white afterwards.
    void drawIconTexture(irr::video::ITexture* texture, const irr::core::recti& rect, irr::s32 width, irr::s32 height,
                         irr::video::SColor tint = irr::video::SColor(0xffffffff)) const;
    bool isMetric() const;

    MapContext* context;
    irr::video::IVideoDriver* driver;
    Renderer2D* renderer;
    irr::s32 screenWidth;
    irr::s32 screenHeight;
};

class ObstructionRenderer : public IChartElementRenderer {
public:
    explicit ObstructionRenderer(MapContext* context);
    ~ObstructionRenderer() override;

    void drawIcon(IChartElement* element, const irr::core::recti& rect) override;
    void render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) override;
    bool isRender3DReusable() const override { return true; }
    void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) override;
    void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex, const irr::core::vector2di& point) override;
    irr::s32 getLayerKey(IChartElement*) override { return 300; }
    irr::s32 getSelectionKey(IChartElement*) override { return 399; }
    bool isAltitudeDependent(Map2D* map, IChartElement* element, double oldAltitude, double newAltitude) override;

    // Red while less than 76.5 m above the obstacle top, yellow at 137.5 m, green from 229 m.
    static irr::video::SColor heightColor(double metresAbove);
    void setMeshColor(irr::video::SColor color);
    irr::scene::IMeshSceneNode* getNode() const { return node_; }

private:
    RendererBase base_;
    irr::scene::ISceneManager* sceneManager_;
    irr::scene::IMeshSceneNode* node_ = nullptr;
    irr::video::ITexture* high_;
    irr::video::ITexture* low_;
    irr::video::ITexture* selected_;
};

// The NDB and VOR renderers differ only in their constants.
struct NavaidStyle {
    irr::video::SColor labelColor;
    irr::video::SColor label3DBackground;
    bool vorShape;  // 74 : 64 textures
};

class NavaidRenderer : public IChartElementRenderer {
public:
    void drawIcon(IChartElement* element, const irr::core::recti& rect) override;
    void render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) override;
    bool isRender3DReusable() const override { return true; }
    void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) override;
    void drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) override;
    bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex, const irr::core::vector2di& point) override;

    bool isVisible(IChartElement* element, Map2D* map, irr::s32 elementIndex);

protected:
    NavaidRenderer(MapContext* context, const NavaidStyle& style);
    virtual irr::video::ITexture* symbolOf(IChartElement* element) = 0;
    virtual std::string identOf(IChartElement* element) = 0;

    RendererBase base_;
    NavaidStyle style_;
    irr::video::ITexture* selected_;
};

class NDBRenderer : public NavaidRenderer {
public:
    explicit NDBRenderer(MapContext* context);
    irr::s32 getLayerKey(IChartElement*) override { return 900; }
    irr::s32 getSelectionKey(IChartElement*) override { return 102410; }

private:
    irr::video::ITexture* symbolOf(IChartElement* element) override;
    std::string identOf(IChartElement* element) override;
    irr::video::ITexture* symbol_;
};

class VORRenderer : public NavaidRenderer {
public:
    explicit VORRenderer(MapContext* context);
    irr::s32 getLayerKey(IChartElement*) override { return 1000; }
    irr::s32 getSelectionKey(IChartElement*) override { return 102510; }

private:
    irr::video::ITexture* symbolOf(IChartElement* element) override;
    std::string identOf(IChartElement* element) override;
    irr::video::ITexture* symbols_[4];  // VOR, VORTAC, VORDME, TACAN by type
};

class WaypointRenderer : public IChartElementRenderer {
public:
    explicit WaypointRenderer(MapContext* context);

    void drawIcon(IChartElement* element, const irr::core::recti& rect) override;
    void render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) override;
    bool isRender3DReusable() const override { return true; }
    void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) override;
    void drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) override;
    bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex, const irr::core::vector2di& point) override;
    irr::s32 getLayerKey(IChartElement*) override { return 800; }
    irr::s32 getSelectionKey(IChartElement* element) override;

    bool isVisible(IChartElement* element, Map2D* map, irr::s32 elementIndex);

private:
    RendererBase base_;
    irr::video::ITexture* waypoint_;
    irr::video::ITexture* reportingPoint_;
    irr::video::ITexture* selected_;
};

class MarkRenderer : public IChartElementRenderer {
public:
    explicit MarkRenderer(MapContext* context);

    void drawIcon(IChartElement* element, const irr::core::recti& rect) override;
    void render3D(IChartElement*, Map3D*, irr::s32) override {}
    bool isRender3DReusable() const override { return true; }
    void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) override;
    void drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) override;
    bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex, const irr::core::vector2di& point) override;
    irr::s32 getLayerKey(IChartElement*) override { return 600; }
    irr::s32 getSelectionKey(IChartElement*) override { return 102010; }

    // The label text at a view area: the whole name, a shortened one, or nothing.
    static std::string labelText(const std::string& name, double viewArea);

private:
    RendererBase base_;
    irr::video::ITexture* flag_;
    irr::video::ITexture* selected_;
};

class AirwayRenderer : public IChartElementRenderer {
public:
    explicit AirwayRenderer(MapContext* context);

    void drawIcon(IChartElement* element, const irr::core::recti& rect) override;
    void render3D(IChartElement*, Map3D*, irr::s32) override {}
    bool isRender3DReusable() const override { return true; }
    void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) override;
    void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex, const irr::core::vector2di& point) override;
    irr::s32 getLayerKey(IChartElement*) override { return 400; }
    irr::s32 getSelectionKey(IChartElement*) override { return 102110; }
    void beginFrame() override { drawn_.clear(); }

    bool isVisible(IChartElement* element, Map2D* map) const;
    // By the route kind, the first character of the name.
    static irr::video::SColor routeColor(const std::string& name);

private:
    RendererBase base_;
    irr::video::ITexture* glow_;
    irr::video::ITexture* line_;
    irr::video::ITexture* arrow_;
    std::unordered_set<irr::s32> drawn_;
};

struct AirspaceStyle {
    irr::video::SColor color{0xffffffff};
    bool dashed = false;
    float dashFrequency = 1.0f;
    float widthFraction = 0.0035f;
};

// Ray-casting test with three rays; box corners in screen pixels bound the rays' length.
bool isPointInPolygon(const irr::core::array<irr::core::vector2df>& points, const irr::core::vector2df& point,
                      const irr::core::vector2df& boxTopLeft, const irr::core::vector2df& boxBottomRight, int rayCount);

class AirspaceRenderer : public IChartElementRenderer {
public:
    explicit AirspaceRenderer(MapContext* context);

    void drawIcon(IChartElement* element, const irr::core::recti& rect) override;
    void render3D(IChartElement*, Map3D*, irr::s32) override {}
    bool isRender3DReusable() const override { return true; }
    void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) override;
    void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex, const irr::core::vector2di& point) override;
    irr::s32 getLayerKey(IChartElement* element) override;
    irr::s32 getSelectionKey(IChartElement* element) override;
    void beginFrame() override { drawn_.clear(); }

    static AirspaceStyle getStyle(const std::string& airspaceClass);
    bool isShown(const AirspaceElement& airspace, Map2D* map) const;
    // The airspace's vertical extent in the side view: a box in the class colour with the class text, the
    // rectangle in the side view panel's viewport coordinates.
    void drawSideView(IChartElement* element, const irr::core::recti& rect) override;

private:
    RendererBase base_;
    irr::video::ITexture* dashed_;
    irr::video::ITexture* white_;
    irr::video::ITexture* glow_;
    bool whiteIsPlain_;  // white_ has one colour: drawn unfiltered
    std::unordered_set<irr::s32> drawn_;
    irr::core::array<irr::core::vector2df> points_;
    irr::core::array<irr::core::vector2df> box_;
};

// A runway-end designator taking part in the box relaxation of the runway diagrams.
struct RunwayLabel {
    RunwayLabel(double weight, double x1, double y1, double x2, double y2, std::string text, int end,
                bool hasBoxColor = false, irr::video::SColor boxColor = irr::video::SColor(0));
    double weight;
    double x1, y1, x2, y2;
    std::string text;
    bool hasBoxColor;
    irr::video::SColor boxColor;
    int end;
    double width, height;
};
// Pushes overlapping boxes apart, at most passLimit passes; stops after a pass that moved nothing.
void relaxBoxes(std::vector<RunwayLabel>& labels, int passLimit);
irr::core::recti toRectI(double x1, double y1, double x2, double y2);

class AirportRenderer : public IChartElementRenderer {
public:
    explicit AirportRenderer(MapContext* context);
    ~AirportRenderer() override;

    void drawIcon(IChartElement* element, const irr::core::recti& rect) override;
    void render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) override;
    bool isRender3DReusable() const override { return true; }
    void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) override;
    void drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) override;
    bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex, const irr::core::vector2di& point) override;
    irr::s32 getLayerKey(IChartElement*) override { return 700; }
    irr::s32 getSelectionKey(IChartElement* element) override;

    bool isVisible(AirportElement& airport, Map2D* map, irr::s32 elementIndex) const;
    // Whether the airport is drawn as a runway diagram at the map's zoom.
    bool isDiagram(AirportElement& airport, Map2D* map, int tileFlag) const;
    // The symbol size in pixels at the map's zoom.
    static irr::s32 symbolSize(Map2D* map);
    // The label text in symbol mode (empty: none).
    static std::string labelText(const AirportElement& airport, double viewArea);
    // The runway number texture index of a runway on the course.
    static int runwayNumber(const std::string& name0, double course);
    irr::scene::IMeshSceneNode* getNode() const { return node_; }

private:
    irr::video::ITexture* symbolOf(const AirportElement& airport) const;
    void drawOverlays(const AirportElement& airport, const irr::core::vector2di& p, irr::s32 sym, bool water);
    void drawIdentBox(AirportElement& airport, Map2D* map, const irr::core::vector2di& p, int tileFlag);
    void drawDiagram(AirportElement& airport, Map2D* map, int tileFlag);
    void drawSymbolRunways(AirportElement& airport, const irr::core::vector2di& p, irr::s32 sym);
    irr::gui::IGUIFont* labelFont() const;

    RendererBase base_;
    irr::scene::ISceneManager* sceneManager_;
    irr::scene::IMeshSceneNode* node_ = nullptr;
    irr::video::ITexture* numbers_[36];
    irr::video::ITexture* hardSurface_;
    irr::video::ITexture* softSurface_;
    irr::video::ITexture* hardSurfaceTowered_;
    irr::video::ITexture* softSurfaceTowered_;
    irr::video::ITexture* private_;
    irr::video::ITexture* heliport_;
    irr::video::ITexture* glider_;
    irr::video::ITexture* sea_;
    irr::video::ITexture* closed_;
    irr::video::ITexture* selected_;
    irr::video::ITexture* georef_;
    irr::video::ITexture* line_;
    irr::video::ITexture* patternArrow_;
};

}  // namespace altivue
