// The 3D view drawn with the OpenGL driver (Xvfb) into a render target and read back: terrain, horizon and
// pitch ladder, labels, route dots, traffic and the flight-display tapes.

#include "app/ScreenManager.h"
#include "charts/IChart.h"
#include "charts/ObstructionElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "maps/IChartElementRenderer.h"
#include "maps/Map3D.h"
#include "maps/Map3DBars.h"
#include "maps/TerrainColor.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/TrafficData.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/support/CoveringSupport.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/TestFiles.h"
#include "ui/DrawnRecord.h"
#include "ui/FontSet.h"
#include "ui/LabelAtlas.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

using namespace altivue;
using irr::core::recti;
using irr::video::SColor;

namespace {

constexpr irr::u32 kW = 800;
constexpr irr::u32 kH = 600;

class RouteProcedure : public IProcedure {
public:
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "route"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
};

// A leg due north along 9 E from 47.99 to 48.03 N, 800 m high (200 m below the test's aircraft).
RouteProcedure northboundRoute() {
    RouteProcedure route;
    RoutePoint south, north;
    south.longitude = north.longitude = 9.0;
    south.latitude = 47.99;
    north.latitude = 48.03;
    south.altitude = north.altitude = 800;
    route.route = {south, north};
    return route;
}

// A chart holding one custom element, so that every frame reaches the test's renderer once.
class OneElementChart : public IChart {
public:
    OneElementChart() { element.msl = 0; }
    IChartElement* getElement(irr::s32 index) override { return index == -1 ? &element : nullptr; }
    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return nullptr; }
    std::vector<std::int32_t> findByName(const std::string&, std::int32_t) override { return {}; }
    bool customElementsInAreaTree() override { return false; }
    ObstructionElement element;
};

// Runs the test's drawing inside the panel's frame, as element renderers do.
class HookRenderer : public IChartElementRenderer {
public:
    void render3D(IChartElement*, Map3D* map, irr::s32) override {
        if (hook) hook(*map);
    }
    void drawIcon(IChartElement*, const irr::core::recti&) override {}
    void draw2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    bool hitTest(Map2D*, IChartElement*, irr::s32, const irr::core::vector2di&) override { return false; }
    irr::s32 getLayerKey(IChartElement*) override { return 0; }
    irr::s32 getSelectionKey(IChartElement*) override { return 0; }
    std::function<void(Map3D&)> hook;
};

// The same, declaring that its output follows from the view's inputs alone (the hook must not change).
class ReusableHookRenderer : public HookRenderer {
public:
    bool isRender3DReusable() const override { return true; }
};

// A flat square of terrain, 40 km wide, at sea level, one colour, in cells of 2 km like a terrain mesh; the
// normals point up unless given (the mesh builder's point down).
irr::scene::SMesh* flatTerrain(SColor color, float normalY = 1) {
    auto* buffer = new irr::scene::SMeshBuffer();
    constexpr int kCells = 20;
    constexpr float kCell = 2000.0f;
    const float origin = -kCells * kCell / 2;
    for (int row = 0; row <= kCells; ++row)
        for (int column = 0; column <= kCells; ++column)
            buffer->Vertices.push_back(
                irr::video::S3DVertex(origin + column * kCell, 0, origin + row * kCell, 0, normalY, 0, color, 0, 0));
    for (int row = 0; row < kCells; ++row)
        for (int column = 0; column < kCells; ++column) {
            const irr::u16 a = static_cast<irr::u16>(row * (kCells + 1) + column);
            const irr::u16 b = static_cast<irr::u16>(a + kCells + 1);
            for (irr::u16 i :
                 {a, b, static_cast<irr::u16>(b + 1), a, static_cast<irr::u16>(b + 1), static_cast<irr::u16>(a + 1)})
                buffer->Indices.push_back(i);
        }
    buffer->recalculateBoundingBox();
    auto* mesh = new irr::scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    mesh->recalculateBoundingBox();
    return mesh;
}

bool isLadder(SColor c) {
    return test::near(c, SColor(0xffdcdcdc), 30);
}

class Map3DDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        test::keepGlDriverLoaded();
        app = std::make_unique<test::AppFixture>(width, height, irr::video::EDT_OPENGL);
        if (!app->context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
        driver = app->device->getVideoDriver();
        sensor =
            test::routeToFakeSensor(*app->context->sensorManager,
                                    {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position,
                                     SensorDataType::Altitude, SensorDataType::GroundSpeed,
                                     SensorDataType::VerticalSpeed, SensorDataType::TurnRate, SensorDataType::Traffic});
        ASSERT_NE(sensor, nullptr);
        sensor->reportsNewData = true;
        test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = 9.0;
        test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = 48.0;
        test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000.0;
        test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 100.0;
        test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = 2.54;  // 500 fpm
        app->context->screenManager->chart.reset(chart = new OneElementChart);
        slot = &app->context->getChartElementRenderers()[OBSTRUCTION];
        saved = *slot;
        *slot = &renderer;
        settings.planeWidth = 20.0f;
        settings.sight = 25000;
    }
    void TearDown() override {
        if (!app || !app->context) return;
        *slot = saved;
        app->context->screenManager->chart.reset();
        if (target) driver->removeTexture(target);
    }
    // The sensor's data counts as new at each frame, as in a running program, and stays fresh while the frame
    // draws, however slowly (a ThreadSanitizer build can take seconds over one).
    test::Pixels frame(Map3D& map, recti viewport = recti(0, 0, kW, kH)) {
        app->context->sensorManager->update();
        ManualClock clock(getMilliseconds());
        ScopedManualClock frozen(clock);
        if (!target)
            target = driver->addRenderTargetTexture(irr::core::dimension2du(width, height), "map3d",
                                                    irr::video::ECF_A8R8G8B8);
        if (!target) {
            ADD_FAILURE() << "no render target";
            return {};
        }
        driver->beginScene(true, true, SColor(0xff000000));
        driver->setRenderTarget(target, true, true, SColor(0xff000000));
        map.render(viewport);
        driver->setRenderTarget(nullptr, false, false);
        driver->endScene();
        return test::readPixels(target, width, height);
    }
    // The row between from and to with the most ladder-coloured pixels in the middle half of the width.
    static int brightestRow(const test::Pixels& p, int from, int to) {
        int best = -1, bestCount = 0;
        for (int y = from; y < to; ++y) {
            const int n = p.count(recti(kW / 4, y, 3 * kW / 4, y + 1), isLadder);
            if (n > bestCount) {
                bestCount = n;
                best = y;
            }
        }
        return best;
    }

    // The screen's size: the skin's font is picked for it.
    irr::u32 width = kW, height = kH;
    std::unique_ptr<test::AppFixture> app;
    irr::video::IVideoDriver* driver = nullptr;
    irr::video::ITexture* target = nullptr;
    test::FakeSensor* sensor = nullptr;
    OneElementChart* chart = nullptr;
    HookRenderer renderer;
    IChartElementRenderer** slot = nullptr;
    IChartElementRenderer* saved = nullptr;
    Map3DSettings settings;
};

}  // namespace

TEST_F(Map3DDrawing, PilotViewHorizonLadderAndTerrain) {
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    Map3D map(app->context.get(), settings);
    irr::scene::SMesh* terrain = flatTerrain(SColor(0xff30a030));
    map.setTerrainMesh(terrain, Vector2d(9.0, 48.0), 20000, 400, false);
    terrain->drop();

    test::Pixels level = frame(map);
    ASSERT_TRUE(map.isPilotView());
    // The zero-pitch line runs through the middle, across the whole width.
    const int horizon = brightestRow(level, 200, 400);
    EXPECT_NEAR(horizon, kH / 2, 3);
    EXPECT_GT(level.count(recti(0, horizon - 1, 60, horizon + 2), isLadder), 60);
    // Terrain below the horizon, nothing above it (no sky box: the background).
    auto lit = [](SColor c) { return c.getRed() + c.getGreen() + c.getBlue() > 60; };
    EXPECT_GT(level.count(recti(20, 480, 200, 580), lit), 0.9 * 180 * 100);
    EXPECT_LT(level.count(recti(20, 40, 200, 140), lit), 100);
    // The +10 degree rung: half of the ladder length, above the middle by tan 10 / tan(fov / 2).
    const double fov = map.getCamera()->getFOV();
    const int rung = static_cast<int>(kH / 2 - kH / 2 * std::tan(10 * 3.14159265 / 180) / std::tan(fov / 2));
    EXPECT_GT(level.count(recti(370, rung - 3, 430, rung + 4), isLadder), 40);
    EXPECT_EQ(level.count(recti(370, rung - 12, 430, rung - 6), isLadder), 0);

    // Nose up by 10 degrees: the horizon moves down to where the rung was drawn below the middle.
    test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(10, 0);
    test::Pixels up = frame(map);
    EXPECT_NEAR(brightestRow(up, 300, 500), kH - rung, 4);
}

