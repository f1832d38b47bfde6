// The 2D map on the null driver: view and projection, zoom limits, labels, the element pass and its time
// slices, selection, presets, settings, and the reactions to mouse and touch input.

#include "tests/maps/Map2DTestSupport.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "maps/Map2DFactory.h"
#include "tests/support/AppTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

#include <algorithm>
#include <cmath>
#include <memory>

namespace altivue {
namespace {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;

// Drives the map directly, without the main loop: the fixture's settings go into a new map, one
// call renders one frame, and forged mouse, button and touch events go straight to its handlers.
// The usual order is settings, make(), a first frame that gives the view its spans, then elements
// or input, then another frame whose results are read from the map and the recording test
// renderers. The label tests need no map or device; they place boxes given in metres and compare
// corners. Another test loads settings from configuration text through the factory.
constexpr irr::u32 kViewWidth = 800, kViewHeight = 600;

// Each test gets a new fixture, test renderers, empty chart and settings. The map itself is left
// to make(), so that a test can still change the settings it is constructed with.
class Map2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(fixture.context, nullptr);
        harness = std::make_unique<test::MapHarness>(fixture.context.get());
        // Chosen before any map exists. The tests count on one frame() drawing the elements
        // straight away, so that the renderers' records can be read right after it.
        settings.useRTT = false;
        settings.maxElementDrawArea = 10000;
    }
    void TearDown() override {
        // The map goes first, while the renderers and the chart it was given through the context
        // are still in place. The harness then puts the saved renderers back, for which it needs
        // the context that the fixture still holds.
        map.reset();
        harness.reset();
    }
    Map2D& make() {
        // The settings are passed here, so a test that wants other values sets them before make().
        // A second call would replace the map and invalidate references returned earlier.
        map = std::make_unique<Map2D>(fixture.context.get(), settings);
        return *map;
    }
    // One frame into the viewport, centred on the given own position.
    void frame(recti viewport = recti(0, 0, kViewWidth, kViewHeight)) {
        irr::video::IVideoDriver* driver = fixture.device->getVideoDriver();
        driver->beginScene(true, true, irr::video::SColor(0xFF000000));
        map->render(viewport);
        driver->endScene();
    }
    // Places the view's centre at the position (the own position stays the map's start position).
    void lookAt(double longitude, double latitude) {
        // The pan offset is relative to the map's centre, so the wanted position minus that centre
        // is what to set. The spans, bounds and view area are then recomputed, which lets a test
        // project points without rendering a frame in between. Call frame() once beforehand, so
        // that the map knows its viewport.
        map->setPanOffset(Vector2d(longitude, latitude) - map->getCentre());
        map->computeSpans();
        map->computeBounds();
        map->computeViewArea();
    }
    irr::SEvent mouse(irr::EMOUSE_INPUT_EVENT kind, int x, int y, bool leftHeld, float wheel = 0) {
        // The value initialisation zeroes the fields not set below, such as the modifier keys. The
        // held button is stated separately from the event kind, because a release arrives with the
        // button already up and a drag arrives as moves with it down.
        irr::SEvent event{};
        event.EventType = irr::EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = kind;
        event.MouseInput.X = x;
        event.MouseInput.Y = y;
        event.MouseInput.Wheel = wheel;
        event.MouseInput.ButtonStates = leftHeld ? irr::EMBSM_LEFT : 0;
        return event;
    }
    irr::SEvent click(irr::gui::IGUIElement* button) {
        // This is the event a pressed button would raise, handed to the map without going through
        // the GUI. The map has to recognise the button by the Caller pointer alone.
        irr::SEvent event{};
        event.EventType = irr::EET_GUI_EVENT;
        event.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
        event.GUIEvent.Caller = button;
        return event;
    }

    // Members are destroyed in reverse order, so the fixture and its context outlive the harness
    // and the map even if TearDown did not run.
    test::AppFixture fixture{kViewWidth, kViewHeight};
    std::unique_ptr<test::MapHarness> harness;
    Map2DSettings settings;
    std::unique_ptr<Map2D> map;
};

TEST_F(Map2DTest, StartsAtItsPositionWithThreeQuartersOfADegreeOverTheScreen) {
    make();
    frame();
    EXPECT_DOUBLE_EQ(map->getCentre().X, Map2D::kStartLongitude);
    EXPECT_NEAR(map->getSpans().Y, 0.75, 1e-9);
    frame(recti(0, 0, kViewWidth, kViewHeight / 2));
    // Half the viewport height shows half the latitude: 0.75 x 300 / 600 = 0.375. The scale
    // belongs to the screen and not to the viewport, so a smaller panel shows less ground at the
    // same size.
    EXPECT_NEAR(map->getSpans().Y, 0.375, 1e-9);
    // The longitude span is widened by the cosine of the latitude.
    EXPECT_NEAR(map->getSpans().X, 0.75 * kViewWidth / kViewHeight / std::cos(toRadians(48.52)), 1e-3);
}

