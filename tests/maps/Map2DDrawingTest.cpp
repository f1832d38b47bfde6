// What the 2D map draws, read back under Xvfb with the OpenGL driver: background tiles, terrain shading,
// chart elements by layer with labels, the procedure, traffic, the selection and the own aircraft, drawn
// directly and through the render-to-texture tiles, which panning reuses; and a recorded flight moving the map.

#include "tests/maps/Map2DTestSupport.h"

#include "core/Clock.h"
#include "core/Geo.h"
#include "maps/MapProcedures.h"
#include "maps/TerrainManager.h"
#include "procedures/IProcedure.h"
#include "sensors/NmeaParser.h"
#include "sensors/SensorManager.h"
#include "sensors/TrafficData.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/support/CoveringSupport.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/TestFiles.h"
#include "tools/terrain/TerrainFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <thread>

namespace altivue {
namespace {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;
using irr::video::SColor;
using test::Pixels;

const SColor kNdbColor(0xFFFF0000), kVorColor(0xFF0000FF), kSelectedColor(0xFFFF00FF);

// Draws every element within the target's margin as a tinted square of S/2 through the map's own image
// helper, as the program's renderers do.
class SquareRenderer : public test::TestRenderer {
public:
    SquareRenderer(irr::s32 layer, irr::s32 selection, SColor color_, irr::video::ITexture* white_)
        : TestRenderer(layer, selection, color_), white(white_) {}
    void draw2D(IChartElement* element, Map2D* map, irr::s32 index, int tileFlag, bool selected) override {
        if (!map->isInView(tileFlag, element->getPosition().X, element->getPosition().Y, 0, 0)) return;
        drawn.push_back({index, tileFlag});
        const GeoBounds& target = map->getBounds(tileFlag);
        drawnIn.push_back({index, {target.west, target.north}});
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (clock) clock->advance(1);
        Renderer2D* r = map->getRenderer2D();
        r->setColor(selected ? kSelectedColor : color);
        for (int i = 0; i < quads; ++i)
            map->drawImageAt(white, tileFlag, nullptr, element->getPosition().X, element->getPosition().Y, 0.5);
        r->setColor(SColor(0xFFFFFFFF));
    }
    irr::video::ITexture* white;
    // Each element drawn with the north-west corner of the target it was drawn into.
    std::vector<std::pair<irr::s32, std::pair<double, double>>> drawnIn;
    int delayMs = 0;               // a slow renderer: each element takes this long
    ManualClock* clock = nullptr;  // advanced by 1 ms an element
    int quads = 1;                 // the square drawn that many times: a larger batch to draw
};

class TestProcedure : public IProcedure {
public:
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "test"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
};

class TestProcedures : public IMapProcedures {
public:
    IProcedure* getCurrent() override { return &procedure; }
    TestProcedure procedure;
};

class Map2DDrawing : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        context->screenManager->loadFonts("BPG_ArialBold", 0);  // labels in the program's font
        harness = std::make_unique<test::MapHarness>(context.get());
        white = driver->getTexture(context->getFullPath("media/white.png").c_str());
        ASSERT_NE(white, nullptr);
        for (int type = 0; type < kChartElementTypeCount; ++type) {
            const SColor color = type == NDB ? kNdbColor : type == VOR ? kVorColor : SColor(0xFF00FF00);
            squares[type] = std::make_unique<SquareRenderer>(100 * (type + 1), 1000 + type, color, white);
            context->chartElementRenderers[type] = squares[type].get();
        }
        sensor = test::routeToFakeSensor(*context->sensorManager, {SensorDataType::Heading, SensorDataType::Position,
                                                                   SensorDataType::Altitude, SensorDataType::Traffic});
        ASSERT_NE(sensor, nullptr);
        sensor->reportsNewData = true;
        position().longitude = Map2D::kStartLongitude;
        position().latitude = Map2D::kStartLatitude;
        settings.maxElementDrawArea = 10000;
        settings.backgroundKind = kBackgroundNone;
        sensor->reportsNewData = true;
    }
    void TearDown() override {
        map.reset();
        harness.reset();
        context.reset();
        test::GlTest::TearDown();
    }
    Position_Data& position() { return test::recordOf<Position_Data>(*sensor, SensorDataType::Position); }
    Map2D& make() {
        map = std::make_unique<Map2D>(context.get(), settings);
        return *map;
    }
    // A map with tiles and no aircraft symbol, its first frame drawn; false without render-to-texture.
    bool makeTiledMap() {
        settings.useRTT = true;
        settings.planeSize = 0;
        make();
        if (!map->getUseRTT()) return false;
        frame();
        return true;
    }
    void placeCrowdWithAndWithoutWorker(bool cap);
    bool crowdAdded = false;
    // One frame of the whole screen; the map's tile drawing returns to the test's target. The sensor's data
    // counts as new at each frame, as in a running program.
    Pixels frame(int frames = 1) {
        Pixels pixels;
        for (int i = 0; i < frames; ++i) {
            context->sensorManager->update();
            pixels = render(1024, 768, SColor(0xFF000000), [this] {
                context->sensorManager->update();
                map->setOutputTarget(target);
                recti viewport(0, 0, 1024, 768);
                map->render(viewport);
            });
        }
        return pixels;
    }
    // Frames while the tiles are in use and `building` holds: a rebuild takes a slice of each frame, more frames on a
    // loaded machine. For as long as it takes, a minute at most; the newest picture.
    template <typename Building>
    Pixels frameWhile(Pixels pixels, Building building) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (map->getUseRTT() && building() && std::chrono::steady_clock::now() < until) pixels = frame();
        return pixels;
    }
    // Frames until a tile rebuild has ended, at least the given count. A redraw asked for and not begun yet is
    // waited for too: the grid of the build before it may be complete within those frames.
    Pixels frameUntilTilesComplete(int frames = 3) {
        return frameWhile(frame(frames), [this] {
            return !map->areTilesComplete() || map->isRedrawRequested() || map->isRebuildRequested();
        });
    }
    // Frames until the grid is complete and none of its tiles has less detail than the rest.
    Pixels frameUntilTilesInFull() {
        return frameWhile(frameUntilTilesComplete(), [this] { return map->countCoarseTiles() > 0; });
    }
    // Pixels of the element's colour in a small square around the screen point.
    static int around(const Pixels& pixels, vector2di p, SColor color, int radius = 4) {
        return pixels.count(recti(p.X - radius, p.Y - radius, p.X + radius, p.Y + radius),
                            [color](SColor c) { return test::near(c, color, 40); });
    }
    Vector2d geoAt(int x, int y) {
        return map->screenToGeo(vector2df(static_cast<float>(x), static_cast<float>(y)), kMapView);
    }
    // NDBs every 64 pixels over three views each way; their places.
    std::vector<Vector2d> addElementLattice() {
        std::vector<Vector2d> elements;
        for (int y = -768 + 32; y < 2 * 768; y += 64)
            for (int x = -1024 + 32; x < 2 * 1024; x += 64) elements.push_back(geoAt(x, y));
        for (const Vector2d& e : elements) harness->chart->add(NDB, e.X, e.Y);
        return elements;
    }
    // A map with tiles over the lattice, its grid complete, whose NDBs each take a millisecond of the tile
    // budget on a frozen clock: a whole grid takes some sixty frames. The lattice's places; none without
    // render-to-texture.
    std::vector<Vector2d> showElementLattice() {
        settings.useRTT = true;
        settings.planeSize = 0;
        make();
        if (!map->getUseRTT()) return {};
        frame();
        std::vector<Vector2d> elements = addElementLattice();
        clock = std::make_unique<ManualClock>(getMilliseconds());
        frozen = std::make_unique<ScopedManualClock>(*clock);
        squares[NDB]->clock = clock.get();
        map->requestRedraw();
        frameUntilTilesComplete();
        EXPECT_TRUE(map->areTilesComplete());
        return elements;
    }
    // Of the elements in view (off its edges), those shown neither as their square nor, where `dots`, as the
    // dot that stands in for a missing tile; `inView` counts those looked at.
    int countMissing(const Pixels& pixels, const std::vector<Vector2d>& elements, bool dots, int& inView) {
        const auto dot = [](SColor c) { return test::near(c, SColor(0xFFB4B4B4), 40); };
        int missing = 0;
        for (const Vector2d& e : elements) {
            const vector2di p = map->geoToScreen(kMapView, e.X, e.Y);
            if (p.X < 8 || p.Y < 8 || p.X > 1016 || p.Y > 760) continue;
            ++inView;
            const bool dotted = dots && pixels.count(recti(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3), dot) >= 4;
            missing += around(pixels, p, kNdbColor, 3) < 20 && !dotted;
        }
        return missing;
    }

    test::ScopedDataFolders folders;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<test::MapHarness> harness;
    std::unique_ptr<SquareRenderer> squares[kChartElementTypeCount];
    irr::video::ITexture* white = nullptr;
    test::FakeSensor* sensor = nullptr;
    Map2DSettings settings;
    std::unique_ptr<Map2D> map;
    // Declared after the map, whose renderers use it, so that it goes first.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<ScopedManualClock> frozen;
};