// A replay whose recording is gone, routed for every value: the attitude view shows the failure cross over a
// level horizon, and not the red-tinted aircraft model filling the view as if seen from close behind.
TEST_F(Map3DDrawing, AReplayWithoutItsFileIsFlaggedNotDrawnAsAPicture) {
    settings.useSkyBox = true;
    testing_files::TempFolder logs;
    ManualClock clock(60000);
    ScopedManualClock frozen(clock);
    ASSERT_NE(test::routeToMissingReplay(*app->context->sensorManager, logs.path() + "/"), nullptr);
    Map3D map(app->context.get(), settings);
    const test::Pixels p = frame(map);
    EXPECT_TRUE(map.isPilotView());
    const int half = static_cast<int>(std::min(kW, kH)) / 2;
    const recti square(kW / 2 - half, kH / 2 - half, kW / 2 + half, kH / 2 + half);
    EXPECT_EQ(test::failureCrossProbes(p, square), 4);
    // The horizon's zero-pitch line and the aircraft symbol stay under the flag.
    EXPECT_NEAR(brightestRow(p, 200, 400), kH / 2, 3);
    auto modelRed = [](SColor c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    EXPECT_LT(p.count(recti(0, 0, kW, kH / 4), modelRed), kW * kH / 40);
}

TEST_F(Map3DDrawing, TerrainKeepsItsColourUnderTheSkyAndTheHorizonLineShows) {
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    settings.useSkyBox = true;
    Map3D map(app->context.get(), settings);
    // Light brown-grey high ground of the elevation ramp, lit as the mesh builder's normals have it.
    const SColor ground(terrainColor(3000, 1500, 1000, 2000, false, false, true));
    irr::scene::SMesh* terrain = flatTerrain(ground, -1);
    map.setTerrainMesh(terrain, Vector2d(9.0, 48.0), 20000, 400, false);
    terrain->drop();
    test::Pixels p = frame(map);
    ASSERT_TRUE(map.isPilotView());
    // Near terrain shows its ramp colour, not washed out towards white.
    const SColor near = p.at(kW / 4, kH - 20);
    EXPECT_TRUE(test::near(near, ground, 30)) << std::hex << near.color << " want " << ground.color;
    EXPECT_LT(std::max({near.getRed(), near.getGreen(), near.getBlue()}), 235u);
    // The zero-pitch line stands out at the horizon.
    const int horizon = brightestRow(p, 200, 400);
    EXPECT_NEAR(horizon, kH / 2, 3);
    EXPECT_GT(p.count(recti(0, horizon - 1, 60, horizon + 2), isLadder), 60);
    // No band of the terrain warning's dark red along the horizon.
    auto reddish = [](SColor c) {
        return c.getRed() > c.getGreen() + 30 && c.getRed() > c.getBlue() + 30 && c.getGreen() < 120;
    };
    EXPECT_LT(p.count(recti(0, kH / 2 - 40, kW, kH / 2 + 40), reddish), 50);
}

TEST_F(Map3DDrawing, LabelsAndRouteDots) {
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    Map3D map(app->context.get(), settings);
    const RouteProcedure route = northboundRoute();
    const SColor black(0xff000000), grey(0xffc8c8c8);
    renderer.hook = [&](Map3D& m) {
        // A label 2.2 km to the north and 0.7 km to the east, at the own altitude.
        m.addLabel("LABEL", 0, false, &black, true, &grey, 9.01, 48.02, m.getAltitude(), m.getAltitude(), 2350.0);
        m.drawRoute(route);
    };
    test::Pixels p = frame(map);
    ASSERT_TRUE(map.isPilotView());
    EXPECT_GT(map.getDotCount(), 4);
    // Magenta dots below the middle, straight ahead.
    auto magenta = [](SColor c) { return c.getRed() > 180 && c.getBlue() > 180 && c.getGreen() < 90; };
    EXPECT_GT(p.count(recti(360, kH / 2 + 10, 440, kH - 20), magenta), 30);
    EXPECT_EQ(p.count(recti(0, 0, kW, kH / 2 - 5), magenta), 0);
    // The label's grey box to the right of the middle at the horizon, with black text on it.
    auto boxGrey = [](SColor c) {
        return c.getRed() > 170 && c.getRed() < 210 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue();
    };
    const recti around(kW / 2 + 20, kH / 2 - 60, kW - 20, kH / 2 + 20);
    EXPECT_GT(p.count(around, boxGrey), 100);
    EXPECT_GT(p.count(around, [](SColor c) { return c.getRed() < 60 && c.getGreen() < 60 && c.getBlue() < 60; }), 10);
}

// A frame with the chart walk's inputs unchanged draws what a walk draws: the same pixels while the camera
// stays; the label follows a turn of the camera, and the route dots (models) are drawn in every frame.
TEST_F(Map3DDrawing, AFrameThatKeepsTheWalksLabelsDrawsWhatAWalkDraws) {
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    ReusableHookRenderer reusable;
    *slot = &reusable;
    Map3D map(app->context.get(), settings);
    const RouteProcedure route = northboundRoute();
    const SColor black(0xff000000), grey(0xffc8c8c8);
    reusable.hook = [&](Map3D& m) {
        m.addLabel("LABEL", 0, false, &black, true, &grey, 9.01, 48.02, m.getAltitude(), m.getAltitude(), 2350.0);
        m.drawRoute(route);
    };
    auto magenta = [](SColor c) { return c.getRed() > 180 && c.getBlue() > 180 && c.getGreen() < 90; };
    auto boxGrey = [](SColor c) {
        return c.getRed() > 170 && c.getRed() < 210 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue();
    };
    // The top row of the label's plate.
    auto plateTop = [&](const test::Pixels& p) {
        for (int y = 0; y < static_cast<int>(kH); ++y)
            if (p.count(recti(kW / 2, y, kW, y + 1), boxGrey) > 20) return y;
        return -1;
    };
    const test::Pixels walked = frame(map);
    const std::uint64_t walks = map.getWalkCount();
    const test::Pixels kept = frame(map);
    EXPECT_EQ(map.getWalkCount(), walks);
    ASSERT_GT(walked.count(recti(0, 0, kW, kH), boxGrey), 100);
    EXPECT_GT(kept.count(recti(360, kH / 2 + 10, 440, kH - 20), magenta), 30);
    EXPECT_TRUE(kept.argb == walked.argb);

    // The nose 5 degrees lower: the label moves with the horizon, without a walk.
    test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(-5.0, 0.0);
    const test::Pixels turned = frame(map);
    EXPECT_EQ(map.getWalkCount(), walks);
    ASSERT_GE(plateTop(walked), 0);
    EXPECT_GT(std::abs(plateTop(turned) - plateTop(walked)), 20);
    EXPECT_GT(turned.count(recti(0, 0, kW, kH), boxGrey), 100);
    EXPECT_GT(turned.count(recti(0, 0, kW, kH), magenta), 30);
}

// The renderers ask for black label text on the plates of their element colours (NDB, VOR, waypoint, airport);
// on every plate the text drawn stands off it by at least 4.5 to 1.
TEST_F(Map3DDrawing, LabelTextReadsOnEveryPlate) {
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    Map3D map(app->context.get(), settings);
    const SColor black(0xff000000);
    const recti around(kW / 2 + 20, kH / 2 - 60, kW - 20, kH / 2 + 20);
    for (const SColor plate : {SColor(0xffc900d0), SColor(0xff0076ec), SColor(0xff646464), SColor(0xffc8c8c8)}) {
        SCOPED_TRACE(testing::Message() << std::hex << plate.color);
        renderer.hook = [&](Map3D& m) {
            m.addLabel("LABEL", 0, false, &black, true, &plate, 9.01, 48.02, m.getAltitude(), m.getAltitude(), 2350.0);
        };
        const test::Pixels p = frame(map);
        // The plate: its pixels and the box around them.
        recti box(kW, kH, 0, 0);
        int platePixels = 0;
        for (int y = around.UpperLeftCorner.Y; y < around.LowerRightCorner.Y; ++y)
            for (int x = around.UpperLeftCorner.X; x < around.LowerRightCorner.X; ++x)
                if (test::near(p.at(x, y), plate, 6)) {
                    ++platePixels;
                    box.addInternalPoint(x, y);
                }
        ASSERT_GT(platePixels, 100);
        const int readable = p.count(box, [&](SColor c) { return test::contrast(c, plate) >= 4.5; });
        EXPECT_GT(readable, 20);
    }
}

// A pile of labels in sight (elements one behind the other) shows the nearest and those of which nearer ones
// leave more than half in sight; labels apart from each other, and one half covered, all show.
TEST_F(Map3DDrawing, LabelsMostlyCoveredByNearerOnesAreLeftOut) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    Map3D map(app->context.get(), settings);
    const recti viewport(0, 0, 800, 600);
    const SColor black(0xff000000), grey(0xffc8c8c8);
    int pile = 0;
    renderer.hook = [&](Map3D& m) {
        const double own = m.getAltitude();
        for (int i = 0; i < pile; ++i)
            m.addLabel("PILE" + std::to_string(i), 0, false, &black, true, &grey, 9.0, 48.03, own, own + 1,
                       3000 + 0.5 * i);
        m.addLabel("WEST", 0, false, &black, true, &grey, 8.98, 48.03, own, own + 1, 2800);
        m.addLabel("EAST", 0, false, &black, true, &grey, 9.02, 48.03, own, own + 1, 2810);
    };
    frame(map, viewport);
    EXPECT_EQ(map.getDrawnLabelCount(), 2u);
    pile = 200;
    frame(map, viewport);
    ASSERT_EQ(map.getLabels().size(), 202u);
    // Each farther label of the pile stands a little higher (farther labels rise), under the nearer ones.
    EXPECT_GE(map.getDrawnLabelCount(), 3u);
    EXPECT_LE(map.getDrawnLabelCount(), 12u);
}

