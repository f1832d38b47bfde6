#pragma once
// The renderer of one chart element type, kept in the context's table at the index of its type. It draws the
// type's elements on the 2D map, in the 3D view and as icons, and answers the 2D map's questions about them:
// draw layer, hit test, rank among hits and whether their look depends on the own altitude. Renderers keep
// no state per element and draw on the main thread only.

#include <irrlicht.h>

namespace altivue {

class IChartElement;
class Map2D;
class Map3D;

// Tile flag of the 2D map's drawing and projection operations: the on-screen view or the render-to-texture
// tile being drawn.
enum MapTarget : int { kMapView = 0, kMapTile = 1 };

class IChartElementRenderer {
public:
    // The element's symbol scaled into the rectangle (screen pixels); leaves the Renderer2D colour white.
    virtual void drawIcon(IChartElement* element, const irr::core::recti& rect) = 0;
    // The element in the 3D view, for every element of the chart areas the view visits in a frame.
    virtual void render3D(IChartElement* element, Map3D* map, irr::s32 elementIndex) = 0;
    // Whether render3D's labels and models follow from nothing but the element, the view's position,
    // altitude, switches and sight, the units and the current procedure: the view may then keep its labels
    // while those stay the same, and only draw its models again.
    virtual bool isRender3DReusable() const { return false; }
    // The element's symbol on the 2D map in the given target (MapTarget); once more with the view and
    // selected set for the selected element after all layers.
    virtual void draw2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool selected) = 0;
    // The element's name label on the 2D map; nothing when skip is set.
    virtual void drawLabel2D(IChartElement* element, Map2D* map, irr::s32 elementIndex, int tileFlag, bool skip) = 0;
    // Whether the point (view pixels, relative to the viewport) selects the element; always in the view.
    virtual bool hitTest(Map2D* map, IChartElement* element, irr::s32 elementIndex,
                         const irr::core::vector2di& point) = 0;
    // The 2D map draws the groups of equal keys in ascending key order.
    virtual irr::s32 getLayerKey(IChartElement* element) = 0;
    // Hits are ranked by descending key, equal keys in the order found.
    virtual irr::s32 getSelectionKey(IChartElement* element) = 0;
    // A 2D drawing pass starts (on all eight renderers).
    virtual void beginFrame() {}
    // The 2D map is about to draw the view directly or to rebuild its tiles.
    virtual void setTileGeometry() {}
    // A 2D element pass ends.
    virtual void endFrame(int tileFlag) { (void)tileFlag; }
    // All elements of one layer key were drawn.
    virtual void endLayer(Map2D* map, irr::s32 layerKey) {
        (void)map;
        (void)layerKey;
    }
    // Whether the element's 2D look differs between the two own altitudes (metres); a true answer makes the
    // map rebuild its tiles.
    virtual bool isAltitudeDependent(Map2D* map, IChartElement* element, double oldAltitude, double newAltitude) {
        (void)map, (void)element, (void)oldAltitude, (void)newAltitude;
        return false;
    }
    // An airspace's vertical extent as a box of the side view: the rectangle in the viewport's coordinates
    // (entry x, top of the upper limit, exit x, bottom of the lower limit). Nothing for other element types.
    virtual void drawSideView(IChartElement* element, const irr::core::recti& rect) {
        (void)element;
        (void)rect;
    }
    virtual ~IChartElementRenderer() = default;
};

}  // namespace altivue
