// Images drawn from the texture atlas against the same images drawn from their own textures, on the OpenGL
// driver with pixels read back.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/DrawingSupport.h"
#include "ui/Renderer2D.h"
#include "ui/TextureAtlas.h"

using namespace irr;

namespace altivue {
namespace {

const video::SColor kAtlasBlack(255, 0, 0, 0);

class TextureAtlasDrawingTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        renderer = std::make_unique<Renderer2D>(device);
        // The map's filtering: mip levels blended, anisotropic.
        renderer->setTextureFilter(true, true, 16);
        // Every texel of these images differs from its neighbours; opposite edges differ, so that a sample
        // taken past an edge shows.
        textures.push_back(
            makeTexture("gradient", 64, 64, [](u32 x, u32 y) { return video::SColor(255, 4 * x, 4 * y, 128); }));
        textures.push_back(makeTexture("rings", 64, 64, [](u32 x, u32 y) {
            const int dx = static_cast<int>(x) - 32, dy = static_cast<int>(y) - 32;
            const u32 d = static_cast<u32>(dx * dx + dy * dy);
            return d < 900 ? video::SColor(255, 255, (d * 7) & 255, 0) : video::SColor(0, 0, 0, 0);
        }));
        textures.push_back(
            makeTexture("wide", 74, 64, [](u32 x, u32 y) { return video::SColor(255, 0, 3 * x, 255 - 4 * y); }));
        textures.push_back(
            makeTexture("small", 16, 16, [](u32 x, u32 y) { return video::SColor(255, 255 - 16 * x, 255, 16 * y); }));
    }
    void TearDown() override {
        renderer.reset();
        for (video::ITexture* texture : textures) driver->removeTexture(texture);
        GlTest::TearDown();
    }

    video::ITexture* makeTexture(const char* name, u32 width, u32 height,
                                 const std::function<video::SColor(u32, u32)>& texel) {
        video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(width, height));
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) image->setPixel(x, y, texel(x, y));
        video::ITexture* texture = driver->addTexture(name, image);
        image->drop();
        return texture;
    }

    // Each image at sizes from magnified to an eighth, once each, side by side; with the edges clamped, as
    // the atlas's copied edges draw them.
    void drawSizes() {
        renderer->setTextureWrap(video::ETC_CLAMP_TO_EDGE, video::ETC_CLAMP_TO_EDGE);
        const s32 sizes[] = {150, 64, 41, 23, 12, 8};
        s32 y = 2;
        for (video::ITexture* texture : textures) {
            s32 x = 2;
            for (s32 side : sizes) {
                renderer->drawImage(texture, core::vector2di(x, y), side, side * 3 / 4, core::vector2df(0, 0), 0);
                x += side + 4;
            }
            y += 150 * 3 / 4 + 4;
        }
    }

    // Pixels in which the two drawings differ by more than the tolerance in any channel.
    static int differing(const test::Pixels& a, const test::Pixels& b, int tolerance) {
        int n = 0;
        for (std::size_t i = 0; i < a.argb.size(); ++i)
            n += !test::near(video::SColor(a.argb[i]), video::SColor(b.argb[i]), tolerance);
        return n;
    }

    std::unique_ptr<Renderer2D> renderer;
    std::vector<video::ITexture*> textures;
};

TEST_F(TextureAtlasDrawingTest, ImagesFromTheAtlasMatchTheirOwnTexturesAtEverySize) {
    const test::Pixels own = render(512, 512, kAtlasBlack, [&] { drawSizes(); });
    std::unique_ptr<TextureAtlas> atlas = TextureAtlas::create(driver, textures);
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getEntryCount(), textures.size());
    ASSERT_TRUE(atlas->getTexture()->hasMipMaps());
    renderer->setAtlas(std::move(atlas));
    const test::Pixels fromAtlas = render(512, 512, kAtlasBlack, [&] { drawSizes(); });
    // Something was drawn, and the same: the 74-texel image's smaller levels lie half a texel apart in the
    // atlas (odd widths), which moves a few pixels by a step or two of its colour ramp.
    EXPECT_GT(own.count(core::recti(0, 0, 512, 512), [](video::SColor c) { return c != kAtlasBlack; }), 40000);
    EXPECT_LE(differing(own, fromAtlas, 3), 60);
    EXPECT_LE(differing(own, fromAtlas, 12), 0);
}

