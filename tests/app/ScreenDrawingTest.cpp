// What the screen manager draws, read back under Xvfb with the OpenGL driver: panels in their viewports, the
// timed-message box, the render-target pool, and the whole program's first frames on the first-start
// configuration.

#include "tests/support/ScreenTestSupport.h"

#include "app/Application.h"
#include "platform/Platform.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace altivue {
namespace {

using test::near;
using test::Pixels;
using test::recordingSection;

// An OpenGL device with the whole application context on it.
class ScreenDrawing : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        screen = context->screenManager.get();
        screen->registerPanelFactory(new test::RecordingFactory(context.get()));
    }
    void TearDown() override {
        context.reset();
        test::GlTest::TearDown();
    }
    void load(const std::string& text) {
        IniFile ini;
        ini.parseText(text.c_str());
        screen->loadConfiguration(ini, nullptr, false);
    }
    // The whole screen drawn by draw, cleared to clear first.
    Pixels drawScreen(irr::video::SColor clear, const std::function<void()>& draw) {
        return render(1024, 768, clear, draw);
    }

    test::ScopedDataFolders folders;
    std::unique_ptr<AppContext> context;
    ScreenManager* screen = nullptr;
};

// Pixels of the rectangle's inside, one pixel in from every edge.
irr::core::recti inner(const irr::core::recti& r) {
    return irr::core::recti(r.UpperLeftCorner.X + 1, r.UpperLeftCorner.Y + 1, r.LowerRightCorner.X - 1,
                            r.LowerRightCorner.Y - 1);
}

int area(const irr::core::recti& r) {
    return r.getWidth() * r.getHeight();
}

TEST_F(ScreenDrawing, APageOfTwoPanelsDrawsEachInItsViewport) {
    load("PanelCount = 3\n" + recordingSection(0, "left", 0, "Color = ffff0000\n", "0 0 0.5 0.5") +
         recordingSection(1, "right", 0, "Color = ff0000ff\n", "0.5 0.5 1 1") +
         recordingSection(2, "elsewhere", 1, "Color = ff00ff00\n"));
    const irr::video::SColor clear(0xff202020);
    const Pixels pixels = drawScreen(clear, [this] { screen->drawPanels(); });
    const irr::core::recti left(0, 0, 512, 384);
    const irr::core::recti right(512, 384, 1024, 768);
    const auto is = [](irr::video::SColor expected) {
        return [expected](irr::video::SColor c) { return near(c, expected); };
    };
    EXPECT_EQ(pixels.count(inner(left), is(irr::video::SColor(0xffff0000))), area(inner(left)));
    EXPECT_EQ(pixels.count(inner(right), is(irr::video::SColor(0xff0000ff))), area(inner(right)));
    EXPECT_EQ(pixels.count(inner(irr::core::recti(512, 0, 1024, 384)), is(clear)), area(inner(left)));
    EXPECT_EQ(pixels.count(inner(irr::core::recti(0, 384, 512, 768)), is(clear)), area(inner(left)));
    EXPECT_EQ(pixels.count(irr::core::recti(0, 0, 1024, 768), is(irr::video::SColor(0xff00ff00))), 0);
}

TEST_F(ScreenDrawing, MessageBoxShowsInTheColourOfItsHighestLevelWithBlackText) {
    load("");
    const struct {
        irr::s32 level;
        irr::u32 color;
    } cases[] = {{1, 0xffc8c8c8}, {2, 0xffffff00}, {3, 0xffff0000}, {0, 0xff00ff00}};
    int key = 0;
    for (const auto& c : cases) {
        screen->setMessage(&key, "Error: Probably not enough radios available.", c.level, -1);
        const Pixels pixels = drawScreen(irr::video::SColor(0xff202020), [this] { screen->drawOverlay(); });
        const irr::core::recti box = screen->getMessageBoxRect();
        const irr::core::recti text = screen->getMessageTextRect();
        ASSERT_GT(text.UpperLeftCorner.X - box.UpperLeftCorner.X, 6);
        // Between the outline and the text: the box colour.
        const irr::core::recti margin(box.UpperLeftCorner.X + 3, text.UpperLeftCorner.Y + 2, text.UpperLeftCorner.X - 2,
                                      text.LowerRightCorner.Y - 2);
        EXPECT_EQ(pixels.count(margin, [&c](irr::video::SColor p) { return near(p, irr::video::SColor(c.color)); }),
                  area(margin))
            << c.level;
        EXPECT_GT(pixels.count(text, [](irr::video::SColor p) { return near(p, irr::video::SColor(0xff000000), 40); }),
                  50)
            << c.level;
        // Nothing drawn outside the box.
        const irr::video::SColor outside = pixels.at(box.UpperLeftCorner.X - 2, box.UpperLeftCorner.Y - 2);
        EXPECT_TRUE(near(outside, irr::video::SColor(0xff202020)));
    }
}

