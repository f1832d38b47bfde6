// The 3D view on the null driver: camera modes, labels, route dots, the chart visit, controls, options,
// presets, the factory, and that a long run leaves nothing behind in the scene manager.

#include "app/ScreenManager.h"
#include "charts/IChart.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "maps/IChartElementRenderer.h"
#include "maps/Map3D.h"
#include "maps/Map3DFactory.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace altivue;

namespace {

// Tests derive their distances from this width: a fresh view starts at zoom offset 1 - 2 * 20 =
// -39, which is a camera radius of -39 + 40 = 1. One click on "-" makes the radius 21, just past
// the pilot view's limit of 20.
constexpr float kPanelWidth = 20.0f;

// The remaining settings keep their defaults, which the option and preset tests then treat as the
// configured switches.
Map3DSettings testSettings() {
    Map3DSettings settings;
    settings.planeWidth = kPanelWidth;
    settings.sight = 25000;
    return settings;
}

// The event goes straight to the map's onEvent and bypasses the GUI's hit testing, so a test can
// click a button whose controls are hidden at that moment.
irr::SEvent buttonClick(irr::gui::IGUIElement* caller) {
    irr::SEvent event;
    event.EventType = irr::EET_GUI_EVENT;
    event.GUIEvent.Caller = caller;
    event.GUIEvent.Element = nullptr;
    event.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    return event;
}

// SEvent keeps its payload in a union without initial values, so the wheel and modifier fields are
// set here as well. Pass leftDown as false for a release: the button state describes the moment
// after the event.
irr::SEvent mouse(irr::EMOUSE_INPUT_EVENT type, irr::s32 x, irr::s32 y, bool leftDown) {
    irr::SEvent event;
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = type;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    event.MouseInput.Wheel = 0;
    event.MouseInput.Shift = event.MouseInput.Control = false;
    event.MouseInput.ButtonStates = leftDown ? irr::EMBSM_LEFT : 0;
    return event;
}

// The empty rebuildRoute leaves alone the route that a test assigns by hand.
class PanelProcedure : public IProcedure {
public:
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "test"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
};

// Longitude comes before latitude, as elsewhere in these tests. Swapping them still compiles,
// since both are plain doubles.
RoutePoint point(double longitude, double latitude, double altitude, double course, bool secondary = false) {
    RoutePoint p;
    p.longitude = longitude;
    p.latitude = latitude;
    p.altitude = altitude;
    p.course = course;
    p.secondary = secondary ? 1 : 0;
    return p;
}

// A chart whose custom elements lie outside the area tree.
class CustomOnlyChart : public IChart {
public:
    // Custom elements have negative indexes: -1 is elements[0] and -2 is elements[1]. For index 0
    // or above the subtraction wraps to a huge unsigned number, but the sign test already rejects
    // those.
    IChartElement* getElement(irr::s32 index) override {
        const std::size_t i = static_cast<std::size_t>(-index - 1);
        return index < 0 && i < elements.size() ? elements[i].get() : nullptr;
    }
    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return nullptr; }
    std::vector<std::int32_t> findByName(const std::string&, std::int32_t) override { return {}; }
    bool customElementsInAreaTree() override { return false; }

    // Owned by the chart. Raw element pointers that a test keeps are valid until it resets the
    // screen manager's chart or replaces the entry.
    std::vector<std::unique_ptr<IChartElement>> elements;
};

// Remembers the last visit for the tests to inspect. It leaves isRender3DReusable at the inherited
// answer, and the reuse test depends on that to have it called again in each frame.
class CountingRenderer : public IChartElementRenderer {
public:
    // The queued label lies 0.01 degrees north of the aircraft, about 1112 m, which agrees with
    // the 1111 passed as its distance.
    void render3D(IChartElement* element, Map3D* map, irr::s32 index) override {
        ++calls;
        lastElement = element;
        lastMap = map;
        lastIndex = index;
        // Renderers queue labels while the frame runs.
        map->addLabel("OBST", 0, true, nullptr, true, nullptr, map->getPosition().X, map->getPosition().Y + 0.01,
                      map->getAltitude(), map->getAltitude() - 100, 1111.0);
    }
    void drawIcon(IChartElement*, const irr::core::recti&) override {}
    void draw2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    bool hitTest(Map2D*, IChartElement*, irr::s32, const irr::core::vector2di&) override { return false; }
    irr::s32 getLayerKey(IChartElement*) override { return 0; }
    irr::s32 getSelectionKey(IChartElement*) override { return 0; }
    int calls = 0;
    IChartElement* lastElement = nullptr;
    Map3D* lastMap = nullptr;
    irr::s32 lastIndex = 0;
};