TEST_F(TextureAtlasDrawingTest, OverlappingImagesOfManyTexturesGoOutInOneDrawCall) {
    // Every image overlapping the one before: from their own textures each overlap ends a batch.
    const auto scene = [&] {
        renderer->setTextureWrap(video::ETC_CLAMP_TO_EDGE, video::ETC_CLAMP_TO_EDGE);
        renderer->beginBatch();
        for (int i = 0; i < 40; ++i)
            renderer->drawImage(textures[static_cast<std::size_t>(i) % textures.size()],
                                core::vector2di(10 + 9 * i, 20 + (i % 5) * 7), 30, 30, core::vector2df(0, 0), 0);
        renderer->endBatch();
    };
    u32 before = renderer->getDrawCallCount();
    const test::Pixels own = render(512, 128, kAtlasBlack, scene);
    const u32 ownCalls = renderer->getDrawCallCount() - before;
    renderer->setAtlas(TextureAtlas::create(driver, textures));
    ASSERT_TRUE(renderer->getAtlas());
    before = renderer->getDrawCallCount();
    const test::Pixels fromAtlas = render(512, 128, kAtlasBlack, scene);
    EXPECT_EQ(renderer->getDrawCallCount() - before, 1u);
    EXPECT_GE(ownCalls, 30u);
    // The later image still covers the earlier one where they overlap.
    EXPECT_LE(differing(own, fromAtlas, 12), 0);
}

TEST_F(TextureAtlasDrawingTest, RepeatedTextureCoordinatesKeepTheImagesOwnTexture) {
    // A quad showing its image twice over, and a polyline whose texture repeats along it: the atlas holds
    // the image once, so both draw from the image's own texture.
    const auto scene = [&] {
        renderer->setTextureWrap(video::ETC_REPEAT, video::ETC_REPEAT);
        renderer->setTextureCoords(0, 0, 2, 0, 0, 1, 2, 1);
        renderer->drawImage(textures[0], core::vector2di(10, 10), 200, 64, core::vector2df(0, 0), 0);
        renderer->setTextureCoords(0, 0, 1, 0, 0, 1, 1, 1);
        core::array<core::vector2df> points;
        points.push_back(core::vector2df(20, 120));
        points.push_back(core::vector2df(300, 140));
        renderer->drawPolyline(points, video::SColor(0xffffffff), 20, textures[3], false, 1.0f / 16, 0.5f);
    };
    const test::Pixels own = render(320, 160, kAtlasBlack, scene);
    renderer->setAtlas(TextureAtlas::create(driver, textures));
    ASSERT_TRUE(renderer->getAtlas());
    const test::Pixels fromAtlas = render(320, 160, kAtlasBlack, scene);
    EXPECT_GT(own.count(core::recti(0, 0, 320, 160), [](video::SColor c) { return c != kAtlasBlack; }), 12000);
    EXPECT_EQ(differing(own, fromAtlas, 0), 0);
}

TEST_F(TextureAtlasDrawingTest, TexturesThatCannotJoinAreLeftOut) {
    video::ITexture* target = driver->addRenderTargetTexture(core::dimension2du(64, 64), "atlas-rtt");
    ASSERT_TRUE(target);
    const bool mipmaps = driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    video::ITexture* flat = makeTexture("flat", 8, 8, [](u32, u32) { return video::SColor(255, 1, 2, 3); });
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, mipmaps);
    video::ITexture* large =
        makeTexture("large", TextureAtlas::kMaxImageSide + 1, 4, [](u32, u32) { return video::SColor(255, 9, 9, 9); });
    std::unique_ptr<TextureAtlas> atlas =
        TextureAtlas::create(driver, {textures[0], nullptr, target, flat, large, textures[0], textures[1]});
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->getEntryCount(), 2u);
    EXPECT_TRUE(atlas->find(textures[0]));
    EXPECT_TRUE(atlas->find(textures[1]));
    for (video::ITexture* left : {target, flat, large, textures[2]}) EXPECT_FALSE(atlas->find(left));
    EXPECT_FALSE(TextureAtlas::create(driver, {target, flat, large}));
    atlas.reset();
    for (video::ITexture* texture : {target, flat, large}) driver->removeTexture(texture);
}

}  // namespace
}  // namespace altivue
