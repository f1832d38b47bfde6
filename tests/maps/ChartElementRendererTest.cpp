// The chart element renderers on the null driver: layer and selection keys, the visibility thresholds of the
// 2D map (drawn means primitives reached the driver), hit tests, altitude dependence and the pure rules.

#include "app/AppContext.h"
#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "maps/ChartElementRenderers.h"
#include "maps/Map2D.h"
#include "sensors/SensorData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/NullScreen.h"
#include "ui/IScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace altivue {
namespace {

using irr::core::vector2df;
using irr::core::vector2di;

// The fixture's device and the map's viewport share this size, and makeMap puts it into its scale
// formula, so the three must stay equal.
constexpr irr::u32 kWidth = 800, kHeight = 600;
// Point elements and airspaces are placed around the map's start position, which makeMap leaves at
// the centre of the screen. That way the expected result of a case depends on the view area and
// the switches, not on panning.
constexpr double kLon = Map2D::kStartLongitude, kLat = Map2D::kStartLatitude;

// Switches by name, applied to the map's default layers.
using LayerEdit = std::function<void(MapLayerFlags&)>;

// Holds the application context and at most one map. The order within a test is makeMap first,
// then setAltitude, at, draws and hits, because those four use the current map without checking
// for null. A later makeMap replaces the map, so references and screen points taken from the
// earlier one must not be used again.
class RendererTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the helpers can dereference the
    // context without a check. The target test is set through a free function, not through the
    // fixture, so it is cleared to start from a known state.
    void SetUp() override {
        ASSERT_NE(fixture.context, nullptr);
        setChartTargetTest(nullptr);
    }
    // The target tests installed below refer to table rows that are local to the test body and
    // gone by now. The map goes first, then the predicate is cleared, so no dangling reference
    // reaches the next test.
    void TearDown() override {
        map.reset();
        setChartTargetTest(nullptr);
    }

    IChartElementRenderer& renderer(ChartElementType type) { return *fixture.context->chartElementRenderers[type]; }

    // A map over the whole screen centred on its start position, at the view area (degrees squared).
    Map2D& makeMap(double viewArea, const LayerEdit& edit = nullptr, int airspacesBelow = 10000) {
        // Settings are fresh for each map, so an edit to the layers in one case never leaks into
        // the next. The edit runs before the map is constructed from them.
        Map2DSettings settings;
        settings.useRTT = false;
        settings.airspacesBelow = airspacesBelow;
        if (edit) edit(settings.layers);
        map = std::make_unique<Map2D>(fixture.context.get(), settings);
        irr::core::recti viewport(0, 0, kWidth, kHeight);
        // This first frame hands the map its viewport before the scale is set and the view area is
        // checked against the whole 800 by 600 screen.
        frameOf([&] { map->render(viewport); });
        // A degree of longitude is shorter than one of latitude by the cosine of the latitude, so
        // the area in square degrees is width x height / (cosine x pixels per degree squared).
        // Solved for the scale with cosine 0.64 and area 5: 480000 / 3.2 = 150000, whose root is
        // 387.3 pixels per degree. The screen then spans about 3.23 by 1.55 degrees, which is 5
        // again.
        const double cosine = std::cos(toRadians(map->getCentre().Y + map->getPanOffset().Y));
        map->setScale(std::sqrt(double(kWidth) * kHeight / (cosine * viewArea)) / kMetresPerDegree);
        // The threshold cases sit as close as 0.001 to a limit, such as 0.999 and 1.001. A
        // relative error of one millionth keeps them on the intended side, and a wrong scale is
        // reported here instead of as a puzzling visibility failure.
        EXPECT_NEAR(map->getViewArea(), viewArea, viewArea * 1e-6);
        return *map;
    }

    // Primitives the driver drew during the call.
    irr::u32 frameOf(const std::function<void()>& draw) {
        // beginScene resets the driver's count and endScene records the total for the frame, so
        // the count must be read after endScene. Drawing done outside the callback does not enter
        // the result.
        irr::video::IVideoDriver* driver = fixture.device->getVideoDriver();
        driver->beginScene(true, true, irr::video::SColor(0xff000000));
        draw();
        driver->endScene();
        return driver->getPrimitiveCountDrawn(0);
    }
    // Starts a new pass before drawing, since the airway and airspace renderers skip an index they
    // have already drawn in the same pass. Without it a second call for the same element could
    // return false. Index 7 is the one the target tests below compare with.
    bool draws(IChartElement& element, bool selected = false, irr::s32 index = 7) {
        IChartElementRenderer& r = renderer(element.getType());
        r.beginFrame();
        return frameOf([&] { r.draw2D(&element, map.get(), index, kMapView, selected); }) > 0;
    }
    vector2di at(double longitude, double latitude) const { return map->geoToScreen(kMapView, longitude, latitude); }
    // Uses the same default index as draws, so one target predicate governs both the drawing and
    // the hit test of a case.
    bool hits(IChartElement& element, vector2di point, irr::s32 index = 7) {
        return renderer(element.getType()).hitTest(map.get(), &element, index, point);
    }
    // The own altitude through the simulator sensor, which answers every type while a simulation runs.
    void setAltitude(std::int32_t metres) {
        // The sensors belong to the context, which outlives the single maps, so the set-up runs
        // only while no altitude sensor exists. Later calls just feed new simulation data.
        SensorManager& sensors = *fixture.context->sensorManager;
        if (!sensors.getSensor(SensorDataType::Altitude)) {
            // Factories are registered for each sensor type before the configuration is loaded,
            // because loading is the step that creates sensors.
            for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type)
                sensors.setSensorDataFactory(type, createSensorDataFactory(type));
            IniFile empty;  // makes the simulator sensor
            sensors.loadConfiguration(empty);
        }
        // Altitude is in metres here, while the obstacle heights in the tests are in feet. The
        // check afterwards proves that the value arrived at the map, so a map must exist before
        // this is called.
        fixture.context->sensorManager->setSimulationData(Vector2d(kLon, kLat), 0, metres);
        EXPECT_EQ(map->getAltitude(), metres);
    }

    // Declared before the map, which keeps a raw pointer to this context: members are destroyed in
    // reverse order, so the context outlives the map even without TearDown.
    test::AppFixture fixture{kWidth, kHeight};
    std::unique_ptr<Map2D> map;
};

