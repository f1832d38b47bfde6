#pragma once
// A small chart of marks filed in the real world grid, and test renderers that draw each element as a
// coloured square and answer hits in a square around it, for the tests of the 2D map.

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "charts/AreaTree.h"
#include "charts/IChart.h"
#include "charts/MarkElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "maps/Map2D.h"
#include "ui/Renderer2D.h"

#include <irrlicht.h>

#include <memory>
#include <utility>
#include <vector>

namespace altivue::test {

// Elements by index 0..n-1 over a real area tree. Elements may have any type (the mark's type is replaced).
class TestChart : public IChart {
public:
    class Element : public MarkElement {
    public:
        Element(ChartElementType type_, double longitude, double latitude) : type(type_) {
            position = Vector2d(longitude, latitude);
        }
        ChartElementType getType() override { return type; }
        Vector2d getPosition() override { return position; }
        std::int32_t getPointCount() override { return points.empty() ? 1 : static_cast<std::int32_t>(points.size()); }
        Vector2d getPoint(std::int32_t i) override { return points.empty() ? position : points[i]; }
        std::vector<Vector2d> points;  // an outline, for area elements
        std::string getDisplayName(bool, bool) override { return name; }
        ChartElementType type;
        Vector2d position;
    };

    std::int32_t add(ChartElementType type, double longitude, double latitude, const std::string& name = "",
                     std::vector<Vector2d> outline = {}) {
        auto element = std::make_unique<Element>(type, longitude, latitude);
        element->name = name;
        element->points = std::move(outline);
        const std::int32_t index = static_cast<std::int32_t>(elements.size());
        tree.insertElement(0, *element, index);
        elements.push_back(std::move(element));
        return index;
    }

    IChartElement* getElement(irr::s32 index) override {
        ++lookups;
        return index >= 0 && index < static_cast<irr::s32>(elements.size()) ? elements[index].get() : nullptr;
    }
    IArea* getArea(std::int32_t index) override { return tree.getArea(index); }
    std::vector<std::int32_t> getAreasInRect(double west, double north, double east, double south,
                                             double factor) override {
        return tree.getAreasInRect(west, north, east, south, factor);
    }
    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return terrain; }
    std::vector<std::int32_t> findByName(const std::string&, std::int32_t) override { return {}; }

    AreaTree tree;
    std::vector<std::unique_ptr<Element>> elements;
    long lookups = 0;
    TerrainManager* terrain = nullptr;  // not owned
};

// Draws every element as a filled square of S/2 pixels in its type's colour; hit when the point lies within
// S/2 of the element on both axes. Records what it was asked.
class TestRenderer : public IChartElementRenderer {
public:
    TestRenderer(irr::s32 layerKey_, irr::s32 selectionKey_, irr::video::SColor color_)
        : layerKey(layerKey_), selectionKey(selectionKey_), color(color_) {}