// Labels of every kind (on a plate or bare, with a stalk, fading at the edge of sight, overlapping, cut by
// the panel's edge) drawn from the atlas in one batch land on the same pixels, in the same colours, as
// drawn by the font and the frame one call after another; the panel lies off the target's corner.
TEST_F(Map3DDrawing, LabelsFromTheAtlasDrawAsTheFontAndTheFrameDo) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    settings.backgroundColor = 0xff203040;
    Map3D map(app->context.get(), settings);
    const recti viewport(60, 40, 700, 520);
    const SColor black(0xff000000), white(0xffffffff), yellow(0xffffff00);
    const SColor grey(0xffc8c8c8), blue(0xff0076ec), magenta(0xffc900d0);
    bool withLabels = true;
    renderer.hook = [&](Map3D& m) {
        if (!withLabels) return;
        const double own = m.getAltitude();
        // A field with its stalk down to the ground, a navaid beside it whose black text turns white on its
        // blue plate, a label in the default colours, a bare one and one fading at the edge of sight.
        m.addLabel("EDDS", 0, true, &black, true, &grey, 9.0, 48.03, own, own - 400, 3300);
        m.addLabel("KPT 117.30", 0, false, &black, true, &blue, 9.004, 48.03, own, own + 1, 3310);
        m.addLabel("Wjq (7)", 0, false, nullptr, true, nullptr, 8.99, 48.02, own, own + 1, 2300);
        m.addLabel("BARE", 0, false, &yellow, false, nullptr, 8.985, 48.04, own, own + 1, 4500);
        m.addLabel("FAR", 0, false, &black, true, &magenta, 9.0, 48.05, own, own + 1, 0.95 * m.getSight());
        // One straddling the panel's right edge.
        const double north = 48.025;
        double east = 9.0;
        irr::core::vector2di s;
        while (east < 9.1) {
            const Vector3f p = getLocalOffset(9.0, 48.0, east, north, static_cast<float>(own));
            if (m.projectToScreen({p.X, p.Y, p.Z}, s) && s.X >= viewport.getWidth() - 12) break;
            east += 0.0002;
        }
        m.addLabel("EDGE", 0, false, &black, true, &grey, east, north, own, own + 1, 2700);
    };
    Renderer2D* r = app->context->renderer2D.get();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(LabelAtlas::create(driver, app->device->getGUIEnvironment()->getSkin()->getFont(),
                                 app->context->skin->getFrame("label3DBg")),
              nullptr);
    const auto callsOf = [&](test::Pixels& into) {
        const irr::u32 before = r->getDrawCallCount();
        into = frame(map, viewport);
        return r->getDrawCallCount() - before;
    };
    test::Pixels bare, unbatched, batched;
    withLabels = false;
    const irr::u32 bareCalls = callsOf(bare);
    withLabels = true;
    map.setAtlasDrawing(false);
    const irr::u32 unbatchedCalls = callsOf(unbatched);
    map.setAtlasDrawing(true);
    const irr::u32 batchedCalls = callsOf(batched);
    ASSERT_EQ(map.getLabels().size(), 6u);
    ASSERT_EQ(batched.argb.size(), unbatched.argb.size());

    // The labels drew at all: their pixels, and each text colour (white on the blue plate and in the
    // default colours) in the drawing made call by call.
    int labelPixels = 0, differing = 0;
    for (std::size_t i = 0; i < unbatched.argb.size(); ++i) {
        labelPixels += unbatched.argb[i] != bare.argb[i];
        differing += unbatched.argb[i] != batched.argb[i];
    }
    const recti all(0, 0, kW, kH);
    for (const SColor text : {black, white, yellow}) {
        SCOPED_TRACE(testing::Message() << std::hex << text.color);
        EXPECT_GT(unbatched.count(all, [&](SColor c) { return c == text; }),
                  bare.count(all, [&](SColor c) { return c == text; }) + 30);
    }
    EXPECT_GT(labelPixels, 3000);
    // Every pixel in a text colour in either drawing is the same in both: the glyphs land on the same pixels.
    const auto isText = [&](SColor c) { return c == black || c == white || c == yellow; };
    int textPixels = 0, textMoved = 0, outside = 0;
    for (int y = 0; y < static_cast<int>(kH); ++y)
        for (int x = 0; x < static_cast<int>(kW); ++x) {
            const SColor a = unbatched.at(x, y), b = batched.at(x, y);
            if (!viewport.isPointInside({x, y})) outside += b != bare.at(x, y);
            if (!isText(a) && !isText(b)) continue;
            ++textPixels;
            textMoved += a != b;
        }
    EXPECT_GT(textPixels, 200);
    EXPECT_EQ(textMoved, 0);
    // Nothing of the labels outside the panel.
    EXPECT_EQ(outside, 0);
    // Plates in the same tint and place: only pixels of the frames' minified rims may differ.
    EXPECT_LT(differing, labelPixels / 25);
    // The frames and the text went through the 2D renderer as a few draw calls (the stalk's and the atlas's
    // textures in batches of their own).
    EXPECT_GE(batchedCalls, bareCalls + 2);
    EXPECT_LE(batchedCalls, bareCalls + 3);
    EXPECT_LE(unbatchedCalls, bareCalls + 1);  // the stalk
}

TEST_F(Map3DDrawing, DirectToFromTheOwnPositionLeavesTheViewClear) {
    Map3D map(app->context.get(), settings);
    // A Direct-To: from the own position, at the own altitude, to a point 57 degrees left of the nose.
    RouteProcedure route;
    RoutePoint from, to;
    from.longitude = 9.0;
    from.latitude = 48.0;
    const double bearing = -57.0 * 3.14159265358979 / 180.0;
    to.longitude = 9.0 + 0.05 * std::sin(bearing) / std::cos(48.0 * 3.14159265358979 / 180.0);
    to.latitude = 48.0 + 0.05 * std::cos(bearing);
    from.altitude = to.altitude = 1000;
    from.course = to.course = 303;
    route.route = {from, to};
    renderer.hook = [&](Map3D& m) { m.drawRoute(route); };
    test::Pixels p = frame(map);
    ASSERT_TRUE(map.isPilotView());
    auto magenta = [](SColor c) { return c.getRed() > 180 && c.getBlue() > 180 && c.getGreen() < 90; };
    // Nothing of the route lies to the right; no band covers the altitude tape.
    EXPECT_LT(p.count(recti(kW / 2, 0, kW, kH), magenta), 20);
    EXPECT_GT(map.getDotCount(), 4);
}

TEST(Map3DDestinationLine, TimeToGoWithoutSpeedReadsAsMissing) {
    EXPECT_EQ(destinationDistanceText(12.4, 900), "12NM 0.25h");
    EXPECT_EQ(destinationDistanceText(3.3, 5400), "3.3NM 1.50h");
    EXPECT_EQ(destinationDistanceText(3.3, -1), "3.3NM --h");
    EXPECT_EQ(destinationDistanceText(-1.0, 900), "");
}