TEST_F(Map2DTest, ProjectsBothWaysAndAcrossTheDateLine) {
    make();
    frame();
    const Vector2d geo = map->screenToGeo(vector2df(200, 150), kMapView);
    const vector2df back = map->geoToScreenF(kMapView, geo.X, geo.Y);
    EXPECT_NEAR(back.X, 200, 1e-3);
    EXPECT_NEAR(back.Y, 150, 1e-3);
    lookAt(180, 0);
    const vector2df west = map->geoToScreenF(kMapView, 179.5, 0);
    const vector2df east = map->geoToScreenF(kMapView, -179.5, 0);
    // A view across the date line has its west bound just below 180 and its east bound just above
    // -180, so west is the larger number. Code that assumes west < east fails here.
    EXPECT_GT(map->getBounds(kMapView).west, map->getBounds(kMapView).east);
    EXPECT_LT(west.X, east.X);
    // -179.5 is the same meridian as 180.5, so the two points are 1 degree apart and not 359.
    // Their distance in pixels is that degree's share of the longitude span times the width.
    EXPECT_NEAR(east.X - west.X, 1.0 / map->getSpans().X * kViewWidth, 1e-2);
    EXPECT_TRUE(map->isInView(kMapView, -179.9, 0.1, 0, 0));
    EXPECT_FALSE(map->isInView(kMapView, 170, 0, 0, 0));
}

TEST_F(Map2DTest, StopsPanningAtTheNorthEdgeAndNeverSpansMoreThanHalfTheWorld) {
    make();
    frame();
    lookAt(0, 89.7);
    EXPECT_DOUBLE_EQ(map->getBounds(kMapView).north, 89);
    // The view is pushed back until its upper edge sits on 89: with a span of 0.75 its centre ends
    // at 88.625, not at the requested 89.7. The pan offset itself is corrected, so later panning
    // starts from the visible position.
    EXPECT_NEAR(map->getCentre().Y + map->getPanOffset().Y, 89 - map->getSpans().Y / 2, 1e-9);
    // Dividing by the cosine grows without bound towards the pole. At 89.7 degrees, 1 / cos is
    // already about 191 degrees, more than the half world allowed.
    EXPECT_LE(map->getSpans().X, 180);
    EXPECT_TRUE(std::isfinite(map->getSpans().X));
}

TEST_F(Map2DTest, ZoomStopsAtItsLimits) {
    make();
    frame();
    int steps = 0;
    while (map->zoomIn() && steps < 100) ++steps;
    // Fewer than 100 steps shows that the loop ended because zoomIn() refused, not because the
    // counter ran out. The count carries on into the zoom-out loop, hence its higher bound of 200.
    EXPECT_LT(steps, 100);
    EXPECT_GE(map->getViewArea(), Map2D::kMinViewArea);
    // A zoom step scales both sides of the view, so the area changes by the square of the step.
    // One more step in would have gone below the minimum, which shows that zooming did not stop
    // too early.
    EXPECT_LT(map->getViewArea() / (Map2D::kZoomStep * Map2D::kZoomStep), Map2D::kMinViewArea);
    while (map->zoomOut() && steps < 200) ++steps;
    EXPECT_LE(map->getViewArea(), Map2D::kMaxViewArea);
    EXPECT_GT(map->getViewArea() * Map2D::kZoomStep * Map2D::kZoomStep, Map2D::kMaxViewArea);
    // The mouse wheel zooms like the buttons.
    const double scale = map->getScale();
    // The map stands at its zoom-out limit here, so the wheel has to go in first; a step out would
    // be refused. The step back must then restore the scale.
    map->onEvent(mouse(irr::EMIE_MOUSE_WHEEL, 400, 300, false, 1));
    EXPECT_DOUBLE_EQ(map->getScale(), scale * Map2D::kZoomStep);
    map->onEvent(mouse(irr::EMIE_MOUSE_WHEEL, 400, 300, false, -1));
    EXPECT_DOUBLE_EQ(map->getScale(), scale);
}

TEST_F(Map2DTest, ImageSizesKeepTheAspectAndSurviveAnEmptyTexture) {
    // The longer side gets the requested length and the other keeps the ratio: 64 x 32 at 40
    // becomes 40 x (40 x 32 / 64) = 40 x 20. A zero in either dimension gives a square, as there
    // is no ratio to divide by.
    struct Case {
        irr::u32 w, h;
        irr::s32 side, wantW, wantH;
    } cases[] = {
        {64, 32, 40, 40, 20}, {32, 64, 40, 20, 40}, {50, 50, 30, 30, 30}, {0, 0, 40, 40, 40}, {64, 0, 40, 40, 40}};
    for (const Case& c : cases) {
        const irr::core::dimension2di size = Map2D::fitImageSize(irr::core::dimension2du(c.w, c.h), c.side);
        EXPECT_EQ(size, irr::core::dimension2di(c.wantW, c.wantH)) << c.w << "x" << c.h;
    }
}