    void drawIcon(IChartElement*, const irr::core::recti&) override {}
    void render3D(IChartElement*, Map3D*, irr::s32) override {}
    void draw2D(IChartElement* element, Map2D* map, irr::s32 index, int tileFlag, bool selected) override {
        drawn.push_back({index, tileFlag});
        if (sharedLog && !selected) sharedLog->push_back(index);
        if (selected) selectedDraws.push_back(index);
        if (clock) clock->advance(msPerDraw);
        if (!map->isInView(tileFlag, element->getPosition().X, element->getPosition().Y, 0, 0)) return;
        const irr::core::vector2di p = map->geoToScreen(tileFlag, element->getPosition().X, element->getPosition().Y);
        const irr::s32 half = map->getElementSize() / 4;
        map->getDriver()->draw2DRectangle(selected ? irr::video::SColor(0xFFFFFFFF) : color,
                                          irr::core::recti(p.X - half, p.Y - half, p.X + half, p.Y + half));
    }
    void drawLabel2D(IChartElement* element, Map2D* map, irr::s32 index, int tileFlag, bool skip) override {
        if (skip) return;
        labelled.push_back(index);
        if (clock) clock->advance(msPerDraw);
        // As the program's renderers: only the labels of elements within the target's margin.
        if (!withLabels || !map->isInView(tileFlag, element->getPosition().X, element->getPosition().Y, 0, 0)) return;
        LabelBox* box = map->getLabel(index);
        if (!box) {
            const irr::core::vector2df p =
                map->geoToScreenF(tileFlag, element->getPosition().X, element->getPosition().Y);
            box = map->createLabel(index, element->getDisplayName(false, false), tileFlag, -1,
                                   irr::core::vector2df(0.5f, 1.0f), p.X, p.Y - 0.3f * map->getElementSize());
        }
        // None yet while the worker places it.
        if (!box) return;
        const irr::video::SColor background(0xFFFFFFFF);
        map->drawLabelAt(element->getDisplayName(false, false), *box, irr::video::SColor(0xFF000000), tileFlag, -1,
                         &background);
    }
    bool hitTest(Map2D* map, IChartElement* element, irr::s32, const irr::core::vector2di& point) override {
        const irr::core::vector2di p = map->geoToScreen(kMapView, element->getPosition().X, element->getPosition().Y);
        const irr::s32 half = map->getElementSize() / 2;
        return std::abs(point.X - p.X) <= half && std::abs(point.Y - p.Y) <= half;
    }
    irr::s32 getLayerKey(IChartElement*) override { return layerKey; }
    irr::s32 getSelectionKey(IChartElement*) override { return selectionKey; }
    void endLayer(Map2D*, irr::s32 key) override { endedLayers.push_back(key); }
    void beginFrame() override { ++frames; }
    bool isAltitudeDependent(Map2D*, IChartElement*, double oldAltitude, double newAltitude) override {
        return altitudeDependent && std::abs(oldAltitude - newAltitude) > 20;
    }

    irr::s32 layerKey, selectionKey;
    irr::video::SColor color;
    ManualClock* clock = nullptr;
    std::vector<irr::s32>* sharedLog = nullptr;
    std::int64_t msPerDraw = 0;
    bool withLabels = false;
    bool altitudeDependent = false;
    std::vector<std::pair<irr::s32, int>> drawn;
    std::vector<irr::s32> selectedDraws, labelled, endedLayers;
    int frames = 0;
};

// Puts test renderers and a test chart into an application context and takes them out again.
class MapHarness {
public:
    explicit MapHarness(AppContext* context_) : context(context_) {
        for (int i = 0; i < kChartElementTypeCount; ++i) {
            saved[i] = context->chartElementRenderers[i];
            renderers[i] = std::make_unique<TestRenderer>(100 * (i + 1), 1000 + i,
                                                          irr::video::SColor(0xFF000000 | (0x203040 * (i + 1))));
            renderers[i]->sharedLog = &drawLog;
            context->chartElementRenderers[i] = renderers[i].get();
        }
        auto owned = std::make_unique<TestChart>();
        chart = owned.get();
        context->screenManager->chart = std::move(owned);
    }
    ~MapHarness() {
        for (int i = 0; i < kChartElementTypeCount; ++i) context->chartElementRenderers[i] = saved[i];
        context->screenManager->chart.reset();
    }
    MapHarness(const MapHarness&) = delete;
    MapHarness& operator=(const MapHarness&) = delete;

    TestRenderer& renderer(ChartElementType type) { return *renderers[type]; }

    AppContext* context;
    TestChart* chart = nullptr;
    std::vector<irr::s32> drawLog;  // indices in the order all renderers drew them
    std::unique_ptr<TestRenderer> renderers[kChartElementTypeCount];
    IChartElementRenderer* saved[kChartElementTypeCount] = {};
};

// A label box of the given size in metres whose top-left corner lies east and south of the origin.
inline std::pair<Vector2d, Vector2d> metreBox(double east, double south, double width, double height,
                                              const Vector2d& origin = Vector2d(9.0, 48.0)) {
    return {fromLocalCoordinates(Vector3d(east, 0, -south), origin.X, origin.Y),
            fromLocalCoordinates(Vector3d(east + width, 0, -(south + height)), origin.X, origin.Y)};
}

}  // namespace altivue::test