TEST_F(Map2DDrawing, DrawsLayersTrafficProcedureAndTheAircraftDirectly) {
    settings.useRTT = false;
    make();
    frame();
    test::TestChart& chart = *harness->chart;
    // An NDB (layer 600) under a VOR (layer 700) that overlaps its right half.
    const Vector2d ndb = geoAt(700, 200), vor = geoAt(710, 200);
    chart.add(VOR, vor.X, vor.Y);
    chart.add(NDB, ndb.X, ndb.Y);
    TestProcedures procedures;
    procedures.procedure.route = {RoutePoint{geoAt(100, 600).X, geoAt(100, 600).Y},
                                  RoutePoint{geoAt(400, 600).X, geoAt(400, 600).Y}};
    map->setProcedures(&procedures);
    auto& traffic = test::recordOf<Traffic_Data>(*sensor, SensorDataType::Traffic);
    auto target = std::make_unique<TrafficTarget>();
    const Vector2d t = geoAt(200, 150);
    target->longitude = t.X;
    target->latitude = t.Y;
    target->track = 0;
    traffic.targets[1] = std::move(target);
    const Pixels pixels = frame();
    EXPECT_GT(around(pixels, {694, 200}, kNdbColor, 2), 0);
    EXPECT_GT(around(pixels, {705, 200}, kVorColor, 2), 10);  // the higher layer on top where both lie
    EXPECT_EQ(around(pixels, {705, 200}, kNdbColor, 2), 0);
    EXPECT_GT(around(pixels, {250, 600}, SColor(0xFFFF40FF), 3), 5);  // the course strip
    const irr::s32 size = static_cast<irr::s32>(0.05 * 768);
    EXPECT_GT(around(pixels, {200 + size / 2, 150 + size * 2 / 3}, SColor(0xFF87A3FF), 3), 5);  // tinted traffic
    EXPECT_GT(around(pixels, {512, 384}, SColor(0xFFFFFFFF), 2), 5);       // the aircraft at the centre
    EXPECT_GT(around(pixels, {512, 384 - 70}, SColor(0xFFFFFFFF), 2), 3);  // the nose ahead of it
    EXPECT_EQ(around(pixels, {512, 384 + 70}, SColor(0xFFFFFFFF), 2), 0);
}

// The own aircraft drawn from a position or heading that is not GOOD, or that stopped coming, carries the red
// failure cross and no track line ahead; from usable ones, neither.
TEST_F(Map2DDrawing, OwnAircraftFlaggedWhenItsPositionOrHeadingIsNotUsable) {
    settings.useRTT = false;
    make();
    // The flag's square around the aircraft.
    const irr::s32 half = static_cast<irr::s32>(0.1 * 768) / 2;
    const recti square(512 - half, 384 - half, 512 + half, 384 + half);
    const auto nose = [&](const Pixels& pixels) { return around(pixels, {512, 384 - 70}, SColor(0xFFFFFFFF), 2); };
    for (const test::FlagCase& c : test::flagCases()) {
        SCOPED_TRACE(c.what);
        sensor->warningLevel = c.level;
        sensor->reportsNewData = c.delivering;
        Pixels pixels;
        if (c.delivering) {
            pixels = frame();
        } else {
            ManualClock clock(getMilliseconds() + SensorManager::kStaleDataMs + 1000);
            ScopedManualClock scoped(clock);
            pixels = frame();
        }
        EXPECT_EQ(test::failureCrossProbes(pixels, square), c.flagged ? 4 : 0);
        if (c.flagged)
            EXPECT_EQ(nose(pixels), 0);
        else
            EXPECT_GT(nose(pixels), 3);
    }
}

TEST_F(Map2DDrawing, DrawsBackgroundTilesShadingLabelsAndTheSelection) {
    settings.useRTT = false;
    settings.planeSize = 0;
    settings.backgroundKind = kBackgroundVfr;
    make();
    frame();
    irr::video::IImage* green = driver->createImage(irr::video::ECF_A8R8G8B8, {16, 16});
    green->fill(SColor(0xFF208020));
    irr::video::ITexture* tile = driver->addTexture("test-background", green);
    green->drop();
    int asked = 0;
    map->setBackgroundSource([&](int kind, std::int32_t) {
        ++asked;
        return kind == kBackgroundVfr ? tile : nullptr;
    });
    // Shading of the west half of the view.
    irr::video::IImage* shading = map->getShadingImage(true);
    ASSERT_NE(shading, nullptr);
    shading->fill(SColor(0xFFC08040));
    const Vector2d nw = geoAt(0, 0), se = geoAt(512, 768);
    map->onTerrainShadingReady(nw, se, shading, false);
    harness->chart->add(NDB, geoAt(800, 300).X, geoAt(800, 300).Y, "LABEL");
    squares[NDB]->withLabels = true;
    const Vector2d selected = geoAt(512, 384);
    harness->chart->add(VOR, selected.X, selected.Y);
    map->showControls();
    const Pixels pixels = frame();
    EXPECT_GT(asked, 0);
    EXPECT_GT(around(pixels, {900, 700}, SColor(0xFF208020)), 40);
    EXPECT_GT(around(pixels, {100, 700}, SColor(0xFFC08040)), 40);
    EXPECT_GT(around(pixels, {518, 390}, kSelectedColor, 2), 10);  // beside the nose and the cross
    // The label above the NDB: a dark frame (label3DBg over a background chart) with black text.
    const int label =
        pixels.count(recti(770, 250, 830, 287), [](SColor c) { return c.getRed() < 0x70 && c.getGreen() < 0x70; });
    EXPECT_GT(label, 50);
    driver->removeTexture(tile);
}