TEST_F(Map2DTest, TileSizeIsThePowerOfTwoNearestOneAndAHalfScreens) {
    // 1.5 x 1024 = 1536 lies 512 from both 1024 and 2048, and the larger one is taken. In the next
    // case the driver's texture limit of 1024 caps the result; in the last, 1.5 x 640 = 960 is
    // nearest to 1024.
    EXPECT_EQ(Map2D::computeTileSize(1024, 768, {8192, 8192}), 2048);
    EXPECT_EQ(Map2D::computeTileSize(1024, 768, {1024, 1024}), 1024);
    EXPECT_EQ(Map2D::computeTileSize(640, 480, {8192, 8192}), 1024);
}

TEST_F(Map2DTest, SegmentsAreNearWithinHalfAnElement) {
    settings.mapElementSize = 0.05;  // S = 30 on 600 pixels
    make();
    frame();
    const irr::s32 half = map->getElementSize() / 2;
    // With S = 30 the half is 15: a point 15 pixels below the line still counts, one 16 below does
    // not. A point 16 beyond the end is also rejected, so the distance is taken to the segment and
    // not to the infinite line through it.
    EXPECT_TRUE(map->isNearSegment({100, 100}, {300, 100}, {200, 100 + half}));
    EXPECT_FALSE(map->isNearSegment({100, 100}, {300, 100}, {200, 101 + half}));
    EXPECT_FALSE(map->isNearSegment({100, 100}, {300, 100}, {300 + half + 1, 100}));
    // A zero-length segment measures from its start; a point left of the viewport is never near.
    EXPECT_TRUE(map->isNearSegment({50, 50}, {50, 50}, {50 + half, 50}));
    EXPECT_FALSE(map->isNearSegment({-10, 50}, {100, 50}, {-1, 50}));
}

// ---- Labels ----

using test::metreBox;

double eastOf(const Vector2d& p) {
    // Turns degrees back into the metres that metreBox() was given. The origin is fixed at 9 east,
    // 48 north, so for boxes built around another origin the result is useful for comparing two
    // positions, not as an offset from that origin.
    return getLocalProjection(9.0, 48.0, p.X, p.Y, 0).X;
}
double southOf(const Vector2d& p) {
    // Z points north in the local projection, so the sign is turned to match metreBox(), which
    // counts southwards.
    return -getLocalProjection(9.0, 48.0, p.X, p.Y, 0).Z;
}

TEST(MapLabels, ALabelOverlappingTheEastEdgeMovesEastByTheOverlap) {
    const auto placed = metreBox(0, 0, 100, 40);
    LabelBox box(placed.first, placed.second);
    // The candidate covers 90 to 190 m east and the placed box 0 to 100, so they share 10 m across
    // and the full 40 m down. The shorter way out is 10 m east. shiftOff() moves the two corners
    // passed to it in place.
    auto candidate = metreBox(90, 0, 100, 40);
    EXPECT_TRUE(box.shiftOff(candidate.first, candidate.second, 1));
    EXPECT_NEAR(eastOf(candidate.first), 100, 0.01);
    EXPECT_NEAR(southOf(candidate.first), 0, 0.01);
}

TEST(MapLabels, ALabelOnTopOfAnotherMovesNorthByItsHeight) {
    const auto placed = metreBox(0, 0, 100, 40);
    LabelBox box(placed.first, placed.second);
    // Lying exactly on the box, the candidate could leave by 100 m sideways or 40 m up, and the
    // shorter move is taken. A negative distance south means north.
    auto candidate = placed;
    EXPECT_TRUE(box.shiftOff(candidate.first, candidate.second, 1));
    EXPECT_NEAR(southOf(candidate.first), -40, 0.01);
    EXPECT_NEAR(eastOf(candidate.first), 0, 0.01);
}

TEST(MapLabels, OverlapsOfTwoAndAHalfMetresOrLessAreIgnored) {
    const auto placed = metreBox(0, 0, 100, 40);
    LabelBox box(placed.first, placed.second);
    // The boxes share 98 to 100, which is 2 m and within the tolerance, so the corners are to stay
    // where they are.
    auto candidate = metreBox(98, 0, 100, 40);
    const auto before = candidate;
    box.shiftOff(candidate.first, candidate.second, 1);
    EXPECT_NEAR(eastOf(candidate.first), eastOf(before.first), 1e-6);
}

// A box the candidate does not touch leaves its corners exactly as they were, so that offering a candidate to
// a far box or not offering it at all cannot differ.
TEST(MapLabels, ABoxTheCandidateDoesNotTouchLeavesItsCornersExactly) {
    // A candidate pushed east off a box, as placing leaves it, then offered to boxes all around it, near and
    // far, on every side, none of which touches it.
    const auto pusher = metreBox(1500, 300, 100, 40);
    // The boxes share 10 m from 1590 to 1600, so the push leaves the candidate at 1600 to 1780 m
    // east. Its corners now hold the uneven digits of a computed position, which a needless
    // conversion to metres and back could alter.
    auto candidate = metreBox(1590, 310, 180, 30);
    ASSERT_TRUE(LabelBox(pusher.first, pusher.second).shiftOff(candidate.first, candidate.second, 1));
    for (int i = 0; i < 100; ++i) {
        // The angle goes round in about nine steps while the distance grows from 300 to 669 m.
        // Distance grows faster than width (3.73 against 3.1 m a step), so even a last box due
        // west, which extends eastwards from its corner, would end near 1348 m, well short of the
        // candidate.
        const double angle = 0.7 * i, distance = 300 + 3.73 * i;
        const auto placed =
            metreBox(1690 + distance * std::cos(angle), 310 + distance * std::sin(angle), 20 + 3.1 * i, 10 + 1.3 * i);
        Vector2d first = candidate.first, second = candidate.second;
        LabelBox(placed.first, placed.second).shiftOff(first, second, 1);
        // Compared exactly and not within a tolerance: even a shift by a rounding error would make
        // the result depend on which far boxes were offered.
        EXPECT_EQ(first.X, candidate.first.X) << i;
        EXPECT_EQ(first.Y, candidate.first.Y) << i;
        EXPECT_EQ(second.X, candidate.second.X) << i;
        EXPECT_EQ(second.Y, candidate.second.Y) << i;
    }
}