// Works for element classes that have longitude and latitude members. Other fields keep their
// defaults, and each test sets only those its rule depends on.
template <typename T>
std::unique_ptr<T> pointElement(double longitude = kLon, double latitude = kLat) {
    auto element = std::make_unique<T>();
    element->longitude = longitude;
    element->latitude = latitude;
    return element;
}

// Builds a square centred on the test position whose side is twice halfMetres: 5250 gives 10.5 km.
// The position therefore always lies inside it and serves as a sure hit point.
std::unique_ptr<AirspaceElement> squareAirspace(const std::string& airspaceClass, double halfMetres, int bottom = 0) {
    auto airspace = std::make_unique<AirspaceElement>();
    airspace->airspaceClass = airspaceClass;
    airspace->bottom = bottom;
    // The corners run north-west, north-east, south-east, south-west. The triangle in
    // AirspaceVisibilityRules is made by erasing the second one, so this order must stay.
    for (const auto& corner : {std::pair<int, int>{-1, 1}, {1, 1}, {1, -1}, {-1, -1}})
        airspace->vertices.push_back(
            fromLocalCoordinates(Vector3d(corner.first * halfMetres, 0, corner.second * halfMetres), kLon, kLat));
    return airspace;
}

TEST_F(RendererTest, LayerAndSelectionKeys) {
    auto obstacle = pointElement<ObstructionElement>();
    auto ndb = pointElement<NDBElement>();
    auto vor = pointElement<VORElement>();
    auto mark = pointElement<MarkElement>();
    auto waypoint = pointElement<WaypointElement>();
    auto hidden = pointElement<WaypointElement>();
    // An unpublished waypoint keeps layer 800 but has a selection key 400 lower, 101910 instead of
    // 102310. That puts it below the mark's 102010 and still above the airspaces in the table.
    hidden->pub = false;
    auto airport = pointElement<AirportElement>();
    auto towered = pointElement<AirportElement>();
    towered->towered = true;
    AirwayElement airway;
    auto classA = squareAirspace("A", 100);
    auto classB = squareAirspace("B", 100);
    auto noClass = squareAirspace("", 100);
    auto far = squareAirspace("z", 100);
    auto classC = squareAirspace("C", 5250, 2000);  // 10.5 km square
    auto surface = squareAirspace("C", 5250, -999999);
    auto huge = squareAirspace("K", 100000, 80000);  // 200 km square, class 10 letters off

    struct Case {
        IChartElement* element;
        irr::s32 layer, selection;
    };
    // The airspace selection keys are written as sums of a size term that falls as the box grows,
    // a class term, a term for the bottom and a constant 400. The class term is 1000 for A and 100
    // less per letter, so C gives 800 and K gives 0. The bottom term is 100 at the surface, 95 at
    // 2000 and 0 at 80000. The layer drops by one per letter from 427, and an empty or lower-case
    // class gets 401.
    const Case cases[] = {
        {obstacle.get(), 300, 399},
        {&airway, 400, 102110},
        {classA.get(), 427, 100000 - 0 + 1000 + 100 + 400 - 1000},  // a tiny box: p3 = 100000 - trunc(1000 x 0.2)
        {classB.get(), 426, 99000 + 900 + 100 + 400},
        {noClass.get(), 401, 99000 + 0 + 100 + 400},
        {far.get(), 401, 99000 + 0 + 100 + 400},
        {classC.get(), 425, 89000 + 800 + 95 + 400},
        {surface.get(), 425, 89000 + 800 + 100 + 400},
        {huge.get(), 417, 0 + 0 + 0 + 400},
        {mark.get(), 600, 102010},
        {airport.get(), 700, 102210},
        {towered.get(), 700, 102220},
        {waypoint.get(), 800, 102310},
        {hidden.get(), 800, 101910},
        {ndb.get(), 900, 102410},
        {vor.get(), 1000, 102510},
    };
    for (const Case& c : cases) {
        IChartElementRenderer& r = renderer(c.element->getType());
        EXPECT_EQ(r.getLayerKey(c.element), c.layer) << c.element->getType();
        EXPECT_EQ(r.getSelectionKey(c.element), c.selection) << c.element->getType() << " layer " << c.layer;
    }
}

