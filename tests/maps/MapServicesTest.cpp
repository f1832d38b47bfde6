// What the maps take from the rest of the program, with the program's own objects: the procedure manager's
// chain, targets and direct-to behind the 2D map, the element icons of the procedure dialogs, and the 3D path
// of the route handed to the 3D view. The drawing is read back under Xvfb with the OpenGL driver.

#include "tests/maps/Map2DTestSupport.h"

#include "app/Application.h"
#include "charts/ExtendedChart.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "maps/ChartElementRenderers.h"
#include "maps/Map2DFactory.h"
#include "maps/Map3D.h"
#include "maps/MapContext.h"
#include "maps/MapProcedures.h"
#include "procedures/DirectProcedure.h"
#include "procedures/DirectProcedureFactory.h"
#include "procedures/IProcedure.h"
#include "procedures/IProcedureFactory.h"
#include "procedures/ProcedureManager.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/DrawingSupport.h"
#include "tools/bgfixture/TileSetWriter.h"
#include "ui/Skin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace altivue {
namespace {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;

// A procedure whose route the test gives.
class ServicesRouteProcedure : public IProcedure {
public:
    // The points move into the route inherited from IProcedure, so a test can hand over an empty
    // route when only the order or the destination matters.
    explicit ServicesRouteProcedure(Route points) { route = std::move(points); }
    // Does nothing on purpose: a rebuild request leaves the points given at construction in place,
    // whatever position is passed in.
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "route"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
};

// Position and altitude through a fake sensor.
test::FakeSensor* fly(AppContext& context, double longitude, double latitude, double altitude) {
    // All four data types go to one fake sensor, but only position and altitude are set here.
    // Attitude and heading keep the values the fake starts with unless a test writes them through
    // the returned pointer.
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *context.sensorManager,
        {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position, SensorDataType::Altitude});
    // A failed routing is handed on as null, so callers assert on the result before they write any
    // record through it.
    if (!sensor) return nullptr;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = longitude;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = latitude;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = altitude;
    return sensor;
}

// Drives the manager directly and reads the outcome through the IMapProcedures interface the maps
// use. Results are compared as pointers, so each answer has to be the very object that was
// inserted, not merely an equal one.
TEST(MapProcedures, FollowTheManagersChain) {
    test::AppFixture app;
    ASSERT_NE(app.context, nullptr);
    ProcedureManager& manager = *app.context->procedureManager;
    IMapProcedures& procedures = *app.context->getMapProcedures();
    EXPECT_EQ(procedures.getCurrent(), nullptr);  // only the null procedure
    EXPECT_TRUE(procedures.getSucceeding(0).empty());

    auto* a = new ServicesRouteProcedure({});
    auto* b = new ServicesRouteProcedure({});
    auto* c = new ServicesRouteProcedure({});
    // Insertion order gives the indices used by the table below: a is 0, b is 1, c is 2.
    for (IProcedure* procedure :
         {static_cast<IProcedure*>(a), static_cast<IProcedure*>(b), static_cast<IProcedure*>(c)})
        manager.insertProcedure(procedure);
    // One row selects a procedure by index and asks for its successors. A limit of 0 means no
    // limit: with a current, 0 gives b and c, 1 stops after b, and 5 gives the two that exist. The
    // last in the chain, c, has an empty list.
    struct Case {
        int current;
        int limit;
        IProcedure* expectedCurrent;
        std::vector<IProcedure*> succeeding;
    };
    const Case cases[] = {
        {0, 0, a, {b, c}}, {0, 1, a, {b}}, {0, 5, a, {b, c}}, {1, 0, b, {c}}, {2, 0, c, {}},
    };
    for (const Case& k : cases) {
        // Every row selects anew, so its result does not depend on the row before it or on which
        // procedure the insertions left current.
        manager.selectProcedure(k.current);
        EXPECT_EQ(procedures.getCurrent(), k.expectedCurrent) << k.current;
        EXPECT_EQ(procedures.getSucceeding(k.limit), k.succeeding) << k.current << " limit " << k.limit;
    }
}

