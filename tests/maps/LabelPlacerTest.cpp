// The label placing worker: the boxes it places against the ones placed on the calling thread in the same
// order, and what a reset drops.

#include "maps/LabelPlacer.h"
#include "tests/maps/Map2DTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace altivue {
namespace {

using test::metreBox;

// Whether two placed boxes overlap by more than the 2.5 m a placement ignores (corners in degrees, east of 0
// and away from the date line; one degree of latitude is 111 km, of longitude at 48 N about 74 km).
bool overlap(const LabelBox& a, const LabelBox& b) {
    constexpr double kLon = 2.5 / 74000, kLat = 2.5 / 111000;
    return a.getTopLeft().X + kLon < b.getBottomRight().X && b.getTopLeft().X + kLon < a.getBottomRight().X &&
           a.getBottomRight().Y + kLat < b.getTopLeft().Y && b.getBottomRight().Y + kLat < a.getTopLeft().Y;
}

// Labels scattered over an area, or (areaSouth 0) a row of labels 100 m wide every 90 m, each overlapping the
// one before it, which one placement pass sets apart.
struct Crowd {
    const char* name;
    int count;
    double areaEast, areaSouth;  // metres
};

std::vector<LabelPlacer::Request> requestsOf(const Crowd& crowd) {
    std::vector<LabelPlacer::Request> requests;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> east(0, crowd.areaEast), south(0, crowd.areaSouth), size(40, 160);
    for (int n = 0; n < crowd.count; ++n) {
        const bool row = crowd.areaSouth == 0;
        const double x = row ? 90.0 * n : east(random);
        const double y = row ? 0.0 : south(random);
        const double width = row ? 100.0 : size(random);
        const auto box = metreBox(x, y, width, 30);
        requests.push_back({(n * 7919) % 5000 - 2500, box.first, box.second});
    }
    return requests;
}

// The worker answers every request with the box placing them one by one in the same order gives, bit for
// bit: a row of labels that one pass sets apart, a crowd, and a crowd far beyond what a pass can sort
// out. Requests come in batches of several sizes while the worker places, and an element asked for again is
// answered with its box, not placed anew.
TEST(LabelPlacer, PlacesTheBoxesThatPlacingInTheSameOrderGives) {
    for (const Crowd& crowd :
         {Crowd{"row", 40, 3600, 0}, Crowd{"crowd", 600, 2000, 800}, Crowd{"pile", 1500, 400, 200}}) {
        SCOPED_TRACE(crowd.name);
        const std::vector<LabelPlacer::Request> requests = requestsOf(crowd);
        LabelCache reference;
        reference.setCapacity(crowd.count);
        for (const LabelPlacer::Request& r : requests) reference.place(r.element, 1, r.first, r.second, 1);

        LabelPlacer placer;
        placer.setCapacity(crowd.count);
        std::size_t at = 0;
        std::uint64_t last = 0;
        for (std::size_t batch = 1; at < requests.size(); batch = batch * 3 + 1) {
            std::vector<LabelPlacer::Request> part(requests.begin() + at,
                                                   requests.begin() + std::min(requests.size(), at + batch));
            at += part.size();
            // Asked again, as when the display's copy was dropped: the first of the batch.
            part.push_back(part.front());
            part.back().first.X += 0.01;
            last = placer.request(part);
        }
        ASSERT_TRUE(placer.placeThrough(last, 30.0));
        std::vector<std::pair<std::int32_t, LabelBox>> placed;
        placer.takePlaced(placed);
        std::map<std::int32_t, const LabelBox*> boxes;
        for (const auto& [element, box] : placed) {
            const LabelBox* expected = reference.peek(element);
            ASSERT_NE(expected, nullptr) << element;
            ASSERT_EQ(box.getTopLeft().X, expected->getTopLeft().X) << element;
            ASSERT_EQ(box.getTopLeft().Y, expected->getTopLeft().Y) << element;
            ASSERT_EQ(box.getBottomRight().X, expected->getBottomRight().X) << element;
            ASSERT_EQ(box.getBottomRight().Y, expected->getBottomRight().Y) << element;
            boxes[element] = &box;
        }
        EXPECT_EQ(static_cast<std::int32_t>(boxes.size()), reference.getCount());
        int overlaps = 0;
        for (auto a = boxes.begin(); a != boxes.end(); ++a)
            for (auto b = std::next(a); b != boxes.end(); ++b) overlaps += overlap(*a->second, *b->second);
        if (crowd.areaSouth == 0) EXPECT_EQ(overlaps, 0);
    }
}

// A reset (a zoom) drops the boxes placed and the requests not placed yet; what was asked before counts as
// answered, and the next requests are placed off none of the dropped boxes.
TEST(LabelPlacer, AResetDropsTheBoxesAndTheRequestsBeforeIt) {
    LabelPlacer placer(false);
    const auto box = metreBox(0, 0, 100, 30);
    placer.request({{1, box.first, box.second}});
    placer.placePending();
    const std::uint64_t asked = placer.request({{2, box.first, box.second}});
    EXPECT_FALSE(placer.placeThrough(asked, 0));
    placer.reset();
    EXPECT_TRUE(placer.placeThrough(asked, 0));
    placer.placePending();
    std::vector<std::pair<std::int32_t, LabelBox>> placed;
    placer.takePlaced(placed);
    EXPECT_TRUE(placed.empty());
    // At the same place as the dropped box 1: not pushed off it.
    const std::uint64_t next = placer.request({{3, box.first, box.second}});
    placer.placePending();
    EXPECT_TRUE(placer.placeThrough(next, 0));
    placer.takePlaced(placed);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].first, 3);
    EXPECT_EQ(placed[0].second.getTopLeft().X, box.first.X);
    EXPECT_EQ(placed[0].second.getTopLeft().Y, box.first.Y);
}

