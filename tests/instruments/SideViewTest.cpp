// The side view: its scale, airspace search, markers, route and aircraft, on the null driver, and its drawing
// read back under Xvfb.

#include "InstrumentTestSupport.h"
#include "PanelTestChart.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "charts/AirspaceElement.h"
#include "charts/VORElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "instruments/InstrumentFactory.h"
#include "instruments/SideViewPanel.h"
#include "maps/TerrainManager.h"
#include "procedures/DirectProcedure.h"
#include "procedures/ProcedureManager.h"
#include "procedures/ProfileRequest.h"
#include "sensors/SensorManager.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/TestFiles.h"
#include "tools/terrain/TerrainFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace altivue {
namespace {

// A straight route north from (8, 49) of `length` metres, `count` samples, terrain from `low` to `high` and
// back, the planned altitude `planned` everywhere.
ProfileRequest* makeProfile(double length, std::uint32_t count, float low, float high, float planned) {
    auto* profile = new ProfileRequest(nullptr, count, 1.0, length);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double along = length * i / (count - 1);
        profile->positions[i] = Vector2d(8.0, 49.0 + along / 6371000.0 * 180.0 / 3.14159265358979);
        profile->flags[i] = 0;
        profile->routeAltitude[i] = planned;
        const double s = std::sin(3.14159265358979 * i / (count - 1));
        profile->terrain[i] = static_cast<float>(low + (high - low) * s);
    }
    profile->minTerrain = low;
    profile->maxTerrain = high;
    return profile;
}

irr::SEvent mouse(irr::EMOUSE_INPUT_EVENT kind, irr::s32 x, irr::s32 y, float wheel = 0) {
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = kind;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    event.MouseInput.Wheel = wheel;
    return event;
}

irr::SEvent sideViewClick(irr::gui::IGUIElement* caller) {
    irr::SEvent event{};
    event.EventType = irr::EET_GUI_EVENT;
    event.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    event.GUIEvent.Caller = caller;
    return event;
}

class SideView : public ::testing::Test {
protected:
    void SetUp() override {
        chart = new test::ElementChart;
        app.context->screenManager->chart.reset(chart);
        route({SensorDataType::Position, SensorDataType::GroundSpeed});
    }
    void route(const std::vector<std::int32_t>& types) {
        sensor = test::routeToFakeSensor(*app.context->sensorManager, types);
        ASSERT_NE(sensor, nullptr);
    }
    // A procedure in the chain and the profile as the procedure manager's last one.
    ProfileRequest* deliver(ProfileRequest* profile) {
        ProcedureManager& procedures = *app.context->procedureManager;
        if (procedures.getProcedureList().empty()) procedures.insertProcedure(new test::SetProcedure);
        procedures.profileReady(profile);
        return profile;
    }
    void render(SideViewPanel& panel, irr::core::recti viewport = irr::core::recti(0, 0, 400, 200)) {
        panel.render(viewport);
    }

    test::AppFixture app{800, 600};
    test::ElementChart* chart = nullptr;
    test::FakeSensor* sensor = nullptr;
};

TEST(AltitudeScale, ThousandsOfFeetOrMetres) {
    // Terrain 200 m to 1200 m, top 1700 m: every 1000 ft from 1000 ft.
    const std::vector<ScaleTick> feet = altitudeScale(200, 1700, false);
    ASSERT_EQ(feet.size(), 5u);
    EXPECT_NEAR(feet[0].metres, 304.8, 1e-9);
    EXPECT_EQ(feet[0].label, L"1");
    EXPECT_EQ(feet[4].label, L"5");
    const std::vector<ScaleTick> metres = altitudeScale(200, 1700, true);
    EXPECT_EQ(metres[0].label, L"305");
    // A tall scale steps in whole thousands of a fifth of the span.
    const std::vector<ScaleTick> tall = altitudeScale(0, 10000, false);
    EXPECT_EQ(tall[0].label, L"1");
    EXPECT_EQ(tall[1].label, L"7");
    // Below sea level: the first whole thousand feet above the lowest terrain (-1312 ft).
    EXPECT_EQ(altitudeScale(-400, 1000, false)[0].label, L"-1");
}

