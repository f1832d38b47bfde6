// Frames, buttons and text as the OpenGL driver draws them (screen 1024 x 768).

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/DrawingSupport.h"
#include "ui/Button.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"

using namespace irr;

namespace altivue {
namespace {

const video::SColor kSkinBlack(255, 0, 0, 0);
const video::SColor kSkinRed(255, 255, 0, 0);

bool isSkinRed(video::SColor c) {
    return c == kSkinRed;
}

class FrameDrawingTest : public test::GlTest {
protected:
    void TearDown() override {
        if (!imagePath.empty()) std::remove(imagePath.c_str());
        GlTest::TearDown();
    }
    // A 40 x 40 frame image cut at 10 pixels: red corners, grey edges, a blue centre.
    std::string writeFrameImage() {
        video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(40, 40));
        for (u32 y = 0; y < 40; ++y) {
            for (u32 x = 0; x < 40; ++x) {
                const bool edgeX = x < 10 || x >= 30, edgeY = y < 10 || y >= 30;
                image->setPixel(x, y,
                                edgeX && edgeY   ? kSkinRed
                                : edgeX || edgeY ? video::SColor(255, 128, 128, 128)
                                                 : video::SColor(255, 0, 0, 255));
            }
        }
        char path[] = "/tmp/altivue-frame-XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        imagePath = std::string(path) + ".png";
        std::rename(path, imagePath.c_str());
        EXPECT_TRUE(driver->writeImageToFile(image, imagePath.c_str()));
        image->drop();
        return imagePath;
    }
    std::string imagePath;
};

// The pixels of the red upper-left corner of a frame drawn at the origin, at least 40 high and 120 wide.
int cornerPixels(const test::Pixels& p) {
    return p.count({0, 0, 60, 28}, isSkinRed);
}

TEST_F(FrameDrawingTest, CornersKeepTheirSizeWhateverTheWidth) {
    SkinFrame frame(driver, nullptr, writeFrameImage(), 0.25f, 1.0f);
    ASSERT_TRUE(frame.isLoaded());
    auto drawInto = [&](const core::recti& rect) { return render(512, 256, kSkinBlack, [&] { frame.draw(rect); }); };
    // Corner size min(768, round(0.25 x 100)) = 25 for both widths; the corner's last texel row and
    // column blend with the edges, so slightly fewer pixels stay pure red.
    const test::Pixels narrow = drawInto({0, 0, 200, 100});
    const test::Pixels wide = drawInto({0, 0, 500, 100});
    const int corner = cornerPixels(narrow);
    EXPECT_GE(corner, 22 * 22);
    EXPECT_LE(corner, 25 * 25);
    EXPECT_EQ(cornerPixels(wide), corner);
    EXPECT_TRUE(isSkinRed(narrow.at(2, 2)));
    EXPECT_TRUE(isSkinRed(narrow.at(21, 21)));
    EXPECT_FALSE(isSkinRed(narrow.at(27, 5)));                     // the top edge begins
    EXPECT_EQ(narrow.at(100, 50), video::SColor(255, 0, 0, 255));  // the centre stretches
    EXPECT_TRUE(isSkinRed(wide.at(497, 97)));                      // lower-right corner in place
    // A lower destination shrinks the corners with it: round(0.25 x 40) = 10.
    const int small = cornerPixels(drawInto({0, 0, 200, 40}));
    EXPECT_GE(small, 8 * 8);
    EXPECT_LE(small, 10 * 10);
}

// A frame and the engine's own 2D drawing that follow a quad drawn with a shader material show in their own
// colours: the shader does not stay in force for them (it would paint both blue here).
TEST_F(FrameDrawingTest, FrameAndTwoDDrawingAfterAShaderQuadKeepTheirColours) {
    video::IGPUProgrammingServices* gpu = driver->getGPUProgrammingServices();
    if (!gpu || !driver->queryFeature(video::EVDF_ARB_GLSL)) GTEST_SKIP() << "no GLSL";
    const s32 blueShader =
        gpu->addHighLevelShaderMaterial("void main() { gl_Position = ftransform(); }", "main", video::EVST_VS_2_0,
                                        "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }", "main",
                                        video::EPST_PS_2_0, nullptr, video::EMT_SOLID, 0);
    ASSERT_GE(blueShader, 0);
    Renderer2D renderer(device);
    SkinFrame frame(driver, &renderer, writeFrameImage(), 0.25f, 1.0f);
    ASSERT_TRUE(frame.isLoaded());
    const test::Pixels p = render(200, 100, kSkinBlack, [&] {
        renderer.setMaterialType(blueShader);
        renderer.drawRect(nullptr, core::rectf(0, 0, 20, 20), core::rectf(0, 0, 1, 1), kSkinRed);
        frame.draw(core::recti(40, 0, 120, 80), nullptr, nullptr);
        driver->draw2DRectangle(kSkinRed, core::recti(150, 0, 200, 40));
    });
    EXPECT_TRUE(test::near(p.at(10, 10), video::SColor(255, 0, 0, 255))) << std::hex << p.at(10, 10).color;
    // The frame's red corner and blue centre, the rectangle red.
    EXPECT_TRUE(isSkinRed(p.at(42, 2))) << std::hex << p.at(42, 2).color;
    EXPECT_TRUE(test::near(p.at(80, 40), video::SColor(255, 0, 0, 255))) << std::hex << p.at(80, 40).color;
    EXPECT_EQ(p.count({150, 0, 200, 40}, isSkinRed), 50 * 40);
}

TEST_F(FrameDrawingTest, ScreenBoundsTheCorner) {
    SkinFrame frame(driver, nullptr, writeFrameImage(), 0.25f, 0.02f);  // round(0.02 x 768) = 15
    const test::Pixels p = render(512, 256, kSkinBlack, [&] { frame.draw({0, 0, 400, 200}); });
    EXPECT_GE(cornerPixels(p), 13 * 13);
    EXPECT_LE(cornerPixels(p), 15 * 15);
}

class ButtonDrawingTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        environment = device->getGUIEnvironment();
        classic = environment->createSkin(gui::EGST_WINDOWS_CLASSIC);
        skin = new Skin(classic, device, nullptr, nullptr);
        environment->setSkin(skin);
        skin->setFont(environment->getFont("media/font/BPG_ArialBold_30.xml"));
    }
    void TearDown() override {
        if (skin) {
            environment->clear();
            environment->setSkin(classic);
            skin->drop();
            classic->drop();
        }
        GlTest::TearDown();
    }
    // A button 200 x 60 at (20, 20) in the style, with a caption.
    test::Pixels drawButton(const char* style, bool enabled) {
        environment->clear();
        gui::IGUIButton* button =
            addButton(environment, {20, 20, 220, 80}, nullptr, skin->getStyleIndex(style), L"MWM");
        button->setEnabled(enabled);
        return render(256, 128, kSkinBlack, [&] { environment->drawAll(); });
    }

    gui::IGUIEnvironment* environment = nullptr;
    gui::IGUISkin* classic = nullptr;
    Skin* skin = nullptr;
};