// Two paths through the same interface: acceptsElement depends on the factories registered with
// the manager, while directTo creates a procedure, makes it current and computes its route. The
// position set by fly is needed because that route starts at the aircraft.
TEST(MapProcedures, AskTheRegisteredFactoriesAndSetUpDirectTo) {
    test::AppFixture app;
    ASSERT_NE(app.context, nullptr);
    ASSERT_NE(fly(*app.context, 9.0, 48.0, 1000.0), nullptr);
    IMapProcedures& procedures = *app.context->getMapProcedures();
    NDBElement ndb;
    ndb.longitude = 9.1;
    ndb.latitude = 48.1;
    EXPECT_FALSE(procedures.acceptsElement(&ndb, 3));  // no factory yet
    app.context->procedureManager->addFactory(new DirectProcedureFactory(app.context.get()));
    EXPECT_TRUE(procedures.acceptsElement(&ndb, 3));
    // A null element is refused even with a factory registered, so a caller can pass on a failed
    // lookup.
    EXPECT_FALSE(procedures.acceptsElement(nullptr, 3));

    // Only coordinates are given, no chart element, which is why the name and the destination type
    // checked below are those of a user position.
    procedures.directTo(9.2, 48.3);
    IProcedure* current = procedures.getCurrent();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getName(), "Direct: User Position");
    EXPECT_EQ(current->getDestinationType(), static_cast<std::uint32_t>(kUserPosition));
    ASSERT_GE(current->route.size(), 2u);  // recalculated from the present position
    // The start is compared far more tightly than the end: it is the sensor's own longitude, while
    // the end is allowed 1e-6 degrees, about 0.11 m of latitude.
    EXPECT_NEAR(current->route.front().longitude, 9.0, 1e-9);
    EXPECT_NEAR(current->route.back().longitude, 9.2, 1e-6);
    EXPECT_NEAR(current->route.back().latitude, 48.3, 1e-6);
}

// The map of the configuration, as the program makes it.
Map2D* makeMapOfFactory(Map2DFactory& factory, bool rtt = false) {
    // Goes through the configuration text and the factory rather than filling a settings struct,
    // so key names and parsing are exercised too. Only useRTT varies between callers.
    IniFile ini;
    const std::string text = std::string(
                                 "[P0]\nmapElementSize = 0.05\nmaxElementDrawArea = 10000\nchartElements = 1\n"
                                 "succeedingProcedures = 1\nplaneSize = 0\ndrawNose = 0\nbgType = vfr\nuseRTT = ") +
                             (rtt ? "1" : "0") + "\n";
    ini.parseText(text.c_str());
    // The section name has to match the [P0] heading in the text, and load has to run before
    // createPanel for the panel to get these settings.
    factory.load(ini, "P0");
    // Gives null if the factory's panel is not a Map2D, which callers assert on. The caller owns
    // the map and keeps it in a unique_ptr.
    return dynamic_cast<Map2D*>(factory.createPanel());
}