TEST_F(SideView, WithoutProfileShowsItsName) {
    SideViewPanel panel(app.context.get(), 1e7);
    render(panel);
    EXPECT_EQ(panel.getTopAltitude(), 0);
    EXPECT_FALSE(panel.getButton(SideViewPanel::kZoomIn)->isVisible());
    EXPECT_TRUE(panel.onEvent(mouse(irr::EMIE_MOUSE_MOVED, 900, 100)));
}

TEST_F(SideView, TopAltitudeFromTerrainAndAircraft) {
    SideViewPanel panel(app.context.get(), 1e7);
    deliver(makeProfile(50000, 64, 200, 1200, 1500));
    render(panel);
    EXPECT_DOUBLE_EQ(panel.getTopAltitude(), 1700);
    EXPECT_DOUBLE_EQ(panel.altitudeToY(200), 200);
    EXPECT_DOUBLE_EQ(panel.altitudeToY(1700), 0);

    route({SensorDataType::Position, SensorDataType::GroundSpeed, SensorDataType::Altitude});
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 2000;
    panel.onProcedureChanged();
    render(panel);
    EXPECT_DOUBLE_EQ(panel.getTopAltitude(), 2300);
}

TEST_F(SideView, FlatTerrainWithoutAltitudeKeepsASpan) {
    SideViewPanel panel(app.context.get(), 1e7);
    deliver(makeProfile(20000, 32, 0, 0, 0));
    for (int frame = 0; frame < 3; ++frame) {
        render(panel);
        ASSERT_TRUE(std::isfinite(panel.getTopAltitude()));
        EXPECT_GE(panel.getTopAltitude(), SideViewPanel::kMinimumSpan);
        EXPECT_TRUE(std::isfinite(panel.altitudeToY(0)));
        EXPECT_DOUBLE_EQ(panel.altitudeToY(0), 200);
    }
    // Zooming in stops above the terrain.
    for (int i = 0; i < 40; ++i) panel.onEvent(sideViewClick(panel.getButton(SideViewPanel::kZoomIn)));
    render(panel);
    EXPECT_GE(panel.getTopAltitude(), 20);
}

TEST_F(SideView, ShortRouteIsSearchedAfterTheNotice) {
    SideViewPanel panel(app.context.get(), 1e7);
    ProfileRequest* profile = deliver(makeProfile(300000, 64, 100, 500, 1500));
    render(panel);
    EXPECT_TRUE(panel.isNoticeShown());
    EXPECT_EQ(panel.getSearch(), SideViewPanel::Search::Requested);
    EXPECT_FALSE(profile->scanStarted);
    render(panel);
    EXPECT_FALSE(panel.isNoticeShown());
    EXPECT_TRUE(profile->scanStarted);
    // Started once, never again for this profile.
    for (int i = 0; i < 5; ++i) render(panel);
    EXPECT_EQ(panel.getSearch(), SideViewPanel::Search::Idle);
    EXPECT_FALSE(panel.isNoticeShown());
}

TEST_F(SideView, LongRouteWaitsForAirspacesAndMaxDistExcludes) {
    SideViewPanel panel(app.context.get(), 1e7);
    ProfileRequest* profile = deliver(makeProfile(500000, 64, 100, 500, 1500));
    for (int i = 0; i < 3; ++i) render(panel);
    EXPECT_FALSE(profile->scanStarted);
    panel.onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 100));
    EXPECT_TRUE(panel.getButton(SideViewPanel::kAirspaces)->isVisible());
    EXPECT_TRUE(panel.onEvent(sideViewClick(panel.getButton(SideViewPanel::kAirspaces))));
    EXPECT_FALSE(panel.getButton(SideViewPanel::kAirspaces)->isVisible());
    render(panel);
    EXPECT_TRUE(panel.isNoticeShown());
    render(panel);
    EXPECT_TRUE(profile->scanStarted);

    // maxDist 0, as a section without the key loads: never searched.
    SideViewPanelFactory factory(app.context.get());
    IniFile ini;
    factory.load(ini, "P0");
    EXPECT_EQ(factory.getMaxDist(), 0);
    std::unique_ptr<IPanel> none(factory.createPanel());
    ProfileRequest* short1 = deliver(makeProfile(1000, 16, 0, 10, 100));
    for (int i = 0; i < 3; ++i) {
        irr::core::recti viewport(0, 0, 400, 200);
        none->render(viewport);
    }
    EXPECT_FALSE(short1->scanStarted);
}