// A caller that needs boxes the worker has not come to (a busy machine leaves it waiting for a core) places
// them itself, in the same order: here there is no worker at all.
TEST(LabelPlacer, TheCallerPlacesWhatTheWorkerHasNotTaken) {
    LabelPlacer placer(false);
    const std::vector<LabelPlacer::Request> requests = requestsOf(Crowd{"crowd", 300, 1000, 400});
    LabelCache reference;
    for (const LabelPlacer::Request& r : requests) reference.place(r.element, 1, r.first, r.second, 1);
    const std::uint64_t last = placer.request(requests);
    ASSERT_TRUE(placer.placeThrough(last, 30.0));
    std::vector<std::pair<std::int32_t, LabelBox>> placed;
    placer.takePlaced(placed);
    ASSERT_EQ(placed.size(), requests.size());
    for (const auto& [element, box] : placed) {
        const LabelBox* expected = reference.peek(element);
        ASSERT_NE(expected, nullptr) << element;
        EXPECT_EQ(box.getTopLeft().X, expected->getTopLeft().X) << element;
        EXPECT_EQ(box.getTopLeft().Y, expected->getTopLeft().Y) << element;
    }
}

// A worker that lags behind places each request with the cache's capacity of the time it was asked for: a
// capacity raised afterwards (the display thread's next tile) must not keep boxes that placing in order dropped.
TEST(LabelPlacer, ARequestKeepsTheCapacityItWasAskedWith) {
    LabelPlacer placer(false);
    const std::vector<LabelPlacer::Request> requests = requestsOf(Crowd{"pile", 1500, 400, 200});
    LabelCache reference;
    std::map<std::int32_t, LabelBox> expected;
    for (const LabelPlacer::Request& r : requests)
        expected.insert_or_assign(r.element, *reference.place(r.element, 1, r.first, r.second, 1));
    const std::uint64_t last = placer.request(requests);
    placer.setCapacity(4 * LabelCache::kCapacity);
    ASSERT_TRUE(placer.placeThrough(last, 30.0));
    std::vector<std::pair<std::int32_t, LabelBox>> placed;
    placer.takePlaced(placed);
    ASSERT_EQ(placed.size(), requests.size());
    int moved = 0;
    std::map<std::int32_t, LabelBox> answered;
    for (const auto& [element, box] : placed) answered.insert_or_assign(element, box);
    for (const auto& [element, box] : answered)
        moved += box.getTopLeft().X != expected.at(element).getTopLeft().X ||
                 box.getTopLeft().Y != expected.at(element).getTopLeft().Y;
    EXPECT_EQ(moved, 0);
}

}  // namespace
}  // namespace altivue