// Follows one button through its states: an airway alone does not give it the procedure style, an
// added NDB does, and with nothing selected a click creates a direct-to the map centre. Selection
// and button are checked only after a new frame, since rendering is what brings them up to date
// with the chart.
TEST(MapProcedures, DirectButtonOfTheProgramsMapReachesTheManager) {
    test::AppFixture app;
    ASSERT_NE(app.context, nullptr);
    ASSERT_NE(fly(*app.context, 9.0, 48.0, 1000.0), nullptr);
    test::MapHarness harness(app.context.get());
    app.context->procedureManager->addFactory(new DirectProcedureFactory(app.context.get()));
    Map2DFactory factory(app.context.get());
    // Declared after the fixture, the harness and the factory, so it is destroyed before them.
    std::unique_ptr<Map2D> map(makeMapOfFactory(factory));
    ASSERT_NE(map, nullptr);
    recti viewport(0, 0, 800, 600);
    auto frame = [&] {
        irr::video::IVideoDriver* driver = app.device->getVideoDriver();
        driver->beginScene(true, true, SColor(0xff000000));
        map->render(viewport);
        driver->endScene();
    };
    frame();
    map->showControls();
    // Pixel (400, 300) is the middle of the 800 by 600 viewport, where the cross lies. Elements
    // added at this position therefore fall under it.
    Vector2d centre = map->screenToGeo(vector2df(400, 300), kMapView);
    // An airway under the cross offers no procedure; a point element above it in the ranking does.
    harness.chart->add(AIRWAY_SEGMENT, centre.X, centre.Y, "AIRWAY");
    frame();
    ASSERT_EQ(map->getSelection().size(), 1u);
    // The button's ID carries the index of its skin style, so comparing it with the index of
    // "proc2Normal" tells which look the button has.
    const irr::s32 procStyle = app.context->skin->getStyleIndex("proc2Normal");
    EXPECT_NE(map->getButton(Map2D::kDirect)->getID(), procStyle);
    harness.chart->add(NDB, centre.X, centre.Y, "NDB");
    frame();
    ASSERT_EQ(map->getSelection().size(), 2u);
    EXPECT_EQ(map->getButton(Map2D::kDirect)->getID(), procStyle);

    // Moves the view off both elements so that the selection empties. The centre taken earlier is
    // then out of date and is read again after the frame.
    map->setPanOffset(Vector2d(1.0, 0.0));
    frame();
    EXPECT_TRUE(map->getSelection().empty());
    centre = map->screenToGeo(vector2df(400, 300), kMapView);
    // Nothing selected: direct-to the point under the cross.
    irr::SEvent click{};
    // A hand-built click passed straight to the map's onEvent. Caller is what identifies the
    // button, so no mouse position is needed.
    click.EventType = irr::EET_GUI_EVENT;
    click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    click.GUIEvent.Caller = map->getButton(Map2D::kDirect);
    map->onEvent(click);
    // One entry proves that the click created exactly one procedure, as this test inserts none
    // itself.
    ASSERT_EQ(app.context->procedureManager->getProcedureList().size(), 1u);
    IProcedure* current = app.context->procedureManager->getCurrentProcedure();
    // Guards the calls to back() below, which are undefined on an empty route.
    ASSERT_FALSE(current->route.empty());
    EXPECT_NEAR(current->route.back().longitude, centre.X, 1e-6);
    EXPECT_NEAR(current->route.back().latitude, centre.Y, 1e-6);
}

