#include "procedures/ProfileRequest.h"

#include <gtest/gtest.h>

#include <map>

#include "core/Clock.h"

namespace altivue {
namespace {

// A root cell over the world, two leaf cells split at 9 degrees east and one far away.
class FakeAirspaceSource : public IAirspaceSource {
public:
    struct Area {
        bool leaf;
        std::vector<std::int32_t> list;
        double west, east;
    };
    std::map<std::int32_t, Area> areas = {
        {0, {false, {1, 2, 3}, -180.0, 360.0}},
        {1, {true, {10, 11, 12, 13, 15}, 0.0, 9.0}},
        {2, {true, {12, 14, 16, 17}, 9.0, 18.0}},
        {3, {true, {99}, 50.0, 60.0}},
    };
    std::map<std::int32_t, AirspaceOutline> airspaces;
    std::vector<std::int32_t> others = {17};
    std::vector<std::int32_t> looked;

    bool getArea(std::int32_t area, bool& isLeaf, std::vector<std::int32_t>& list) override {
        const auto it = areas.find(area);
        if (it == areas.end()) return false;
        isLeaf = it->second.leaf;
        list = it->second.list;
        return true;
    }
    bool areaContains(std::int32_t area, double longitude, double) override {
        const Area& a = areas.at(area);
        return longitude >= a.west && longitude < a.east;
    }
    ElementKind getAirspace(std::int32_t element, AirspaceOutline& airspace) override {
        looked.push_back(element);
        if (std::find(others.begin(), others.end(), element) != others.end()) return kOther;
        const auto it = airspaces.find(element);
        if (it == airspaces.end()) return kMissing;
        airspace = it->second;
        return kAirspace;
    }
    bool isBlacklisted(const std::string& airspaceClass) override { return airspaceClass == "Q"; }
};

AirspaceOutline outline(std::vector<Vector2d> points, const std::string& cls = "D") {
    AirspaceOutline a;
    a.outline = std::move(points);
    a.airspaceClass = cls;
    a.west = a.east = a.outline.front().X;
    a.north = a.south = a.outline.front().Y;
    for (const Vector2d& p : a.outline) {
        a.west = std::min(a.west, p.X);
        a.east = std::max(a.east, p.X);
        a.north = std::max(a.north, p.Y);
        a.south = std::min(a.south, p.Y);
    }
    return a;
}

AirspaceOutline box(double west, double south, double east, double north, const std::string& cls = "D") {
    return outline({{west, south}, {east, south}, {east, north}, {west, north}}, cls);
}

// 21 samples along 47 degrees north from 8 to 10 degrees east.
ProfileRequest route() {
    ProfileRequest r(nullptr, 21, 0.0001, 151000.0);
    for (std::uint32_t i = 0; i < 21; ++i) {
        r.positions[i] = Vector2d(8.0 + 0.1 * i, 47.0);
    }
    return r;
}

FakeAirspaceSource chart() {
    FakeAirspaceSource c;
    c.airspaces[10] = box(7.9, 46.9, 8.25, 47.1);  // the route starts inside
    // Open to the south: the route passes through both arms.
    c.airspaces[11] = outline({{8.35, 46.9},
                               {8.45, 46.9},
                               {8.45, 47.05},
                               {8.65, 47.05},
                               {8.65, 46.9},
                               {8.75, 46.9},
                               {8.75, 47.2},
                               {8.35, 47.2}});
    c.airspaces[12] = box(8.85, 46.9, 8.95, 47.1, "TP");
    c.airspaces[13] = box(9.05, 46.9, 9.15, 47.1, "Q");
    c.airspaces[14] = box(9.75, 46.8, 10.5, 47.3);          // the route ends inside
    c.airspaces[16] = outline({{9.2, 46.9}, {9.3, 47.1}});  // no area
    return c;
}

void expectCrossings(const ProfileRequest& r) {
    ASSERT_EQ(r.crossings.size(), 4u);
    const ProfileRequest::Crossing want[] = {{10, 0, 3}, {11, 4, 5}, {11, 7, 8}, {14, 18, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.crossings[i].element, want[i].element) << i;
        EXPECT_EQ(r.crossings[i].firstInside, want[i].firstInside) << i;
        EXPECT_EQ(r.crossings[i].end, want[i].end) << i;
    }
}

TEST(ProfileRequest, AirspaceCrossingsAlongTheRoute) {
    FakeAirspaceSource c = chart();
    ProfileRequest r = route();
    EXPECT_FALSE(r.isScanStartedOrLonger(200000.0));
    r.startAirspaceScan(c);
    EXPECT_TRUE(r.isScanStartedOrLonger(200000.0));
    EXPECT_EQ(r.candidates, (std::vector<std::int32_t>{1, 2}));  // the far leaf holds no sample
    EXPECT_TRUE(r.continueAirspaceScan(c, 10.0));
    EXPECT_TRUE(r.scanDone);
    expectCrossings(r);
    // Element 12 lies in both leaves and is looked at once; the far leaf's element never.
    EXPECT_EQ(std::count(c.looked.begin(), c.looked.end(), 12), 1);
    EXPECT_EQ(std::count(c.looked.begin(), c.looked.end(), 99), 0);
    EXPECT_TRUE(r.continueAirspaceScan(c, 10.0));
    r.releaseScanData();
    EXPECT_TRUE(r.candidates.empty());
    EXPECT_TRUE(r.seen.empty());
    EXPECT_EQ(r.polygon.capacity(), 0u);
    EXPECT_TRUE(r.scanDone);
    EXPECT_TRUE(r.scanStarted);
    EXPECT_EQ(r.crossings.size(), 4u);
}

TEST(ProfileRequest, UsedUpBudgetResumesWithTheNextElement) {
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    FakeAirspaceSource c = chart();
    ProfileRequest r = route();
    r.startAirspaceScan(c);
    // Every examined element ends the slice: 10, 11, 12, 13, then 12 again (already seen), 14 and 17; the
    // missing 15 and the degenerate 16 are passed over without a check.
    int slices = 0;
    while (!r.continueAirspaceScan(c, -1.0)) {
        ASSERT_LT(++slices, 20);
    }
    EXPECT_EQ(slices, 7);
    expectCrossings(r);
}

TEST(ProfileRequest, ZeroBudgetOnTheWallClockCompletes) {
    FakeAirspaceSource c = chart();
    ProfileRequest r = route();
    r.startAirspaceScan(c);
    int slices = 0;
    while (!r.continueAirspaceScan(c, 0.0)) {
        ASSERT_LT(++slices, 20);
    }
    expectCrossings(r);
}

TEST(ProfileRequest, LongRoutesAskForTheScanAtOnce) {
    ProfileRequest r(nullptr, 2, 1.0, 450000.0);
    EXPECT_TRUE(r.isScanStartedOrLonger(400000.0));
    EXPECT_FALSE(r.isScanStartedOrLonger(450000.0));
}

class RampTerrain : public ITerrainHeightSource {
public:
    float heightAt(double longitude, double, double density) override {
        densities.push_back(density);
        return static_cast<float>((longitude - 9.0) * 1000.0);
    }
    std::vector<double> densities;
};

TEST(ProfileRequest, TerrainHeightsAndTheirRange) {
    ProfileRequest r = route();
    EXPECT_EQ(r.maxTerrain, -10000.0f);
    EXPECT_EQ(r.minTerrain, 10000.0f);
    RampTerrain terrain;
    r.fillTerrain(terrain);
    EXPECT_FLOAT_EQ(r.terrain[0], -1000.0f);
    EXPECT_FLOAT_EQ(r.terrain[20], 1000.0f);
    EXPECT_FLOAT_EQ(r.minTerrain, -1000.0f);
    EXPECT_FLOAT_EQ(r.maxTerrain, 1000.0f);
    ASSERT_EQ(terrain.densities.size(), 21u);
    EXPECT_DOUBLE_EQ(terrain.densities[0], 10000.0);
}

TEST(PointInPolygon, ConvexAndConcaveOutlines) {
    const std::vector<Vector2d> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<Vector2d> notch = {{0, 0},   {100, 0}, {100, 100}, {60, 100},
                                         {60, 40}, {40, 40}, {40, 100},  {0, 100}};
    const Vector2d a(0, 100), b(100, 0);
    struct Case {
        const std::vector<Vector2d>* polygon;
        Vector2d point;
        bool inside;
    };
    const Case cases[] = {
        {&square, {50, 50}, true},   {&square, {1, 99}, true}, {&square, {150, 50}, false}, {&square, {-1, 50}, false},
        {&square, {50, 101}, false}, {&notch, {20, 80}, true}, {&notch, {50, 80}, false},   {&notch, {50, 20}, true},
        {&notch, {80, 90}, true},    {&notch, {50, 39}, true}, {&notch, {50, 41}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointInPolygon(*c.polygon, c.point, a, b, 6), c.inside) << c.point.X << "," << c.point.Y;
        // Clockwise outlines answer the same.
        std::vector<Vector2d> reversed(c.polygon->rbegin(), c.polygon->rend());
        EXPECT_EQ(pointInPolygon(reversed, c.point, a, b, 6), c.inside) << c.point.X << "," << c.point.Y;
    }
    EXPECT_FALSE(pointInPolygon({{0, 0}, {100, 0}}, {50, 0}, a, b, 6));
    EXPECT_FALSE(pointInPolygon(square, {50, 50}, a, b, 0));
}

}  // namespace
}  // namespace altivue