// Separates the rule for drawing from the rule for hits. The view area, the terrain switch and the
// 1000 ft band below the aircraft affect both, but the minimum height of the obstacle affects
// drawing alone: at 19 ft it is not drawn and can still be hit.
TEST_F(RendererTest, ObstacleThresholdsAndHitBox) {
    auto obstacle = pointElement<ObstructionElement>();
    obstacle->agl = 500;
    const std::int32_t level = 3048;  // 10000 ft
    struct Case {
        const char* name;
        double viewArea;
        LayerEdit layers;
        std::int32_t agl;
        std::int32_t msl;  // 9001: 999 ft below, 8999: 1001 ft below
        bool drawn, hit;
    };
    const LayerEdit low = [](MapLayerFlags& l) { l.lowObstacles = true; };
    const LayerEdit noTerrain = [](MapLayerFlags& l) { l.terrainEnable = false; };
    const Case cases[] = {
        {"below 15", 14.99, nullptr, 500, 9001, true, true},
        {"above 15", 15.01, nullptr, 500, 9001, false, false},
        {"terrain off", 5, noTerrain, 500, 9001, false, false},
        {"19 ft never drawn but hit", 5, nullptr, 19, 9001, false, true},
        {"1001 ft below", 5, nullptr, 500, 8999, false, false},
        {"1001 ft below, low obstacles", 5, low, 500, 8999, true, true},
        {"above the aircraft", 5, nullptr, 500, 12000, true, true},
    };
    for (const Case& c : cases) {
        makeMap(c.viewArea, c.layers);
        // Has to follow makeMap, because setAltitude checks the value on the current map.
        setAltitude(level);
        obstacle->agl = c.agl;
        obstacle->msl = c.msl;
        const vector2di p = at(kLon, kLat);
        EXPECT_EQ(draws(*obstacle), c.drawn) << c.name;
        EXPECT_EQ(hits(*obstacle, p), c.hit) << c.name;
    }
    // The last table row leaves the obstacle at 500 ft with its top at 12000 ft. With the aircraft
    // at 0 it lies above the aircraft and is visible, so the checks that follow depend on the box
    // alone.
    makeMap(5);
    setAltitude(0);
    const vector2di p = at(kLon, kLat);
    const irr::s32 s = map->getElementSize();
    // The box stands on the obstacle's position, reaching 0.3 of the element size to the side and
    // 0.6 upwards. Screen y grows downwards, hence the minus. For a size of 45, the inside point
    // truncates 13.5 to 13 and goes up 27, while the outside point rounds up to 14 and adds one,
    // so rounding cannot decide the result.
    const irr::s32 side = static_cast<irr::s32>(std::ceil(0.3 * s));
    EXPECT_TRUE(hits(*obstacle, {p.X + static_cast<irr::s32>(0.3 * s), p.Y - static_cast<irr::s32>(0.6 * s)}));
    // One pixel below the position is already outside, since the box does not extend downwards.
    EXPECT_FALSE(hits(*obstacle, {p.X, p.Y + 1}));
    EXPECT_FALSE(hits(*obstacle, {p.X + side + 1, p.Y - 1}));
}

TEST_F(RendererTest, ObstacleColourAndAltitudeDependence) {
    struct Colour {
        double metres;
        irr::u32 argb;
    };
    // The colour is red up to 76.5 m, yellow at 137.5 m and green from 229 m, with blends between
    // them and constant ends. 107 is halfway from 76.5 to 137.5, so the green channel is half of
    // 255, rounded to 0x80.
    const Colour colours[] = {{0, 0xffff0000},   {76.5, 0xffff0000}, {137.5, 0xffffff00}, {229, 0xff00ff00},
                              {500, 0xff00ff00}, {-100, 0xffff0000}, {107, 0xffff8000}};
    for (const Colour& c : colours) EXPECT_EQ(ObstructionRenderer::heightColor(c.metres).color, c.argb) << c.metres;

    auto obstacle = pointElement<ObstructionElement>();
    obstacle->agl = 300;
    obstacle->msl = 1000;
    // The top is at 1000 ft, so the 1000 ft band ends at 2000 ft, which is 609.6 m. Above it the
    // obstacle is hidden, as low obstacles are off by default.
    const double line = 2000 * 0.3048;  // 1000 ft above the top
    makeMap(5);
    IChartElementRenderer& r = renderer(OBSTRUCTION);
    // While the obstacle stays visible, a change of 21 m counts and one of 20 m does not.
    EXPECT_TRUE(r.isAltitudeDependent(map.get(), obstacle.get(), 100, 121));
    EXPECT_FALSE(r.isAltitudeDependent(map.get(), obstacle.get(), 100, 120));
    // One metre is enough here because the obstacle turns from visible to hidden, whatever the
    // size of the step.
    EXPECT_TRUE(r.isAltitudeDependent(map.get(), obstacle.get(), line, line + 1));           // crosses the line
    EXPECT_FALSE(r.isAltitudeDependent(map.get(), obstacle.get(), line + 100, line + 200));  // hidden at both
    // An obstacle of 19 ft is not drawn at either altitude, so even a change of 100 m leaves the
    // picture the same.
    obstacle->agl = 19;
    EXPECT_FALSE(r.isAltitudeDependent(map.get(), obstacle.get(), 100, 200));
    // The renderer is chosen by type, so each type needs an element of its matching class. A step
    // of 5000 m would exceed the obstacle limits, yet these types must ignore it.
    for (ChartElementType type : {NDB, VOR, WAYPOINT, MARK, AIRPORT, AIRWAY_SEGMENT, AIRSPACE}) {
        std::unique_ptr<IChartElement> element;
        if (type == NDB) element = pointElement<NDBElement>();
        if (type == VOR) element = pointElement<VORElement>();
        if (type == WAYPOINT) element = pointElement<WaypointElement>();
        if (type == MARK) element = pointElement<MarkElement>();
        if (type == AIRPORT) element = pointElement<AirportElement>();
        if (type == AIRWAY_SEGMENT) element = std::make_unique<AirwayElement>();
        if (type == AIRSPACE) element = squareAirspace("A", 1000);
        EXPECT_FALSE(renderer(type).isAltitudeDependent(map.get(), element.get(), 0, 5000)) << type;
    }
}

