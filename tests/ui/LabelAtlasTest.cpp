// Labels drawn from one atlas through the 2D renderer's batch against the same labels drawn by the skin
// frame and the font with the driver's own 2D calls, pixel by pixel on the OpenGL driver.

#include <algorithm>
#include <cmath>

#include "tests/support/LabelDrawingSupport.h"
#include "ui/LabelAtlas.h"

using namespace irr;

namespace altivue {
namespace {

const video::SColor kAtlasBackground(255, 30, 60, 90);
using test::Label;

class LabelAtlasTest : public test::LabelTest {
protected:
    void TearDown() override {
        atlas.reset();
        LabelTest::TearDown();
    }

    std::unique_ptr<LabelAtlas> atlas;
};

// Overlapping labels in several colours, one cut by the target's edge, text with spaces, digits, punctuation
// and a character the font lacks: the atlas draws every pixel as the frame and the font do, in one draw call.
TEST_F(LabelAtlasTest, DrawsTheSamePixelsAsFrameAndFontInOneCall) {
    const std::vector<Label> labels = test::mixedLabels();
    const test::Pixels expected = render(256, 128, kAtlasBackground, [&] {
        for (const Label& label : labels) {
            core::recti box, frameBox;
            boxes(label, box, frameBox);
            const video::SColor colors[4] = {label.frameColor, label.frameColor, label.frameColor, label.frameColor};
            frame->draw(frameBox, nullptr, colors);
            font->draw(label.text.c_str(), box, label.color, false, false, nullptr);
        }
    });
    atlas = LabelAtlas::create(driver, font, frame.get(), true);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->matches(font, frame.get()));
    renderer->setTextureFilter(false, false, 0);
    const u32 before = renderer->getDrawCallCount();
    const test::Pixels batched = render(256, 128, kAtlasBackground, [&] {
        renderer->beginBatch();
        for (const Label& label : labels) {
            core::recti box, frameBox;
            boxes(label, box, frameBox);
            EXPECT_TRUE(atlas->draw(renderer.get(), font, label.text, box, label.color, &frameBox, label.frameColor));
        }
        renderer->endBatch();
    });
    EXPECT_EQ(renderer->getDrawCallCount() - before, 1u);
    // A frame of the font's labels is three quads (its columns), the text one a drawn glyph.
    {
        core::recti box, frameBox;
        boxes(labels[0], box, frameBox);
        std::vector<LabelAtlas::Quad> quads;
        ASSERT_TRUE(atlas->layout(font, labels[0].text, box, labels[0].color, &frameBox, labels[0].frameColor, quads));
        EXPECT_EQ(quads.size(), 3u + 11u);
        // Each glyph's quad is trimmed to its ink, at 1:1: every edge row and column of it holds a texel
        // that is not fully transparent (the font's page lies at the atlas's top left).
        auto* bitmap = static_cast<gui::IGUIFontBitmap*>(font);
        video::IImage* page = driver->createImageFromFile(bitmap->getSpriteBank()->getTexture(0)->getName());
        ASSERT_NE(page, nullptr);
        const core::dimension2du size = atlas->getTexture()->getOriginalSize();
        for (std::size_t i = 3; i < quads.size(); ++i) {
            const core::rectf& s = quads[i].source;
            const core::recti texels(static_cast<s32>(std::lround(s.UpperLeftCorner.X * size.Width)),
                                     static_cast<s32>(std::lround(s.UpperLeftCorner.Y * size.Height)),
                                     static_cast<s32>(std::lround(s.LowerRightCorner.X * size.Width)),
                                     static_cast<s32>(std::lround(s.LowerRightCorner.Y * size.Height)));
            EXPECT_EQ(static_cast<f32>(texels.getWidth()), quads[i].destination.getWidth()) << i;
            EXPECT_EQ(static_cast<f32>(texels.getHeight()), quads[i].destination.getHeight()) << i;
            const auto ink = [&](s32 x, s32 y) {
                return page->getPixel(static_cast<u32>(x), static_cast<u32>(y)).getAlpha() > 0;
            };
            bool top = false, bottom = false, left = false, right = false;
            for (s32 x = texels.UpperLeftCorner.X; x < texels.LowerRightCorner.X; ++x) {
                top = top || ink(x, texels.UpperLeftCorner.Y);
                bottom = bottom || ink(x, texels.LowerRightCorner.Y - 1);
            }
            for (s32 y = texels.UpperLeftCorner.Y; y < texels.LowerRightCorner.Y; ++y) {
                left = left || ink(texels.UpperLeftCorner.X, y);
                right = right || ink(texels.LowerRightCorner.X - 1, y);
            }
            EXPECT_TRUE(top && bottom && left && right) << i;
        }
        page->drop();
    }
    // Where the frames are minified a sample can fall exactly between two texels, and the two ways of
    // drawing may pick either: a few frame pixels may differ. Every pixel in a label's pure text colour in
    // either image is the same in both.
    int differing = 0, area = 0;
    for (const Label& label : labels) {
        core::recti box, frameBox;
        boxes(label, box, frameBox);
        area += frameBox.getArea();
        for (s32 y = std::max(0, box.UpperLeftCorner.Y); y < std::min(128, box.LowerRightCorner.Y); ++y)
            for (s32 x = std::max(0, box.UpperLeftCorner.X); x < std::min(256, box.LowerRightCorner.X); ++x)
                if (expected.at(x, y) == label.color || batched.at(x, y) == label.color)
                    EXPECT_EQ(expected.at(x, y), batched.at(x, y)) << x << "," << y;
    }
    // The frame's rim is minified most: differing pixels lie there, within a few pixels of a frame's edge;
    // inside the plates the two drawings agree as closely as ever.
    constexpr s32 kRim = 4;
    int inside = 0;
    for (s32 y = 0; y < 128; ++y)
        for (s32 x = 0; x < 256; ++x) {
            if (expected.at(x, y) == batched.at(x, y)) continue;
            ++differing;
            for (const Label& label : labels) {
                core::recti box, frameBox;
                boxes(label, box, frameBox);
                if (inset(frameBox, kRim).isPointInside({x, y})) {
                    ++inside;
                    break;
                }
            }
        }
    EXPECT_LT(inside, area / 100);
    EXPECT_LT(differing, area / 20);
    // Frames and text were drawn at all: the first label's blue text on its dark plate (tinted white).
    EXPECT_GT(batched.count({20, 20, 120, 45}, [](video::SColor c) { return c == video::SColor(255, 0, 0, 255); }), 20);
    EXPECT_GT(batched.count({20, 20, 120, 45},
                            [](video::SColor c) { return c.getRed() < 48 && c.getGreen() < 48 && c.getBlue() < 48; }),
              200);
}

// Text alone is drawn at 1:1 with nearest sampling both ways: the atlas's glyphs, trimmed to their ink, set
// exactly the pixels the font sets, faint edges included.
TEST_F(LabelAtlasTest, TextAloneIsTheFontsPixelForPixel) {
    const std::vector<Label> labels = test::mixedLabels();
    const test::Pixels expected = render(256, 128, kAtlasBackground, [&] {
        for (const Label& label : labels) {
            core::recti box, frameBox;
            boxes(label, box, frameBox);
            font->draw(label.text.c_str(), box, label.color, false, false, nullptr);
        }
    });
    atlas = LabelAtlas::create(driver, font, frame.get(), true);
    ASSERT_NE(atlas, nullptr);
    renderer->setTextureFilter(false, false, 0);
    const test::Pixels batched = render(256, 128, kAtlasBackground, [&] {
        renderer->beginBatch();
        for (const Label& label : labels) {
            core::recti box, frameBox;
            boxes(label, box, frameBox);
            EXPECT_TRUE(atlas->draw(renderer.get(), font, label.text, box, label.color, nullptr, video::SColor(0)));
        }
        renderer->endBatch();
    });
    int differing = 0, text = 0;
    for (s32 y = 0; y < 128; ++y)
        for (s32 x = 0; x < 256; ++x) {
            if (expected.at(x, y) != kAtlasBackground) ++text;
            if (expected.at(x, y) != batched.at(x, y)) ++differing;
        }
    EXPECT_GT(text, 500);
    EXPECT_EQ(differing, 0);
}

TEST_F(LabelAtlasTest, RefusesWhatItCannotDraw) {
    // The engine's built-in font has no page image on disk.
    EXPECT_EQ(LabelAtlas::create(driver, device->getGUIEnvironment()->getBuiltInFont(), frame.get()), nullptr);
    EXPECT_EQ(LabelAtlas::create(driver, font, nullptr), nullptr);
    atlas = LabelAtlas::create(driver, font, frame.get());
    ASSERT_NE(atlas, nullptr);
    EXPECT_FALSE(atlas->matches(device->getGUIEnvironment()->getBuiltInFont(), frame.get()));
    // Two lines are left to the font.
    const u32 before = renderer->getDrawCallCount();
    renderer->beginBatch();
    EXPECT_FALSE(atlas->draw(renderer.get(), font, L"ONE\nTWO", core::recti(0, 0, 50, 40), video::SColor(0xffffffff),
                             nullptr, video::SColor(0)));
    renderer->endBatch();
    EXPECT_EQ(renderer->getDrawCallCount(), before);
}

}  // namespace
}  // namespace altivue