TEST(Map3DTapeCaption, SplitsWhereTheLongerLineIsShortest) {
    const struct {
        const wchar_t *text, *first, *second;
    } cases[] = {{L"MSL (100ft)", L"MSL", L"(100ft)"},
                 {L"GroundSpeed", L"Ground", L"Speed"},
                 {L"100ft/min", L"100ft/", L"min"},
                 {L"GS km/h", L"GS", L"km/h"},
                 {L"KIAS", L"", L""},
                 {L"m/s", L"m/", L"s"},
                 {L"a b c", L"a", L"b c"}};
    for (const auto& c : cases) {
        const auto [first, second] = splitCaption(c.text);
        EXPECT_EQ(first, c.first) << std::wstring(c.text).size();
        EXPECT_EQ(second, c.second);
    }
}

TEST_F(Map3DDrawing, OrbitViewWithTrafficAndTheAircraft) {
    settings.bars.renderSpeedBar = settings.bars.renderAltBar = false;
    settings.bars.renderVSpeedBar = settings.bars.renderTrackBar = false;
    Map3D map(app->context.get(), settings);
    auto& traffic = test::recordOf<Traffic_Data>(*sensor, SensorDataType::Traffic);
    auto target = std::make_unique<TrafficTarget>();
    target->icaoAddress = 0x123456;
    target->longitude = 9.01;  // 0.7 km east
    target->latitude = 48.02;  // 2.2 km ahead
    target->altitude = 1150;   // 150 m above: label "150"
    target->track = 90;
    target->velocity = 120;
    target->climbRate = 0;
    traffic.targets[target->icaoAddress] = std::move(target);
    map.onEvent([&] {
        irr::SEvent e;
        e.EventType = irr::EET_GUI_EVENT;
        e.GUIEvent.Caller = map.getButton(Map3D::kZoomOut);
        e.GUIEvent.Element = nullptr;
        e.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
        return e;
    }());
    test::Pixels p = frame(map);
    ASSERT_FALSE(map.isPilotView());
    // The own aircraft in the middle.
    auto lit = [](SColor c) { return c.getRed() + c.getGreen() + c.getBlue() > 150; };
    EXPECT_GT(p.count(recti(kW / 2 - 40, kH / 2 - 40, kW / 2 + 40, kH / 2 + 40), lit), 300);
    // The traffic symbol (light blue) above the middle, where the target projects.
    irr::core::vector2di s;
    ASSERT_TRUE(map.projectToScreen(getLocalOffset(9.0, 48.0, 9.01, 48.02, 1150.0f), s));
    auto blue = [](SColor c) { return c.getBlue() > 200 && c.getRed() > 100 && c.getRed() < 170; };
    const int half = static_cast<int>(kH * 0.065 / 2) + 2;
    EXPECT_GT(p.count(recti(s.X - half, s.Y - half, s.X + half, s.Y + half), blue), 40);
    EXPECT_EQ(p.count(recti(0, kH - 100, kW, kH), blue), 0);
}