// The line ahead of the aircraft passes under the names it meets (a destination's, straight ahead): it leaves
// their plates alone and goes on beyond them, drawn directly and over the tiles.
TEST_F(Map2DDrawing, TheLineAheadLeavesTheNamesItMeetsClear) {
    settings.planeSize = 0;
    make();
    frame();
    harness->chart->add(NDB, geoAt(512, 350).X, geoAt(512, 350).Y, "DESTINATION");
    squares[NDB]->withLabels = true;
    recti plate;
    for (const bool tiles : {false, true}) {
        SCOPED_TRACE(tiles ? "tiles" : "direct");
        settings.useRTT = tiles;
        const auto draw = [&](bool nose) {
            settings.drawNose = nose;
            make();
            frame();
            map->requestRedraw();
            return tiles ? frameUntilTilesComplete() : frame(3);
        };
        const Pixels without = draw(false);
        draw(true);
        // What the last frame drew.
        DrawnRecorder drawn;
        const Pixels with = frame();
        if (!tiles) {
            EXPECT_EQ(test::coverings(drawn.items()), "");
            ASSERT_GT(test::countDrawn(drawn.items(), DrawnItem::Line), 0);
            for (const DrawnItem& item : drawn.items())
                if (item.what == L"label plate") plate = item.rect;
            ASSERT_GT(plate.getArea(), 0) << "the label is drawn";
            ASSERT_LT(plate.UpperLeftCorner.X, 512);
            ASSERT_GT(plate.LowerRightCorner.X, 512);
        }
        // The line's and its ticks' pixels: none on the plate, some beyond it.
        int onPlate = 0, beyond = 0;
        for (int y = plate.UpperLeftCorner.Y; y < plate.LowerRightCorner.Y; ++y)
            for (int x = plate.UpperLeftCorner.X; x < plate.LowerRightCorner.X; ++x)
                onPlate += !test::near(with.at(x, y), without.at(x, y), 8);
        for (int y = 0; y < plate.UpperLeftCorner.Y; ++y) beyond += !test::near(with.at(512, y), without.at(512, y), 8);
        EXPECT_EQ(onPlate, 0);
        EXPECT_GT(beyond, 3);
    }
}

// With the map on the own aircraft, the name of the element under the cross is written on its orange plate
// above the aircraft's symbol, not over it.
TEST_F(Map2DDrawing, TheSelectionsNameLeavesTheOwnAircraftInSight) {
    settings.useRTT = false;
    make();
    frame();
    const Vector2d centre = geoAt(512, 384);
    harness->chart->add(VOR, centre.X, centre.Y, "SELECTED VOR");
    map->showControls();
    const Pixels pixels = frame();
    const irr::s32 half = map->getPlaneSize() / 2;
    ASSERT_GT(half, 10);
    const auto plate = [](SColor c) {
        return c.getRed() > 150 && c.getGreen() > 50 && c.getGreen() < 150 && c.getBlue() < 60;
    };
    EXPECT_GT(pixels.count(recti(312, 250, 712, 384 - half), plate), 200);
    EXPECT_EQ(pixels.count(recti(512 - half, 384 - half, 512 + half, 384 + half), plate), 0);
}

TEST_F(Map2DDrawing, TilesShowElementsInPlaceAndFollowPanningWithoutRedrawing) {
    settings.useRTT = true;
    make();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    frame();
    const Vector2d north = geoAt(600, 150), south = geoAt(600, 600);
    harness->chart->add(NDB, north.X, north.Y, "LABEL");
    squares[NDB]->withLabels = true;
    harness->chart->add(VOR, south.X, south.Y);
    map->requestRedraw();
    Pixels pixels = frameUntilTilesComplete();
    ASSERT_TRUE(map->areTilesComplete());
    EXPECT_GT(around(pixels, {600, 150}, kNdbColor), 20);
    // The NDB's label above it: the label frame's dark plate (tinted white).
    const recti label(560, 112, 640, 142);
    EXPECT_GT(pixels.count(label, [](SColor c) { return test::near(c, SColor(0xFF141414), 8); }), 300);
    const int rebuilds = map->getTileRebuildCount();
    // Pan 100 pixels east: the same tiles, moved 100 pixels west.
    map->setPanOffset(Vector2d(map->getSpans().X * 100 / 1024, 0));
    pixels = frame(2);
    EXPECT_EQ(map->getTileRebuildCount(), rebuilds);
    EXPECT_GT(around(pixels, {500, 150}, kNdbColor), 20);
    EXPECT_EQ(around(pixels, {600, 150}, kNdbColor), 0);
    // Past half the grid's spare margin, still inside the grid: the next grid is started before the view
    // reaches the shown one's edge.
    const double spareEast = map->getGridBounds().east - map->getBounds(kMapView).east;
    ASSERT_GT(spareEast, 0);
    map->setPanOffset(map->getPanOffset() + Vector2d(0.75 * spareEast, 0));
    frame(3);
    EXPECT_GT(map->getTileRebuildCount(), rebuilds);
    EXPECT_LT(map->getBounds(kMapView).east, map->getGridBounds().east);
    // Far beyond the grid the tiles are rebuilt.
    map->setPanOffset(Vector2d(map->getSpans().X * 3, 0));
    frame(3);
    EXPECT_GT(map->getTileRebuildCount(), rebuilds);
}

// Labels drawn directly: glyph by glyph while their images are made, then from the images, and the same labels.
// Through the tiles they are drawn glyph by glyph once per rebuild and make no images.
TEST_F(Map2DDrawing, LabelsFromTheirFinishedImagesLookAsDrawnGlyphByGlyph) {
    settings.planeSize = 0;
    const int kLabels = 12;
    const auto same = [](SColor a, SColor b) {
        a.setAlpha(255);
        b.setAlpha(255);
        return test::near(a, b, 2);
    };
    for (const bool tiles : {false, true}) {
        SCOPED_TRACE(tiles ? "through the tiles" : "directly");
        settings.useRTT = tiles;
        make();
        if (tiles && !map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
        // Near enough for labels.
        frame();
        for (int i = 0; i < 12 && map->getViewArea() > 1; ++i) {
            map->zoomIn();
            frame();
        }
        ASSERT_LE(map->getViewArea(), 1);
        if (!tiles)
            for (int i = 0; i < kLabels; ++i) {
                // Rows of labels close enough to overlap, names of several lengths.
                const Vector2d p = geoAt(150 + (i % 4) * 190 + (i / 4) * 25, 200 + (i / 4) * 150);
                harness->chart->add(NDB, p.X, p.Y, "N" + std::string(1 + i % 5, static_cast<char>('A' + i)));
            }
        map->requestRedraw();
        const Pixels bare = tiles ? frameUntilTilesComplete() : frame();
        squares[NDB]->withLabels = true;
        const std::size_t cachedBefore = map->getLabelImages().getImageCount();
        map->requestRedraw();
        const Pixels glyphs = tiles ? frameUntilTilesComplete() : frame();
        map->requestRedraw();
        const Pixels images = frame(tiles ? 3 : 2);
        squares[NDB]->withLabels = false;
        EXPECT_EQ(map->getLabelImages().getImageCount(), cachedBefore + (tiles ? 0 : kLabels));
        // Where the labels are, and where the two drawings differ: only where a minified sample of a frame's
        // rim falls between two texels (the pages are drawn upside down, as render targets are), and no
        // pixel of text.
        int labelled = 0, differing = 0, text = 0, textLost = 0;
        for (std::size_t i = 0; i < glyphs.argb.size(); ++i) {
            const SColor g(glyphs.argb[i]), c(images.argb[i]);
            labelled += !same(g, SColor(bare.argb[i]));
            differing += !same(g, c);
            if (g.getRed() < 8 && g.getGreen() < 8 && g.getBlue() < 8) {
                ++text;
                textLost += !same(g, c);
            }
        }
        EXPECT_GT(labelled, 200 * kLabels);
        EXPECT_GT(text, 10 * kLabels);
        EXPECT_LT(differing, labelled / 20) << "of " << labelled;
        EXPECT_LT(textLost, text / 100) << "of " << text;
    }
}

// Labels that reach over the edge between two tiles (the middle of the view, where the grid's tiles meet)
// from symbols beyond the tiles' margin are drawn whole: the same picture as from a grid whose edges lie
// elsewhere.
TEST_F(Map2DDrawing, LabelsAcrossTileEdgesAreWhole) {
    settings.useRTT = true;
    settings.planeSize = 0;
    squares[NDB]->withLabels = true;
    make();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    frame();
    for (int i = 0; i < 12 && map->getViewArea() > 1; ++i) {
        map->zoomIn();
        frame();
    }
    ASSERT_LE(map->getViewArea(), 1);
    const Pixels bare = frameUntilTilesComplete();
    for (int i = 0; i < 6; ++i) {
        // Long names 45 to 60 pixels on either side of the middle, rows apart.
        const Vector2d p = geoAt(512 + (i % 2 ? 1 : -1) * (45 + 3 * i), 120 + 100 * i);
        harness->chart->add(NDB, p.X, p.Y, "NAME" + std::string(6, static_cast<char>('A' + i)));
    }
    map->requestRedraw();
    const Pixels across = frameUntilTilesComplete();
    // A grid built 200 pixels further east has its edges 200 pixels west of the labels once the view is back.
    const Vector2d start = map->getPanOffset();
    map->setPanOffset(start + Vector2d(map->getSpans().X * 200 / 1024, 0));
    frame();
    map->requestRedraw();
    frameUntilTilesComplete();
    const int rebuilds = map->getTileRebuildCount();
    map->setPanOffset(start);
    const Pixels beside = frame(2);
    ASSERT_EQ(map->getTileRebuildCount(), rebuilds) << "the grid moved, not rebuilt";
    // Text may land a pixel apart (its box is rounded against another tile's corner): a pixel differs when
    // none within a pixel of it in the other picture is alike.
    const auto unmatched = [](const Pixels& a, const Pixels& b, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test::near(a.at(x, y), b.at(x + dx, y + dy), 2)) return false;
        return true;
    };
    const auto differs = [&](int x, int y) {
        return unmatched(across, beside, x, y) || unmatched(beside, across, x, y);
    };
    int labelled = 0, differing = 0;
    for (int y = 1; y + 1 < static_cast<int>(across.height); ++y)
        for (int x = 1; x + 1 < static_cast<int>(across.width); ++x) {
            labelled += across.at(x, y) != bare.at(x, y);
            differing += differs(x, y);
        }
    EXPECT_GT(labelled, 6 * 600);
    EXPECT_LT(differing, labelled / 200) << "of " << labelled;
}