TEST(MapLabels, PlacedLabelsDoNotOverlapAndTheLeastRecentlyUsedIsEvicted) {
    LabelCache cache;
    // Five labels at the same point: each is pushed off the ones placed before it.
    for (int i = 0; i < 5; ++i) {
        const auto b = metreBox(0, 0, 100, 40);
        cache.place(i, 1, b.first, b.second, 1);
    }
    std::vector<std::pair<double, double>> tops;
    for (int i = 0; i < 5; ++i) {
        // get() also counts as a use, so reading 0 to 4 in order leaves 0 as the oldest of them
        // until it is read again below.
        const LabelBox* box = cache.get(i);
        ASSERT_NE(box, nullptr);
        tops.push_back({eastOf(box->getTopLeft()), southOf(box->getTopLeft())});
    }
    for (std::size_t a = 0; a < tops.size(); ++a)
        for (std::size_t b = a + 1; b < tops.size(); ++b) {
            // Being clear on one axis is enough. The 2.5 m slack matches the overlap that
            // shiftOff() tolerates.
            const bool apart = std::abs(tops[a].first - tops[b].first) >= 100 - 2.5 ||
                               std::abs(tops[a].second - tops[b].second) >= 40 - 2.5;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
    // Fills the cache exactly to its capacity. The boxes are 10 m wide and 1000 m apart, so
    // nothing is pushed and just the order of use matters.
    for (int i = 5; i < LabelCache::kCapacity; ++i) {
        const auto b = metreBox(1000.0 * i, 0, 10, 10);
        cache.place(i, 0, b.first, b.second, 1);
    }
    ASSERT_NE(cache.get(0), nullptr);  // 0 is now the most recently used; 1 the least
    const auto b = metreBox(-5000, 0, 10, 10);
    cache.place(LabelCache::kCapacity, 0, b.first, b.second, 1);
    EXPECT_EQ(cache.getCount(), LabelCache::kCapacity);
    EXPECT_EQ(cache.get(1), nullptr);
    EXPECT_NE(cache.get(0), nullptr);
}

// Whether two boxes (corners in degrees, east of 0 and away from the date line) touch, edges included.
bool boxesTouch(const LabelBox& box, const Vector2d& first, const Vector2d& second) {
    // In latitude, 1e-7 degrees is about a centimetre, so boxes whose edges meet still count as
    // touching despite rounding.
    constexpr double kMargin = 1e-7;
    const double west = std::min(first.X, second.X), east = std::max(first.X, second.X);
    const double south = std::min(first.Y, second.Y), north = std::max(first.Y, second.Y);
    return west <= box.getBottomRight().X + kMargin && box.getTopLeft().X <= east + kMargin &&
           south <= box.getTopLeft().Y + kMargin && box.getBottomRight().Y <= north + kMargin;
}

// The cache offers a candidate only to the boxes that touch it; the result equals offering it to every
// cached box in ascending index order until kMaxPushes touching ones had it, for scattered labels of several
// sizes, for a crowd in which many are pushed that often, and for a crowd on the meridian of 0 (longitudes
// on both sides of 360 degrees).
TEST(MapLabels, PlacingMatchesOfferingToEveryBoxInIndexOrder) {
    struct Case {
        int count;
        double areaEast, areaSouth, minSize, maxSize;
        Vector2d origin;
    };
    const Vector2d europe(9.0, 48.0), greenwich(-0.006, 51.5);
    // The first case leaves 11250 square metres of ground per label, the crowds about 267, so the
    // crowds force long chains of pushes.
    for (const Case& c : {Case{400, 3000, 1500, 20, 300, europe}, Case{1200, 800, 400, 60, 140, europe},
                          Case{1200, 800, 400, 60, 140, greenwich}}) {
        LabelCache cache;
        // Room for every label, so that nothing is evicted; the reference map does not evict
        // either.
        cache.setCapacity(c.count);
        std::map<std::int32_t, std::unique_ptr<LabelBox>> reference;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> east(0, c.areaEast), south(0, c.areaSouth), size(c.minSize, c.maxSize);
        int capped = 0;
        for (int n = 0; n < c.count; ++n) {
            // 7919 shares no factor with 2000, so the indices do not repeat within 2000 labels: n
            // = 0, 1, 2 give -1000, 919, 838. Insertion order and index order therefore differ,
            // and a cache that offered boxes in insertion order would be caught.
            const std::int32_t index = (n * 7919) % 2000 - 1000;  // indices out of order, negatives too
            // One draw per statement, so that every compiler draws the same boxes.
            const double x = east(random);
            const double y = south(random);
            const double width = size(random);
            const double height = size(random) / 3;
            const auto b = metreBox(x, y, width, height, c.origin);
            Vector2d first = b.first, second = b.second;
            int offered = 0;
            for (const auto& placed : reference) {
                if (offered == LabelCache::kMaxPushes) break;
                // Tested against the corners as already pushed, so a push can bring the candidate
                // onto a later box or clear of it. Boxes that do not touch do not use up the limit
                // on pushes.
                if (!boxesTouch(*placed.second, first, second)) continue;
                placed.second->shiftOff(first, second, 1);
                ++offered;
            }
            if (offered == LabelCache::kMaxPushes) ++capped;
            // The cache gets the original corners, not the pushed ones, and has to reach the
            // reference result by itself.
            const LabelBox* box = cache.place(index, 1, b.first, b.second, 1);
            ASSERT_NE(box, nullptr);
            EXPECT_NEAR(eastOf(box->getTopLeft()), eastOf(first), 1e-3) << n;
            EXPECT_NEAR(southOf(box->getTopLeft()), southOf(first), 1e-3) << n;
            // Exactly equal: the boxes not offered the candidate would have left it exactly in place.
            ASSERT_EQ(box->getTopLeft().X, first.X) << n;
            ASSERT_EQ(box->getTopLeft().Y, first.Y) << n;
            ASSERT_EQ(box->getBottomRight().X, second.X) << n;
            ASSERT_EQ(box->getBottomRight().Y, second.Y) << n;
            // The final place is stored, since later labels must avoid where this one ended up.
            reference[index] = std::make_unique<LabelBox>(first, second);
        }
        EXPECT_EQ(cache.getCount(), c.count);
        // The crowd reaches the bound; the scattered labels never do.
        EXPECT_EQ(capped > 0, c.count > 1000) << capped;
    }
}

TEST_F(Map2DTest, ZoomAndElementChangesEmptyTheLabelCache) {
    make();
    frame();
    map->createLabel(1, "EDDS", kMapView, -1, {0.5f, 1.0f}, 100, 100);
    ASSERT_NE(map->getLabel(1), nullptr);
    // A label's box is kept in degrees, so one placed at the old scale no longer fits its text at
    // the new one and has to be placed again.
    map->zoomIn();
    EXPECT_EQ(map->getLabel(1), nullptr);
    map->createLabel(1, "EDDS", kMapView, -1, {0.5f, 1.0f}, 100, 100);
    map->onChartElementsChanged();
    EXPECT_EQ(map->getLabel(1), nullptr);
    EXPECT_TRUE(map->isRedrawRequested());
}

// ---- Element pass ----

TEST_F(Map2DTest, DrawsElementsLayerByLayerAndOnlyWhatIsInView) {
    make();
    frame();
    test::TestChart& chart = *harness->chart;
    // The elements are added in a different order from the expected layers, so an implementation
    // that kept the order of insertion would fail.
    const std::int32_t airport = chart.add(AIRPORT, 9.1, 48.5);
    const std::int32_t obstacle = chart.add(OBSTRUCTION, 9.12, 48.52);
    const std::int32_t vor = chart.add(VOR, 9.05, 48.55);
    chart.add(VOR, 20.0, 40.0);  // far away
    harness->drawLog.clear();
    frame();
    const std::vector<std::int32_t> layers = [&] {
        std::vector<std::int32_t> all;
        for (const auto& layer : map->getLayers())
            for (std::int32_t index : layer.second) all.push_back(index);
        return all;
    }();
    // Layer keys 300 (obstruction), 800 (airport), 700 (VOR) of the test renderers: ascending.
    EXPECT_EQ(layers, (std::vector<std::int32_t>{obstacle, vor, airport}));
    EXPECT_EQ(harness->drawLog, (std::vector<std::int32_t>{obstacle, vor, airport}));
    EXPECT_FALSE(harness->renderer(VOR).endedLayers.empty());
}

TEST_F(Map2DTest, TheElementPassYieldsAfterItsBudgetAndResumes) {
    make();
    frame();
    test::TestChart& chart = *harness->chart;
    for (int i = 0; i < 40; ++i) chart.add(i % 2 ? WAYPOINT : NDB, 9.0 + 0.005 * i, 48.52);
    ManualClock clock(1000);
    // Time now advances just when a test renderer draws or labels, 1 ms a call, which makes the
    // slices repeatable: 40 draws and 40 labels come to 80 ms.
    ScopedManualClock installed(clock);
    for (auto type : {WAYPOINT, NDB}) {
        harness->renderer(type).clock = &clock;
        harness->renderer(type).msPerDraw = 1;
    }
    map->beginElements(kMapView);
    int slices = 1;
    std::size_t previous = 0;
    auto calls = [&] {
        std::size_t n = 0;
        for (auto type : {WAYPOINT, NDB})
            n += harness->renderer(type).drawn.size() + harness->renderer(type).labelled.size();
        return n;
    };
    // Returns true once the pass is complete, and until then continues where the last slice
    // stopped. The budget is in seconds, so 0.005 is 5 ms. The final slice is not measured, as it
    // may be shorter.
    while (!map->drawElementsTimed(kMapView, 0.005)) {
        // A slice stops once more than its budget + 1 ms has passed: after 6 or 7 calls of 1 ms.
        const std::size_t n = calls() - previous;
        EXPECT_TRUE(n == 6 || n == 7) << n;
        previous = calls();
        ASSERT_LT(++slices, 100);
    }
    map->endElements(kMapView);
    EXPECT_EQ(harness->renderer(WAYPOINT).drawn.size() + harness->renderer(NDB).drawn.size(), 40u);
    EXPECT_EQ(harness->renderer(WAYPOINT).labelled.size() + harness->renderer(NDB).labelled.size(), 40u);
    // 80 calls at no more than 7 a slice need at least 11 full slices; the integer division rounds
    // 11.4 down.
    EXPECT_GE(slices, 80 / 7);
    // No element twice.
    std::vector<irr::s32> all;
    for (auto type : {WAYPOINT, NDB})
        for (const auto& d : harness->renderer(type).drawn) all.push_back(d.first);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

TEST_F(Map2DTest, LabelsOnlyUpToViewAreaFourAndWithDescriptions) {
    make();
    frame();
    harness->chart->add(NDB, 9.1, 48.52, "ABC");
    frame();
    EXPECT_EQ(harness->renderer(NDB).labelled.size(), 1u);
    while (map->getViewArea() <= 4) map->zoomOut();
    frame();
    // The renderers' records add up over frames: the count of labels stays at 1 while the draws
    // rise to 2, so the wide view still shows the element but no longer its label.
    EXPECT_EQ(harness->renderer(NDB).labelled.size(), 1u);
    EXPECT_EQ(harness->renderer(NDB).drawn.size(), 2u);
}

TEST_F(Map2DTest, AViewWhollyInsideALargeCustomAirspaceDoesNotCollectIt) {
    make();
    frame();
    // Three degrees square around the view: its outline lies far outside the view.
    const std::int32_t airspace =
        harness->chart->add(AIRSPACE, 9.1, 48.52, "big", {{7.6, 50.0}, {10.6, 50.0}, {10.6, 47.0}, {7.6, 47.0}});
    for (int i = 0; i < 3; ++i) map->zoomIn();
    frame();
    EXPECT_TRUE(harness->renderer(AIRSPACE).drawn.empty());
    // Once its edge is in view it is drawn.
    lookAt(7.6, 48.52);
    frame();
    ASSERT_FALSE(harness->renderer(AIRSPACE).drawn.empty());
    EXPECT_EQ(harness->renderer(AIRSPACE).drawn.front().first, airspace);
}

// ---- Selection ----

TEST_F(Map2DTest, HitsAreOrderedByDescendingKeyAndSelectNextStepsThroughThem) {
    make();
    frame();
    test::TestChart& chart = *harness->chart;
    // All three elements will lie on the same point under the cross, so the keys alone decide
    // their order: 102510, 102310, 399. They are added in another order.
    harness->renderer(WAYPOINT).selectionKey = 102310;
    harness->renderer(VOR).selectionKey = 102510;
    harness->renderer(OBSTRUCTION).selectionKey = 399;
    const Vector2d c = map->screenToGeo(vector2df(400, 300), kMapView);
    const std::int32_t waypoint = chart.add(WAYPOINT, c.X, c.Y);
    const std::int32_t vor = chart.add(VOR, c.X, c.Y);
    const std::int32_t obstacle = chart.add(OBSTRUCTION, c.X, c.Y);
    map->showControls();
    frame();
    EXPECT_EQ(map->getSelection(), (std::vector<std::int32_t>{vor, waypoint, obstacle}));
    EXPECT_EQ(map->getSelectedIndex(), vor);
    EXPECT_TRUE(map->getButton(Map2D::kSelectNext)->isVisible());
    EXPECT_EQ(harness->renderer(VOR).selectedDraws.back(), vor);
    // The steps go from the VOR to the waypoint to the obstacle. The choice has to survive the
    // next frame, and the third click wraps round to the first hit.
    map->onEvent(click(map->getButton(Map2D::kSelectNext)));
    map->onEvent(click(map->getButton(Map2D::kSelectNext)));
    frame();
    EXPECT_EQ(map->getSelectedIndex(), obstacle);
    map->onEvent(click(map->getButton(Map2D::kSelectNext)));
    frame();
    EXPECT_EQ(map->getSelectedIndex(), vor);
}

TEST_F(Map2DTest, TheHitQuerySurroundsTheCentreOnEverySide) {
    make();
    frame();
    // The centre on a corner of four half-degree leaves; one element just inside each of them.
    lookAt(9.0, 48.5);
    // At 0.75 degrees over 600 pixels, 0.002 degrees is under 2 pixels, so all four marks are well
    // within hit range. A query that left out one of the neighbouring leaves would lose its mark.
    const double d = 0.002;
    test::TestChart& chart = *harness->chart;
    std::vector<std::int32_t> placed;
    for (auto [dx, dy] : {std::pair{-d, d}, {d, d}, {d, -d}, {-d, -d}})
        placed.push_back(chart.add(MARK, 9.0 + dx, 48.5 + dy));
    map->showControls();
    frame();
    std::vector<std::int32_t> selection = map->getSelection();
    // The four marks have equal selection keys, so their order among themselves is not tested;
    // sorting makes the comparison independent of it.
    std::sort(selection.begin(), selection.end());
    EXPECT_EQ(selection, placed);
}

TEST_F(Map2DTest, NoHitsWhileTheControlsAreHidden) {
    make();
    frame();
    const Vector2d c = map->screenToGeo(vector2df(400, 300), kMapView);
    harness->chart->add(VOR, c.X, c.Y);
    frame();
    EXPECT_TRUE(map->getSelection().empty());
    EXPECT_EQ(map->getSelectedIndex(), -1);
}

// ---- Presets and settings ----

TEST_F(Map2DTest, PresetsSwitchLayersAndPresetZeroRestoresTheConfiguration) {
    settings.layers.marks = true;
    settings.layers.highIFR = true;
    make();
    struct Case {
        int preset;
        std::vector<int> on;
    } cases[] = {
        {1, {0, 2, 3, 4, 6, 8, 11}}, {2, {0, 2, 3, 8, 11}}, {3, {0, 2, 3, 8, 9, 14}}, {4, {0, 2, 3, 8, 10, 14}}};
    for (const Case& c : cases) {
        // Presets are applied one after another to the same map, and every flag is checked, on or
        // off, so a flag left over from the previous preset shows up.
        map->applyPreset(c.preset);
        MapLayerFlags flags = map->getLayerFlags();
        for (int i = 0; i < MapLayerFlags::kCount; ++i)
            EXPECT_EQ(flags.at(i), std::count(c.on.begin(), c.on.end(), i) == 1)
                << "preset " << c.preset << " flag " << i;
    }
    map->applyPreset(0);
    EXPECT_TRUE(map->getLayerFlags() == settings.layers);
    // A number without a preset must not leave the map with other layers than configured.
    map->applyPreset(9);
    EXPECT_TRUE(map->getLayerFlags() == settings.layers);
    EXPECT_TRUE(map->isRedrawRequested());
}

TEST(Map2DFactory, LoadsTheSectionAsTheDialogWritesIt) {
    test::AppFixture fixture;
    Map2DFactory factory(fixture.context.get());
    struct Case {
        const char* bgType;
        int kind;
    } cases[] = {{"none", 3},     {"ifr", 1}, {"low ifr", 1}, {"ifrh", 2},
                 {"high ifr", 2}, {"VFR", 0}, {"", 0},        {"vfr", 0}};
    for (const Case& c : cases) {
        IniFile ini;
        ini.setValue("Panel", "bgType", c.bgType);
        factory.load(ini, "Panel");
        EXPECT_EQ(factory.getSettings().backgroundKind, c.kind) << c.bgType;
    }
    IniFile ini;
    // Numbers are read as far as they go: 5x gives 5 and abc gives 0. A key with no value reads as
    // off.
    ini.parseText(
        "[Panel]\nmapElementSize = 0.07\nmaxElementDrawArea = 10000\nclosed =\nlowIFR = 1\nnoseLength = 5x\n"
        "planeSize = abc\nairspacesBelow = 4500\n");
    // The same factory has already loaded other sections, so a key missing here must be reset and
    // not keep an earlier value.
    factory.load(ini, "Panel");
    const Map2DSettings& s = factory.getSettings();
    EXPECT_DOUBLE_EQ(s.mapElementSize, 0.07);
    EXPECT_DOUBLE_EQ(s.maxElementDrawArea, 10000);
    EXPECT_FALSE(s.layers.closed);
    EXPECT_TRUE(s.layers.lowIFR);
    EXPECT_FALSE(s.layers.terrainEnable);  // missing: 0, not the constructor's value
    EXPECT_EQ(s.noseLength, 5);
    EXPECT_DOUBLE_EQ(s.planeSize, 0);
    EXPECT_EQ(s.airspacesBelow, 4500);
    EXPECT_EQ(Map2DFactory::getRows().size(), 25u);
    EXPECT_EQ(factory.getName(), "2D-Map");
    // The caller owns the created panel. It is declared after the factory it points back to, so it
    // is destroyed before it.
    std::unique_ptr<IPanel> panel(factory.createPanel());
    EXPECT_EQ(panel->getName(), "2D-Map");
    EXPECT_EQ(panel->factory, &factory);
}

// ---- Input ----

TEST_F(Map2DTest, DraggingPansAtHalfTheFingerSpeedAndATapRecentres) {
    make();
    frame();
    const double lonPerPixel = map->getSpans().X / kViewWidth, latPerPixel = map->getSpans().Y / kViewHeight;
    map->onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 300, 300, true));
    EXPECT_TRUE(map->areControlsShown());
    map->onEvent(mouse(irr::EMIE_MOUSE_MOVED, 250, 320, true));
    map->onEvent(mouse(irr::EMIE_MOUSE_MOVED, 200, 340, true));
    map->onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 200, 340, false));
    // The finger went 100 pixels left and 40 down, and the view moves the opposite way, east and
    // north, by half of that. In latitude this is 40 x 0.5 x 0.00125 = 0.025 degrees.
    EXPECT_NEAR(map->getPanOffset().X, 100 * 0.5 * lonPerPixel, 1e-9);
    EXPECT_NEAR(map->getPanOffset().Y, 40 * 0.5 * latPerPixel, 1e-9);
    // A short tap moves the tapped point to the centre.
    frame();
    // Taken after a frame, so that the position is read from the view as panned by the drag.
    const Vector2d tapped = map->screenToGeo(vector2df(500, 200), kMapView);
    map->onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 500, 200, true));
    map->onEvent(mouse(irr::EMIE_MOUSE_MOVED, 500, 200, true));
    map->onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 500, 200, false));
    frame();
    const Vector2d centre = map->screenToGeo(vector2df(400, 300), kMapView);
    EXPECT_NEAR(centre.X, tapped.X, 1e-9);
    EXPECT_NEAR(centre.Y, tapped.Y, 1e-9);
    // "Center" goes back to the aircraft.
    EXPECT_FALSE(map->onEvent(click(map->getButton(Map2D::kCenter))));
    EXPECT_EQ(map->getPanOffset(), Vector2d(0, 0));
}