// Feeds the map from a fake sensor for attitude, heading, position and altitude. A test edits the
// sensor's records first and then calls frame(), which carries them into the map.
class Map3DPanel : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests may use the context
    // and sensor without checking them again. Heading is left as the fixture supplies it, which
    // the camera tests take as north.
    void SetUp() override {
        ASSERT_TRUE(app.context);
        sensor = test::routeToFakeSensor(
            *app.context->sensorManager,
            {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position, SensorDataType::Altitude});
        ASSERT_NE(sensor, nullptr);
        sensor->reportsNewData = true;
        test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = 9.0;
        test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = 48.0;
        test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000.0;
    }
    // The sensor's data counts as new at each frame, as in a running program.
    void frame(Map3D& map) {
        // The update has to come before render: a record changed by a test reaches the map through
        // the sensor manager, so rendering first would show the previous values.
        app.context->sensorManager->update();
        // A fresh copy per frame, so whatever render does to its rectangle cannot carry over into
        // the next frame.
        irr::core::recti viewport = kViewport;
        driver()->beginScene(true, true, irr::video::SColor(0xff000000));
        map.render(viewport);
        driver()->endScene();
    }
    irr::video::IVideoDriver* driver() { return app.device->getVideoDriver(); }
    irr::scene::ISceneManager* scene() { return app.device->getSceneManager(); }
    // In the scene the aircraft stands at X = 0 and Z = 0 with its altitude as Y. The 1000 is the
    // altitude from SetUp, so this helper gives a wrong distance in a test that changes it.
    float cameraDistance(Map3D& map) {
        return map.getCamera()->getPosition().getDistanceFrom(irr::core::vector3df(0, 1000, 0));
    }

    const irr::core::recti kViewport{0, 0, 800, 600};
    // The maps are locals of the test bodies, so they are destroyed before this fixture and the
    // context they point to.
    test::AppFixture app;
    // Not owned here. Tests that call clearSensors do not touch it afterwards, and new ones should
    // keep to that.
    test::FakeSensor* sensor = nullptr;
};

}  // namespace

// Runs through the radii 1, 21 and back. In the pilot view the camera sits at the aircraft itself,
// not one unit away, hence the expected distance of zero.
TEST_F(Map3DPanel, PilotViewZoomOutAndBack) {
    Map3D map(app.context.get(), testSettings());
    frame(map);
    EXPECT_TRUE(map.isPilotView());
    EXPECT_LT(cameraDistance(map), 1e-3f);
    EXPECT_FALSE(map.getAircraftNode()->isVisible());  // hidden again after the frame

    // A return value of false means the map has used the event, the reverse of Irrlicht's own
    // OnEvent convention.
    EXPECT_FALSE(map.onEvent(buttonClick(map.getButton(Map3D::kZoomOut))));  // consumed
    frame(map);
    EXPECT_FALSE(map.isPilotView());
    EXPECT_NEAR(cameraDistance(map), 1 + kPanelWidth, 1e-3);
    // Behind the north-bound aircraft, looking at it.
    EXPECT_NEAR(map.getCamera()->getPosition().Z, -(1 + kPanelWidth), 1e-3);
    EXPECT_EQ(map.getCamera()->getTarget(), irr::core::vector3df(0, 1000, 0));

    map.onEvent(buttonClick(map.getButton(Map3D::kZoomIn)));
    frame(map);
    EXPECT_TRUE(map.isPilotView());
    // "+" does nothing more in the pilot view.
    const double zoom = map.getZoomOffset();
    map.onEvent(buttonClick(map.getButton(Map3D::kZoomIn)));
    EXPECT_EQ(map.getZoomOffset(), zoom);
}

TEST_F(Map3DPanel, PilotCameraLooksAlongTheNoseWithTheRoll) {
    // Pitch 10 and roll 30 degrees. The target lies one unit ahead of the camera, so the look
    // vector's Y is sin 10, about 0.174, and the roll must not shift it sideways.
    test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(10, 30);
    Map3D map(app.context.get(), testSettings());
    frame(map);
    ASSERT_TRUE(map.isPilotView());
    const irr::core::vector3df look = map.getCamera()->getTarget() - map.getCamera()->getPosition();
    EXPECT_NEAR(look.Y, std::sin(10 * 3.14159265 / 180), 1e-5);
    EXPECT_NEAR(look.X, 0, 1e-5);
    const irr::core::vector3df up = map.getCamera()->getUpVector();
    // With a level heading of north the sideways part of the up vector is sin 30 = 0.5, so 0.4
    // leaves some room but still fails for a missing or reversed roll.
    EXPECT_GT(up.X, 0.4f);  // right wing down: the camera's up leans right
}

TEST_F(Map3DPanel, HeadingTurnsTheOrbit) {
    test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = 90;
    Map3D map(app.context.get(), testSettings());
    // Attitude is available in this test, so without the click the radius of 1 would select the
    // pilot view and there would be no orbit to measure.
    map.onEvent(buttonClick(map.getButton(Map3D::kZoomOut)));
    frame(map);
    ASSERT_FALSE(map.isPilotView());
    EXPECT_NEAR(map.getCamera()->getPosition().X, -(1 + kPanelWidth), 1e-3);  // west of an east-bound aircraft
    EXPECT_NEAR(map.getCamera()->getPosition().Z, 0, 1e-3);
}

