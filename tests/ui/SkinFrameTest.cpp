// Cutting nine-part frames, on the null driver.

#include "tests/support/DrawingSupport.h"
#include "ui/SkinFrame.h"

using namespace irr;

namespace altivue {
namespace {

// The result is strictly greater than n, so an exact power still doubles: 16 gives 32 and 64 gives
// 128, while 51 stops at 64.
TEST(SkinFrameCutTest, PiecesGrowToTheNextPowerOfTwoAbove) {
    const std::pair<s32, u32> cases[] = {{1, 2}, {12, 16}, {16, 32}, {51, 64}, {64, 128}, {102, 128}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(powerOfTwoAbove(n), expected) << n;
}

TEST(SkinFrameCutTest, ResamplingWeighsNeighboursByInverseSquaredDistance) {
    test::DeviceHolder device(test::createTestDevice(video::EDT_NULL));
    video::IVideoDriver* driver = device->getVideoDriver();
    // Red channel 0, 100 / 200, 40; alpha opaque.
    video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(2, 2));
    image->setPixel(0, 0, video::SColor(255, 0, 0, 0));
    image->setPixel(1, 0, video::SColor(255, 100, 0, 0));
    image->setPixel(0, 1, video::SColor(255, 200, 0, 0));
    image->setPixel(1, 1, video::SColor(255, 40, 0, 0));
    // Both sides are 2, an exact power, so each grows to 4 and one output pixel steps 2 / 4 = 0.5
    // source pixels.
    video::IImage* out = resamplePiece(driver, image, core::recti(0, 0, 2, 2));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getDimension(), core::dimension2du(4, 4));
    struct Sample {
        u32 i, j, red;
    };
    // (i, j) samples the source at (i / 2, j / 2); hand-computed weights 1/d^2.
    const Sample samples[] = {
        {0, 0, 0},    // on (0, 0)
        {2, 0, 100},  // on (1, 0)
        {0, 2, 200},  // on (0, 1)
        {1, 1, 85},   // the middle: all four alike, (0 + 100 + 200 + 40) / 4
        {1, 0, 62},   // (0.5, 0): weights 4, 4, 0.8, 0.8 -> 592 / 9.6 = 61.7
        {3, 0, 90},   // (1.5, 0) at the border: (1, 0) twice and (1, 1) twice -> 864 / 9.6
        {3, 3, 40},   // (1.5, 1.5): all four neighbours are the corner pixel
    };
    // Where a sample falls on a source pixel, as at (2, 0), the distance is zero and 1/d^2 has no
    // finite value; that pixel's own red is expected. Elsewhere the mean is rounded, not cut: 61.7
    // must come out as 62.
    for (const Sample& s : samples) {
        EXPECT_EQ(out->getPixel(s.i, s.j).getRed(), s.red) << s.i << "," << s.j;
        EXPECT_EQ(out->getPixel(s.i, s.j).getAlpha(), 255u);
    }
    // The piece returned by resamplePiece is a separate image with its own reference, so it is
    // dropped as well as the source.
    out->drop();
    image->drop();
}

class SkinFrameTest : public ::testing::Test {
protected:
    test::DeviceHolder device{test::createTestDevice(video::EDT_NULL, 1024, 768)};
    // Initialised from device, so it has to stay declared after it.
    video::IVideoDriver* driver = device->getVideoDriver();
};

TEST_F(SkinFrameTest, CutsNinePiecesWithPowerOfTwoSources) {
    // 256 x 256, corner ratio 0.4: corners 102 px, edges 102 x 52, centre 52 x 52.
    SkinFrame frame(driver, nullptr, "media/windowBg.png", 0.4f, 0.1f);
    ASSERT_TRUE(frame.isLoaded());
    EXPECT_EQ(frame.getCornerSource(), core::recti(0, 0, 128, 128));
    // Left and right edges keep the corner's width and take the centre's height, so 102 x 52 grows
    // to 128 x 64; top and bottom are the other way round.
    EXPECT_EQ(frame.getEdgeSource(0), core::recti(0, 0, 128, 64));  // left
    EXPECT_EQ(frame.getEdgeSource(1), core::recti(0, 0, 64, 128));  // top
    EXPECT_EQ(frame.getEdgeSource(2), core::recti(0, 0, 128, 64));  // right
    EXPECT_EQ(frame.getEdgeSource(3), core::recti(0, 0, 64, 128));  // bottom
    EXPECT_EQ(frame.getCentreSource(), core::recti(0, 0, 64, 64));
}

TEST_F(SkinFrameTest, FramesFromOneImageOwnDistinctTexturesAndRemoveThem) {
    const u32 before = driver->getTextureCount();
    {
        SkinFrame first(driver, nullptr, "media/button_normal.png", 0.4f, 0.06f);
        SkinFrame second(driver, nullptr, "media/button_normal.png", 0.4f, 0.06f);
        // Four corners, four edges and a centre make nine textures a frame, 18 for two. Sharing
        // them by image name would let the first frame destroyed take away textures the other
        // still draws with.
        EXPECT_EQ(driver->getTextureCount(), before + 18);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(first.getCornerTexture(i), second.getCornerTexture(i));
            EXPECT_NE(first.getEdgeTexture(i), second.getEdgeTexture(i));
        }
        EXPECT_NE(first.getCentreTexture(), second.getCentreTexture());
    }
    // The inner block has ended both frames, so an unchanged count shows that their destructors
    // removed all 18 textures.
    EXPECT_EQ(driver->getTextureCount(), before);
}

TEST_F(SkinFrameTest, CornerSizeIsBoundedByScreenAndDestination) {
    SkinFrame frame(driver, nullptr, "media/windowBg.png", 0.4f, 0.1f);
    struct Case {
        core::recti destination;
        s32 corner;
    };
    // The destination's bound is 0.4 of its shorter side, the screen's is 0.1 of its height. For
    // 100 x 50 that is 0.4 x 50 = 20 against 77; for 2000 x 1500 it is 600 against 77, and the
    // smaller wins.
    const Case cases[] = {
        {{0, 0, 400, 200}, 77},    // min(round(0.1 x 768), round(0.4 x 200))
        {{0, 0, 100, 50}, 20},     // the destination's bound
        {{10, 10, 10, 300}, 0},    // zero width
        {{0, 0, 2000, 1500}, 77},  // the screen's bound
    };
    for (const Case& c : cases) EXPECT_EQ(frame.getCornerSize(c.destination), c.corner);
}

TEST_F(SkinFrameTest, MissingImageGivesAFrameThatDrawsNothing) {
    const u32 before = driver->getTextureCount();
    SkinFrame frame(driver, nullptr, "media/no-such-frame.png", 0.4f, 0.1f);
    EXPECT_FALSE(frame.isLoaded());
    EXPECT_EQ(driver->getTextureCount(), before);
    driver->beginScene(true, true, video::SColor(0));
    // The null driver gives no pixels to compare, so this checks that drawing an unloaded frame
    // returns normally inside a scene.
    frame.draw(core::recti(0, 0, 100, 100));
    driver->endScene();
}

}  // namespace
}  // namespace altivue