namespace altivue {
namespace {

// One ray, from inside through a vertex of the outline: the two edges that meet there are hit at one point and
// count as one crossing, also where the outline closes.
TEST(PointInPolygon, CrossingThroughAVertexCountsOnce) {
    const Vector2d a(0, 20), b(20, 0);
    const Vector2d s(10, 10);
    // The single ray leaves through the point twice the bounding diagonal out from the last vertex (0, 20),
    // along the normal of the closing edge.
    const Vector2d q(std::sqrt(800.0), 20.0);
    const Vector2d v = s + (q - s) * ((20.0 - s.X) / (q.X - s.X));
    const std::vector<Vector2d> outline = {{0, 0}, {20, 0}, v, {20, 20}, {0, 20}};
    EXPECT_TRUE(pointInPolygon(outline, s, a, b, 1));
    // Where the outline closes: with corners 25 apart the single ray runs from the closing edge (20, 0) ->
    // (20, 5) 25 west to (-5, 0). From (25, 6) it enters exactly through the first vertex (20, 5), hitting the
    // closing and the first edge there, and leaves through the west side: two crossings, outside.
    const std::vector<Vector2d> closing = {{20, 5}, {20, 20}, {0, 20}, {0, 0}, {20, 0}};
    EXPECT_FALSE(pointInPolygon(closing, {25, 6}, {0, 0}, {15, 20}, 1));
    EXPECT_TRUE(pointInPolygon(closing, {15, 6}, {0, 0}, {15, 20}, 1));
}

}  // namespace
}  // namespace altivue