TEST_F(Map3DPanel, WithoutAttitudeTheOrbitIsUsedAtAnyZoom) {
    app.context->sensorManager->clearSensors();
    Map3D map(app.context.get(), testSettings());
    frame(map);
    EXPECT_FALSE(map.isPilotView());
    // Without attitude "+" is not stopped at the pilot view. The radius starts at 1, and at a step
    // of 20 it is -19 after the first click and -99 after the fifth, so the camera passes through
    // the aircraft.
    for (int i = 0; i < 5; ++i) map.onEvent(buttonClick(map.getButton(Map3D::kZoomIn)));
    frame(map);
    EXPECT_FALSE(map.isPilotView());  // radius zero or negative: still the orbit
    EXPECT_LT(map.getZoomOffset() + 2 * kPanelWidth, 0);
    // The last position stays when records go: the start position.
    EXPECT_EQ(map.getPosition(), Vector2d(9.1, 48.52));
}

// A replay whose recording is gone serves nothing once its records count as stale: the view keeps looking
// along the horizon (to be flagged) instead of turning into the orbit around the aircraft model.
TEST_F(Map3DPanel, AReplayWithoutItsFileKeepsTheLevelPilotView) {
    testing_files::TempFolder logs;
    ManualClock clock(60000);
    // Declared after the clock it installs, so it is undone before that clock is destroyed. Frozen
    // time keeps the age of the records independent of how fast the test runs.
    ScopedManualClock frozen(clock);
    ISensor* replay = test::routeToMissingReplay(*app.context->sensorManager, logs.path() + "/");
    ASSERT_NE(replay, nullptr);
    Map3D map(app.context.get(), testSettings());
    frame(map);
    EXPECT_EQ(replay->getData(SensorDataType::Attitude), nullptr);
    const OwnShip& ship = app.context->sensorManager->getOwnShip();
    // This is the state that matters: attitude is still routed to a sensor but has no usable
    // record. The test above has no routing at all and gets the orbit, so the choice of view must
    // follow the routing, not the data.
    EXPECT_TRUE(ship.attitude().routed());
    EXPECT_EQ(ship.attitude().usable(), nullptr);
    EXPECT_TRUE(map.isPilotView());
    const irr::core::vector3df look = map.getCamera()->getTarget() - map.getCamera()->getPosition();
    EXPECT_NEAR(look.Y, 0, 1e-5);
    EXPECT_NEAR(map.getCamera()->getUpVector().X, 0, 1e-5);
}

// Labels are keyed by the negated distance in whole feet. 1000.0 m is 3280.84 ft and 1000.1 m is
// 3281.17 ft, so both get -3281 and the later one wins. 5000 m gets -16404 and sorts first, so far
// labels are drawn before near ones.
TEST_F(Map3DPanel, LabelsOfTheSameRoundedDistanceReplaceEachOther) {
    Map3D map(app.context.get(), testSettings());
    const irr::video::SColor red(0xffff0000);
    map.addLabel("A", 0, false, &red, true, nullptr, 9, 48, 0, 0, 1000.0);
    map.addLabel("B", 0, false, nullptr, true, nullptr, 9, 48, 0, 0, 1000.1);  // same distance in feet
    map.addLabel("C", 0, false, nullptr, true, nullptr, 9, 48, 0, 0, 5000.0);
    ASSERT_EQ(map.getLabels().size(), 2u);
    // Farthest first.
    EXPECT_EQ(map.getLabels().begin()->second.text, "C");
    const Label3D b = map.getLabels().rbegin()->second;
    EXPECT_EQ(b.text, "B");
    // The new label replaces the whole entry: the red given for "A" must not linger on "B", which
    // was queued without a colour.
    EXPECT_FALSE(b.hasTextColor);
    frame(map);
    EXPECT_TRUE(map.getLabels().empty());  // a frame starts with no labels
}

TEST_F(Map3DPanel, ChartVisitCallsTheRenderersAndRaisesTheSafeAltitude) {
    auto* chart = new CustomOnlyChart;
    auto obstacle = std::make_unique<ObstructionElement>();
    // Heights of an obstruction are in feet and msl is its top, so agl adds nothing to the safe
    // altitude: 1000 * 0.3048 + 61 = 365.8 m.
    obstacle->msl = 1000;
    obstacle->agl = 300;
    IChartElement* element = obstacle.get();
    chart->elements.push_back(std::move(obstacle));
    app.context->screenManager->chart.reset(chart);
    CountingRenderer renderer;
    // A reference to the table entry, not a copy of the pointer, so that assigning to it really
    // installs the renderer.
    IChartElementRenderer*& slot = app.context->getChartElementRenderers()[OBSTRUCTION];
    IChartElementRenderer* saved = slot;
    slot = &renderer;

    Map3D map(app.context.get(), testSettings());
    frame(map);
    // Put back right after the frame, because the renderer is a local and the table must not keep
    // its address beyond this test.
    slot = saved;
    EXPECT_EQ(renderer.calls, 1);
    EXPECT_EQ(renderer.lastElement, element);
    EXPECT_EQ(renderer.lastMap, &map);
    EXPECT_EQ(renderer.lastIndex, -1);
    // Terrain height 0 + 110 m is below the obstacle's top + 61 m.
    EXPECT_NEAR(map.getMinimumSafeAltitude(), 1000 * 0.3048 + 61, 1e-9);
    app.context->screenManager->chart.reset();
}

