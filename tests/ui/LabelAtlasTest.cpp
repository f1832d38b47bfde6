// Labels drawn from one atlas through the 2D renderer's batch against the same labels drawn by the skin
// frame and the font with the driver's own 2D calls, pixel by pixel on the OpenGL driver.

#include <algorithm>

#include "tests/support/DrawingSupport.h"
#include "ui/LabelAtlas.h"
#include "ui/Renderer2D.h"
#include "ui/SkinFrame.h"

using namespace irr;

namespace altivue {
namespace {

const video::SColor kBackground(255, 30, 60, 90);

struct Label {
    std::wstring text;
    core::vector2di topLeft;
    video::SColor color, frameColor;
};

class LabelAtlasTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        renderer = std::make_unique<Renderer2D>(device);
        frame = std::make_unique<SkinFrame>(driver, renderer.get(), "media/labelBg.png", 0.3f, 0.05f);
        font = device->getGUIEnvironment()->getFont("media/font/BPG_ArialBold_18.xml");
        ASSERT_TRUE(frame->isLoaded());
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        atlas.reset();
        frame.reset();
        renderer.reset();
        GlTest::TearDown();
    }
    // The text box and its frame box (a margin of 0.175 of the smaller side), as the map lays out a label.
    void boxes(const Label& label, core::recti& box, core::recti& frameBox) const {
        const core::dimension2du d = font->getDimension(label.text.c_str());
        box = core::recti(label.topLeft, core::dimension2di(static_cast<s32>(d.Width), static_cast<s32>(d.Height)));
        const s32 m = static_cast<s32>(0.175 * std::min(box.getWidth(), box.getHeight()) + 0.5);
        frameBox =
            core::recti(box.UpperLeftCorner - core::vector2di(m, m), box.LowerRightCorner + core::vector2di(m, m));
    }

    std::unique_ptr<Renderer2D> renderer;
    std::unique_ptr<SkinFrame> frame;
    gui::IGUIFont* font = nullptr;
    std::unique_ptr<LabelAtlas> atlas;
};

// Overlapping labels in several colours, one cut by the target's edge, text with spaces, digits, punctuation
// and a character the font lacks: the atlas draws every pixel as the frame and the font do, in one draw call.
TEST_F(LabelAtlasTest, DrawsTheSamePixelsAsFrameAndFontInOneCall) {
    const std::vector<Label> labels = {
        {L"EDDS 118.800", {20, 20}, video::SColor(255, 0, 0, 255), video::SColor(255, 255, 255, 255)},
        {L"Wjq, (g) 7%", {60, 34}, video::SColor(255, 255, 255, 255), video::SColor(255, 15, 72, 136)},
        {L"A\x4e2d"
         L"B",
         {150, 90},
         video::SColor(255, 200, 40, 40),
         video::SColor(255, 250, 250, 120)},
        {L"EDGE", {230, 110}, video::SColor(255, 0, 0, 0), video::SColor(255, 255, 255, 255)},
    };
    const test::Pixels expected = render(256, 128, kBackground, [&] {
        for (const Label& label : labels) {
            core::recti box, frameBox;
            boxes(label, box, frameBox);
            const video::SColor colors[4] = {label.frameColor, label.frameColor, label.frameColor, label.frameColor};
            frame->draw(frameBox, nullptr, colors);
            font->draw(label.text.c_str(), box, label.color, false, false, nullptr);
        }
    });
    atlas = LabelAtlas::create(driver, font, frame.get());
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->matches(font, frame.get()));
    renderer->setTextureFilter(false, false, 0);
    const u32 before = renderer->getDrawCallCount();
    const test::Pixels batched = render(256, 128, kBackground, [&] {
        renderer->beginBatch();
        for (const Label& label : labels) {
            core::recti box, frameBox;
            boxes(label, box, frameBox);
            EXPECT_TRUE(atlas->draw(renderer.get(), font, label.text, box, label.color, &frameBox, label.frameColor));
        }
        renderer->endBatch();
    });
    EXPECT_EQ(renderer->getDrawCallCount() - before, 1u);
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
                core::recti core = frameBox;
                core.UpperLeftCorner += core::vector2di(kRim, kRim);
                core.LowerRightCorner -= core::vector2di(kRim, kRim);
                if (core.isPointInside({x, y})) {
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