// An element index is a target only if the current procedure's destination has the chart element
// type and that same index. The test checks both conditions, then the replacement callback, the
// free function with a null context, and finally the effect on what the NDB renderer draws.
TEST(ChartTargets, TheCurrentProceduresDestinationIsTheTarget) {
    test::AppFixture app;
    ASSERT_NE(app.context, nullptr);
    MapContext& context = *app.context;
    ProcedureManager& manager = *context.procedureManager;
    EXPECT_FALSE(context.isChartTarget(7));
    auto* toElement = new ServicesRouteProcedure({});
    toElement->destinationType = kChartElement;
    toElement->destinationIndex = 7;
    manager.insertProcedure(toElement);
    auto* toPosition = new ServicesRouteProcedure({});
    toPosition->destinationIndex = 8;  // a position keeps its type: never a target
    manager.insertProcedure(toPosition);
    EXPECT_FALSE(context.isChartTarget(8));
    EXPECT_FALSE(context.isChartTarget(7));  // not the current one
    // Makes the first inserted procedure current again; inserting the second one had taken that
    // place from it.
    manager.selectProcedure(0);
    EXPECT_TRUE(context.isChartTarget(7));
    EXPECT_FALSE(context.isChartTarget(6));
    // A test answers in the manager's place.
    context.chartTargetTest = [](std::int32_t index) { return index == 6; };
    EXPECT_TRUE(context.isChartTarget(6));
    EXPECT_FALSE(context.isChartTarget(7));
    context.chartTargetTest = nullptr;
    EXPECT_TRUE(isChartTarget(&context, 7));
    EXPECT_FALSE(isChartTarget(nullptr, 7));

    // The NDB renderer shows a plain NDB at a view area of 5 only as the target.
    Map2DSettings settings;
    settings.useRTT = false;
    Map2D map(&context, settings);
    irr::video::IVideoDriver* driver = app.device->getVideoDriver();
    recti viewport(0, 0, 800, 600);
    // This frame gives the map its 800 by 600 viewport, which the scale computed below relies on.
    driver->beginScene(true, true, SColor(0xff000000));
    map.render(viewport);
    driver->endScene();
    // The area is in square degrees, and a degree of longitude is shorter than one of latitude by
    // the cosine. With p pixels per degree of latitude, the view covers 800 / (p * cosine) by 600
    // / p degrees. Setting the product to 5 and solving for p gives the square root; dividing by
    // metres per degree turns it into pixels per metre. With a cosine of 1, p is about 310 and the
    // view about 2.58 by 1.94 degrees.
    const double cosine = std::cos(toRadians(map.getCentre().Y));
    map.setScale(std::sqrt(800.0 * 600.0 / (cosine * 5.0)) / Map2D::kMetresPerDegree);
    NDBElement ndb;
    ndb.longitude = map.getCentre().X;
    ndb.latitude = map.getCentre().Y;
    IChartElementRenderer& renderer = *context.chartElementRenderers[NDB];
    // Draws the same element each time and varies only the index, so any difference comes from the
    // target test. The primitive count is read after endScene, which is when the driver records
    // the figure for the finished frame.
    auto drawn = [&](irr::s32 index) {
        driver->beginScene(true, true, SColor(0xff000000));
        renderer.draw2D(&ndb, &map, index, kMapView, false);
        driver->endScene();
        return driver->getPrimitiveCountDrawn(0) > 0;
    };
    EXPECT_TRUE(drawn(7));
    EXPECT_FALSE(drawn(6));
}

// Records the icons it is asked for.
class IconRenderer : public test::TestRenderer {
public:
    IconRenderer() : TestRenderer(0, 0, SColor(0xffffffff)) {}
    // Keeps the arguments instead of drawing, so the test can check which element and rectangle
    // arrived without reading pixels.
    void drawIcon(IChartElement* element, const recti& rect) override { icons.emplace_back(element, rect); }
    std::vector<std::pair<IChartElement*, recti>> icons;
};

// The preview goes from the entry's element id to the chart's element and on to the renderer
// registered for its type. Of the three requests made, only the first has both an element and a
// renderer.
TEST(ChartElementIcons, TheProcedureDialogsPreviewDrawsTheIconOfTheElementsRenderer) {
    test::AppFixture app;
    ASSERT_NE(app.context, nullptr);
    test::MapHarness harness(app.context.get());
    IconRenderer icons;
    app.context->chartElementRenderers[NDB] = &icons;
    const std::int32_t ndb = harness.chart->add(NDB, 9.0, 48.0);
    const std::int32_t airway = harness.chart->add(AIRWAY_SEGMENT, 9.0, 48.0);  // no renderer of its type below
    app.context->chartElementRenderers[AIRWAY_SEGMENT] = nullptr;
    const recti rect(10, 20, 110, 220);
    DirectProcedureFactory factory(app.context.get());
    ProcedureEntry entry{static_cast<std::uint32_t>(ndb), "Direct", &factory, {}};
    factory.drawPreview(entry, rect);
    ASSERT_EQ(icons.icons.size(), 1u);
    // Compared by pointer: the renderer must get the chart's own object for this index.
    EXPECT_EQ(icons.icons[0].first, harness.chart->getElement(ndb));
    EXPECT_EQ(icons.icons[0].second, rect);
    entry.elementId = static_cast<std::uint32_t>(airway);
    // Neither an element type with an empty renderer slot nor a null element may crash or reach
    // the recording renderer, so the count stays at 1.
    factory.drawPreview(entry, rect);
    app.context->drawChartElementIcon(nullptr, rect);
    EXPECT_EQ(icons.icons.size(), 1u);
}