// Queues a label for each element it is given and, for an obstruction, draws a model as well.
class LabelAndModelRenderer : public CountingRenderer {
public:
    explicit LabelAndModelRenderer(irr::scene::ISceneNode* model) : model_(model) {}
    // Counts visits by index, so a test can tell which elements were visited again. The label's
    // distance is computed from real positions, which gives elements at different distances
    // different label keys.
    void render3D(IChartElement* element, Map3D* map, irr::s32 index) override {
        ++calls;
        ++callsOf[index];
        const Vector2d p = element->getPosition();
        const Vector2d own = map->getPosition();
        map->addLabel("E" + std::to_string(-index), 0, false, nullptr, true, nullptr, p.X, p.Y, map->getAltitude(),
                      map->getAltitude(), getDistance(own.X, own.Y, p.X, p.Y));
        if (element->getType() == OBSTRUCTION) map->renderNode(model_);
    }
    // Tells the map that it may keep the labels from one walk for later frames. Models still have
    // to be drawn in each frame, so an element that calls renderNode is visited again even then.
    bool isRender3DReusable() const override { return true; }
    std::map<irr::s32, int> callsOf;

private:
    irr::scene::ISceneNode* model_;
};

TEST_F(Map3DPanel, AFrameWithTheWalksInputsUnchangedReusesItsLabelsAndDrawsTheModelsAgain) {
    auto* chart = new CustomOnlyChart;
    for (int i = 0; i < 3; ++i) {
        auto element = std::make_unique<ObstructionElement>();
        // The spread in longitude gives distances of roughly 2224, 2345 and 2675 m from the
        // aircraft. With equal distances the labels would replace each other and the expected
        // count of three would fail.
        element->longitude = 9.0 + 0.01 * i;
        element->latitude = 48.02;
        // Tops of 1000, 1100 and 1200 ft. The highest decides the safe altitude, and it belongs to
        // the third element, so replacing the second one below does not affect it.
        element->msl = 1000 + 100 * i;
        element->agl = 300;
        chart->elements.push_back(std::move(element));
    }
    app.context->screenManager->chart.reset(chart);
    irr::scene::ISceneNode* model = scene()->addEmptySceneNode();
    LabelAndModelRenderer models(model);
    CountingRenderer labelsOnly;
    IChartElementRenderer** table = app.context->getChartElementRenderers();
    IChartElementRenderer* saved = table[OBSTRUCTION];
    table[OBSTRUCTION] = &models;
    // The second element draws no model: a plain element of another kind with the same renderer.
    auto ndb = std::make_unique<NDBElement>();
    ndb->longitude = 9.01;
    ndb->latitude = 48.02;
    // Swapped in through the raw pointer after the screen manager took over the chart. That is
    // fine before the first frame; once a walk has been done, the map has to be told by
    // onChartElementsChanged.
    chart->elements[1] = std::move(ndb);
    IChartElementRenderer* savedNdb = table[NDB];
    table[NDB] = &models;

    Map3D map(app.context.get(), testSettings());
    frame(map);
    ASSERT_EQ(map.getWalkCount(), 1u);
    // A copy, because the next frame fills the map's own label list again.
    const std::map<irr::s32, Label3D> labels = map.getLabels();
    const double safe = map.getMinimumSafeAltitude();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_NEAR(safe, 1200 * 0.3048 + 61, 1e-9);

    // Drops the visits of the first walk, so that the counts below belong to the second frame
    // alone.
    models.callsOf.clear();
    frame(map);
    EXPECT_EQ(map.getWalkCount(), 1u);
    // The models are drawn with this frame's camera; the label-only element is not visited.
    EXPECT_EQ(models.callsOf, (std::map<irr::s32, int>{{-1, 1}, {-3, 1}}));
    const std::map<irr::s32, Label3D> kept = map.getLabels();
    ASSERT_EQ(kept.size(), labels.size());
    // Steps through both maps together. The size check above is an ASSERT, so b cannot run past
    // its end.
    for (auto a = labels.begin(), b = kept.begin(); a != labels.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.text, b->second.text);
        EXPECT_EQ(a->second.labelAltitude, b->second.labelAltitude);
    }
    EXPECT_EQ(map.getMinimumSafeAltitude(), safe);

    // Each input the renderers read makes the next frame walk again.
    auto& position = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
    auto& altitude = test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude);
    IProcedure* procedure = app.context->procedureManager->getCurrentProcedure();
    ASSERT_NE(procedure, nullptr);
    // Entries run in order and their changes stay in effect for the later ones. The position steps
    // are tiny, 1e-7 degrees or about a centimetre, to show that the map notices a small move
    // instead of waiting for a larger one.
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"longitude", [&] { position.longitude += 1e-7; }},
        {"latitude", [&] { position.latitude -= 1e-7; }},
        {"altitude", [&] { altitude.altitude += 0.01; }},
        {"switches", [&] { map.applyPreset(2); }},
        {"units", [&] { app.context->screenManager->metricUnits = !app.context->screenManager->metricUnits; }},
        {"procedure", [&] { map.onProcedureChanged(); }},
        {"the procedure's destination",
         [&] {
             // Written straight into the procedure with no call to the map, unlike the entry
             // before it, so the map has to notice the new destination by itself.
             procedure->destinationType = kChartElement;
             procedure->destinationIndex = -2;
         }},
        {"chart data", [&] { map.onChartElementsChanged(); }},
        {"label queued outside a frame", [&] { map.addLabel("X", 0, false, nullptr, false, nullptr, 9, 48, 0, 0, 9); }},
    };
    for (const auto& c : changes) {
        // Two frames follow each change: the first must walk once and the second must reuse that
        // walk, which catches both a missed change and one that stays pending for good.
        const std::uint64_t walks = map.getWalkCount();
        c.make();
        frame(map);
        EXPECT_EQ(map.getWalkCount(), walks + 1) << c.change;
        frame(map);
        EXPECT_EQ(map.getWalkCount(), walks + 1) << c.change << ": the frame after walks no more";
        // Also holds for the last entry: label "X", queued between frames, has a key of its own
        // and would make this four if it survived.
        EXPECT_EQ(map.getLabels().size(), 3u) << c.change;
    }
    // The labels follow the new altitude.
    EXPECT_EQ(map.getLabels().begin()->second.labelAltitude, altitude.altitude);
    // A renderer that does not say its output is reusable is asked every frame.
    table[NDB] = &labelsOnly;
    // Accounts for one of the two walks expected below. The second comes from the renderer alone,
    // as nothing else changes between those frames.
    map.onChartElementsChanged();
    const std::uint64_t walks = map.getWalkCount();
    frame(map);
    frame(map);
    EXPECT_EQ(map.getWalkCount(), walks + 2);
    EXPECT_EQ(labelsOnly.calls, 2);
    // Both renderers are locals, so the table must be restored before they go out of scope. The
    // unit switch below was flipped by the list of changes.
    table[OBSTRUCTION] = saved;
    table[NDB] = savedNdb;
    app.context->screenManager->metricUnits = false;
    app.context->screenManager->chart.reset();
}