TEST_F(ScreenDrawing, RenderTargetPoolSharesTexturesAcrossPagesOnly) {
    int a = 0;
    int b = 0;
    int c = 0;
    irr::video::ITexture* first = screen->acquireRenderTarget(&a, 0, 256);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSize(), irr::core::dimension2du(256, 256));
    EXPECT_EQ(first->getColorFormat(), irr::video::ECF_A8R8G8B8);
    // Another owner on the same page: a texture of its own.
    irr::video::ITexture* second = screen->acquireRenderTarget(&b, 0, 256);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The first owner on another page cannot take its own texture again, but shares the other one.
    EXPECT_EQ(screen->acquireRenderTarget(&a, 1, 256), second);
    // A third owner on page 1 finds page 1 taken on the second texture and shares the first.
    EXPECT_EQ(screen->acquireRenderTarget(&c, 1, 256), first);
    EXPECT_EQ(screen->getRenderTargetCount(), 2);
    // Another side: another texture.
    irr::video::ITexture* small = screen->acquireRenderTarget(&c, 3, 128);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getSize(), irr::core::dimension2du(128, 128));
    EXPECT_EQ(screen->getRenderTargetCount(), 3);

    // A texture goes when its last user gave it back; unknown users and textures change nothing.
    screen->releaseRenderTarget(second, &b, 0);
    screen->releaseRenderTarget(first, &b, 0);
    screen->releaseRenderTarget(nullptr, &a, 0);
    EXPECT_EQ(screen->getRenderTargetCount(), 3);
    const irr::u32 textures = driver->getTextureCount();
    screen->releaseRenderTarget(second, &a, 1);
    EXPECT_EQ(screen->getRenderTargetCount(), 2);
    EXPECT_EQ(driver->getTextureCount(), textures - 1);
    screen->releaseRenderTarget(first, &a, 0);
    screen->releaseRenderTarget(first, &c, 1);
    screen->releaseRenderTarget(small, &c, 3);
    EXPECT_EQ(screen->getRenderTargetCount(), 0);
}

// The program's own device, which accepts the user agreement as soon as it is shown, leaves the data update
// window, takes the default display preset that a first start asks for, answers the fusion sensor's attitude
// source question with GPS only, and then lets a few frames of the main loop run.
class AgreeingDevice : public PlatformDevice {
public:
    static constexpr std::int64_t kFramesAfterAgreeing = 6;

    AgreeingDevice(irr::IrrlichtDevice* engine, const std::string& screenshot, DeviceRunReport* report)
        : PlatformDevice(engine, 2000, screenshot, report) {}
    bool run() override {
        const bool running = PlatformDevice::run();
        if (!running || (step == 4 && answered)) return running;
        // Agree, then leave the data update window that opens without installed data: its account view
        // first, then the window; then the preset question.
        const wchar_t* const captions[] = {L"Agree", L"Cancel", L"Close", L"Default Settings"};
        // The fusion sensor's attitude source question may come in between: GPS only.
        irr::gui::IGUIElement* root = getGUIEnvironment()->getRootGUIElement();
        irr::gui::IGUIElement* question =
            answered ? nullptr : test::findByText(root, L"Use GPS/GNSS only (no Attitude)", true);
        irr::gui::IGUIElement* button = question   ? question
                                        : step < 4 ? test::findByText(root, captions[step], true)
                                                   : nullptr;
        if (button) {
            const irr::core::position2di p = button->getAbsolutePosition().getCenter();
            postEventFromUser(test::mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, p.X, p.Y));
            postEventFromUser(test::mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, p.X, p.Y));
            if (question) {
                answered = true;
            } else {
                ++step;
            }
            if (step == 4 && answered) limitFrames(kFramesAfterAgreeing);
        }
        return running;
    }

private:
    int step = 0;
    bool answered = false;
};

TEST(ProgramStart, ShowsTheFirstPageOfTheFirstStartConfiguration) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::keepGlDriverLoaded();
    irr::IrrlichtDevice* engine = test::createTestDevice(irr::video::EDT_OPENGL, 1024, 768);
    if (!engine) GTEST_SKIP() << "no OpenGL window";
    test::ScopedDataFolders folders;
    setAlwaysActive(true);
    const std::string shot = folders.root.path() + "/first-page.png";
    DeviceRunReport report;
    auto* device = new AgreeingDevice(engine, shot, &report);
    engine->drop();
    // Runs start-up, the agreement, the main loop and the shutdown, which drops the device.
    EXPECT_EQ(runApplication(device), 0);
    setAlwaysActive(false);
    ASSERT_TRUE(report.screenshotWritten);
    EXPECT_LT(report.frames, 2000);

    test::NullDevice reader;
    irr::video::IImage* image = reader->getVideoDriver()->createImageFromFile(shot.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getDimension(), irr::core::dimension2du(1024, 768));
    // Page 0: the 3D view on the left (sky above, ground below the horizon) and the 2D map on the right half
    // (its dark ground without chart data), above the menu's bar (0.94 H).
    const auto at = [&](irr::u32 x, irr::u32 y) { return image->getPixel(x, y); };
    EXPECT_GT(at(150, 100).getBlue(), at(150, 100).getRed() + 40) << std::hex << at(150, 100).color;
    // Below the horizon an earth tone: far less blue than the sky, and not the terrain warning's red.
    EXPECT_LT(at(150, 650).getBlue() + 40, at(150, 100).getBlue()) << std::hex << at(150, 650).color;
    EXPECT_LT(at(150, 650).getRed(), at(150, 650).getGreen() + 30) << std::hex << at(150, 650).color;
    EXPECT_LT(at(900, 600).getRed() + at(900, 600).getGreen() + at(900, 600).getBlue(), 0x90u)
        << std::hex << at(900, 600).color;
    // The menu's buttons cover the bar: not the plain frame of a panel (0xff2a3440) there.
    EXPECT_FALSE(near(image->getPixel(512, 750), irr::video::SColor(0xff2a3440)));
    image->drop();
}

}  // namespace
}  // namespace altivue