// ---- Drawn, read back under Xvfb ----

class MapServicesDrawing : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        // Without a device the context stays null, which is why TearDown tests it before use.
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        sensor = fly(*context, Map2D::kStartLongitude, Map2D::kStartLatitude, 1000.0);
        ASSERT_NE(sensor, nullptr);
    }
    void TearDown() override {
        // Taken down in order of dependence: the map uses the context and the chart, the chart was
        // built with a pointer to the context, and the context uses the device that the base class
        // handles last.
        map.reset();
        if (context) context->screenManager->chart.reset();
        context.reset();
        test::GlTest::TearDown();
    }
    test::Pixels frame() {
        return render(1024, 768, SColor(0xFF000000), [this] {
            // Set on every frame because a test may replace the map between frames, and a new map
            // does not know the target yet.
            map->setOutputTarget(target);
            recti viewport(0, 0, 1024, 768);
            map->render(viewport);
        });
    }
    Vector2d geoAt(int x, int y) const {
        return map->screenToGeo(vector2df(static_cast<float>(x), static_cast<float>(y)), kMapView);
    }
    // Counts pixels near the colour rather than equal to it, with a tolerance of 40, so blended or
    // filtered edges still count.
    static int count(const test::Pixels& pixels, const recti& box, SColor color) {
        return pixels.count(box, [color](SColor c) { return test::near(c, color, 40); });
    }

    // As a member it is constructed before SetUp runs, so the folders are in place when the
    // AppContext is created, and it outlives the other members.
    test::ScopedDataFolders folders;
    std::unique_ptr<AppContext> context;
    test::FakeSensor* sensor = nullptr;
    std::unique_ptr<Map2D> map;
};

