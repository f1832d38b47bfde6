// Element pointers kept between the stages of a pass, asked of the chart again once its cache deleted any.

#include "maps/ElementMemo.h"

#include "tests/maps/CachingChart.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <set>
#include <string>

using namespace altivue;

TEST(ElementMemo, HandsOutTheLiveElementAndAsksOnlyAfterTheCacheDeleted) {
    test::CachingChart chart(100);
    for (int i = 0; i < 300; ++i) chart.add(NDB, 9 + i * 0.001, 48, std::to_string(i));
    ElementMemo memo;
    // Lookups of a pass (a run of indices, each twice), elements read elsewhere in between (within the cache's
    // capacity, then beyond it: the cache deletes others), and the cache cleared.
    const struct {
        int first, count;
        int readElsewhere;  // elements read from the chart's far end before the lookups
        bool cleared;
    } steps[] = {{0, 50, 0, false},   {0, 50, 0, false}, {25, 50, 0, false}, {25, 50, 10, false},
                 {25, 50, 40, false}, {0, 20, 0, true},  {0, 20, 0, false}};
    std::set<std::int32_t> kept;  // indices whose lookups stand: looked up since the cache last deleted
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        const auto& step = steps[s];
        const std::uint64_t before = chart.getElementGeneration();
        for (int i = 0; i < step.readElsewhere; ++i) chart.getElement(299 - i);
        if (step.cleared) chart.cache.clear();
        if (chart.getElementGeneration() != before) kept.clear();
        const long lookups = chart.lookups;
        long fresh = 0;
        for (int i = step.first; i < step.first + step.count; ++i) {
            fresh += kept.insert(i).second ? 1 : 0;
            IChartElement* e = memo.get(chart, i);
            // The live element of its index (a deleted one fails here or under ASan).
            ASSERT_EQ(e, chart.cache.peek(i)) << "step " << s << ", index " << i;
            EXPECT_EQ(e->getDisplayName(false, false), std::to_string(i));
            EXPECT_EQ(memo.get(chart, i), e) << "asked again in the same pass";
        }
        EXPECT_EQ(chart.lookups - lookups, fresh) << "step " << s;
    }
    // Indices that share a slot (1 << 15 apart; the second past the chart's end, which answers null).
    EXPECT_EQ(memo.get(chart, 3 + (1 << 15)), nullptr);
    EXPECT_EQ(memo.get(chart, 3), chart.cache.peek(3));
    EXPECT_EQ(memo.get(chart, 3)->getDisplayName(false, false), "3");
}

TEST(ElementMemo, AsksAChartWithoutGenerationsEveryTime) {
    test::TestChart chart;
    chart.add(VOR, 9, 48);
    ElementMemo memo;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(memo.get(chart, 0), chart.getElement(0));
    EXPECT_EQ(chart.lookups, 6);
    // Another chart: its own elements, whatever the slots held.
    test::CachingChart other(10);
    other.add(NDB, 1, 2, "other");
    EXPECT_EQ(memo.get(other, 0)->getDisplayName(false, false), "other");
}