TEST_F(Map3DPanel, RouteDots) {
    Map3D map(app.context.get(), testSettings());
    // The route is placed relative to the own position, so a frame has to take that over from the
    // sensor first.
    frame(map);  // own position 9 E, 48 N, 1000 m
    PanelProcedure procedure;
    procedure.route = {point(9.0, 48.0, 1000, 0)};
    map.drawRoute(procedure);
    EXPECT_EQ(map.getDotCount(), 0);  // one point: no dots

    // A leg straight north through the aircraft, 0.02 degrees (about 2224 m) on each side.
    procedure.route = {point(9.0, 47.98, 1000, 0), point(9.0, 48.02, 1000, 0)};
    map.drawRoute(procedure);
    // 50 * 20 = 1000 m between dots, on a leg of about 4448 m with the aircraft 2224 m from its
    // start.
    const double spacing = 50.0 * kPanelWidth;
    const double length = 0.04 * 111194.940345393;
    // Ahead: from the nearest dot behind the aircraft up to the end, one more at the last point; behind: back to
    // the first point.
    const int ahead = static_cast<int>(length / spacing) - static_cast<int>(length / 2 / spacing) + 1 + 1;
    // With these numbers ahead is 4 - 2 + 1 + 1 = 4 and behind is 2 + 1 = 3, seven dots in total.
    const int behind = static_cast<int>(length / 2 / spacing) + 1;
    EXPECT_EQ(map.getDotCount(), ahead + behind);
    // The leg follows the aircraft's own meridian at its own altitude, so X stays 0 and Y stays
    // 1000; distance along the route shows up in Z alone.
    for (const irr::core::vector3df& p : map.getDotPositions()) {
        EXPECT_NEAR(p.X, 0, 1e-2);
        EXPECT_NEAR(p.Y, 1000, 1e-3);
    }
    // Spaced 50 plane widths along the route.
    const auto& dots = map.getDotPositions();
    EXPECT_NEAR(dots[1].Z - dots[0].Z, spacing, 1e-2);
    // The list holds the dots ahead first and those behind after them, so its last entry is the
    // far end of the part behind.
    EXPECT_NEAR(dots.back().Z, -length / 2, 1.0);  // the last dot behind is the first point

    // A long route is limited to 100 dots ahead and 50 behind.
    procedure.route = {point(9.0, 46.0, 1000, 0), point(9.0, 48.0, 1000, 0), point(9.0, 50.0, 1000, 0)};
    map.drawRoute(procedure);
    // Two degrees on either side are about 222 km, enough for some 222 dots each way, so both
    // limits take effect.
    EXPECT_EQ(map.getDotCount(), 150);
}