TEST_F(ButtonDrawingTest, PaneTakesTheStyleColoursHalvedWhenDisabled) {
    // A point of the pane clear of the caption and the rim.
    const int x = 45, y = 50;
    const test::Pixels green = drawButton("greenNormal", true);
    const test::Pixels greenOff = drawButton("greenNormal", false);
    const video::SColor on = green.at(x, y), off = greenOff.at(x, y);
    EXPECT_GT(on.getGreen(), on.getRed());
    EXPECT_GT(on.getRed(), on.getBlue());
    EXPECT_GT(on.getGreen(), 120u);
    for (auto channel : {&video::SColor::getRed, &video::SColor::getGreen, &video::SColor::getBlue})
        EXPECT_NEAR(static_cast<int>((off.*channel)()), static_cast<int>((on.*channel)()) / 2, 2);
    // Plain-texture rows keep their colours when disabled.
    EXPECT_TRUE(test::near(drawButton("stdRow", true).at(x, y), drawButton("stdRow", false).at(x, y), 0));
    // Style 6 is the first "yellowVis": red and green alike, no blue.
    environment->clear();
    addButton(environment, {20, 20, 220, 80}, nullptr, 6);
    const video::SColor yellow = render(256, 128, kSkinBlack, [&] { environment->drawAll(); }).at(x, y);
    EXPECT_EQ(yellow.getRed(), yellow.getGreen());
    EXPECT_LT(yellow.getBlue(), yellow.getRed() / 3);
}

