// The elements within a range, from the chart's elements filed by position.

#include "maps/ElementGrid.h"

#include "tests/maps/CachingChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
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
    for (int i = 0; i < 3000; ++i) {
        const double x = lon(random), y = lat(random);
        chart.add(i % 2 ? NDB : WAYPOINT, x, y);
    }
    for (int i = 0; i < 500; ++i) {
        const double x = dateLine(random), y = dateLine(random);
        chart.add(VOR, 180 + x, 10 + y);
    }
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

TEST(ElementGrid, VisitsKeptElementsWhileTheChartDeletesNone) {
    test::CachingChart chart(2000);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> lon(8, 10), lat(47, 49);
    for (int i = 0; i < 1000; ++i) {
        const double x = lon(random), y = lat(random);
        chart.add(NDB, x, y, std::to_string(i));
    }
    ElementGrid grid;
    grid.build(chart);
    chart.cache.clear();
    // A range moving east, elements read elsewhere (missing from the cache, which deletes none), and the cache
    // shrunk as on low memory.
    const struct {
        double west;
        int readElsewhere;  // elements read from the far end of the chart
        int shrinkTo;       // the cache's size for a moment; 0: as it is
    } steps[] = {{8.5, 0, 0}, {8.5, 0, 0}, {8.6, 0, 0}, {8.6, 0, 0}, {8.7, 40, 0}, {8.7, 0, 30}, {8.7, 0, 0}};
    std::set<std::int32_t> kept;  // indices whose lookups stand: visited since the cache last deleted
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        const auto& step = steps[s];
        for (int i = 0; i < step.readElsewhere; ++i) chart.getElement(999 - i);
        if (step.shrinkTo) {
            chart.cache.setCapacity(step.shrinkTo);
            chart.cache.shrinkToCapacity();
            chart.cache.setCapacity(2000);
            kept.clear();
        }
        const long lookups = chart.lookups;
        std::vector<std::int32_t> visited, expected;
        grid.visit(step.west, 48.5, step.west + 0.5, 48.0, chart, [&](std::int32_t index, IChartElement* e) {
            visited.push_back(index);
            // The element handed over is the live one of its index (a deleted one fails here or under ASan).
            EXPECT_EQ(e, chart.cache.peek(index)) << "step " << s << ", index " << index;
            EXPECT_EQ(e->getDisplayName(false, false), std::to_string(index));
        });
        grid.query(step.west, 48.5, step.west + 0.5, 48.0, expected);
        EXPECT_EQ(visited, expected) << "step " << s;
        ASSERT_GT(visited.size(), 20u);
        long fresh = 0;
        for (const std::int32_t index : visited) fresh += kept.insert(index).second ? 1 : 0;
        EXPECT_EQ(chart.lookups - lookups, fresh) << "step " << s;
    }
}
