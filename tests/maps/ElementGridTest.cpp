// The elements within a range, from the chart's elements filed by position.

#include "maps/ElementGrid.h"

#include "tests/maps/Map2DTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace altivue;

namespace {

bool within(double longitude, double latitude, double west, double north, double east, double south) {
    double w = std::fmod(west + 360, 360), e = std::fmod(east + 360, 360), p = std::fmod(longitude + 360, 360);
    while (e < w) e += 360;
    while (p < w) p += 360;
    return p <= e && latitude >= south && latitude <= north;
}

}  // namespace

TEST(ElementGrid, FindsTheElementsWithinARangeAndNoOthers) {
    test::TestChart chart;
    std::mt19937 random(3);
    // Around 9 E 48 N, and across the antimeridian.
    std::uniform_real_distribution<double> lon(8, 10), lat(47, 49), dateLine(-0.5, 0.5);
    for (int i = 0; i < 3000; ++i) chart.add(i % 2 ? NDB : WAYPOINT, lon(random), lat(random));
    for (int i = 0; i < 500; ++i) chart.add(VOR, 180 + dateLine(random), 10 + dateLine(random));
    ElementGrid grid;
    grid.build(chart);
    EXPECT_EQ(grid.getCount(), chart.elements.size());
    struct Range {
        double west, north, east, south;
    };
    for (const Range& r : {Range{8.9, 48.2, 9.6, 47.75}, Range{7, 50, 11, 46}, Range{9.013, 48.017, 9.027, 48.01},
                           Range{179.8, 10.2, -179.9, 9.9}, Range{179.8, 10.2, 180.2, 9.9}}) {
        const long lookups = chart.lookups;
        std::vector<std::int32_t> found;
        grid.query(r.west, r.north, r.east, r.south, found);
        EXPECT_EQ(chart.lookups, lookups) << "the query reads no element";
        std::vector<std::int32_t> expected;
        for (std::size_t i = 0; i < chart.elements.size(); ++i) {
            const Vector2d p = chart.elements[i]->position;
            if (within(p.X, p.Y, r.west, r.north, r.east, r.south)) expected.push_back(static_cast<std::int32_t>(i));
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << r.west << " " << r.north << " " << r.east << " " << r.south;
    }
}

TEST(ElementGrid, IsBuiltAgainOnceTheDataChanged) {
    test::TestChart chart;
    chart.add(NDB, 9.0, 48.0);
    ElementGrid grid;
    EXPECT_FALSE(grid.isCurrent(&chart));
    grid.build(chart);
    EXPECT_TRUE(grid.isCurrent(&chart));
    test::TestChart other;
    EXPECT_FALSE(grid.isCurrent(&other));
    chart.add(VOR, 9.01, 48.01);
    grid.markStale();
    EXPECT_FALSE(grid.isCurrent(&chart));
    grid.build(chart);
    std::vector<std::int32_t> found;
    grid.query(8.9, 48.1, 9.1, 47.9, found);
    EXPECT_EQ(found.size(), 2u);
}