// Zoomed out, the terrain shading of two 1-degree cells with relief comes from the coarse levels of the tile
// tree. Each cell shows once and in its place: nothing of it beside its west and north edges, where a coarse
// level read at the wrong place would draw a second, shifted copy, and all of it up to its east edge.
TEST_F(Map2DDrawing, ZoomedOutTerrainShowsEachCellOnceInItsPlace) {
    testing_files::TempFolder terrainFolder;
    fixture::Writer writer(terrainFolder.path());
    const auto relief = [](double lon, double lat) { return 700.0 + 400.0 * std::sin(lon * 20) * std::cos(lat * 17); };
    writer.addLeaf(8, 49, relief);  // 8..10 east, 48..49 north
    writer.addLeaf(9, 49, relief);
    ASSERT_TRUE(writer.writeLeaves("relief"));
    ASSERT_TRUE(writer.writeCoarseLevels());
    TerrainManagerPtr terrain = context->createTerrainManager(terrainFolder.path(), false, 0, 22);
    ASSERT_NE(terrain, nullptr);
    // The aircraft high above: the shading shows the terrain's own colours, not the warning of terrain near
    // its altitude.
    terrain->setPositionSource([](Vector2d& at, double& altitude) {
        at = Vector2d(9.0, 48.5);
        altitude = 6000.0;
        return true;
    });
    harness->chart->terrain = terrain.get();

    settings.useRTT = false;
    settings.planeSize = 0;
    make();
    position().longitude = 9.0;
    position().latitude = 48.5;
    map->setCentre(Vector2d(9.0, 48.5));
    // Four degrees of latitude over the 768 rows.
    map->setScale(768.0 / (4.0 * 111194.94));
    const vector2di centre = map->geoToScreen(kMapView, 9.0, 48.5);
    const SColor empty = frame().at(centre.X, centre.Y);
    Pixels pixels;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool shaded = false;
    while (!shaded && std::chrono::steady_clock::now() < end) {
        terrain->update();
        pixels = frame();
        shaded = !test::near(pixels.at(centre.X, centre.Y), empty, 4);
        if (!shaded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shaded) << "no shading from the terrain worker";

    // Sea level far from the cells gives the colour of no terrain.
    const vector2di far = map->geoToScreen(kMapView, 6.5, 47.0);
    const SColor flat = pixels.at(far.X, far.Y);
    const auto terrainShown = [&](SColor c) { return !test::near(c, flat, 24); };
    const auto screen = [&](double west, double north, double east, double south) {
        const vector2di a = map->geoToScreen(kMapView, west, north), b = map->geoToScreen(kMapView, east, south);
        return recti(a.X, a.Y, b.X, b.Y);
    };
    const recti cells = screen(8.0, 49.0, 10.0, 48.0);
    ASSERT_GT(cells.getWidth(), 200);
    // Inside the cells (a few pixels in from the edges, which the texture's filter blends, and beside the
    // aircraft's symbol in the middle): terrain.
    for (const recti& inside : {screen(8.03, 48.97, 8.7, 48.03), screen(9.3, 48.97, 9.97, 48.03)}) {
        EXPECT_GT(inside.getArea(), 1000);
        EXPECT_GE(pixels.count(inside, terrainShown), inside.getArea() * 95 / 100);
    }
    // Beside the west and north edges, two texels of the shading image away: nothing.
    for (const recti& beside : {screen(7.85, 48.95, 7.93, 48.05), screen(8.05, 49.13, 9.95, 49.07)}) {
        EXPECT_GT(beside.getArea(), 100);
        EXPECT_EQ(pixels.count(beside, terrainShown), 0)
            << beside.UpperLeftCorner.X << "," << beside.UpperLeftCorner.Y << " " << beside.LowerRightCorner.X << ","
            << beside.LowerRightCorner.Y;
    }
    map.reset();
    harness->chart->terrain = nullptr;
}

// At rest the composed tiles show the picture that direct drawing gives: the tiles' pixels reach the screen
// unchanged, neither blurred nor shifted, not even by a pixel along the squares' edges.
TEST_F(Map2DDrawing, ComposedTilesShowTheDirectPicture) {
    settings.planeSize = 0;
    Pixels pictures[2];
    for (const bool tiles : {false, true}) {
        settings.useRTT = tiles;
        make();
        if (tiles && !map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
        frame();
        if (!tiles)
            for (int i = 0; i < 40; ++i) {
                // Off the pixel grid, the squares' edges sampled between texels.
                const Vector2d p = geoAt(40 + (i % 8) * 120 + i, 60 + (i / 8) * 140 + 2 * i);
                harness->chart->add(i % 2 ? VOR : NDB, p.X + 1e-5 * i, p.Y - 1e-5 * i);
            }
        map->requestRedraw();
        pictures[tiles] = tiles ? frameUntilTilesComplete() : frame();
        ASSERT_TRUE(!tiles || map->areTilesComplete());
    }
    const Pixels& direct = pictures[0];
    const auto edge = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!test::near(direct.at(x, y), direct.at(x + dx, y + dy), 2)) return true;
        return false;
    };
    int elements = 0, inside = 0, edges = 0;
    for (int y = 1; y + 1 < static_cast<int>(direct.height); ++y)
        for (int x = 1; x + 1 < static_cast<int>(direct.width); ++x) {
            const SColor c = direct.at(x, y);
            elements += test::near(c, kNdbColor, 40) || test::near(c, kVorColor, 40);
            if (test::near(c, pictures[1].at(x, y), 2)) continue;
            ++(edge(x, y) ? edges : inside);
        }
    EXPECT_GT(elements, 40 * 100);
    EXPECT_EQ(inside, 0) << "of " << elements;
    EXPECT_EQ(edges, 0) << "of " << elements;
}

