// The cover mask of a tile against a plain grid of pixels: areas across its 64-pixel words and its edges.

#include "maps/TileCover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace altivue {
namespace {

using irr::core::recti;

TEST(CoverMask, AnswersAsAGridOfPixelsWould) {
    constexpr irr::s32 kWidth = 150, kHeight = 40;
    std::mt19937 random(5);
    std::uniform_int_distribution<irr::s32> x(-10, kWidth + 10), y(-5, kHeight + 5), side(0, 90);
    const auto area = [&] {
        const irr::s32 left = x(random), top = y(random);
        return recti{left, top, left + side(random), top + side(random) / 8};
    };
    for (int round = 0; round < 20; ++round) {
        CoverMask mask;
        mask.reset(kWidth, kHeight);
        std::vector<bool> grid(kWidth * kHeight, false);
        // Whether every pixel of the area on the grid is set; with `set`, sets them.
        const auto onGrid = [&](const recti& r, bool set) {
            bool all = true;
            for (irr::s32 j = std::max(0, r.UpperLeftCorner.Y); j < std::min(kHeight, r.LowerRightCorner.Y); ++j)
                for (irr::s32 i = std::max(0, r.UpperLeftCorner.X); i < std::min(kWidth, r.LowerRightCorner.X); ++i) {
                    if (set) grid[j * kWidth + i] = true;
                    all = all && grid[j * kWidth + i];
                }
            return all;
        };
        for (int step = 0; step < 40; ++step) {
            const recti covered = area();
            mask.cover(covered);
            onGrid(covered, true);
            for (int probe = 0; probe < 20; ++probe) {
                const recti asked = area();
                ASSERT_EQ(mask.covers(asked), onGrid(asked, false))
                    << "round " << round << " step " << step << ": " << asked.UpperLeftCorner.X << ","
                    << asked.UpperLeftCorner.Y << " to " << asked.LowerRightCorner.X << "," << asked.LowerRightCorner.Y;
            }
        }
    }
}

}  // namespace
}  // namespace altivue