TEST_F(SideView, ButtonsAndWheelZoom) {
    SideViewPanel panel(app.context.get(), 1e7);
    deliver(makeProfile(50000, 64, 0, 1000, 1500));
    render(panel, irr::core::recti(100, 100, 500, 300));
    const double top = panel.getTopAltitude();
    ASSERT_DOUBLE_EQ(top, 1500);
    EXPECT_FALSE(panel.onEvent(mouse(irr::EMIE_MOUSE_WHEEL, 300, 200, 1)));
    EXPECT_NEAR(panel.getTopAltitude(), top / 1.5, 1e-9);
    EXPECT_FALSE(panel.onEvent(mouse(irr::EMIE_MOUSE_WHEEL, 300, 200, -1)));
    EXPECT_NEAR(panel.getTopAltitude(), top, 1e-9);
    EXPECT_TRUE(panel.onEvent(mouse(irr::EMIE_MOUSE_WHEEL, 600, 200, 1))) << "outside the panel";
    EXPECT_NEAR(panel.getTopAltitude(), top, 1e-9);

    EXPECT_FALSE(panel.onEvent(sideViewClick(panel.getButton(SideViewPanel::kZoomOut))));
    EXPECT_NEAR(panel.getTopAltitude(), top * 1.5, 1e-9);
    panel.onEvent(sideViewClick(panel.getButton(SideViewPanel::kCenter)));
    EXPECT_EQ(panel.getTopAltitude(), 0);
    panel.onEvent(sideViewClick(panel.getButton(SideViewPanel::kWide)));
    irr::core::recti viewport(100, 100, 500, 300);
    panel.render(viewport);
    EXPECT_EQ(viewport, irr::core::recti(0, 100, 800, 300));
}

TEST_F(SideView, AirspaceBoxesMarkersAndAircraft) {
    test::RecordingRenderer* boxes = test::recordRenderer(*app.context, AIRSPACE);
    auto* airspace = new AirspaceElement;
    airspace->top = 5000;
    airspace->bottom = -999999;
    airspace->vertices = {{7, 48}, {9, 48}, {9, 50}};
    chart->put(3, airspace);
    auto* vor = new VORElement;
    vor->ident = "KRH";
    chart->put(9, vor);
    ProfileRequest* profile = makeProfile(100000, 100, 0, 1000, 1500);
    profile->crossings.push_back({3, 10, 30});
    profile->crossings.push_back({4, 40, 50});  // no such element
    profile->markers.push_back({100000, 9});
    profile->scanStarted = true;  // no search in this test
    deliver(profile);
    route({SensorDataType::Position, SensorDataType::GroundSpeed, SensorDataType::Altitude, SensorDataType::Attitude});
    Position_Data& position = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
    position.longitude = profile->positions[25].X;
    position.latitude = profile->positions[25].Y;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000;
    test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(10, 0);

    SideViewPanel panel(app.context.get(), 1e7);
    render(panel);  // 400 x 200, top 1500 m
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].element, airspace);
    const irr::s32 top5000 = static_cast<irr::s32>(200 - 200 * (5000 * 0.3048) / 1500);
    EXPECT_EQ(boxes->boxes[0].rect, irr::core::recti(40, top5000, 120, 200));
    // The marker at the route's end: its line ends at the panel's bottom, not the screen's.
    ASSERT_EQ(panel.getMarkerLines().size(), 1u);
    EXPECT_EQ(panel.getMarkerLines()[0].UpperLeftCorner.X, 399);
    EXPECT_EQ(panel.getMarkerLines()[0].LowerRightCorner.Y, 200);
    // The aircraft on the route at sample 25, white, nose up 10 degrees.
    const SideViewPanel::AircraftMark& mark = panel.getAircraftMark();
    ASSERT_TRUE(mark.drawn);
    EXPECT_EQ(mark.at, irr::core::vector2di(100, static_cast<irr::s32>(200 - 200 * 1000 / 1500.0)));
    EXPECT_EQ(mark.grey, 255u);
    EXPECT_NEAR(mark.pitch, 10, 1e-6);
    // 10 km beside the route: black.
    position.longitude += 10000 / (6371000.0 * std::cos(49.1 * 3.14159265358979 / 180)) * 180 / 3.14159265358979;
    render(panel);
    EXPECT_EQ(panel.getAircraftMark().grey, 0u);
}