// In a crowd of labelled symbols, the tiles leave out the symbols and labels that later labels' plates hide
// completely, and show exactly the pixels of drawing every one of them.
TEST_F(Map2DDrawing, TilesLeaveOutOnlyWhatLaterLabelsHideCompletely) {
    settings.useRTT = true;
    settings.planeSize = 0;
    for (const ChartElementType type : {NDB, VOR}) squares[type]->withLabels = true;
    Pixels pictures[2];
    long skipped[2] = {0, 0};
    for (const bool skip : {false, true}) {
        make();
        if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
        frame();
        if (!skip) {
            std::mt19937 random(3);
            std::uniform_int_distribution<int> x(300, 700), y(250, 520);
            for (int i = 0; i < 400; ++i) {
                // Off the pixel grid: plates and symbols sampled between texels.
                const double px = x(random), py = y(random);
                const Vector2d p = geoAt(px, py);
                harness->chart->add(i % 3 ? NDB : VOR, p.X + 1e-6 * i, p.Y - 1e-6 * i, "N" + std::to_string(i));
            }
        }
        map->setSkipHidden(skip);
        map->takeSkippedDraws();
        map->requestRedraw();
        pictures[skip] = frameUntilTilesComplete();
        ASSERT_TRUE(map->areTilesComplete());
        skipped[skip] = map->takeSkippedDraws();
    }
    EXPECT_GT(skipped[true], 100) << "symbols and labels left out";
    int drawn = 0, differing = 0;
    for (std::size_t i = 0; i < pictures[0].argb.size(); ++i) {
        drawn += pictures[0].argb[i] != 0xFF141414;
        differing += pictures[0].argb[i] != pictures[1].argb[i];
    }
    EXPECT_GT(drawn, 400 * 100);
    EXPECT_EQ(differing, 0) << "of " << drawn;
}

// The tiles' labels placed by the worker are the labels placed on the display thread: over a crowd of
// labels pushed off each other across tile edges, the same picture, after the first grid and after a zoom;
// with every label of the crowd, and with the crowded cells' labels left out.
TEST_F(Map2DDrawing, LabelsPlacedByTheWorkerAreTheOnesPlacedOnTheDisplayThread) {
    for (const bool cap : {false, true}) {
        SCOPED_TRACE(cap ? "capped" : "every label");
        placeCrowdWithAndWithoutWorker(cap);
        if (HasFatalFailure() || IsSkipped()) return;
    }
}

void Map2DDrawing::placeCrowdWithAndWithoutWorker(bool cap) {
    settings.useRTT = true;
    settings.planeSize = 0;
    for (const ChartElementType type : {NDB, VOR}) squares[type]->withLabels = true;
    Pixels pictures[2][2];
    for (const bool worker : {false, true}) {
        make();
        if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
        map->setLabelWorker(worker);
        // The grid in full detail at once: the worker's labels are compared, not the stages of the margin.
        map->setCoarseFirst(false);
        frame();
        if (!crowdAdded) {
            crowdAdded = true;
            std::mt19937 random(11);
            std::uniform_int_distribution<int> x(-200, 1224), y(-100, 868);
            for (int i = 0; i < 1500; ++i) {
                const double px = x(random), py = y(random);
                const Vector2d p = geoAt(px, py);
                harness->chart->add(i % 4 ? NDB : VOR, p.X, p.Y, "N" + std::to_string(i));
            }
        }
        // Placed labels keep their boxes from one grid to the next: the grid compared starts from none, not from
        // however far the first frames' grid came.
        frameUntilTilesComplete();
        map->setLabelDensityCap(cap);
        map->requestRedraw();
        pictures[worker][0] = frameUntilTilesComplete();
        ASSERT_TRUE(map->areTilesComplete());
        map->zoomIn();
        pictures[worker][1] = frameUntilTilesComplete();
        ASSERT_TRUE(map->areTilesComplete());
    }
    for (int zoom = 0; zoom < 2; ++zoom) {
        int labelled = 0, differing = 0;
        for (std::size_t i = 0; i < pictures[0][zoom].argb.size(); ++i) {
            // Plates and text: neither the background nor a symbol.
            const SColor c(pictures[0][zoom].argb[i]);
            labelled +=
                !test::near(c, SColor(0xFF141414), 8) && !test::near(c, kNdbColor, 40) && !test::near(c, kVorColor, 40);
            differing += pictures[0][zoom].argb[i] != pictures[1][zoom].argb[i];
        }
        // Capped, the plates fill at most half of each cell of the crowd, less where they overlap.
        EXPECT_GT(labelled, 1024 * 768 / (cap ? 10 : 6)) << "zoom " << zoom;
        EXPECT_EQ(differing, 0) << "zoom " << zoom << ", of " << labelled << " label pixels";
    }
}

// Over an uncluttered area every element keeps its label; over a crowd the tiles place only the labels of
// each cell that fill at most half of it, and every kept label of the view is placed.
TEST_F(Map2DDrawing, TilesLeaveOutLabelsOnlyWhereTheyCrowd) {
    settings.useRTT = true;
    settings.planeSize = 0;
    for (const ChartElementType type : {NDB, VOR}) squares[type]->withLabels = true;
    make();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    frame();
    std::mt19937 random(21);
    std::uniform_int_distribution<int> x(20, 1004), y(20, 748);
    std::vector<std::int32_t> sparse;
    for (int i = 0; i < 50; ++i) {
        const double px = x(random), py = y(random);
        const Vector2d p = geoAt(px, py);
        sparse.push_back(harness->chart->add(i % 4 ? NDB : VOR, p.X, p.Y, "SPARSE" + std::to_string(i)));
    }
    map->requestRedraw();
    frameUntilTilesComplete();
    ASSERT_TRUE(map->areTilesComplete());
    EXPECT_EQ(map->getLabelDensity().getDroppedCount(), 0u);
    int placed = 0;
    for (std::int32_t element : sparse) placed += map->getLabelCache().peek(element) != nullptr;
    EXPECT_EQ(placed, 50);

    // 3,000 more in the middle quarter of the view.
    std::uniform_int_distribution<int> cx(256, 768), cy(192, 576);
    for (int i = 0; i < 3000; ++i) {
        const double px = cx(random), py = cy(random);
        const Vector2d p = geoAt(px, py);
        harness->chart->add(i % 4 ? NDB : VOR, p.X, p.Y, "C" + std::to_string(i));
    }
    map->zoomIn();
    map->zoomOut();
    frameUntilTilesComplete();
    ASSERT_TRUE(map->areTilesComplete());
    const std::size_t dropped = map->getLabelDensity().getDroppedCount();
    // The middle quarter meets 2 x 2 to 3 x 3 cells, each keeping some ten of these names.
    EXPECT_GT(dropped, 3000u - 200);
    EXPECT_LT(dropped, 3000u - 20);
    EXPECT_GE(map->getLabelCache().getCount(), static_cast<std::int32_t>(3050 - dropped));
}

// A rebuild of the tiles longer than a frame's share goes on over several frames; meanwhile the last complete
// tiles stay on the screen, and the new ones replace them once complete.
TEST_F(Map2DDrawing, ARebuildSpreadOverFramesShowsTheLastCompleteTilesUntilItEnds) {
    settings.useRTT = true;
    make();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    frame();
    const Vector2d ndb = geoAt(600, 150);
    harness->chart->add(NDB, ndb.X, ndb.Y);
    map->requestRedraw();
    Pixels pixels = frameUntilTilesComplete();
    ASSERT_TRUE(map->areTilesComplete());
    ASSERT_GT(around(pixels, {600, 150}, kNdbColor), 20);
    // Ten slow VORs: several frames of tile drawing. Together they take over three times the whole tile budget
    // of a frame, so that the rebuild spreads over frames even when the renderer's share of it is nil (as
    // under a sanitizer that slows only our code).
    squares[VOR]->delayMs = 10;
    for (int i = 0; i < 10; ++i) {
        const Vector2d vor = geoAt(200 + 60 * i, 500);
        harness->chart->add(VOR, vor.X, vor.Y);
    }
    const recti vors(150, 450, 850, 550);
    const auto blue = [](SColor c) { return c.color == kVorColor.color; };
    const int rebuilds = map->getTileRebuildCount();
    map->requestRedraw();
    int partial = 0;
    // What the new grid has yet to draw of the view only shrinks, from all of it, while the old grid shows.
    long awaiting = 1024L * 768;
    for (int i = 0; i < 200 && (map->getTileRebuildCount() == rebuilds || !map->areTilesComplete()); ++i) {
        pixels = frame();
        if (map->getTileRebuildCount() == rebuilds || map->areTilesComplete()) continue;
        ++partial;
        EXPECT_EQ(pixels.count(vors, blue), 0) << "frame " << i << " shows a tile grid drawn in part";
        EXPECT_GT(around(pixels, {600, 150}, kNdbColor), 20) << "frame " << i;
        const long now = map->countPixelsAwaitingTiles();
        EXPECT_LE(now, awaiting) << "frame " << i;
        if (partial == 1) EXPECT_GT(now, 0) << "the view counted as drawn before its tiles were";
        awaiting = now;
    }
    EXPECT_GT(partial, 1);
    ASSERT_TRUE(map->areTilesComplete());
    EXPECT_EQ(map->countPixelsAwaitingTiles(), 0);
    pixels = frame();
    EXPECT_GT(pixels.count(vors, blue), 10 * 20);
    EXPECT_GT(around(pixels, {600, 150}, kNdbColor), 20);
}