// Writes a one-colour tile set for exactly the cells in view, places two routes by screen
// position, and checks the same pixel boxes twice: drawn directly, then through tiles. Both maps
// come from the same factory and the same sensor position, so the boxes hold for both.
TEST_F(MapServicesDrawing, TheProgramsMapDrawsTheChartsBackgroundTilesAndTheManagersProcedures) {
    ExtendedChart* chart = new ExtendedChart(context.get(), false, nullptr, 1000, 80);
    context->screenManager->chart.reset(chart);
    Map2DFactory factory(context.get());
    map.reset(makeMapOfFactory(factory));
    ASSERT_NE(map, nullptr);
    // The margin bounds read next depend on the viewport, so one frame has to run first.
    frame();
    // Tiles of every cell the view asks for, from an installed set of the chart's vendor.
    const GeoBounds& m = map->getMarginBounds(kMapView);
    const std::vector<std::int32_t> cells = chart->getAreasInRect(m.west, m.north, m.east, m.south, 0.5);
    ASSERT_FALSE(cells.empty());
    const SColor tileColor(0xFF208020);
    // The file name matches bgType = vfr of the configuration, the vendor matches the
    // loadBackgrounds call below, and the fill is tileColor written as bytes.
    bgfixture::writeTileSet(context->getFullPath("Images/"), "vfr.bg", "Acme", 0, false,
                            std::vector<int>(cells.begin(), cells.end()), 8, bgfixture::Rgba{0x20, 0x80, 0x20, 255});
    // The set was written after the chart had already been used for a frame, so the backgrounds
    // are dropped and loaded again to pick it up.
    chart->unloadBackgrounds();
    chart->loadBackgrounds("Acme");

    // The manager's chain: the current procedure and one after it.
    const Vector2d a = geoAt(100, 600), b = geoAt(400, 600), c = geoAt(100, 150), d = geoAt(400, 150);
    ProcedureManager& manager = *context->procedureManager;
    manager.insertProcedure(new ServicesRouteProcedure({RoutePoint{a.X, a.Y}, RoutePoint{b.X, b.Y}}));
    manager.insertProcedure(new ServicesRouteProcedure({RoutePoint{c.X, c.Y}, RoutePoint{d.X, d.Y}}));
    manager.selectProcedure(0);

    auto check = [&](const test::Pixels& pixels, const char* how) {
        // The box lies right of both routes and holds 400 * 400 = 160000 pixels, so well over half
        // of it must show the tile colour.
        EXPECT_GT(count(pixels, recti(600, 300, 1000, 700), tileColor), 100000) << how;
        EXPECT_GT(count(pixels, recti(200, 590, 300, 610), SColor(0xFFFF40FF)), 50) << how;  // the course strip
        EXPECT_GT(count(pixels, recti(200, 140, 300, 160), SColor(0xFFA0A0A0)), 50) << how;  // the one after it
        // The later procedure must not appear in the current one's colour as well.
        EXPECT_EQ(count(pixels, recti(200, 140, 300, 160), SColor(0xFFFF40FF)), 0) << how;
    };
    check(frame(), "directly");

    // The same through the render-to-texture tiles, as configurations normally ask.
    map.reset(makeMapOfFactory(factory, true));
    // The map may turn the tiles off although the configuration asked for them; the direct check
    // above then has to do.
    if (!map->getUseRTT()) return;
    // Tiles are completed over several frames. The limit of 100 keeps a map that never finishes
    // from hanging the test; the assertion after the loop reports it instead.
    for (int i = 0; i < 100 && (map->isRebuildRequested() || !map->areTilesComplete()); ++i) frame();
    ASSERT_TRUE(map->areTilesComplete());
    check(frame(), "in tiles");
}

TEST_F(MapServicesDrawing, IconsOfTheElementRenderersAreDrawnIntoTheRectangle) {
    MarkElement mark;
    mark.longitude = 9.0;
    mark.latitude = 48.0;
    const recti rect(100, 100, 200, 200);
    const test::Pixels pixels =
        render(1024, 768, SColor(0xFF000000), [&] { context->drawChartElementIcon(&mark, rect); });
    // Ignores alpha, since the background is opaque black and only its colour bits are zero.
    auto lit = [](SColor c) { return (c.color & 0xFFFFFF) != 0; };
    EXPECT_GT(pixels.count(rect, lit), 200);
    // The areas above and to the right start 10 pixels away from the rectangle, which leaves room
    // for smoothed edges.
    EXPECT_EQ(pixels.count(recti(0, 0, 1024, 90), lit), 0);
    EXPECT_EQ(pixels.count(recti(210, 0, 1024, 768), lit), 0);
}