TEST_F(Map3DPanel, DragOfAFullWidthTurnsBy45Degrees) {
    app.context->sensorManager->clearSensors();  // orbit view
    Map3D map(app.context.get(), testSettings());
    frame(map);
    const irr::s32 y = 300;
    map.onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 500, y, true));
    EXPECT_TRUE(map.areControlsVisible());
    map.onEvent(mouse(irr::EMIE_MOUSE_MOVED, 300, y, true));
    // While the button is held the turn is kept apart from the stored azimuth: -200 / 800 * 45 =
    // -11.25 degrees. The release adds it to the azimuth and sets the pending part back to zero.
    EXPECT_NEAR(map.getDragAzimuth(), -200.0f / 800 * 45, 1e-4);
    map.onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 300, y, false));
    EXPECT_NEAR(map.getAzimuth(), -200.0f / 800 * 45, 1e-4);
    EXPECT_EQ(map.getDragAzimuth(), 0.0f);

    // A vertical drag is scaled by the width too.
    map.onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 500, true));
    map.onEvent(mouse(irr::EMIE_MOUSE_MOVED, 100, 100, true));
    map.onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 100, 100, false));
    // -400 / 800 * 45 = -22.5 degrees. Scaling by the height of 600 would give -30 instead.
    EXPECT_NEAR(map.getElevation(), -400.0f / 800 * 45, 1e-4);

    map.onEvent(buttonClick(map.getButton(Map3D::kCenter)));
    EXPECT_EQ(map.getAzimuth(), 0.0f);
    EXPECT_EQ(map.getElevation(), 0.0f);
}

TEST_F(Map3DPanel, FirstTapDoesNotTurnTheSecondDoes) {
    app.context->sensorManager->clearSensors();
    Map3D map(app.context.get(), testSettings());
    frame(map);
    map.onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 200, 150, true));
    map.onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 200, 150, false));
    // With the controls hidden a tap just brings them up. The drag test shows that a drag takes
    // effect from the first press.
    EXPECT_EQ(map.getAzimuth(), 0.0f);
    map.onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 200, 150, true));
    map.onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 200, 150, false));
    // A tap turns by its offset from the viewport's centre at 400, 300: 200 / 800 * 45 = 11.25
    // degrees of azimuth and 150 / 800 * 45 = 8.44 of elevation, both scaled by the width.
    EXPECT_NEAR(map.getAzimuth(), (400.0f - 200) / 800 * 45, 1e-4);
    EXPECT_NEAR(map.getElevation(), (300.0f - 150) / 800 * 45, 1e-4);
}

TEST_F(Map3DPanel, ControlsHideAfterThreeSecondsAndLoseTheDrag) {
    ManualClock clock(100000);
    ScopedManualClock installed(clock);
    app.context->sensorManager->clearSensors();
    Map3D map(app.context.get(), testSettings());
    frame(map);
    map.onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 500, 300, true));
    map.onEvent(mouse(irr::EMIE_MOUSE_MOVED, 400, 300, true));
    ASSERT_NE(map.getDragAzimuth(), 0.0f);
    // The limit itself still counts as visible: at exactly 3000 ms after the last input the
    // controls stay, and one millisecond more hides them.
    clock.advance(3000);
    frame(map);
    EXPECT_TRUE(map.areControlsVisible());
    clock.advance(1);
    frame(map);
    EXPECT_FALSE(map.areControlsVisible());
    EXPECT_FALSE(map.getButton(Map3D::kZoomIn)->isVisible());
    // The unfinished drag of -100 pixels, -5.625 degrees, is dropped with the controls, because no
    // release event committed it.
    EXPECT_EQ(map.getDragAzimuth(), 0.0f);
    EXPECT_EQ(map.getAzimuth(), 0.0f);  // not committed
}