// A map whose tiles are complete and in full draws no element again while nothing changes, and tells the main
// loop it has nothing left to complete; a redraw asked for is unfinished until its grid is complete.
TEST_F(Map2DDrawing, AStillMapDrawsNoElementAgainAndHasNothingUnfinished) {
    if (!makeTiledMap()) GTEST_SKIP() << "no framebuffer objects";
    for (int i = 0; i < 30; ++i) {
        const Vector2d p = geoAt(60 + (i % 6) * 160, 60 + (i / 6) * 150);
        harness->chart->add(i % 2 ? VOR : NDB, p.X, p.Y, "S" + std::to_string(i));
    }
    squares[NDB]->withLabels = true;
    map->requestRedraw();
    EXPECT_TRUE(map->isDrawingUnfinished()) << "a redraw is due";
    frame();
    EXPECT_TRUE(map->isDrawingUnfinished()) << "the grid is being drawn";
    const Pixels before = frameUntilTilesInFull();
    ASSERT_TRUE(map->areTilesComplete());
    // Label images are made over a few frames.
    for (int i = 0; i < 100 && map->isDrawingUnfinished(); ++i) frame();
    EXPECT_FALSE(map->isDrawingUnfinished());
    const std::size_t drawn = squares[NDB]->drawn.size() + squares[VOR]->drawn.size(),
                      labelled = squares[NDB]->labelled.size();
    const int rebuilds = map->getTileRebuildCount();
    ASSERT_GT(drawn, 0u);
    const Pixels after = frame(20);
    EXPECT_EQ(squares[NDB]->drawn.size() + squares[VOR]->drawn.size(), drawn);
    EXPECT_EQ(squares[NDB]->labelled.size(), labelled);
    EXPECT_EQ(map->getTileRebuildCount(), rebuilds);
    EXPECT_FALSE(map->isDrawingUnfinished());
    EXPECT_EQ(after.argb, before.argb);
}

// Tiles a pan takes over from the grid before show the pixels that the same tiles drawn afresh show: over a
// lattice of labelled symbols off the pixel grid, a pan whose new grid keeps most tiles and draws a few, then
// the same view redrawn in full.
TEST_F(Map2DDrawing, TilesTakenOverByAPanShowWhatAFreshDrawShows) {
    if (!makeTiledMap()) GTEST_SKIP() << "no framebuffer objects";
    for (int y = -700; y < 1500; y += 90)
        for (int x = -1000; x < 2000; x += 110) {
            const Vector2d p = geoAt(x, y);
            harness->chart->add((x / 110 + y / 90) % 2 ? VOR : NDB, p.X + 3e-6, p.Y - 2e-6,
                                "P" + std::to_string(x) + "_" + std::to_string(y));
        }
    squares[NDB]->withLabels = true;
    map->requestRedraw();
    frameUntilTilesInFull();
    ASSERT_TRUE(map->areTilesComplete());
    // Past half the grid's spare margin east, by whole pixels: a new grid on the same lattice.
    const double spareEast = map->getGridBounds().east - map->getBounds(kMapView).east;
    const double pixel = map->getSpans().X / 1024;
    map->setPanOffset(Vector2d(std::round(0.75 * spareEast / pixel) * pixel, 0));
    const int rebuilds = map->getTileRebuildCount();
    const std::size_t drawnBefore = squares[NDB]->drawn.size() + squares[VOR]->drawn.size();
    const Pixels taken = frameUntilTilesInFull();
    ASSERT_GT(map->getTileRebuildCount(), rebuilds);
    const std::size_t drawnByPan = squares[NDB]->drawn.size() + squares[VOR]->drawn.size() - drawnBefore;
    map->requestRedraw();
    const Pixels fresh = frameUntilTilesInFull();
    const std::size_t drawnAfresh = squares[NDB]->drawn.size() + squares[VOR]->drawn.size() - drawnBefore - drawnByPan;
    EXPECT_GT(drawnByPan, 0u);
    EXPECT_LT(2 * drawnByPan, drawnAfresh) << "the pan drew most of its grid again";
    int shown = 0, differing = 0;
    for (std::size_t i = 0; i < fresh.argb.size(); ++i) {
        shown += fresh.argb[i] != 0xFF141414;
        // The labels' glyphs lie off the pixel grid: their edges' sampling may differ by a few levels between
        // two grids whose places agree to whole pixels only up to rounding. A tile out of place by a pixel
        // differs by far more at every symbol's edge.
        differing += !test::near(SColor(fresh.argb[i]), SColor(taken.argb[i]), 8);
    }
    EXPECT_GT(shown, 100 * 100);
    EXPECT_EQ(differing, 0) << "of " << shown;
}