// A plain navaid is visible up to a view area of 1, a plain waypoint up to 0.3 and a reporting
// point up to 1. Use by an airway raises the limit, but only if the matching IFR switch is on, and
// being a target raises it to 30 for an NDB and 15 for a waypoint. Low IFR is on by default and
// high IFR is off.
TEST_F(RendererTest, NavaidAndWaypointThresholds) {
    auto ndb = pointElement<NDBElement>();
    auto vor = pointElement<VORElement>();
    auto airwayNdb = pointElement<NDBElement>();
    airwayNdb->usedByAirways = true;
    airwayNdb->lowAltUsage = true;
    auto highVor = pointElement<VORElement>();
    highVor->usedByAirways = true;
    highVor->highAltUsage = true;
    auto waypoint = pointElement<WaypointElement>();
    auto reporting = pointElement<WaypointElement>();
    reporting->rp = true;
    // Both airway flags are set to keep this fix visible at an area of 5, so the missing symbol
    // can only come from its being unpublished.
    auto hidden = pointElement<WaypointElement>();
    hidden->pub = false;
    hidden->usedByAirways = true;
    hidden->lowAltUsage = true;
    const LayerEdit high = [](MapLayerFlags& l) { l.highIFR = true; };
    struct Case {
        const char* name;
        IChartElement* element;
        double viewArea;
        LayerEdit layers;
        bool target;
        bool drawn, hit;
    };
    const Case cases[] = {
        {"NDB at 1", ndb.get(), 0.999, nullptr, false, true, true},
        {"NDB above 1", ndb.get(), 1.001, nullptr, false, false, false},
        {"NDB target", ndb.get(), 20, nullptr, true, true, true},
        {"NDB target above 30", ndb.get(), 30.01, nullptr, true, false, false},
        {"NDB low airway", airwayNdb.get(), 29.99, nullptr, false, true, true},
        {"NDB low airway, low IFR off", airwayNdb.get(), 5, [](MapLayerFlags& l) { l.lowIFR = false; }, false, false,
         false},
        {"VOR at 1", vor.get(), 0.999, nullptr, false, true, true},
        {"VOR high airway, high IFR off", highVor.get(), 5, nullptr, false, false, false},
        {"VOR high airway, high IFR on", highVor.get(), 5, high, false, true, true},
        {"waypoint at 0.3", waypoint.get(), 0.299, nullptr, false, true, true},
        {"waypoint above 0.3", waypoint.get(), 0.301, nullptr, false, false, false},
        {"reporting point below 1", reporting.get(), 0.999, nullptr, false, true, true},
        {"reporting point at 1", reporting.get(), 1.001, nullptr, false, false, false},
        {"waypoint target above 15", waypoint.get(), 15.01, nullptr, true, false, false},
        {"non-public airway fix: hit, no symbol", hidden.get(), 5, nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        makeMap(c.viewArea, c.layers);
        // The predicate keeps a reference to the table row, which lives until the end of the test
        // body. It is replaced in each round, and TearDown removes the last one.
        setChartTargetTest([&c](std::int32_t index) { return c.target && index == 7; });
        EXPECT_EQ(draws(*c.element), c.drawn) << c.name;
        const vector2di p = at(kLon, kLat);
        EXPECT_EQ(hits(*c.element, p), c.hit) << c.name;
        // The hit box is a square around the position that includes its border. With an element
        // size of 45, half is 22: the corner at 22 is a hit and 23 to the side is a miss.
        const irr::s32 half = map->getElementSize() / 2;
        EXPECT_EQ(hits(*c.element, {p.X + half, p.Y - half}), c.hit) << c.name << " corner";
        EXPECT_FALSE(hits(*c.element, {p.X + half + 1, p.Y})) << c.name;
    }
    // A non-public target draws only its selection ring.
    makeMap(5);
    // Without the airway flag, only being the target can make the fix visible, so the ring and the
    // hit below are due to the target rule.
    hidden->usedByAirways = false;
    setChartTargetTest([](std::int32_t index) { return index == 7; });
    EXPECT_FALSE(draws(*hidden));
    EXPECT_TRUE(draws(*hidden, true));
    EXPECT_TRUE(hits(*hidden, at(kLon, kLat)));
}

TEST_F(RendererTest, MarksFollowTheirSwitchAndShortenTheirNames) {
    auto mark = pointElement<MarkElement>();
    // Marks are off by default, so this map shows none and the next one differs only in that
    // switch.
    makeMap(5);
    EXPECT_FALSE(draws(*mark));
    EXPECT_FALSE(hits(*mark, at(kLon, kLat)));
    makeMap(5, [](MapLayerFlags& l) { l.marks = true; });
    EXPECT_TRUE(draws(*mark));
    EXPECT_TRUE(hits(*mark, at(kLon, kLat)));
    EXPECT_FALSE(hits(*mark, {0, 0}));  // outside the panel

    struct Case {
        std::string name;
        double viewArea;
        std::string text;
    };
    const std::string thirty = "Airfields Xwhatever more words";  // 30 characters, last early space at 9
    // These guard the literal: editing it could change its length or move the space and quietly
    // turn the row into a test of something else.
    ASSERT_EQ(thirty.size(), 30u);
    ASSERT_EQ(thirty.rfind(' ', 15), 9u);
    // Below 0.3 the full name is shown and at 1 none. Between them a long name is cut at its last
    // space at or before index 15: "Alpha Bravo Charlie Delta" has spaces at 5, 11 and 19 and is
    // cut at 11. If there is no such space, or it comes too early, the first five characters are
    // left.
    const Case cases[] = {
        {thirty, 0.29, thirty},
        {thirty, 0.5, "Airfields"},
        {"Alpha Bravo Charlie Delta", 0.29, "Alpha Bravo Charlie Delta"},
        {"Alpha Bravo Charlie Delta", 0.5, "Alpha Bravo"},
        {"Field  at 9 Index more text", 0.5, "Field  at 9"},
        {"ABCDEFGHIJKLMNOPQRST", 0.5, "ABCDE"},
        {"Short name", 0.5, "Short name"},
        {"Abc defghijklmnopqrst", 0.5, "Abc d"},  // a space at index 3 is too early
        {"Anything", 1.0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkRenderer::labelText(c.name, c.viewArea), c.text) << c.name;
}

TEST_F(RendererTest, AirwaysByUsageAndSwitches) {
    AirwayElement airway;
    // A segment 6 km long running west to east through the test position, so moving a point in y
    // measures its distance from the line.
    airway.start = fromLocalCoordinates(Vector3d(-3000, 0, 0), kLon, kLat);
    airway.end = fromLocalCoordinates(Vector3d(3000, 0, 0), kLon, kLat);
    airway.lowAltUsage = true;
    const LayerEdit on = [](MapLayerFlags& l) { l.airways = true; };
    makeMap(5);
    EXPECT_FALSE(draws(airway));
    makeMap(30.01, on);
    EXPECT_FALSE(draws(airway));
    // The airways switch alone is not enough: this segment has low-altitude use only, so turning
    // off low IFR hides it.
    makeMap(5, [](MapLayerFlags& l) { l.airways = true, l.lowIFR = false; });
    EXPECT_FALSE(draws(airway));
    makeMap(29.99, on);
    EXPECT_TRUE(draws(airway));
    makeMap(1, on);
    const vector2di middle = at(kLon, kLat);
    EXPECT_TRUE(hits(airway, middle));
    // The hit distance lies between half an element size and a whole one, so these points stay
    // clear of the exact limit.
    EXPECT_TRUE(hits(airway, {middle.X, middle.Y + map->getElementSize() / 2}));
    EXPECT_FALSE(hits(airway, {middle.X, middle.Y + map->getElementSize()}));

    // One segment listed in two areas is drawn once a pass; the selected one again.
    IChartElementRenderer& r = renderer(AIRWAY_SEGMENT);
    // Calls draw2D directly, because draws would begin a new pass each time and hide the skipping
    // tested here.
    r.beginFrame();
    EXPECT_GT(frameOf([&] { r.draw2D(&airway, map.get(), 3, kMapView, false); }), 0u);
    EXPECT_EQ(frameOf([&] { r.draw2D(&airway, map.get(), 3, kMapView, false); }), 0u);
    EXPECT_GT(frameOf([&] { r.draw2D(&airway, map.get(), 3, kMapView, true); }), 0u);

    struct Colour {
        const char* name;
        irr::u32 argb;
    };
    for (const Colour& c : {Colour{"", 0xff606060}, Colour{"I42", 0xffcdaa78}, Colour{"T100", 0xff3c96e1},
                            Colour{"Q5", 0xff3c96e1}, Colour{"V12", 0xff606060}})
        EXPECT_EQ(AirwayRenderer::routeColor(c.name).color, c.argb) << c.name;
}

// A screen that only answers the airspace blacklist.
class BlacklistScreen : public test::NullScreen {
public:
    explicit BlacklistScreen(std::vector<std::string> entries) : entries_(std::move(entries)) {}
    irr::s32 getAirspaceBlacklistCount() const override { return static_cast<irr::s32>(entries_.size()); }
    // Returns a reference into the screen's own list, so it is valid only while the screen lives.
    // The index must be below the count, as it is not checked.
    const std::string& getAirspaceBlacklistEntry(irr::s32 index) const override { return entries_[index]; }

private:
    std::vector<std::string> entries_;
};

// isShown, the drawing and the hit test must agree in each case, so that an airspace hidden on the
// map cannot be picked.
TEST_F(RendererTest, AirspaceVisibilityRules) {
    // The bottom of 50000 lies far above the limit of 1000 in the first case. It is shown all the
    // same, because a pattern follows only its own view area limit of 0.3 and ignores both the
    // limit and the airspaces switch.
    auto pattern = squareAirspace("TP", 2000, 50000);
    auto classC = squareAirspace("C", 2000, 3000);
    auto ctr = squareAirspace("CTR", 2000, 0);
    const LayerEdit off = [](MapLayerFlags& l) { l.airspaces = false; };
    struct Case {
        const char* name;
        AirspaceElement* airspace;
        double viewArea;
        LayerEdit layers;
        int below;
        bool blacklisted;
        bool shown;
    };
    const Case cases[] = {
        {"pattern at 0.3, switch off and high bottom", pattern.get(), 0.299, off, 1000, false, true},
        {"pattern above 0.3", pattern.get(), 0.301, nullptr, 100000, false, false},
        {"bottom at the limit", classC.get(), 0.5, nullptr, 3000, false, true},
        {"bottom above the limit", classC.get(), 0.5, nullptr, 2999, false, false},
        {"airspaces off", classC.get(), 0.5, off, 10000, false, false},
        {"C blacklisted", classC.get(), 0.5, nullptr, 10000, true, false},
        {"CTR not hidden by C", ctr.get(), 0.5, nullptr, 10000, true, true},
        {"C shown with irrelevant on", classC.get(), 0.5, [](MapLayerFlags& l) { l.irrelevant = true; }, 10000, true,
         true},
    };
    IScreen* previous = fixture.context->screen;
    // CTR begins with the listed C but stays visible, so an entry has to match the whole class and
    // not just its beginning.
    BlacklistScreen blacklist({"C", "X"});
    // isShown is not reached through the common interface, so the cast relies on this type being
    // registered with an AirspaceRenderer.
    auto* r = static_cast<AirspaceRenderer*>(&renderer(AIRSPACE));
    for (const Case& c : cases) {
        makeMap(c.viewArea, c.layers, c.below);
        // Set after makeMap, so the map is built and first rendered with the usual screen. The
        // pointer is restored at the end of each round because the blacklist screen is local to
        // this test and the context outlives it.
        fixture.context->screen = c.blacklisted ? &blacklist : previous;
        EXPECT_EQ(r->isShown(*c.airspace, map.get()), c.shown) << c.name;
        EXPECT_EQ(draws(*c.airspace), c.shown) << c.name;
        EXPECT_EQ(hits(*c.airspace, at(kLon, kLat)), c.shown) << c.name;
        fixture.context->screen = previous;
    }

    // Inside the box but outside the polygon (a triangle) is no hit; an airspace off screen is not drawn.
    auto triangle = squareAirspace("D", 3000);
    triangle->vertices.erase(triangle->vertices.begin() + 1);  // north-west, south-east, south-west
    makeMap(0.5);
    // Both points lie inside the 3 km box. The triangle's long side runs from north-west to
    // south-east, where east plus north is 0. This point gives 4000 and is outside, the south-west
    // one gives -4000 and is inside.
    const vector2di northEast = at(fromLocalCoordinates(Vector3d(2000, 0, 2000), kLon, kLat).X,
                                   fromLocalCoordinates(Vector3d(2000, 0, 2000), kLon, kLat).Y);
    const vector2di southWest = at(fromLocalCoordinates(Vector3d(-2000, 0, -2000), kLon, kLat).X,
                                   fromLocalCoordinates(Vector3d(-2000, 0, -2000), kLon, kLat).Y);
    EXPECT_FALSE(hits(*triangle, northEast));
    EXPECT_TRUE(hits(*triangle, southWest));
    auto away = squareAirspace("D", 1000);
    // Twenty degrees of longitude put it far outside a view of half a square degree, so the
    // drawing is skipped for its position and not for its class.
    for (Vector2d& v : away->vertices) v.X += 20;
    EXPECT_FALSE(draws(*away));
    auto twoPoints = squareAirspace("D", 1000);
    // Two vertices enclose no area, so even the point midway between the square's corners must not
    // count as a hit.
    twoPoints->vertices.resize(2);
    EXPECT_FALSE(hits(*twoPoints, at(kLon, kLat)));

    // Drawn once a pass, the selected one again.
    r->beginFrame();
    EXPECT_GT(frameOf([&] { r->draw2D(classC.get(), map.get(), 5, kMapView, false); }), 0u);
    EXPECT_EQ(frameOf([&] { r->draw2D(classC.get(), map.get(), 5, kMapView, false); }), 0u);
    EXPECT_GT(frameOf([&] { r->draw2D(classC.get(), map.get(), 5, kMapView, true); }), 0u);
}

TEST(AirspaceRules, StylesByClass) {
    struct Case {
        const char* airspaceClass;
        irr::u32 argb;
        bool dashed;
        float frequency, width;
    };
    // Class names are matched exactly, including case: "Border" is black and dashed, while
    // "border", "c" and an empty class fall back to a solid white line.
    const Case cases[] = {
        {"A", 0xff0082ff, false, 1.0f, 0.0035f},      {"CTR", 0xfff700f7, false, 1.0f, 0.0035f},
        {"D", 0xff349cff, true, 1.0f, 0.0035f},       {"OTHER", 0xff404040, false, 1.0f, 0.0025f},
        {"G", 0xff004080, false, 1.0f, 0.0025f},      {"DA", 0xffffff00, true, 2.5f, 0.0035f},
        {"PA", 0xffff0000, true, 2.5f, 0.0035f},      {"ADIZ", 0xffff00ff, true, 2.5f, 0.0035f},
        {"NSA", 0xffef00b6, true, 0.5f, 0.0075f},     {"RAS", 0xff00a5a5, false, 1.0f, 0.00375f},
        {"CTA", 0xff00c602, true, 1.0f, 0.0035f},     {"UIR", 0xff00ffff, true, 1.0f, 0.0035f},
        {"PROTECT", 0xffc0c0c0, true, 0.5f, 0.0035f}, {"OCA", 0xffa1960d, false, 1.0f, 0.0035f},
        {"AMA", 0xff906b00, false, 1.0f, 0.0025f},    {"AWY", 0xffe1e100, true, 2.5f, 0.0035f},
        {"TP", 0xffaaaaaa, false, 1.0f, 0.0035f},     {"Border", 0xff000000, true, 0.5f, 0.0035f},
        {"border", 0xffffffff, false, 1.0f, 0.0035f}, {"c", 0xffffffff, false, 1.0f, 0.0035f},
        {"", 0xffffffff, false, 1.0f, 0.0035f},
    };
    for (const Case& c : cases) {
        const AirspaceStyle s = AirspaceRenderer::getStyle(c.airspaceClass);
        EXPECT_EQ(s.color.color, c.argb) << c.airspaceClass;
        EXPECT_EQ(s.dashed, c.dashed) << c.airspaceClass;
        EXPECT_FLOAT_EQ(s.dashFrequency, c.frequency) << c.airspaceClass;
        EXPECT_FLOAT_EQ(s.widthFraction, c.width) << c.airspaceClass;
    }
}

TEST(AirspaceRules, PointInPolygonCountsASharedVertexOnce) {
    irr::core::array<vector2df> square;
    for (const vector2df& p : {vector2df(0, 0), vector2df(100, 0), vector2df(100, 100), vector2df(0, 100)})
        square.push_back(p);
    const vector2df topLeft(0, 0), bottomRight(100, 100);
    // Besides the centre, a point only 2 units from two edges must count as inside, and one
    // outside the bounding box must not.
    EXPECT_TRUE(isPointInPolygon(square, vector2df(50, 50), topLeft, bottomRight, 3));
    EXPECT_TRUE(isPointInPolygon(square, vector2df(2, 98), topLeft, bottomRight, 3));
    EXPECT_FALSE(isPointInPolygon(square, vector2df(150, 50), topLeft, bottomRight, 3));
    // A diamond: the ray from its centre along the edge normals passes near vertices.
    irr::core::array<vector2df> diamond;
    for (const vector2df& p : {vector2df(50, 0), vector2df(100, 50), vector2df(50, 100), vector2df(0, 50)})
        diamond.push_back(p);
    EXPECT_TRUE(isPointInPolygon(diamond, vector2df(50, 50), topLeft, bottomRight, 3));
    // The point is inside the bounding box but outside the diamond: it is 45 from the centre in
    // both x and y, and the sum of 90 exceeds the diamond's reach of 50. The box alone must not
    // decide.
    EXPECT_FALSE(isPointInPolygon(diamond, vector2df(5, 5), topLeft, bottomRight, 3));
    // A concave polygon: the notch is outside.
    irr::core::array<vector2df> notch;
    for (const vector2df& p :
         {vector2df(0, 0), vector2df(100, 0), vector2df(100, 100), vector2df(50, 40), vector2df(0, 100)})
        notch.push_back(p);
    // At x = 50 the polygon covers y from 0 to 40, the tip of the notch. So 80 is outside although
    // there is area on both sides of it, and 20 is inside.
    EXPECT_FALSE(isPointInPolygon(notch, vector2df(50, 80), topLeft, bottomRight, 3));
    EXPECT_TRUE(isPointInPolygon(notch, vector2df(50, 20), topLeft, bottomRight, 3));
    irr::core::array<vector2df> line;
    line.push_back(vector2df(0, 0));
    line.push_back(vector2df(100, 100));
    // The point lies exactly on the segment, but two vertices do not form a polygon.
    EXPECT_FALSE(isPointInPolygon(line, vector2df(50, 50), topLeft, bottomRight, 3));
}

// Untowered airports disappear above a view area of 55 and towered ones stay. A heliport needs a
// runway longer than 150 ft, and private, closed and glider fields are hidden. Being the target
// overrides this for the private field.
TEST_F(RendererTest, AirportVisibilityAndLabels) {
    const auto runway = [](int lengthFeet) {
        Runway r;
        r.length = lengthFeet;
        r.width = 60;
        r.direction = 90;
        r.surface = 2;
        return r;
    };
    auto plain = pointElement<AirportElement>();
    auto towered = pointElement<AirportElement>();
    towered->towered = true;
    auto pad = pointElement<AirportElement>();
    pad->heliport = true;
    pad->runways = {runway(150)};
    auto longPad = pointElement<AirportElement>();
    longPad->heliport = true;
    longPad->runways = {runway(151)};
    auto privateField = pointElement<AirportElement>();
    privateField->isPrivate = true;
    privateField->name = "Private Strip";
    auto closed = pointElement<AirportElement>();
    closed->closed = true;
    auto glider = pointElement<AirportElement>();
    glider->glider = true;
    struct Case {
        const char* name;
        AirportElement* airport;
        double viewArea;
        bool target;
        bool shown;
    };
    const Case cases[] = {
        {"untowered at 55", plain.get(), 54.9, false, true},   {"untowered above 55", plain.get(), 55.1, false, false},
        {"towered above 55", towered.get(), 150, false, true}, {"150 ft heliport", pad.get(), 5, false, false},
        {"151 ft heliport", longPad.get(), 5, false, true},    {"private", privateField.get(), 5, false, false},
        {"private target", privateField.get(), 5, true, true}, {"closed", closed.get(), 5, false, false},
        {"glider field", glider.get(), 5, false, false},
    };
    for (const Case& c : cases) {
        makeMap(c.viewArea);
        setChartTargetTest([&c](std::int32_t index) { return c.target && index == 7; });
        EXPECT_EQ(draws(*c.airport), c.shown) << c.name;
        EXPECT_EQ(hits(*c.airport, at(kLon, kLat)), c.shown) << c.name;
    }
    makeMap(5);
    const vector2di p = at(kLon, kLat);
    // The hit box is 1.3 times the element size and includes its border. A size of 45 gives 29.25,
    // truncated to 29: that corner is a hit and 30 to the side is a miss.
    const irr::s32 half = static_cast<irr::s32>(1.3 * map->getElementSize() * 0.5);
    EXPECT_TRUE(hits(*plain, {p.X - half, p.Y + half}));
    EXPECT_FALSE(hits(*plain, {p.X - half - 1, p.Y}));

    AirportElement named;
    named.ident = "EDXY";
    struct Label {
        std::string name;
        double viewArea;
        std::string text;
    };
    // A name of 15 characters is kept and one of 16 is cut at a space and marked with two dots:
    // "Bad Kreuznach Nord Field" is cut at index 13. At a view area of 1 only the ident is left.
    const Label labels[] = {
        {"Fifteen letters", 0.5, "Fifteen letters\nEDXY"},
        {"Sixteen letters!", 0.5, "Sixteen..\nEDXY"},
        {"Bad Kreuznach Nord Field", 0.5, "Bad Kreuznach..\nEDXY"},
        {"Whatever", 1.0, "EDXY"},
    };
    for (const Label& l : labels) {
        named.name = l.name;
        EXPECT_EQ(AirportRenderer::labelText(named, l.viewArea), l.text) << l.name;
    }
    // With the name already dropped at this view area, an empty ident leaves an empty label and no
    // stray line break.
    named.ident.clear();
    EXPECT_EQ(AirportRenderer::labelText(named, 2), "");

    struct Number {
        const char* name0;
        double course;
        int number;
    };
    // A number at the start of the name wins over the course, so "09" with 270 gives 9. Otherwise
    // the course is divided by ten and rounded: 344 gives 34. Results wrap at 36, so both 355 and
    // "36L" give 0.
    for (const Number& n : {Number{"09", 270, 9}, Number{"", 355, 0}, Number{"", 344, 34}, Number{"36L", 0, 0},
                            Number{"H1", 123, 12}, Number{"27R", 90, 27}})
        EXPECT_EQ(AirportRenderer::runwayNumber(n.name0, n.course), n.number) << n.name0 << " " << n.course;
}

TEST_F(RendererTest, AirportSwitchesToTheDiagramWhenZoomedIn) {
    auto airport = pointElement<AirportElement>();
    Runway r;
    r.length = 9000;
    r.width = 150;
    r.direction = 70;
    r.surface = 0;
    r.light = true;
    airport->runways = {r};
    auto* renderer_ = static_cast<AirportRenderer*>(&renderer(AIRPORT));
    // The switch depends on the size on screen. At a latitude with cosine 0.64, the 9000 ft runway
    // is about 11 pixels long at a view area of 4 and well over 600 at 0.001.
    makeMap(4);
    EXPECT_FALSE(renderer_->isDiagram(*airport, map.get(), kMapView));
    makeMap(0.001);
    EXPECT_TRUE(renderer_->isDiagram(*airport, map.get(), kMapView));
    EXPECT_TRUE(draws(*airport));
}

TEST_F(RendererTest, AirportDiagramFollowsTheRunwayLayout) {
    // Only the runways of the layout count: a water runway without thresholds is left out beside two land
    // runways, and a short runway without thresholds is never drawn.
    const auto runway = [](std::int32_t length, std::int32_t surface) {
        Runway r;
        r.length = length;
        r.direction = 70;
        r.surface = surface;
        return r;
    };
    struct Case {
        const char* name;
        std::vector<Runway> runways;
        bool diagram;
    };
    const Case cases[] = {
        {"long water runway alone", {runway(9000, 3)}, true},
        {"long water runway beside two land runways", {runway(300, 0), runway(300, 2), runway(9000, 3)}, false},
        {"long land runway beside two short ones", {runway(300, 0), runway(300, 2), runway(9000, 0)}, true},
        {"120 ft", {runway(120, 0)}, false},
    };
    auto* airports = static_cast<AirportRenderer*>(&renderer(AIRPORT));
    // At a latitude with cosine 0.64 this is about a third of a pixel per metre. A 300 ft runway
    // then spans about 30 pixels, a 120 ft one about 12 and a 9000 ft one about 900, so the long
    // runway decides the result whenever the layout includes it.
    makeMap(0.00056);
    for (const Case& c : cases) {
        auto airport = pointElement<AirportElement>();
        airport->runways = c.runways;
        // The layout is derived from the runways, so it has to be rebuilt after they are assigned
        // and before isDiagram reads it.
        airport->rebuildRunwayLayout();
        EXPECT_EQ(airports->isDiagram(*airport, map.get(), kMapView), c.diagram) << c.name;
    }
}

TEST(RunwayLabels, OverlappingBoxesArePushedApartSymmetrically) {
    const auto overlap = [](const RunwayLabel& a, const RunwayLabel& b) {
        // Each side is clamped at zero before multiplying. Otherwise two boxes apart in both
        // directions would give two negative lengths and a positive area.
        return std::max(0.0, std::min(a.x2, b.x2) - std::max(a.x1, b.x1)) *
               std::max(0.0, std::min(a.y2, b.y2) - std::max(a.y1, b.y1));
    };
    // The boxes share 8 units in x (12 to 20) and 6 in y (4 to 10), an area of 48. Five rounds
    // must bring it below 12.
    std::vector<RunwayLabel> labels{{1.0, 0, 0, 20, 10, "09", 0}, {1.0, 12, 4, 32, 14, "27", 1}};
    const double before = overlap(labels[0], labels[1]);
    relaxBoxes(labels, 5);
    EXPECT_LT(overlap(labels[0], labels[1]), before / 4);
    // Moved by equal and opposite amounts, sizes kept.
    EXPECT_DOUBLE_EQ(labels[0].x1 + labels[1].x1, 12);
    EXPECT_DOUBLE_EQ(labels[0].y1 + labels[1].y1, 4);
    EXPECT_DOUBLE_EQ(labels[1].x2 - labels[1].x1, 20);
    EXPECT_DOUBLE_EQ(labels[1].y2 - labels[1].y1, 10);

    // Boxes that do not overlap must stay exactly where they are, and an empty list must be
    // accepted.
    std::vector<RunwayLabel> apart{{1.0, 0, 0, 10, 10, "09", 0}, {1.0, 50, 50, 60, 60, "27", 1}};
    relaxBoxes(apart, 5);
    EXPECT_DOUBLE_EQ(apart[0].x1, 0);
    EXPECT_DOUBLE_EQ(apart[1].x1, 50);
    std::vector<RunwayLabel> none;
    relaxBoxes(none, 5);
    // Halves are rounded away from zero: 0.5 becomes 1, -0.5 becomes -1 and 2.5 becomes 3, while
    // 1.49 goes down to 1.
    EXPECT_EQ(toRectI(0.5, -0.5, 1.49, 2.5), irr::core::recti(1, -1, 1, 3));
}

}  // namespace
}  // namespace altivue