TEST_F(Map3DPanel, OptionsWindowCancelAndOk) {
    Map3D map(app.context.get(), testSettings());
    frame(map);
    map.onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 500, 300, true));
    map.onEvent(buttonClick(map.getButton(Map3D::kOptions)));
    EXPECT_TRUE(map.getOptionsWindow()->isVisible());
    EXPECT_FALSE(map.areControlsVisible());
    EXPECT_TRUE(map.getOptionBox(0)->isChecked());   // terrain
    EXPECT_TRUE(map.getOptionBox(6)->isChecked());   // low IFR
    EXPECT_FALSE(map.getOptionBox(7)->isChecked());  // high IFR
    const Map3DSwitches before = map.getSwitches();
    for (int i = 0; i < Map3D::kSwitchCount; ++i) map.getOptionBox(i)->setChecked(!map.getOptionBox(i)->isChecked());
    irr::gui::IGUIElement* cancel = test::findByText(map.getOptionsWindow(), L"Cancel");
    ASSERT_NE(cancel, nullptr);
    map.onEvent(buttonClick(cancel));
    EXPECT_FALSE(map.getOptionsWindow()->isVisible());
    EXPECT_EQ(map.getSwitches(), before);

    // Reopening has to load the boxes from the switches again. If they kept the cancelled state,
    // inverting them a second time would restore the original values and the checks after Ok would
    // fail.
    map.onEvent(buttonClick(map.getButton(Map3D::kOptions)));
    for (int i = 0; i < Map3D::kSwitchCount; ++i) map.getOptionBox(i)->setChecked(!map.getOptionBox(i)->isChecked());
    map.onEvent(buttonClick(test::findByText(map.getOptionsWindow(), L"Ok")));
    const Map3DSwitches after = map.getSwitches();
    EXPECT_EQ(after.terrain, 0);
    EXPECT_EQ(after.lowObstacles, 1);
    EXPECT_EQ(after.closed, 1);
    EXPECT_EQ(after.glider, 1);
    EXPECT_EQ(after.lowIFR, 0);
    EXPECT_EQ(after.highIFR, 1);
    EXPECT_EQ(after.standAlone, 1);
    // Preset 0 brings back the configured switches.
    map.applyPreset(0);
    EXPECT_EQ(map.getSwitches(), before);
}