// After a zoom a new grid shows once all its tiles are drawn with the symbols of a kind that pile up thinned;
// they are then drawn again in full, the view's first, each replacing its thinned one at once. Over piles of
// symbols all over the grid: every frame from the zoom's grid on shows every pile in view (thinned, a pile
// still shows), no tile in full off the view comes before the view's, and the view once all is in full, and
// moved into the former margin, shows what a grid drawn in full at once shows.
TEST_F(Map2DDrawing, AZoomsGridShowsThinnedFirstThenInFullViewFirst) {
    settings.useRTT = true;
    settings.planeSize = 0;
    Pixels pictures[2][3];  // [thinned first][at the grid's completion, in full, moved]
    std::vector<Vector2d> piles;
    for (const bool coarse : {false, true}) {
        SCOPED_TRACE(coarse ? "thinned first" : "in full at once");
        make();
        if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
        map->setCoarseFirst(coarse);
        frame();
        if (!crowdAdded) {
            crowdAdded = true;
            // Piles of six NDBs, two pixels apart once zoomed in, every 96 pixels over the zoomed grid and beyond.
            const float apart = static_cast<float>(2 / Map2D::kZoomStep);
            for (int y = -128; y < 1000; y += 64)
                for (int x = -128; x < 1200; x += 64) {
                    piles.push_back(geoAt(x, y));
                    for (int i = 0; i < 6; ++i) {
                        const Vector2d p = map->screenToGeo(
                            vector2df(static_cast<float>(x) + apart * static_cast<float>(i), static_cast<float>(y)),
                            kMapView);
                        harness->chart->add(NDB, p.X, p.Y, "N" + std::to_string(i));
                    }
                }
        }
        map->requestRedraw();
        frameUntilTilesInFull();
        const int rebuilt = map->getTileRebuildCount();
        ASSERT_TRUE(map->zoomIn());
        for (int i = 0; i < 2000 && !(map->getTileRebuildCount() > rebuilt && map->areTilesComplete()); ++i)
            pictures[coarse][0] = frame();
        ASSERT_TRUE(map->areTilesComplete());
        const int columns = (1024 + map->getTileSize() - 1) / map->getTileSize() + 2,
                  rows = (768 + map->getTileSize() - 1) / map->getTileSize() + 2;
        const int inView = map->countCoarseTiles(true);
        EXPECT_EQ(map->countCoarseTiles(), coarse ? columns * rows : 0);
        if (coarse) EXPECT_GE(inView, 4);
        // Each pile in view: a square's worth of its colour about its middle.
        const auto missingPiles = [&](const Pixels& pixels) {
            int missing = 0;
            for (const Vector2d& pile : piles) {
                const vector2di at = map->geoToScreen(kMapView, pile.X, pile.Y) + vector2di(5, 0);
                if (at.X < 8 || at.Y < 8 || at.X >= 1024 - 8 || at.Y >= 768 - 8) continue;
                missing += around(pixels, at, kNdbColor, 8) < 16;
            }
            return missing;
        };
        EXPECT_EQ(missingPiles(pictures[coarse][0]), 0) << "at the grid's completion";
        for (int i = 0; i < 400 && map->countCoarseTiles() > 0; ++i) {
            const int before = map->countCoarseTiles(), beforeInView = map->countCoarseTiles(true);
            // While any tile in view has less detail, the tiles drawn in full are all the view's.
            pictures[coarse][1] = frame();
            EXPECT_EQ(map->countUncoveredPixels(), 0) << "frame " << i;
            EXPECT_EQ(map->countTilelessPixels(), 0) << "frame " << i;
            EXPECT_EQ(missingPiles(pictures[coarse][1]), 0) << "frame " << i;
            if (map->countCoarseTiles(true) > 0)
                EXPECT_EQ(before - map->countCoarseTiles(), beforeInView - map->countCoarseTiles(true))
                    << "frame " << i << ": a tile off the view drawn in full before the view's";
        }
        ASSERT_EQ(map->countCoarseTiles(), 0);
        pictures[coarse][1] = frame();
        // A fifth of the view east, within the grid's spare margin: no new grid.
        const int rebuilds = map->getTileRebuildCount();
        map->setPanOffset(map->getPanOffset() + Vector2d(map->getSpans().X / 5, 0));
        pictures[coarse][2] = frame();
        EXPECT_EQ(map->getTileRebuildCount(), rebuilds);
    }
    for (int at = 0; at < 3; ++at) {
        int differing = 0, drawn = 0;
        for (std::size_t i = 0; i < pictures[0][at].argb.size(); ++i) {
            differing += pictures[0][at].argb[i] != pictures[1][at].argb[i];
            drawn += test::near(SColor(pictures[0][at].argb[i]), kNdbColor, 40);
        }
        const char* const moment[] = {"at the grid's completion", "in full", "moved"};
        EXPECT_GT(drawn, 1024 * 768 / 50) << moment[at];
        // Thinned, the view shows fewer symbols than in full; in full, the same as a grid drawn so at once.
        if (at == 0)
            EXPECT_GT(differing, 1024 * 768 / 200) << moment[at];
        else
            EXPECT_EQ(differing, 0) << moment[at];
    }
}

// A steady pan over charts that reach well beyond the view, with a rebuild that takes many frames: no frame
// shows the background where an element lies. The tiles the view needs next are built first and shown as
// soon as they are finished, beside the grid shown.
TEST_F(Map2DDrawing, APanOverDenseChartsKeepsEveryElementInSight) {
    const std::vector<Vector2d> elements = showElementLattice();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    ASSERT_TRUE(map->areTilesComplete());
    const int rebuilds = map->getTileRebuildCount();
    int checked = 0;
    for (int i = 0; i < 90; ++i) {
        // A hundredth of the view a frame, eastward.
        map->setPanOffset(map->getPanOffset() + Vector2d(map->getSpans().X / 100, 0));
        const Pixels pixels = frame();
        EXPECT_EQ(map->countUncoveredPixels(), 0) << "frame " << i;
        const int missing = countMissing(pixels, elements, false, checked);
        EXPECT_EQ(missing, 0) << "frame " << i << ": elements in view not shown";
    }
    EXPECT_GT(map->getTileRebuildCount(), rebuilds) << "the pan went past the grid's spare margin";
    EXPECT_GT(checked, 90 * 150);
}

// A drag faster than the tiles are built: where no tile covers the view yet, every element shows as a dot
// until its tile comes, and the frame never shows the background alone where elements lie.
TEST_F(Map2DDrawing, ADragFasterThanTheTilesShowsDotsWhereTheyAreMissing) {
    const std::vector<Vector2d> elements = showElementLattice();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    ASSERT_TRUE(map->areTilesComplete());
    long dots = 0;
    int inView = 0;
    for (int i = 0; i < 20; ++i) {
        // A tenth of the view a frame.
        map->setPanOffset(map->getPanOffset() + Vector2d(map->getSpans().X / 10, 0));
        const Pixels pixels = frame();
        dots += map->getCoarseDots();
        EXPECT_EQ(map->countUncoveredPixels(), 0) << "frame " << i;
        const int missing = countMissing(pixels, elements, true, inView);
        EXPECT_EQ(missing, 0) << "frame " << i << ": elements in view shown neither by a tile nor as a dot";
    }
    EXPECT_GT(dots, 100) << "the drag outran the tiles";
}

// The render-target pool shares textures between pages: while another page shows, a map there draws into the
// textures this map's tiles are in. Back on this page, what it drew there is not shown as this map's, and the
// tiles it did not draw into still are: while the tiles are drawn anew and the view is dragged, every element
// shows as its square or as a dot.
TEST_F(Map2DDrawing, TilesAMapOnAnotherPageDrewOverAreNotShown) {
    const std::vector<Vector2d> elements = showElementLattice();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    ASSERT_TRUE(map->areTilesComplete());
    IScreen* screen = context->screen;
    ASSERT_NE(screen, nullptr);
    // The other page's map takes textures of the tiles' size, which the pool hands out from this map's, and
    // clears each as it does before drawing a tile: until it has one of the tiles shown.
    const auto shown = [this](irr::video::ITexture* texture) {
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if (map->getTile(row, column) == texture) return true;
        return false;
    };
    const int other = 0;
    const irr::s32 otherPage = static_cast<irr::s32>(screen->getCurrentPage()) + 1;
    std::vector<irr::video::ITexture*> taken;
    while (taken.size() < 64 && (taken.empty() || !shown(taken.back()))) {
        taken.push_back(screen->acquireRenderTarget(&other, otherPage, map->getTileSize()));
        ASSERT_NE(taken.back(), nullptr);
        driver->setRenderTarget(taken.back(), true, false, SColor(0x00C0C0C0));
        screen->noteRenderTargetDrawn(taken.back(), &other);
    }
    ASSERT_TRUE(shown(taken.back())) << "the pool shares this map's textures with another page";
    driver->setRenderTarget(nullptr, false, false);
    map->onPageChanged();
    // The tiles not drawn over still show their elements.
    int first = 0;
    const int missingFirst = countMissing(frame(), elements, false, first);
    EXPECT_LT(missingFirst, first / 2) << "as squares of the tiles kept";
    int inView = 0;
    for (int i = 0; i < 20; ++i) {
        map->setPanOffset(map->getPanOffset() + Vector2d(map->getSpans().X / 50, 0));
        const int missing = countMissing(frame(), elements, true, inView);
        EXPECT_EQ(missing, 0) << "frame " << i << ": elements in view shown neither by a tile nor as a dot";
    }
    EXPECT_GT(inView, 20 * 150);
    for (irr::video::ITexture* texture : taken) screen->releaseRenderTarget(texture, &other, otherPage);
}