TEST_F(Map3DDrawing, FlightDisplayTapes) {
    test::recordOf<TurnRate_Data>(*sensor, SensorDataType::TurnRate).turnRate = 3.0;
    Map3D map(app->context.get(), settings);
    test::Pixels p = frame(map);
    const int textH =
        static_cast<int>(app->device->getGUIEnvironment()->getSkin()->getFont()->getDimension(L"O").Height);
    const BarLayout layout =
        computeBarLayout(recti(0, 0, kW, kH), settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    auto tinted = [](SColor c) { return c.getRed() > 8 || c.getGreen() > 8 || c.getBlue() > 8; };
    auto white = [](SColor c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
    // Each bar's frame is drawn (grey over the black background) and carries white marks or text.
    for (const recti& bar : {layout.speed, layout.altitude, layout.track}) {
        EXPECT_GT(p.count(bar, tinted), bar.getArea() / 3) << bar.UpperLeftCorner.X;
        EXPECT_GT(p.count(bar, white), 20) << bar.UpperLeftCorner.X;
    }
    // The vertical-speed tape: black marks and its up arrow at the top for 500 ft/min.
    EXPECT_GT(p.count(layout.verticalSpeed, tinted), layout.verticalSpeed.getArea() / 3);
    const recti top(layout.verticalSpeed.UpperLeftCorner.X, layout.verticalSpeed.UpperLeftCorner.Y,
                    layout.verticalSpeed.getCenter().X, layout.verticalSpeed.UpperLeftCorner.Y + 25);
    const recti bottom(layout.verticalSpeed.getCenter().X, layout.verticalSpeed.LowerRightCorner.Y - 25,
                       layout.verticalSpeed.LowerRightCorner.X, layout.verticalSpeed.LowerRightCorner.Y);
    auto black = [](SColor c) { return c.getRed() < 4 && c.getGreen() < 4 && c.getBlue() < 4; };
    EXPECT_GT(p.count(top, black), p.count(bottom, black));
    // The speed value box: black with white digits, in the middle of the speed tape.
    const recti inner = innerRect(layout.speed);
    const recti box(layout.speed.UpperLeftCorner.X, inner.getCenter().Y - textH / 2,
                    inner.UpperLeftCorner.X + static_cast<int>(0.75 * inner.getWidth()),
                    inner.getCenter().Y + textH / 2);
    EXPECT_GT(p.count(box, white), 10);
    EXPECT_GT(p.count(box, black), box.getArea() / 3);
    // The green band of the speed tape (Vs 48 .. Vno 140 at 100 kt fills the middle of its strip).
    auto green = [](SColor c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };
    EXPECT_GT(p.count(recti(inner.UpperLeftCorner.X + static_cast<int>(0.85 * inner.getWidth()),
                            inner.UpperLeftCorner.Y, inner.LowerRightCorner.X, inner.LowerRightCorner.Y),
                      green),
              50);
    // The minimum safe altitude (none known: 0, far below) in its green box at the foot of the altitude tape,
    // the whole box inside the tape.
    const recti alt = layout.altitude;
    const recti altInner = innerRect(alt);
    EXPECT_GT(p.count(recti(alt.UpperLeftCorner.X, altInner.LowerRightCorner.Y - textH - 2, alt.LowerRightCorner.X,
                            altInner.LowerRightCorner.Y),
                      green),
              20);
    EXPECT_EQ(p.count(recti(alt.UpperLeftCorner.X, alt.LowerRightCorner.Y - 3, alt.LowerRightCorner.X,
                            alt.LowerRightCorner.Y),
                      green),
              0);
    // The altitude tape's caption in its top strip is tall enough to read: black glyph rows of 8 pixels or more.
    int captionRows = 0;
    for (int y = alt.UpperLeftCorner.Y; y < alt.UpperLeftCorner.Y + 20; ++y)
        if (p.count(recti(alt.UpperLeftCorner.X, y, alt.LowerRightCorner.X, y + 1), black) >= 2) ++captionRows;
    EXPECT_GE(captionRows, 8);
}

// Data that cannot be used leaves the minimum safe altitude unknown: its box on the altitude tape turns from
// green (1,000 m over flat land) to neutral, not a confident safe or unsafe colour.
TEST_F(Map3DDrawing, MinimumSafeAltitudeBoxIsNeutralWithoutUsableData) {
    Map3D map(app->context.get(), settings);
    const int textH =
        static_cast<int>(app->device->getGUIEnvironment()->getSkin()->getFont()->getDimension(L"O").Height);
    const BarLayout layout =
        computeBarLayout(recti(0, 0, kW, kH), settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    auto green = [](SColor c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };
    auto red = [](SColor c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    EXPECT_GT(frame(map).count(layout.altitude, green), 20);
    sensor->warningLevel = WRONG;
    const test::Pixels unusable = frame(map);
    EXPECT_EQ(unusable.count(layout.altitude, green), 0);
    // The failure cross runs through the tape; no red box lies across it.
    EXPECT_LT(unusable.count(layout.altitude, red), layout.altitude.getArea() / 8);
    // Nor does its scale follow the altitude it does not show.
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 400.0;
    const test::Pixels lower = frame(map);
    int moved = 0;
    for (int y = layout.altitude.UpperLeftCorner.Y; y < layout.altitude.LowerRightCorner.Y; ++y)
        for (int x = layout.altitude.UpperLeftCorner.X; x < layout.altitude.LowerRightCorner.X; ++x)
            moved += lower.at(x, y) != unusable.at(x, y);
    EXPECT_EQ(moved, 0);
}

// The slip mark under the track tape follows a usable acceleration only, as the turn indicator's ball does.
TEST_F(Map3DDrawing, SlipMarkShowsOnlyAUsableAcceleration) {
    sensor =
        test::routeToFakeSensor(*app->context->sensorManager,
                                {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position,
                                 SensorDataType::Altitude, SensorDataType::GroundSpeed, SensorDataType::Acceleration});
    ASSERT_NE(sensor, nullptr);
    sensor->reportsNewData = true;
    auto& acceleration = test::recordOf<Acceleration_Data>(*sensor, SensorDataType::Acceleration);
    acceleration.x = 3.0;
    acceleration.y = -9.81;
    Map3D map(app->context.get(), settings);
    const int textH =
        static_cast<int>(app->device->getGUIEnvironment()->getSkin()->getFont()->getDimension(L"O").Height);
    const BarLayout layout =
        computeBarLayout(recti(0, 0, kW, kH), settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    const recti inner = innerRect(layout.track);
    const recti below(layout.track.UpperLeftCorner.X, inner.LowerRightCorner.Y - 2, layout.track.LowerRightCorner.X,
                      inner.LowerRightCorner.Y + inner.getHeight() / 3 + 2);
    auto slip = [](SColor c) {
        return c.getRed() < 40 && c.getGreen() > 100 && c.getGreen() < 160 && c.getBlue() > 220;
    };
    EXPECT_GT(frame(map).count(below, slip), 3);
    ManualClock clock(getMilliseconds());
    ScopedManualClock scoped(clock);
    for (const test::FlagCase& c : test::flagCases()) {
        sensor->warningLevel = c.level;
        sensor->reportsNewData = c.delivering;
        if (!c.delivering) clock.advance(SensorManager::kStaleDataMs + 1);
        EXPECT_EQ(frame(map).count(below, slip) == 0, c.flagged) << c.what;
    }
}

// The heading of no fix (-1) turns the track tape like 359 but its value box shows dashes, not 359.
TEST_F(Map3DDrawing, TrackBoxShowsDashesForTheHeadingOfNoFix) {
    Map3D map(app->context.get(), settings);
    test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = 359.0;
    const test::Pixels reading = frame(map);
    test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = -1.0;
    const test::Pixels none = frame(map);
    const int textH =
        static_cast<int>(app->device->getGUIEnvironment()->getSkin()->getFont()->getDimension(L"O").Height);
    const BarLayout layout =
        computeBarLayout(recti(0, 0, kW, kH), settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    const recti inner = innerRect(layout.track);
    const recti box(inner.UpperLeftCorner.X, inner.UpperLeftCorner.Y, inner.LowerRightCorner.X,
                    inner.UpperLeftCorner.Y + static_cast<int>(0.6 * inner.getHeight()));
    int differing = 0;
    for (int y = box.UpperLeftCorner.Y; y < box.LowerRightCorner.Y; ++y)
        for (int x = box.UpperLeftCorner.X; x < box.LowerRightCorner.X; ++x)
            differing += reading.at(x, y) != none.at(x, y);
    EXPECT_GT(differing, 20);
}

// With the program's bitmap font the tapes' frames draw from atlases in the 2D renderer's batch: the same
// tapes, frames, ticks and text as drawn with the frames' and the font's own 2D calls.
TEST_F(Map3DDrawing, TapesFromTheAtlasDrawAsTheFramesDo) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    test::recordOf<TurnRate_Data>(*sensor, SensorDataType::TurnRate).turnRate = 3.0;
    Map3D map(app->context.get(), settings);
    irr::gui::IGUIFont* font = app->device->getGUIEnvironment()->getSkin()->getFont();
    for (const char* name : {"pfdRect", "pfdLabel", "pfdLabel2"}) {
        SkinFrame* frame = app->context->skin->getFrame(name);
        ASSERT_NE(frame, nullptr) << name;
        EXPECT_NE(LabelAtlas::create(driver, font, frame), nullptr) << name;
    }
    map.setAtlasDrawing(false);
    const test::Pixels unbatched = frame(map);
    map.setAtlasDrawing(true);
    const test::Pixels batched = frame(map);
    const BarLayout layout = computeBarLayout(recti(0, 0, kW, kH), settings.bars.pfdSize, settings.bars.pfdVertRatio,
                                              static_cast<int>(font->getDimension(L"O").Height));
    int area = 0, differing = 0, tinted = 0;
    for (const recti& bar : {layout.speed, layout.altitude, layout.verticalSpeed, layout.track}) {
        area += bar.getArea();
        tinted += unbatched.count(bar, [](SColor c) { return c.getRed() > 8 || c.getGreen() > 8 || c.getBlue() > 8; });
    }
    for (int y = 0; y < static_cast<int>(kH); ++y)
        for (int x = 0; x < static_cast<int>(kW); ++x) differing += unbatched.at(x, y) != batched.at(x, y);
    EXPECT_GT(tinted, area / 3);
    // Only pixels of the frames' minified rims may differ.
    EXPECT_LT(differing, area / 50);
}

// The program's window, 1024 x 768, for which the program picks the skin's font.
class Map3DScreenDrawing : public Map3DDrawing {
protected:
    Map3DScreenDrawing() {
        width = 1024;
        height = 768;
    }
};

// The longest run of pixels down one column of the area for which the predicate holds: the height of a
// capital's or a digit's stem.
int tallestStroke(const test::Pixels& p, const recti& area, const std::function<bool(SColor)>& ink) {
    int tallest = 0;
    for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
        for (int y = area.UpperLeftCorner.Y, run = 0; y < area.LowerRightCorner.Y; ++y) {
            run = ink(p.at(x, y)) ? run + 1 : 0;
            tallest = std::max(tallest, run);
        }
    return tallest;
}

// On the views of the program's pages, in its font, each bar's caption is tall enough to read where its bar
// is wide enough (capitals of 11 pixels or more on the full page), lies whole inside its tape and clear of
// the scale: its strip looks the same whatever the tape reads, its ink keeps off the tape's sides, and the
// speed bands, the climb arrow and the minimum-safe-altitude box, pushed to the top of the tape, stay below
// it. The track bar's caption lies above the bar and reads on the ground behind it.
TEST_F(Map3DScreenDrawing, TapeCaptionsReadInsideTheirTapesAndClearOfTheScales) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    settings.useSkyBox = true;
    irr::gui::IGUIFont* font = app->device->getGUIEnvironment()->getSkin()->getFont();
    const int textH = static_cast<int>(font->getDimension(L"O").Height);
    const int kReadableStroke = 11;
    const struct {
        const char* name;
        recti view;
        bool wideEnough;
    } views[] = {{"full page", recti(0, 0, 1024, 722), true},
                 {"half a page wide", recti(0, 0, 512, 720), true},
                 {"half page", recti(0, 207, 512, 513), false},
                 {"small view", recti(0, 0, 380, 540), false}};
    auto black = [](SColor c) { return c.getRed() < 60 && c.getGreen() < 60 && c.getBlue() < 60; };
    auto red = [](SColor c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    auto green = [](SColor c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        auto& altitude = test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude;
        auto& speed = test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed;
        auto& climb = test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed;
        speed = 100.0;
        altitude = 1000.0;
        climb = 2.54;
        Map3D map(app->context.get(), settings);
        // Dark ground under the track bar.
        irr::scene::SMesh* terrain = flatTerrain(SColor(0xff284018));
        map.setTerrainMesh(terrain, Vector2d(9.0, 48.0), 20000, 400, false);
        terrain->drop();
        const test::Pixels first = frame(map, v.view);
        speed = 104.0;
        altitude = 1012.0;
        climb = 2.54 * 1.12;
        const test::Pixels second = frame(map, v.view);
        // Level: no climb arrow.
        climb = 0.0;
        const test::Pixels level = frame(map, v.view);
        // 100 m below the minimum safe altitude (none known: 0) the red box lies at the tape's top.
        altitude = -100.0;
        const test::Pixels low = frame(map, v.view);
        ASSERT_EQ(first.argb.size(), second.argb.size());
        ASSERT_FALSE(first.argb.empty());
        // The captions were measured at the first frame: drawing again loads no font.
        const int loads = app->context->screenManager->getFontSet(false)->getLoadCount();
        frame(map, v.view);
        EXPECT_EQ(app->context->screenManager->getFontSet(false)->getLoadCount(), loads);

        const BarLayout layout = computeBarLayout(v.view, settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
        FontSet* set = app->context->screenManager->getFontSet(false);
        const CaptionSizes sizes =
            pickCaptionSizes(set, font, v.view.getWidth(),
                             {{L"GroundSpeed", layout.speed.getWidth() - 4},
                              {L"MSL (100ft)", layout.altitude.getWidth() - 4},
                              {L"100ft/min", layout.verticalSpeed.getWidth() - 4}},
                             {L"GroundTrack/Bearing", layout.track.getWidth() - 2 * (textH / 4) - 4});
        const CaptionStyles styles = captionStyles(set, font, sizes);
        ASSERT_GT(styles.tapes.height, 0);
        ASSERT_EQ(sizes.tapeLines.size(), 3u);
        const struct {
            const char* name;
            recti tape;
            bool wraps;
        } tapes[] = {{"speed", layout.speed, !sizes.tapeLines[0].second.empty()},
                     {"altitude", layout.altitude, !sizes.tapeLines[1].second.empty()},
                     {"vertical speed", layout.verticalSpeed, !sizes.tapeLines[2].second.empty()}};
        for (const auto& t : tapes) {
            const int stripH = std::max(styles.tapes.height * (t.wraps ? 2 : 1), textH / 2);
            const recti strip(t.tape.UpperLeftCorner.X, t.tape.UpperLeftCorner.Y, t.tape.LowerRightCorner.X,
                              t.tape.UpperLeftCorner.Y + stripH);
            // Left of the speed bands, where the scale writes its labels.
            const recti inner = innerRect(t.tape);
            const int labelsRight = inner.UpperLeftCorner.X + static_cast<int>(0.75 * inner.getWidth());
            int changed = 0;
            for (int y = strip.UpperLeftCorner.Y; y < strip.LowerRightCorner.Y; ++y)
                for (int x = strip.UpperLeftCorner.X; x < labelsRight; ++x)
                    if (first.at(x, y) != second.at(x, y)) ++changed;
            EXPECT_EQ(changed, 0) << t.name;
            // Nor does the climb arrow reach into it.
            int arrow = 0;
            for (int y = strip.UpperLeftCorner.Y; y < strip.LowerRightCorner.Y; ++y)
                for (int x = strip.UpperLeftCorner.X; x < strip.LowerRightCorner.X; ++x)
                    if (second.at(x, y) != level.at(x, y)) ++arrow;
            EXPECT_EQ(arrow, 0) << t.name;
            // The caption's ink: its leftmost and rightmost columns lie inside the tape, off its edges. A column
            // dark all the way down is the tape's border, not ink.
            int leftmost = strip.LowerRightCorner.X, rightmost = -1;
            const int rows = stripH - 3;
            for (int x = strip.UpperLeftCorner.X; x < strip.LowerRightCorner.X; ++x) {
                const int ink =
                    first.count(recti(x, strip.UpperLeftCorner.Y + 3, x + 1, strip.LowerRightCorner.Y), black);
                if (ink > 0 && ink < rows) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
            }
            EXPECT_GT(first.count(strip, black), 15) << t.name;
            EXPECT_GT(leftmost, strip.UpperLeftCorner.X + 1) << t.name;
            EXPECT_LT(rightmost, strip.LowerRightCorner.X - 2) << t.name;
            if (v.wideEnough) EXPECT_GE(tallestStroke(first, strip, black), kReadableStroke) << t.name;
            EXPECT_EQ(low.count(strip, red), 0) << t.name;
            EXPECT_EQ(first.count(strip, green), 0) << t.name << ": a speed band under the caption";
        }
        EXPECT_GT(low.count(layout.altitude, red), textH) << "no minimum-safe-altitude box";
        const recti track = layout.track;
        const recti above(track.UpperLeftCorner.X, track.UpperLeftCorner.Y - std::max(styles.track.height, textH / 2),
                          track.LowerRightCorner.X, track.UpperLeftCorner.Y);
        EXPECT_GT(first.count(above, black), 15) << "track";
        if (v.wideEnough) EXPECT_GE(tallestStroke(first, above, black), kReadableStroke) << "track";
        // It reads on what lies behind it (the middle of its strip, where it is written): 4.5:1 or better for
        // the cores of its strokes.
        const recti middle(above.UpperLeftCorner.X + above.getWidth() / 3, above.UpperLeftCorner.Y,
                           above.LowerRightCorner.X - above.getWidth() / 3, above.LowerRightCorner.Y);
        std::map<irr::u32, int> counts;
        for (int y = middle.UpperLeftCorner.Y; y < middle.LowerRightCorner.Y; ++y)
            for (int x = middle.UpperLeftCorner.X; x < middle.LowerRightCorner.X; ++x) ++counts[first.at(x, y).color];
        const SColor behind(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first);
        std::vector<double> contrasts;
        for (int y = middle.UpperLeftCorner.Y; y < middle.LowerRightCorner.Y; ++y)
            for (int x = middle.UpperLeftCorner.X; x < middle.LowerRightCorner.X; ++x)
                contrasts.push_back(test::contrast(first.at(x, y), behind));
        ASSERT_GE(contrasts.size(), 5u);
        std::nth_element(contrasts.begin(), contrasts.begin() + 4, contrasts.end(), std::greater<>());
        EXPECT_GE(contrasts[4], 4.5) << "track, on " << std::hex << behind.color;
    }
}

// On a view half a page wide the climb rate is wider than its box: a descent keeps its minus sign, drawn out
// to the left of the tape rather than cut at its edge.
TEST_F(Map3DScreenDrawing, ADescentKeepsItsMinusSignOnANarrowTape) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    irr::gui::IGUIFont* font = app->device->getGUIEnvironment()->getSkin()->getFont();
    const int textH = static_cast<int>(font->getDimension(L"O").Height);
    const recti view(0, 0, 512, 720);
    const BarLayout layout = computeBarLayout(view, settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    const recti tape = layout.verticalSpeed;
    const recti inner = innerRect(tape);
    ASSERT_GT(static_cast<int>(font->getDimension(L"-1150").Width), static_cast<int>(0.75 * inner.getWidth()));
    Map3D map(app->context.get(), settings);
    auto& climb = test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed;
    climb = 0.0;
    const test::Pixels level = frame(map, view);
    climb = -1150 * 0.3048 / 60;
    const test::Pixels descent = frame(map, view);
    // The value's row left of the tape: the sign's white ink where the level frame has none of it.
    const int middle = inner.getCenter().Y;
    int sign = 0;
    for (int y = middle - textH / 2; y < middle + textH / 2; ++y)
        for (int x = view.UpperLeftCorner.X; x < tape.UpperLeftCorner.X; ++x) {
            const SColor c = descent.at(x, y);
            sign += c != level.at(x, y) && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
        }
    EXPECT_GT(sign, 2);
}

// The bearing to the destination over the track bar keeps clear of the bar's caption; with the course off
// the bar's left its pointer is drawn mirrored, and what the renderer draws afterwards is not.
TEST_F(Map3DScreenDrawing, BearingOverTheTrackBarLeavesTheCaptionAndLaterDrawingAlone) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    irr::gui::IGUIFont* font = app->device->getGUIEnvironment()->getSkin()->getFont();
    const int textH = static_cast<int>(font->getDimension(L"O").Height);
    const recti view(0, 0, 1024, 722);
    const BarLayout layout = computeBarLayout(view, settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    const recti track = layout.track;
    Map3D map(app->context.get(), settings);
    const test::Pixels clear = frame(map, view);
    // The caption's plate: the rows just above the bar drawn over the black background down its middle.
    const int cx = track.getCenter().X;
    int plateTop = track.UpperLeftCorner.Y;
    while (plateTop > 0) {
        const SColor c = clear.at(cx, plateTop - 1);
        if (c.getRed() + c.getGreen() + c.getBlue() <= 30) break;
        --plateTop;
    }
    ASSERT_LT(plateTop, track.UpperLeftCorner.Y - 4);

    auto* procedure = new RouteProcedure;
    procedure->course = 0;  // straight ahead: the heading reads 0
    procedure->remainingDistance = 8.8;
    procedure->timeToGo = 265;
    app->context->procedureManager->insertProcedure(procedure);
    const test::Pixels ahead = frame(map, view);
    auto bearing = [](SColor c) { return c.getRed() > 120 && c.getBlue() > 120 && c.getGreen() < 60; };
    EXPECT_GT(ahead.count(recti(track.UpperLeftCorner.X, 0, track.LowerRightCorner.X, plateTop), bearing), 20);
    int covered = 0;
    for (int y = plateTop; y < track.UpperLeftCorner.Y; ++y)
        for (int x = track.UpperLeftCorner.X; x < track.LowerRightCorner.X; ++x)
            covered += clear.at(x, y) != ahead.at(x, y);
    EXPECT_EQ(covered, 0);

    // Guidance over: dashes in the bar's middle, and no pointer to a course there is not.
    procedure->course = -1;
    const test::Pixels over = frame(map, view);
    const int dashesRight = cx + static_cast<int>(font->getDimension(L"---").Width) / 2 + textH / 4;
    EXPECT_GT(over.count(recti(track.UpperLeftCorner.X, 0, track.LowerRightCorner.X, plateTop), bearing), 20);
    EXPECT_EQ(over.count(recti(dashesRight, 0, track.LowerRightCorner.X, plateTop), bearing), 0);

    procedure->course = 300;  // 60 degrees left: off the bar
    frame(map, view);
    const Renderer2D& renderer = *app->context->renderer2D;
    const irr::core::vector2df corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(renderer.getTextureCoord(i), corners[i]) << i;
}

// The track bar, the destination line's grey plate under it and the bearing over it are readouts that a screen
// message keeps clear of: each lies inside a rectangle the view reports.
TEST_F(Map3DScreenDrawing, TheTrackBarAndItsLinesAreReportedAsReadouts) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    irr::gui::IGUIFont* font = app->device->getGUIEnvironment()->getSkin()->getFont();
    const int textH = static_cast<int>(font->getDimension(L"O").Height);
    auto* procedure = new RouteProcedure;
    procedure->course = 10;
    procedure->remainingDistance = 8.8;
    procedure->timeToGo = 265;
    app->context->procedureManager->insertProcedure(procedure);
    const recti view(0, 0, 512, 722);
    const BarLayout layout = computeBarLayout(view, settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    Map3D map(app->context.get(), settings);
    const test::Pixels shown = frame(map, view);
    ASSERT_FALSE(shown.argb.empty());
    std::vector<recti> readouts;
    map.getReadouts(readouts);
    const auto reported = [&](const irr::core::vector2di& p) {
        return std::any_of(readouts.begin(), readouts.end(), [&](const recti& r) { return r.isPointInside(p); });
    };
    EXPECT_TRUE(reported(layout.track.getCenter()));
    auto plate = [](SColor c) { return test::near(c, SColor(0xff808080), 24); };
    auto bearing = [](SColor c) { return c.getRed() > 120 && c.getBlue() > 120 && c.getGreen() < 60; };
    int plates = 0, bearings = 0, outside = 0;
    for (int y = layout.track.LowerRightCorner.Y; y < view.LowerRightCorner.Y; ++y)
        for (int x = layout.track.UpperLeftCorner.X; x < layout.track.LowerRightCorner.X; ++x) {
            const bool isPlate = plate(shown.at(x, y));
            plates += isPlate;
            outside += isPlate && !reported(irr::core::vector2di(x, y));
        }
    for (int y = view.UpperLeftCorner.Y; y < layout.track.UpperLeftCorner.Y; ++y)
        for (int x = layout.track.UpperLeftCorner.X; x < layout.track.LowerRightCorner.X; ++x) {
            const bool isBearing = bearing(shown.at(x, y));
            bearings += isBearing;
            outside += isBearing && !reported(irr::core::vector2di(x, y));
        }
    EXPECT_GT(plates, 100);
    EXPECT_GT(bearings, 20);
    EXPECT_EQ(outside, 0);
}

// On every size of view the pages give the 3D view, what the bars draw lies whole inside the view: the
// turn-rate box and the destination line under the track bar, and the minimum-safe-altitude box pushed to the
// top or the foot of its tape, are not cut by the view's edges. The view's top and bottom rows look as they do
// with the bars switched off, and the destination line's grey plate shows under the track bar. The bearing box
// keeps off the destination line, and nothing the bars draw covers the aircraft symbol: its ink (what changes
// when its texture is blank) is the same with the bars as without them.
TEST_F(Map3DScreenDrawing, EveryBoxOfTheBarsLiesInsideTheViewOnEveryPageSize) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    irr::gui::IGUIFont* font = app->device->getGUIEnvironment()->getSkin()->getFont();
    const int textH = static_cast<int>(font->getDimension(L"O").Height);
    auto* procedure = new RouteProcedure;
    procedure->course = 0;
    procedure->remainingDistance = 8.8;
    procedure->timeToGo = 265;
    app->context->procedureManager->insertProcedure(procedure);
    test::recordOf<TurnRate_Data>(*sensor, SensorDataType::TurnRate).turnRate = 0.0;
    auto& altitude = test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude;
    Map3DSettings bare = settings;
    bare.bars.renderSpeedBar = bare.bars.renderAltBar = bare.bars.renderVSpeedBar = bare.bars.renderTrackBar = false;
    const irr::core::dimension2du line = font->getDimension(L"8.8NM 0.07h");
    auto plate = [](SColor c) { return test::near(c, SColor(0xff808080), 24); };
    const std::string symbolPath = app->context->getFullPath("media/fpsaltivue.png");
    const struct {
        const char* name;
        recti view;
    } views[] = {{"full page", recti(0, 0, 1024, 722)},
                 {"half a page wide", recti(0, 0, 512, 722)},
                 {"half a page high", recti(0, 0, 1024, 361)},
                 {"quarter page", recti(0, 0, 512, 361)},
                 {"half page, middle", recti(0, 207, 512, 513)}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        const BarLayout layout = computeBarLayout(v.view, settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
        for (const double metres : {1000.0, -100.0}) {  // the minimum-safe-altitude box at the foot, at the top
            SCOPED_TRACE(metres);
            altitude = metres;
            auto draw = [&](const Map3DSettings& s) {
                Map3D map(app->context.get(), s);
                irr::scene::SMesh* terrain = flatTerrain(SColor(0xff284018));
                map.setTerrainMesh(terrain, Vector2d(9.0, 48.0), 20000, 400, false);
                terrain->drop();
                return frame(map, v.view);
            };
            const test::Pixels without = draw(bare);
            const test::Pixels with = draw(settings);
            ASSERT_FALSE(with.argb.empty());
            for (const int y : {v.view.UpperLeftCorner.Y, v.view.LowerRightCorner.Y - 1}) {
                int cut = 0;
                for (int x = v.view.UpperLeftCorner.X; x < v.view.LowerRightCorner.X; ++x)
                    cut += with.at(x, y) != without.at(x, y);
                EXPECT_EQ(cut, 0) << "row " << y;
            }
            const recti under(v.view.UpperLeftCorner.X, layout.track.LowerRightCorner.Y, v.view.LowerRightCorner.X,
                              v.view.LowerRightCorner.Y);
            EXPECT_GT(with.count(under, plate), static_cast<int>(line.Width * line.Height) / 2);
            if (metres < 0) continue;

            recti plateArea, bearingArea;
            bool anyPlate = false, anyBearing = false;
            for (int y = v.view.UpperLeftCorner.Y; y < v.view.LowerRightCorner.Y; ++y)
                for (int x = v.view.UpperLeftCorner.X; x < v.view.LowerRightCorner.X; ++x) {
                    const irr::core::vector2di p(x, y);
                    const SColor c = with.at(x, y);
                    if (under.isPointInside(p) && plate(c)) {
                        plateArea = anyPlate ? plateArea : recti(p, p);
                        plateArea.addInternalPoint(p);
                        anyPlate = true;
                    }
                    if (c.getRed() > 120 && c.getBlue() > 120 && c.getGreen() < 60) {
                        bearingArea = anyBearing ? bearingArea : recti(p, p);
                        bearingArea.addInternalPoint(p);
                        anyBearing = true;
                    }
                }
            ASSERT_TRUE(anyPlate && anyBearing);
            EXPECT_FALSE(bearingArea.isRectCollided(plateArea));

            auto symbolInk = [&](const Map3DSettings& s) {
                const test::Pixels shown = draw(s);
                irr::video::ITexture* symbol = driver->getTexture(symbolPath.c_str());
                const irr::core::dimension2du size = symbol->getOriginalSize();
                driver->removeTexture(symbol);
                irr::video::IImage* clear = driver->createImage(irr::video::ECF_A8R8G8B8, size);
                clear->fill(SColor(0));
                irr::video::ITexture* blank = driver->addTexture(symbolPath.c_str(), clear);
                clear->drop();
                const test::Pixels hidden = draw(s);
                driver->removeTexture(blank);
                std::vector<bool> ink(shown.argb.size());
                for (size_t i = 0; i < ink.size(); ++i)
                    ink[i] = (shown.argb[i] & 0xffffff) != (hidden.argb[i] & 0xffffff);
                return ink;
            };
            const std::vector<bool> alone = symbolInk(bare);
            const std::vector<bool> barred = symbolInk(settings);
            int ink = 0, covered = 0;
            for (size_t i = 0; i < alone.size(); ++i) {
                ink += alone[i];
                covered += alone[i] && !barred[i];
            }
            ASSERT_GT(ink, 200);
            EXPECT_EQ(covered, 0);
        }
    }
}

// The bars are drawn translucently over the scene: a chart label under the vertical-speed tape would show
// through the tape's scale and is left out. A label in the clear is drawn; its stalk, where it passes under a bar
// (the field just ahead, its stalk down through the track bar), is cut there.
TEST_F(Map3DDrawing, LabelsAndStalksKeepOffTheBars) {
    Map3D map(app->context.get(), settings);
    const test::Pixels bare = frame(map);
    const int textH =
        static_cast<int>(app->device->getGUIEnvironment()->getSkin()->getFont()->getDimension(L"O").Height);
    const BarLayout layout =
        computeBarLayout(recti(0, 0, kW, kH), settings.bars.pfdSize, settings.bars.pfdVertRatio, textH);
    const recti bars[] = {layout.speed, layout.altitude, layout.verticalSpeed, layout.track};
    const auto onScreen = [&](const Vector2d& at, float altitude, const recti& area) {
        irr::core::vector2di s;
        return map.projectToScreen(getLocalOffset(9.0, 48.0, at.X, at.Y, altitude), s) && area.isPointInside(s);
    };
    // A point 3 km ahead at the own altitude, moved right until it shows in the tape's middle.
    const recti tape = layout.verticalSpeed;
    Vector2d under;
    bool found = false;
    for (double east = 0; east < 6000 && !found; east += 20) {
        under = fromLocalCoordinates(Vector3d(east, 0, 3000), 9.0, 48.0);
        found = onScreen(under, 1000.0f,
                         recti(tape.UpperLeftCorner.X + 10, tape.getCenter().Y - 20, tape.LowerRightCorner.X - 10,
                               tape.getCenter().Y + 20));
    }
    ASSERT_TRUE(found);
    // A field ahead and to the right, near enough that its ground shows in the track bar.
    const recti track = layout.track;
    Vector2d near;
    found = false;
    for (double north = 200; north < 3000 && !found; north += 10) {
        near = fromLocalCoordinates(Vector3d(0.15 * north, 0, north), 9.0, 48.0);
        found = onScreen(near, 0.0f,
                         recti(track.getCenter().X, track.UpperLeftCorner.Y + 2, track.LowerRightCorner.X - 10,
                               track.LowerRightCorner.Y - 2));
    }
    ASSERT_TRUE(found);
    irr::core::vector2di plate;
    ASSERT_TRUE(map.projectToScreen(getLocalOffset(9.0, 48.0, near.X, near.Y, 1000.0f), plate));
    const Vector2d ahead = fromLocalCoordinates(Vector3d(-600, 0, 3000), 9.0, 48.0);
    const SColor grey(0xffc8c8c8);  // plates and stalks that show on the black background
    for (const bool stalk : {false, true}) {
        SCOPED_TRACE(stalk ? "with a stalk" : "plate only");
        renderer.hook = [&](Map3D& m) {
            // The view keeps one label per distance.
            m.addLabel("UNDER", 0, stalk, nullptr, true, &grey, under.X, under.Y, 1000, stalk ? 0 : 1000, 3100);
            m.addLabel("AHEAD", 0, stalk, nullptr, true, &grey, ahead.X, ahead.Y, 1000, stalk ? 0 : 1000, 3000);
            m.addLabel("NEAR", 0, stalk, nullptr, true, &grey, near.X, near.Y, 1000, stalk ? 0 : 1000, 1000);
        };
        const test::Pixels labelled = frame(map);
        int inBars = 0, elsewhere = 0;
        for (int y = 0; y < static_cast<int>(kH); ++y)
            for (int x = 0; x < static_cast<int>(kW); ++x) {
                if (labelled.at(x, y) == bare.at(x, y)) continue;
                const irr::core::vector2di p(x, y);
                ++(std::any_of(std::begin(bars), std::end(bars), [&](const recti& b) { return b.isPointInside(p); })
                       ? inBars
                       : elsewhere);
            }
        EXPECT_EQ(inBars, 0);
        EXPECT_GT(elsewhere, 150);
        int nearPlate = 0;
        for (int y = plate.Y - 2 * textH; y < plate.Y; ++y)
            for (int x = plate.X - 20; x < plate.X + 20; ++x) nearPlate += labelled.at(x, y) != bare.at(x, y);
        EXPECT_GT(nearPlate, 100);
        // The stalk down to the bar.
        int column = 0;
        for (int y = plate.Y + 8; y < track.UpperLeftCorner.Y - 8; ++y)
            for (int x = plate.X - 4; x <= plate.X + 4; ++x) column += labelled.at(x, y) != bare.at(x, y);
        EXPECT_EQ(column > 0, stalk) << column;
    }
    renderer.hook = nullptr;
}

namespace {

// The 3D view on each screen size the program runs at, in the program's font for that size.
class Map3DScreenSizes : public Map3DDrawing, public ::testing::WithParamInterface<irr::core::dimension2du> {
protected:
    Map3DScreenSizes() {
        width = GetParam().Width;
        height = GetParam().Height;
    }
};

}  // namespace

// No text, value box or pointer of the bars covers another, on the views of the pages (the whole page above
// the menu bar, half of it and a quarter) whatever the tapes read: the minimum safe altitude far below, at,
// just over and just under the altitude, the aircraft under the ground, a climb and a descent, and no usable
// data (dashes in the value boxes).
TEST_P(Map3DScreenSizes, NoTextOrSymbolOfTheBarsCoversAnother) {
    app->context->screenManager->loadFonts("BPG_ArialBold", 0);
    auto* procedure = new RouteProcedure;
    procedure->course = 0;
    procedure->remainingDistance = 8.8;
    procedure->timeToGo = 265;
    app->context->procedureManager->insertProcedure(procedure);
    auto& altitude = test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude;
    auto& climb = test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed;
    const irr::s32 w = static_cast<irr::s32>(width), h = static_cast<irr::s32>(0.94 * height);
    const struct {
        const char* name;
        recti view;
    } views[] = {{"full page", recti(0, 0, w, h)},
                 {"half a page wide", recti(0, 0, w / 2, h)},
                 {"half a page high", recti(0, 0, w, h / 2)},
                 {"quarter page", recti(w / 2, h / 2, w, h)}};
    // Without terrain the minimum safe altitude is the terrain clearance over sea level: 110 m.
    const struct {
        const char* name;
        double metres, climb;
        SensorWarningLevel level;
    } readings[] = {{"far over the minimum safe altitude, climbing", 1000, 2.54, GOOD},
                    {"at the minimum safe altitude", 110, 0, GOOD},
                    {"just over it, descending", 125, -5.08, GOOD},
                    {"just under it", 95, 0, GOOD},
                    {"under the ground", -100, 0, GOOD},
                    {"no usable data", 1000, 2.54, WRONG}};
    for (const auto& v : views)
        for (const auto& r : readings) {
            SCOPED_TRACE(std::string(v.name) + ", " + r.name);
            altitude = r.metres;
            climb = r.climb;
            sensor->warningLevel = r.level;
            Map3D map(app->context.get(), settings);
            // The second frame, as a running program draws frame after frame: the first has no track bar of a
            // frame before it for the ladder's labels to keep off.
            frame(map, v.view);
            DrawnRecorder drawn;
            const test::Pixels shown = frame(map, v.view);
            EXPECT_GT(test::countDrawn(drawn.items(), DrawnItem::Text), 10);
            EXPECT_EQ(test::coverings(drawn.items()), "");
            // With ALTIVUE_SHOT_DIR set, each frame is kept as a picture.
            if (const char* folder = std::getenv("ALTIVUE_SHOT_DIR")) {
                irr::video::IImage* image = driver->createImageFromData(
                    irr::video::ECF_A8R8G8B8, irr::core::dimension2du(shown.width, shown.height),
                    const_cast<std::uint32_t*>(shown.argb.data()), false, false);
                std::string name = std::to_string(width) + "x" + std::to_string(height) + "-" + v.name + "-" + r.name;
                for (char& c : name)
                    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
                driver->writeImageToFile(image, (std::string(folder) + "/bars-" + name + ".png").c_str());
                image->drop();
            }
        }
}

INSTANTIATE_TEST_SUITE_P(PageSizes, Map3DScreenSizes,
                         ::testing::Values(irr::core::dimension2du(800, 480), irr::core::dimension2du(1024, 768),
                                           irr::core::dimension2du(1920, 1080)),
                         [](const ::testing::TestParamInfo<irr::core::dimension2du>& size) {
                             return std::to_string(size.param.Width) + "x" + std::to_string(size.param.Height);
                         });