// ---- Drawing ----

// The chart of the drawing test, with a terrain manager over a folder the fixture writer filled.
class TerrainChart : public test::ElementChart {
public:
    TerrainManager* getTerrainManager() override { return terrain.get(); }
    TerrainManagerPtr terrain;
};

// The hill under the route: 200 m everywhere, rising to 1200 m halfway along the meridian 8.2 E between
// 49.2 N and 49.8 N.
double hill(double, double latitude) {
    const double along = (latitude - 49.2) / 0.6;
    return along <= 0 || along >= 1 ? 200.0 : 200.0 + 1000.0 * std::sin(3.14159265358979 * along);
}

class SideViewDrawing : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        chart = new TerrainChart;
        context->screenManager->chart.reset(chart);
        fixture::Writer writer(terrainFolder.path());
        writer.addLeaf(8, 50, hill);
        ASSERT_TRUE(writer.writeLeaves("hill"));
        chart->terrain = context->createTerrainManager(terrainFolder.path(), false, 0, 22);
        ASSERT_NE(chart->terrain, nullptr);
        // Only route profiles: no mesh around the aircraft to build meanwhile.
        chart->terrain->setPositionSource([](Vector2d&, double&) { return false; });
    }
    void TearDown() override {
        if (chart) chart->terrain.reset();
        context.reset();
        test::GlTest::TearDown();
    }
    // Lets the terrain manager exchange with its worker until the procedure manager holds a profile (the
    // worker works once a second).
    ProfileRequest* waitForProfile() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            chart->terrain->update();
            if (ProfileRequest* profile = context->procedureManager->getTerrainProfile()) return profile;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    }
    test::ScopedDataFolders folders;
    testing_files::TempFolder terrainFolder;
    std::unique_ptr<AppContext> context;
    TerrainChart* chart = nullptr;
};