TEST_F(Map2DTest, PressingInTheButtonColumnDoesNotDrag) {
    make();
    frame();
    // The column is min(0.15 x 800, 0.3 x 800) = 120 pixels wide.
    for (int x : {790, 300}) {
        // The column covers x from 680 to 800, so 790 starts inside it and 300 outside. The same
        // movement from both shows that the starting point decides whether a drag pans.
        map->onEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, x, 300, true));
        map->onEvent(mouse(irr::EMIE_MOUSE_MOVED, x - 10, 250, true));
        map->onEvent(mouse(irr::EMIE_MOUSE_MOVED, x - 20, 200, true));
        map->onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, x - 20, 200, false));
        if (x == 790) EXPECT_EQ(map->getPanOffset(), Vector2d(0, 0));
    }
    EXPECT_NE(map->getPanOffset(), Vector2d(0, 0));
}

TEST_F(Map2DTest, APinchZoomsAtHalfTheFingerRateAndStopsAtTheLimit) {
    make();
    frame();
    const double scale = map->getScale();
    // The fingers start 100 pixels apart and end 200 apart, a factor of 2. Half of that gain is
    // applied: 1 + (2 - 1) / 2 = 1.5.
    map->onTouch(0, Map2D::kTouchDown, {300, 300});
    map->onTouch(1, Map2D::kTouchDown, {400, 300});
    map->onTouch(1, Map2D::kTouchMoved, {500, 300});
    EXPECT_NEAR(map->getScale(), scale * 1.5, 1e-12);
    // Fingers far together: the view area would pass 200, so the last scale stays.
    double last = map->getScale();
    for (int x = 499; x > 300; x -= 1) {
        map->onTouch(1, Map2D::kTouchMoved, {x, 300});
        EXPECT_LE(map->getViewArea(), Map2D::kMaxViewArea);
        last = map->getScale();
    }
    EXPECT_GT(last, 0);
    // Placed while the pinch is still going on, to show that lifting a finger empties the label
    // cache and asks for a redraw.
    map->createLabel(3, "X", kMapView, 0, {0, 0}, 10, 10);
    map->onTouch(1, Map2D::kTouchUp, {301, 300});
    EXPECT_EQ(map->getLabel(3), nullptr);
    EXPECT_TRUE(map->isRedrawRequested());
}

TEST_F(Map2DTest, OptionsOkAppliesTheLayersUntilAPreset) {
    make();
    frame();
    map->showControls();
    map->onEvent(click(map->getButton(Map2D::kOptions)));
    irr::gui::IGUIWindow* window = map->getOptionsWindow();
    ASSERT_TRUE(window->isVisible());
    auto* marks = static_cast<irr::gui::IGUICheckBox*>(test::findByText(window, L"Marks (Flags)"));
    // The edit box is found by its present text, the nose length of 10, so this lookup depends on
    // that default. Clearing the text below must read as 0.
    auto* nose = test::findByText(window, L"10");
    ASSERT_NE(marks, nullptr);
    ASSERT_NE(nose, nullptr);
    marks->setChecked(true);
    nose->setText(L"");
    map->onEvent(click(test::findByText(window, L"Ok")));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(map->getLayerFlags().marks);
    EXPECT_EQ(map->getNoseLength(), 0);
    EXPECT_FALSE(map->areControlsShown());
    // The dialog changes the map's current flags but not its configuration, so preset 0 brings
    // back marks as configured, which is off.
    map->applyPreset(0);
    EXPECT_FALSE(map->getLayerFlags().marks);
}

}  // namespace
}  // namespace altivue
