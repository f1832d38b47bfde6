// Which labels a crowded map leaves out: by cell, by rank, the same whichever pass meets a cell first.

#include "maps/LabelDensity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

using namespace altivue;

namespace {

// A zoom of 1/1000 degree a pixel each way, from 9 E 48 N.
constexpr double kDegreesPerPixel = 0.001;
constexpr double kPlate = 50 * 22;  // a short name's plate in pixels

std::vector<LabelDensity::Candidate> spread(int count, double widthPixels, double heightPixels, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(0, widthPixels), y(0, heightPixels);
    std::vector<LabelDensity::Candidate> labels;
    for (int i = 0; i < count; ++i)
        labels.push_back({i, Vector2d{9 + x(random) * kDegreesPerPixel, 48 + y(random) * kDegreesPerPixel},
                          102310 + 100 * (i % 3), kPlate});
    return labels;
}

std::set<std::int32_t> droppedOf(const LabelDensity& density, const std::vector<LabelDensity::Candidate>& labels) {
    std::set<std::int32_t> dropped;
    for (const LabelDensity::Candidate& label : labels)
        if (density.isDropped(label.element)) dropped.insert(label.element);
    return dropped;
}

// Each pass adds the labels within its square of `side` pixels (and those of the cells it touches, as a tile
// pass grown to whole cells does), in its own order; the squares are met in the given order.
std::set<std::int32_t> placeByPasses(const std::vector<LabelDensity::Candidate>& labels, double side, unsigned seed) {
    LabelDensity density;
    density.setScale(Vector2d(kDegreesPerPixel, kDegreesPerPixel));
    std::vector<std::pair<int, int>> squares;
    const int count = static_cast<int>(std::ceil(1024 / side));  // squares a side over the labels
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) squares.emplace_back(i, j);
    std::mt19937 random(seed);
    std::shuffle(squares.begin(), squares.end(), random);
    for (const auto& [i, j] : squares) {
        double west = 9 + i * side * kDegreesPerPixel, east = west + side * kDegreesPerPixel;
        double south = 48 + j * side * kDegreesPerPixel, north = south + side * kDegreesPerPixel;
        density.growToCells(west, north, east, south);
        std::vector<LabelDensity::Candidate> pass;
        for (const LabelDensity::Candidate& label : labels)
            if (label.position.X >= west && label.position.X < east && label.position.Y >= south &&
                label.position.Y < north)
                pass.push_back(label);
        std::shuffle(pass.begin(), pass.end(), random);
        for (const LabelDensity::Candidate& label : pass) density.add(label);
        density.decide();
    }
    return droppedOf(density, labels);
}

}  // namespace

TEST(LabelDensity, AnUnclutteredViewKeepsEveryLabel) {
    // 50 names over a view of 1024 x 768 pixels, several seeds: none is left out.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        LabelDensity density;
        density.setScale(Vector2d(kDegreesPerPixel, kDegreesPerPixel));
        const std::vector<LabelDensity::Candidate> labels = spread(50, 1024, 768, seed);
        for (const LabelDensity::Candidate& label : labels) density.add(label);
        density.decide();
        EXPECT_EQ(density.getDroppedCount(), 0u) << "seed " << seed;
    }
}

TEST(LabelDensity, ACrowdedCellKeepsItsBestLabelsUpToHalfItsArea) {
    LabelDensity density;
    density.setScale(Vector2d(kDegreesPerPixel, kDegreesPerPixel));
    const std::vector<LabelDensity::Candidate> labels = spread(20000, 1024, 768, 5);
    for (const LabelDensity::Candidate& label : labels) density.add(label);
    density.decide();
    // By cell (the lattice starts at whole multiples of the cell's degrees): the kept labels' plates fill
    // at most half of it, and none left out outranks one kept.
    const double cell = LabelDensity::kCellPixels * kDegreesPerPixel;
    std::map<std::pair<int, int>, std::vector<const LabelDensity::Candidate*>> cells;
    for (const LabelDensity::Candidate& label : labels)
        cells[{static_cast<int>(std::floor(label.position.X / cell)),
               static_cast<int>(std::floor(label.position.Y / cell))}]
            .push_back(&label);
    std::size_t kept = 0;
    for (const auto& [key, members] : cells) {
        double area = 0;
        const LabelDensity::Candidate* worstKept = nullptr;
        const LabelDensity::Candidate* bestDropped = nullptr;
        const auto before = [](const LabelDensity::Candidate* a, const LabelDensity::Candidate* b) {
            return a->rank != b->rank ? a->rank > b->rank : a->element < b->element;
        };
        for (const LabelDensity::Candidate* label : members) {
            if (density.isDropped(label->element)) {
                if (!bestDropped || before(label, bestDropped)) bestDropped = label;
            } else {
                area += label->area;
                ++kept;
                if (!worstKept || before(worstKept, label)) worstKept = label;
            }
        }
        ASSERT_NE(worstKept, nullptr) << "a cell keeps its best label";
        EXPECT_LE(area, LabelDensity::kFill * LabelDensity::kCellPixels * LabelDensity::kCellPixels);
        if (bestDropped) EXPECT_TRUE(before(worstKept, bestDropped));
    }
    // Up to 29 short names a cell of the 4 x 3 to 5 x 4 cells the view touches.
    EXPECT_GE(kept, 28u * 4 * 3);
    EXPECT_LE(kept, 30u * 5 * 4);
}

TEST(LabelDensity, TheSameLabelsWhicheverPassMeetsACellFirst) {
    // Passes of 256 and of 200 pixels (not on the cells' lattice), met in different orders.
    const std::vector<LabelDensity::Candidate> labels = spread(6000, 1024, 1024, 9);
    const std::set<std::int32_t> reference = placeByPasses(labels, 256, 1);
    EXPECT_GT(reference.size(), 3000u);
    for (unsigned seed : {2u, 3u}) EXPECT_EQ(placeByPasses(labels, 256, seed), reference) << "seed " << seed;
    EXPECT_EQ(placeByPasses(labels, 200, 4), reference);
}

TEST(LabelDensity, ALabelThatWouldOverfillItsCellIsKeptOnlyAsItsBest) {
    LabelDensity density;
    density.setScale(Vector2d(kDegreesPerPixel, kDegreesPerPixel));
    const double huge = LabelDensity::kCellPixels * LabelDensity::kCellPixels;  // more than the cell allows
    density.add({7, Vector2d(9.01, 48.01), 102210, huge});
    density.add({8, Vector2d(9.02, 48.02), 102310, kPlate});
    density.add({9, Vector2d(9.51, 48.51), 102210, huge});  // alone in its cell
    density.decide();
    // The waypoint outranks the airport and fills little; the airport's name would overfill the cell.
    EXPECT_FALSE(density.isDropped(8));
    EXPECT_TRUE(density.isDropped(7));
    EXPECT_FALSE(density.isDropped(9));
    // A later pass does not decide a decided cell again.
    density.add({10, Vector2d(9.015, 48.015), 102510, kPlate});
    density.decide();
    EXPECT_FALSE(density.isDropped(10));
    EXPECT_TRUE(density.isDropped(7));
}