TEST_F(ButtonDrawingTest, CaptionTakesTheStylesTextColour) {
    struct Case {
        const char* style;
        bool enabled;
        video::SColor caption;
    };
    const Case cases[] = {
        {"blueVis", true, video::SColor(255, 0, 0, 0)},          {"blueVis", false, video::SColor(255, 0, 0, 0)},
        {"greenNormal", true, video::SColor(255, 0, 0, 0)},      {"stdNormal", true, video::SColor(255, 255, 255, 255)},
        {"stdNormal", false, video::SColor(255, 128, 128, 128)}, {"stdRow", false, video::SColor(255, 255, 255, 255)},
    };
    const core::recti captionArea(70, 30, 170, 70);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + (c.enabled ? " enabled" : " disabled"));
        const test::Pixels p = drawButton(c.style, c.enabled);
        // Solid glyph pixels show the caption colour exactly; no pane pixel does.
        EXPECT_GT(p.count(captionArea, [&](video::SColor s) { return test::near(s, c.caption, 1); }), 100);
        EXPECT_EQ(p.count({25, 25, 60, 75}, [&](video::SColor s) { return test::near(s, c.caption, 1); }), 0);
    }
}

// A checked box shows its mark in the text colour, over a fifth of the box: the engine's black mark was a dark
// dot on the dark box.
TEST_F(ButtonDrawingTest, CheckMarkIsLargeAndInTheTextColour) {
    environment->clear();
    const s32 side = skin->getSize(gui::EGDS_CHECK_BOX_WIDTH);
    environment->addCheckBox(true, core::recti(20, 20, 220, 20 + side), nullptr, -1, L"");
    const test::Pixels p = render(256, 128, kSkinBlack, [&] { environment->drawAll(); });
    const video::SColor text = skin->getColor(gui::EGDC_BUTTON_TEXT);
    const int mark = p.count({20, 20, 20 + side, 20 + side}, [&](video::SColor c) { return test::near(c, text, 8); });
    EXPECT_GT(5 * mark, side * side);
    EXPECT_LT(mark, side * side);
}

TEST_F(ButtonDrawingTest, DegreeSignIsDrawnAboveTheBaseline) {
    gui::IGUIFont* font = environment->getFont("media/font/BPG_ArialBold_48.xml");
    ASSERT_NE(font, nullptr);
    const core::dimension2du size = font->getDimension(L"\xb0");
    const s32 w = static_cast<s32>(size.Width), h = static_cast<s32>(size.Height);
    const test::Pixels p = render(128, 128, kSkinBlack, [&] {
        font->draw(L"\xb0", core::recti(10, 10, 10 + w, 10 + h), video::SColor(255, 255, 255, 255));
    });
    auto lit = [](video::SColor s) { return s.getRed() > 128; };
    EXPECT_GT(p.count({10, 10, 10 + w, 10 + h / 2}, lit), 20);  // the ring, high in the line
    EXPECT_EQ(p.count({10, 10 + h / 2, 10 + w, 10 + h}, lit), 0);
    EXPECT_EQ(p.count({0, 0, 128, 128}, lit), p.count({10, 10, 10 + w, 10 + h}, lit));
}

}  // namespace
}  // namespace altivue