// While the view moves, tiles get a smaller share of a frame than while it stands still, so that a drag keeps
// pace with the finger: half or less of the elements a frame.
TEST_F(Map2DDrawing, TilesGetASmallerShareOfTheFrameWhileTheViewMoves) {
    showElementLattice();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    const auto drawsInFrames = [&](int frames, bool moving) {
        const std::size_t before = squares[NDB]->drawn.size();
        for (int i = 0; i < frames; ++i) {
            if (moving) map->setPanOffset(map->getPanOffset() + Vector2d(map->getSpans().X / 100, 0));
            frame();
        }
        return static_cast<double>(squares[NDB]->drawn.size() - before) / frames;
    };
    map->requestRedraw();
    frame();
    const double still = drawsInFrames(4, false);
    drawsInFrames(2, true);  // the motion seen
    const double moving = drawsInFrames(4, true);
    ASSERT_FALSE(map->areTilesComplete()) << "the grid took fewer frames than measured";
    EXPECT_GT(still, 10);
    EXPECT_LE(moving, still / 2) << "still " << still;
}

// While the view is dragged, the tiles it needs come the cheapest way (a symbol of a kind per square of the element
// size, no labels), so that dots stand in for them over far fewer frames than for tiles drawn in full; once the
// view rests they are drawn again in full and show what a grid drawn in full at once shows. Over labelled piles
// of six NDBs whose symbols and labels each take a millisecond of the tile budget on a frozen clock: tiles thinned
// with their labels would lag as far as tiles in full.
TEST_F(Map2DDrawing, ADraggedViewGetsItsTilesCheapestFirstThenInFull) {
    Pixels rested[2];
    long dots[2] = {0, 0};
    int coarseInView = 0;
    for (const bool coarse : {false, true}) {
        SCOPED_TRACE(coarse ? "cheapest first" : "in full at once");
        if (!makeTiledMap()) GTEST_SKIP() << "no framebuffer objects";
        map->setCoarseFirst(coarse);
        if (!coarse)
            for (int y = -768 + 64; y < 2 * 768; y += 128)
                for (int x = -1024 + 64; x < 3 * 1024; x += 128)
                    for (int i = 0; i < 6; ++i) {
                        const Vector2d p = geoAt(x + 2 * i, y);
                        harness->chart->add(NDB, p.X, p.Y);
                    }
        clock = std::make_unique<ManualClock>(getMilliseconds());
        frozen = std::make_unique<ScopedManualClock>(*clock);
        squares[NDB]->clock = clock.get();
        // Each label a millisecond too, each time the pass takes it up.
        squares[NDB]->withLabels = true;
        squares[NDB]->TestRenderer::clock = clock.get();
        squares[NDB]->msPerDraw = 1;
        map->requestRedraw();
        frameUntilTilesInFull();
        ASSERT_TRUE(map->areTilesComplete());
        // A twentieth of the view a frame, eastward, over two views.
        for (int i = 0; i < 40; ++i) {
            map->setPanOffset(map->getPanOffset() + Vector2d(map->getSpans().X / 20, 0));
            frame();
            dots[coarse] += map->getCoarseDots();
            EXPECT_EQ(map->countUncoveredPixels(), 0) << "frame " << i;
            if (coarse) coarseInView = std::max(coarseInView, map->countCoarseTiles(true));
        }
        // At rest the view's tiles are drawn in full first; the main loop draws on for them only, the margin's
        // going on in the frames drawn anyway.
        int marginOnly = 0;
        rested[coarse] = frameWhile(frameUntilTilesComplete(), [&] {
            if (map->areTilesComplete() && !map->isRebuildRequested()) {
                EXPECT_EQ(map->isDrawingUnfinished(), map->countCoarseTiles(true) > 0);
                marginOnly += map->countCoarseTiles() > 0 && map->countCoarseTiles(true) == 0;
            }
            return map->countCoarseTiles() > 0;
        });
        EXPECT_EQ(map->countCoarseTiles(), 0);
        if (coarse) EXPECT_GT(marginOnly, 1) << "frames that drew only the margin in full";
        frozen.reset();
        squares[NDB]->clock = squares[NDB]->TestRenderer::clock = nullptr;
        clock.reset();
    }
    EXPECT_GT(dots[false], 0) << "the drag outran the tiles drawn in full";
    EXPECT_LT(3 * dots[true], dots[false]);
    EXPECT_GT(coarseInView, 0) << "the view showed cheap tiles while dragged";
    int differing = 0, drawn = 0;
    for (std::size_t i = 0; i < rested[0].argb.size(); ++i) {
        differing += !test::near(SColor(rested[0].argb[i]), SColor(rested[1].argb[i]), 2);
        drawn += test::near(SColor(rested[0].argb[i]), kNdbColor, 40);
    }
    EXPECT_GT(drawn, 1024 * 768 / 50);
    EXPECT_EQ(differing, 0) << "of " << drawn;
}

// A slice that stops for time within a tile's element pass goes on with that pass in the next frame; the
// tile is not closed with part of its elements. Here the renderer's expected work on the queued quads ends the
// slice while the time spent is still within its budget.
TEST_F(Map2DDrawing, ATileSliceStoppedWithinItsElementsGoesOnWithThemNextFrame) {
    settings.useRTT = true;
    make();
    if (!map->getUseRTT()) GTEST_SKIP() << "no framebuffer objects";
    frame();
    std::vector<vector2di> points;
    for (int i = 0; i < 12; ++i) {
        points.push_back(vector2di(150 + 60 * i, 500));  // below the own aircraft
        const Vector2d vor = geoAt(points.back().X, points.back().Y);
        harness->chart->add(VOR, vor.X, vor.Y);
    }
    ManualClock clock(getMilliseconds());
    ScopedManualClock frozen(clock);
    squares[VOR]->clock = &clock;
    squares[VOR]->quads = 1000;
    make();
    int frames = 0;
    for (; frames < 50 && (frames == 0 || !map->areTilesComplete()); ++frames) frame();
    ASSERT_TRUE(map->areTilesComplete());
    EXPECT_GT(frames, 1) << "the rebuild took more than one slice";
    std::set<irr::s32> drawn;
    for (const auto& d : squares[VOR]->drawn) drawn.insert(d.first);
    const auto& drawnIn = squares[VOR]->drawnIn;
    using Draw = std::pair<irr::s32, std::pair<double, double>>;
    EXPECT_EQ(std::set<Draw>(drawnIn.begin(), drawnIn.end()).size(), drawnIn.size()) << "each drawn once a tile";
    EXPECT_EQ(drawn.size(), points.size()) << "none left out";
    const Pixels pixels = frame();
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_GT(around(pixels, points[i], kVorColor), 20) << "VOR " << i;
}

// A recorded glider flight (NMEA): the map follows the aircraft, which stays at the centre of the panel.
TEST_F(Map2DDrawing, ARecordedFlightMovesTheMapWithTheAircraft) {
    std::ifstream file(std::string(ALTIVUE_TESTDATA_DIR) + "/nmea/flarm-flight.nmea");
    ASSERT_TRUE(file) << "no recorded flight";
    settings.useRTT = true;
    make();
    NmeaParser parser(0, 100000);
    std::vector<Vector2d> track;
    char c;
    while (file.get(c))
        if (parser.feed(c) && parser.getGPS().latitude != -1.0)
            track.push_back(Vector2d(parser.getGPS().longitude, parser.getGPS().latitude));
    ASSERT_GT(track.size(), 100u);
    // A mark where the flight starts: it moves across the screen as the aircraft flies on.
    harness->chart->add(NDB, track.front().X, track.front().Y);
    std::vector<vector2df> markOnScreen;
    for (std::size_t i = 0; i < track.size(); i += track.size() / 5) {
        position().longitude = track[i].X;
        position().latitude = track[i].Y;
        frame();
        EXPECT_DOUBLE_EQ(map->getCentre().X, track[i].X);
        const vector2di own = map->geoToScreen(kMapView, track[i].X, track[i].Y);
        EXPECT_NEAR(own.X, 512, 1);
        EXPECT_NEAR(own.Y, 384, 1);
        markOnScreen.push_back(map->geoToScreenF(kMapView, track.front().X, track.front().Y));
    }
    EXPECT_GT(markOnScreen.front().getDistanceFrom(markOnScreen.back()), 50);
}

}  // namespace
}  // namespace altivue