// The 3D view of the configuration under a direct-to: the path worker's boxes reach the panel through the
// screen's broadcasts and lie where the route lies.
TEST(MapPath, TheProgramsViewDrawsTheManagersPathWhereTheRouteLies) {
    test::keepGlDriverLoaded();
    constexpr irr::u32 kW = 800, kH = 600;
    test::AppFixture app(kW, kH, irr::video::EDT_OPENGL);
    if (!app.context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
    AppContext& context = *app.context;
    // The configuration below names its panel's factory by index and name, so the factories have
    // to be registered before it is loaded.
    registerFactories(context);
    test::FakeSensor* sensor = fly(context, 9.0, 48.0, 1000.0);
    ASSERT_NE(sensor, nullptr);
    // Both angles are zero, so the view is level and the route's side of the screen follows from
    // position alone.
    test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(0, 0);
    IniFile ini;
    ini.parseText(
        "PanelCount = 1\n[P0]\nFactoryIndex = 3\nFactoryName = 3D-Map\nName = view\nPage = 0\n"
        "ViewPortSX = 0\nViewPortSY = 0\nViewPortTX = 1\nViewPortTY = 1\nplaneWidth = 20\nSight = 25000\n");
    ScreenManager& screen = *context.screenManager;
    screen.loadConfiguration(ini, nullptr, false);
    auto* view = dynamic_cast<Map3D*>(screen.getPanel(0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getPathNode(), nullptr);

    // Direct to 11 km north; the worker builds within its next pass (one a second).
    ProcedureManager& manager = *context.procedureManager;
    manager.insertProcedure(new DirectProcedure(9.0, 48.1));
    ASSERT_TRUE(manager.recalculate());
    // The mesh is built on another thread, so the test polls with a deadline. The steady clock
    // keeps changes of the system time from stretching or cutting the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!manager.getPathWorker().isMeshReady() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(manager.getPathWorker().isMeshReady());
    // A finished mesh is not yet in the view: this update hands it over, and the path node exists
    // only afterwards.
    manager.update(true);
    ASSERT_NE(view->getPathNode(), nullptr);
    // 300 m east of the route, flying north: the path runs ahead on the left.
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude =
        9.0 + 300.0 / (Map2D::kMetresPerDegree * std::cos(toRadians(48.0)));
    irr::video::IVideoDriver* driver = app.device->getVideoDriver();
    irr::video::ITexture* target =
        driver->addRenderTargetTexture(irr::core::dimension2du(kW, kH), "map-path", irr::video::ECF_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    // Takes the panel as a parameter because the view is replaced later on. The render target is
    // released before the texture is read back.
    auto frame = [&](Map3D& panel) {
        driver->beginScene(true, true, SColor(0xff000000));
        driver->setRenderTarget(target, true, true, SColor(0xff000000));
        recti viewport(0, 0, kW, kH);
        panel.render(viewport);
        driver->setRenderTarget(nullptr, false, false);
        driver->endScene();
        return test::readPixels(target, kW, kH);
    };
    // Wide limits accept the path's colour after shading or blending, while the low green bound
    // keeps out white and grey.
    auto magenta = [](SColor c) { return c.getRed() > 180 && c.getBlue() > 180 && c.getGreen() < 120; };
    test::Pixels pixels = frame(*view);
    // The expected screen positions below hold only when looking out from the aircraft.
    ASSERT_TRUE(view->isPilotView());
    EXPECT_EQ(view->getDotCount(), 0);  // the boxes, not the fallback dots
    // The first box ahead, 800 m north of where the mesh was built, at the route's altitude.
    vector2di first;
    // The axes are east, altitude and north, with east and north measured from the aircraft. It
    // flies 300 m east of the route, so the box has x = -300; 1000 is the altitude itself, not a
    // difference, and 800 is the distance ahead.
    ASSERT_TRUE(view->projectToScreen(irr::core::vector3df(-300.0f, 1000.0f, 800.0f), first));
    EXPECT_LT(first.X, static_cast<irr::s32>(kW / 2) - 50);
    const recti around(first.X - 25, first.Y - 25, first.X + 25, first.Y + 25);
    EXPECT_GT(pixels.count(around, magenta), 40);
    // Starts 5 pixels right of the middle, since the path runs towards the vanishing point there
    // and may touch the centre columns.
    EXPECT_EQ(pixels.count(recti(kW / 2 + 5, 0, kW, kH), magenta), 0);

    // A page rebuilt from the configuration shows the path it missed the broadcast of.
    screen.clearPanels();
    screen.loadConfiguration(ini, nullptr, false);
    // Clearing the panels ended the old view, so the pointer has to be fetched again before any
    // use.
    view = dynamic_cast<Map3D*>(screen.getPanel(0));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->getPathNode(), nullptr);
    // Position and attitude have not changed, so the box found in the first picture still marks
    // the right place.
    pixels = frame(*view);
    EXPECT_GT(pixels.count(around, magenta), 40);
    driver->removeTexture(target);
}

}  // namespace
}  // namespace altivue