// A direct-to a VOR and on to a position, flown from the route's start at 1400 m over the hill. The procedure
// manager builds the routes, the terrain worker fills the profile's heights and the manager makes the side
// texture; the panel draws it with the route and the VOR's marker, and nothing outside its viewport.
TEST_F(SideViewDrawing, TerrainRouteAndMarkerInsideThePanel) {
    auto* vor = new VORElement;
    vor->ident = "KRH";
    vor->longitude = 8.2;
    vor->latitude = 49.5;
    chart->put(9, vor);
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *context->sensorManager, {SensorDataType::Position, SensorDataType::GroundSpeed, SensorDataType::Altitude});
    ASSERT_NE(sensor, nullptr);
    Position_Data& position = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
    position.longitude = 8.2;
    position.latitude = 49.2;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1400;
    ProcedureManager& procedures = *context->procedureManager;
    procedures.insertProcedure(new DirectProcedure(context.get(), 9));
    procedures.insertProcedure(new DirectProcedure(8.2, 49.8));
    // Flying the first: the second follows on from its end.
    procedures.selectProcedure(0);
    ASSERT_TRUE(procedures.recalculate());

    ProfileRequest* profile = waitForProfile();
    ASSERT_NE(profile, nullptr) << "no profile from the terrain worker";
    // 0.6 degrees of the meridian, the VOR halfway; one sample per texture column, all at 1400 m.
    ASSERT_EQ(profile->count, 1024u);
    EXPECT_NEAR(profile->routeLength, 0.6 * 111194.940345393, 1.0);
    ASSERT_EQ(profile->markers.size(), 1u);
    EXPECT_NEAR(profile->markers[0].distance, 0.3 * 111194.940345393, 1.0);
    EXPECT_EQ(profile->markers[0].element, 9u);
    EXPECT_NEAR(profile->minTerrain, 200.0f, 1.0f);
    EXPECT_NEAR(profile->maxTerrain, 1200.0f, 2.0f);
    EXPECT_NEAR(profile->routeAltitude[500], 1400.0f, 0.01f);
    ASSERT_NE(procedures.getSideTexture(), nullptr);

    // A maximum search distance below the route's length: no airspace search and no notice over the screen.
    // The sensor delivers: its records may be shown after the wait for the profile. The clock holds still
    // from here, so a slow frame on a loaded machine does not age them into the failure flag.
    ManualClock clock(getMilliseconds());
    ScopedManualClock scoped(clock);
    sensor->reportsNewData = true;
    context->sensorManager->update();
    SideViewPanel panel(context.get(), 1000.0);
    irr::core::recti viewport(100, 100, 612, 356);
    const test::Pixels pixels = render(1024, 768, 0xff000000, [&] { panel.render(viewport); });
    // The scale: terrain 200 m to 1200 m, aircraft at 1400 m, top 1700 m; 1500 m over the panel's 256 rows.
    ASSERT_DOUBLE_EQ(panel.getTopAltitude(), 1700);
    const auto elevationOfRow = [](int y) { return 200.0 + (356 - y) * 1500.0 / 256.0; };
    // Ground: the texture's colour of the row's elevation.
    const auto ground = [&](int x, int y) {
        const irr::video::SColor expected(
            context->profileTerrainColor(2200.0f, static_cast<float>(elevationOfRow(y)), 700.0f, 1200.0f));
        return test::near(pixels.at(x, y), expected, 12);
    };
    const auto sky = [](irr::video::SColor c) { return c.getBlue() > c.getRed() + 20; };
    // The hill at x = 300 (sample 400): 1142 m at row 100 + 95; ground below, sky above.
    EXPECT_TRUE(ground(300, 340)) << std::hex << pixels.at(300, 340).color;
    EXPECT_TRUE(ground(300, 210)) << std::hex << pixels.at(300, 210).color;
    EXPECT_TRUE(sky(pixels.at(300, 185))) << std::hex << pixels.at(300, 185).color;
    EXPECT_TRUE(sky(pixels.at(200, 120))) << std::hex << pixels.at(200, 120).color;
    // Near the route's start the hill is low (237 m at x = 106, row 100 + 250): sky down to a few rows above
    // the bottom.
    EXPECT_TRUE(sky(pixels.at(106, 345))) << std::hex << pixels.at(106, 345).color;
    EXPECT_TRUE(ground(106, 354)) << std::hex << pixels.at(106, 354).color;

    // The planned altitude (1400 m) as the course line at row 100 + 51 along the whole panel: the strip's
    // texture, magenta between dark edges, stretched from end to end (its dark last quarter at the far end).
    const auto magenta = [](irr::video::SColor c) {
        return c.getRed() > 180 && c.getBlue() > 180 && c.getGreen() < 140;
    };
    const auto line = [&](irr::video::SColor c) { return !sky(c); };
    for (const int x0 : {150, 300, 450, 560}) {
        EXPECT_GE(pixels.count({x0, 140, x0 + 40, 163}, line), 40 * 4) << x0;
        EXPECT_EQ(pixels.count({x0, 120, x0 + 40, 140}, line), 0) << x0;
        EXPECT_EQ(pixels.count({x0, 163, x0 + 40, 180}, line), 0) << x0;
        if (x0 < 480) {
            EXPECT_GE(pixels.count({x0, 140, x0 + 40, 163}, magenta), 40 * 2) << x0;
        }
    }
    EXPECT_EQ(pixels.count({100, 100, 612, 140}, magenta), 0);
    EXPECT_EQ(pixels.count({100, 163, 612, 356}, magenta), 0);

    // The VOR's white line at x = 100 + 255 above the terrain (which covers it lower down), and nothing of it
    // below the panel.
    const auto white = [](irr::video::SColor c) { return c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220; };
    EXPECT_TRUE(white(pixels.at(355, 135))) << std::hex << pixels.at(355, 135).color;
    EXPECT_TRUE(white(pixels.at(355, 175))) << std::hex << pixels.at(355, 175).color;
    EXPECT_TRUE(ground(355, 250)) << std::hex << pixels.at(355, 250).color;
    EXPECT_EQ(pixels.count({350, 356, 360, 768}, white), 0);

    // Outside the panel nothing was drawn (the aircraft at the route's start lies half left of it).
    const auto drawn = [](irr::video::SColor c) { return c.color != 0xff000000; };
    EXPECT_EQ(pixels.count({0, 0, 1024, 100}, drawn), 0);
    EXPECT_EQ(pixels.count({0, 356, 1024, 768}, drawn), 0);
    EXPECT_EQ(pixels.count({0, 100, 100, 356}, drawn), 0);
    EXPECT_EQ(pixels.count({612, 100, 1024, 356}, drawn), 0);
    ASSERT_TRUE(panel.getAircraftMark().drawn);
    EXPECT_EQ(panel.getAircraftMark().at.X, 0);
}