TEST_F(Map3DPanel, Presets) {
    Map3D map(app.context.get(), testSettings());
    // The expected rows follow the declaration order of Map3DSwitches, so a field inserted there
    // shifts the meaning of these numbers without a compile error.
    const struct {
        int preset;
        Map3DSwitches expected;
    } cases[] = {
        {1, {1, 0, 1, 0, 1, 0, 0, 0, 0}},
        {2, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, {1, 0, 0, 0, 0, 0, 1, 0, 0}},
        {4, {1, 0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        map.applyPreset(c.preset);
        EXPECT_EQ(map.getSwitches(), c.expected) << c.preset;
        map.applyPreset(7);  // unknown: no change
        EXPECT_EQ(map.getSwitches(), c.expected) << c.preset;
    }
    map.applyPreset(0);
    EXPECT_EQ(map.getSwitches(), testSettings().switches);
}

TEST_F(Map3DPanel, StatusColoursTheModel) {
    Map3D map(app.context.get(), testSettings());
    map.onEvent(buttonClick(map.getButton(Map3D::kZoomOut)));
    sensor->warningLevel = WRONG;
    frame(map);
    // Without shaders the status parts turn dark red; the trim keeps its colour.
    bool red = false, other = false;
    // Needs at least one red part and one of another colour, so a model left unpainted fails as
    // well as one painted all over.
    for (irr::u32 i = 0; i < map.getAircraftNode()->getMaterialCount(); ++i) {
        const irr::u32 c = map.getAircraftNode()->getMaterial(i).DiffuseColor.color;
        red |= c == 0xff800000u;
        other |= c != 0xff800000u;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(other);
    sensor->warningLevel = GOOD;
    frame(map);
    for (irr::u32 i = 0; i < map.getAircraftNode()->getMaterialCount(); ++i)
        EXPECT_NE(map.getAircraftNode()->getMaterial(i).DiffuseColor.color, 0xff800000u);
}

TEST_F(Map3DPanel, LongRunLeavesNothingInTheSceneManagersLists) {
    // What the scene manager draws by itself (other users' visible nodes), before the panel exists.
    auto drawAll = [this](irr::u32& lights) {
        driver()->beginScene(true, true, irr::video::SColor(0));
        scene()->drawAll();
        lights = driver()->getDynamicLightCount();
        driver()->endScene();
        return driver()->getPrimitiveCountDrawn();  // of the frame just ended
    };
    irr::u32 baseLights = 0;
    // Measured before the panel exists, so that nodes belonging to others cancel out in the
    // comparison at the end.
    const irr::u32 basePrimitives = drawAll(baseLights);

    Map3D map(app.context.get(), testSettings());
    map.onEvent(buttonClick(map.getButton(Map3D::kZoomOut)));  // orbit: the model is drawn too
    PanelProcedure procedure;
    procedure.route = {point(9.0, 47.99, 1000, 0), point(9.0, 48.01, 1000, 0)};
    // Many frames with no drawAll in between: a node or light that the panel left registered in
    // each frame would add up to a difference no one could miss.
    for (int i = 0; i < 20000; ++i) {
        frame(map);
        map.drawRoute(procedure);
    }
    // Makes sure that dots were really drawn; with an empty route the comparison below would prove
    // little.
    ASSERT_GT(map.getDotCount(), 0);
    // Whatever the panel drew by hand must not be drawn again by the scene manager: no more primitives and
    // no more lights than before.
    irr::u32 lights = 0;
    EXPECT_EQ(drawAll(lights), basePrimitives);
    EXPECT_EQ(lights, baseLights);
}

TEST(Map3DFactoryTest, MissingKeysReadAsZeroButTheSightDefaults) {
    test::AppFixture app;
    Map3DFactory factory(app.context.get());
    IniFile ini;
    ini.setValue("P", "planeWidth", "12.5");
    factory.load(ini, "P");
    const Map3DSettings& s = factory.getSettings();
    EXPECT_EQ(s.planeWidth, 12.5f);
    EXPECT_EQ(s.sight, Map3DFactory::kDefaultSight);
    EXPECT_FALSE(s.bars.renderSpeedBar || s.bars.renderAltBar || s.bars.renderVSpeedBar || s.bars.renderTrackBar);
    EXPECT_EQ(s.bars.pfdColor, 0u);
    EXPECT_EQ(s.switches.terrain, 0);
    EXPECT_EQ(s.switches.lowIFR, 0);
    // The caller owns the panel. It is declared after the factory and the app, so it is destroyed
    // before both, and its factory pointer stays valid meanwhile.
    std::unique_ptr<IPanel> panel(factory.createPanel());
    EXPECT_EQ(panel->factory, &factory);
    EXPECT_EQ(panel->getName(), "3D-Map");
    // The cast holds because this factory builds a Map3D. The far plane lies at twice the sight
    // distance.
    EXPECT_EQ(static_cast<Map3D*>(panel.get())->getCamera()->getFarValue(), 2 * Map3DFactory::kDefaultSight);
    EXPECT_EQ(factory.getName(), "3D-Map");
}

TEST(Map3DFactoryTest, ReadsEveryKey) {
    test::AppFixture app;
    Map3DFactory factory(app.context.get());
    IniFile ini;
    ini.parseText(
        "[P]\nplaneWidth = 9\nSight = 30000\nuseSkyBox = 1\npfdSize = 0.2\nrenderSpeedBar = 1\nrenderAltBar = 0\n"
        "renderVSpeedBar = 1\nrenderTrackBar = 1\npfdVertRatio = 0.25\npfdColor.A = 64\npfdColor.R = 128\n"
        "pfdColor.G = 100\npfdColor.B = 300\nuseGroundSpeed = 0\nspeedRange = 50\naltRange = 500\nvSpeedRange = 600\n"
        "trackRange = 30\nterrain = 1\nlowObstacles = 1\nprivateAirports = 0\nheliports = 1\nglider = 0\nclosed = 1\n"
        "lowIFR = 0\nhighIFR = 1\nstandAlone = 1\n");
    factory.load(ini, "P");
    const Map3DSettings& s = factory.getSettings();
    EXPECT_EQ(s.sight, 30000);
    EXPECT_TRUE(s.useSkyBox);
    EXPECT_EQ(s.bars.pfdSize, 0.2);
    EXPECT_FALSE(s.bars.renderAltBar);
    EXPECT_EQ(s.bars.pfdVertRatio, 0.25);
    // Alpha is the top byte, then red, green and blue. The blue of 300 does not fit in a byte and
    // is cut to 300 - 256 = 44 without spilling into green, which gives 0x4080642c.
    EXPECT_EQ(s.bars.pfdColor, 0x40806400u + (300 & 0xff));  // one byte each
    EXPECT_FALSE(s.bars.useGroundSpeed);
    EXPECT_EQ(s.bars.speedRange, 50);
    EXPECT_EQ(s.bars.altRange, 500);
    EXPECT_EQ(s.bars.vSpeedRange, 600);
    EXPECT_EQ(s.bars.trackRange, 30);
    const Map3DSwitches expected{1, 1, 0, 1, 0, 1, 0, 1, 1};
    EXPECT_EQ(s.switches, expected);
}

TEST(Map3DFactoryTest, DialogRowsAndDefaults) {
    const std::vector<SettingRow> rows = Map3DFactory::settingRows();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[1].key, "Sight");
    EXPECT_EQ(rows[1].defaultText, "25000");
    EXPECT_EQ(rows[8].key, "pfdColor");
    EXPECT_EQ(rows[8].type, kColorRGBARow);
    // The dialog text puts alpha last, while the packed colour in the settings has it in the top
    // byte.
    EXPECT_EQ(rows[8].defaultText, "128,128,128,64");
    EXPECT_EQ(rows[23].key, "closed");
}