// A route that climbs halfway has more than two points and is drawn as a polyline; its strip lies centred on
// the planned altitude like the straight line's.
TEST_F(SideViewDrawing, ClimbingRouteCentredOnThePlannedAltitude) {
    ProfileRequest* profile = makeProfile(60000, 1024, 0, 300, 600);
    for (std::uint32_t i = 512; i < 1024; ++i) profile->routeAltitude[i] = 600.0f + 600.0f * (i - 512) / 511.0f;
    profile->scanStarted = true;
    context->procedureManager->insertProcedure(new test::SetProcedure);
    context->procedureManager->profileReady(profile);
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *context->sensorManager, {SensorDataType::Altitude, SensorDataType::Position, SensorDataType::GroundSpeed});
    ASSERT_NE(sensor, nullptr);
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1200;
    // The aircraft at the route's end, clear of the columns looked at.
    Position_Data& position = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
    position.longitude = profile->positions[1023].X;
    position.latitude = profile->positions[1023].Y;
    SideViewPanel panel(context.get(), 1e7);
    irr::core::recti viewport(100, 100, 612, 356);
    const test::Pixels pixels = render(1024, 768, 0xff000000, [&] { panel.render(viewport); });
    ASSERT_DOUBLE_EQ(panel.getTopAltitude(), 1500);
    const auto sky = [](irr::video::SColor c) { return c.getBlue() > c.getRed() + 20; };
    // The middle of the strip's rows in a column, between the sky above and below it.
    const auto strip = [&](int x) {
        int first = -1, last = -1;
        for (int y = 100; y < 300; ++y)
            if (!sky(pixels.at(x, y))) {
                if (first < 0) first = y;
                last = y;
            }
        return (first + last) / 2.0;
    };
    // Level at 600 m in the first half: row 100 + 153.6.
    for (const int x : {150, 250, 330}) EXPECT_NEAR(strip(x), 253.6, 2.0) << x;
    // Climbing in the second half: 900 m a quarter from the end (row 100 + 102.4).
    EXPECT_NEAR(strip(100 + 384), 202.4, 3.0);
}

// The aircraft's place on the profile comes only from records that may be shown: a position or altitude
// that is not GOOD or has stopped coming puts the red failure flag over the panel instead of the aircraft.
TEST_F(SideViewDrawing, AircraftFromDataNotUsableIsFlagged) {
    ProfileRequest* profile = makeProfile(60000, 1024, 0, 300, 600);
    profile->scanStarted = true;
    context->procedureManager->insertProcedure(new test::SetProcedure);
    context->procedureManager->profileReady(profile);
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *context->sensorManager, {SensorDataType::Altitude, SensorDataType::Position, SensorDataType::GroundSpeed});
    ASSERT_NE(sensor, nullptr);
    sensor->reportsNewData = true;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1200;
    Position_Data& position = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
    position.longitude = profile->positions[512].X;
    position.latitude = profile->positions[512].Y;
    SideViewPanel panel(context.get(), 1e7);
    const irr::core::recti area(100, 100, 612, 356);
    for (const test::FlagCase& c : test::flagCases()) {
        SCOPED_TRACE(c.what);
        sensor->warningLevel = c.level;
        sensor->reportsNewData = c.delivering;
        test::Pixels pixels;
        {
            ManualClock clock(getMilliseconds() + (c.delivering ? 0 : SensorManager::kStaleDataMs + 1000));
            ScopedManualClock scoped(clock);
            context->sensorManager->update();
            irr::core::recti viewport = area;
            pixels = render(1024, 768, 0xff000000, [&] { panel.render(viewport); });
        }
        EXPECT_EQ(test::failureCrossProbes(pixels, area), c.flagged ? 4 : 0);
        EXPECT_EQ(panel.getAircraftMark().drawn, !c.flagged);
    }
}

}  // namespace
}  // namespace altivue
