// Drawing of the on-screen input methods, read back from a render target under the OpenGL driver.

#include "core/Clock.h"
#include "ui/EditKind.h"
#include "ui/EventReceiver.h"
#include "ui/InputContext.h"
#include "ui/KeyButton.h"
#include "ui/TouchKeyboard.h"
#include "UiTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

constexpr u32 kWidth = 400;
constexpr u32 kHeight = 300;
constexpr u32 kBackground = 0xff202020;

class InputDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mesa unloads its driver when the device closes; kept mapped, its leftovers stay nameable for the
        // leak checker's suppressions.
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
        SIrrlichtCreationParameters p;
        p.DriverType = video::EDT_OPENGL;
        p.WindowSize = core::dimension2du(kWidth, kHeight);
        p.LoggingLevel = ELL_NONE;
        device = createDeviceEx(p);
        if (!device) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
        driver = device->getVideoDriver();
        target = driver->addRenderTargetTexture(core::dimension2du(kWidth, kHeight), "inputDrawing");
        context.device = device;
    }
    void TearDown() override {
        if (!device) return;
        device->closeDevice();
        device->run();
        device->drop();
    }

    // Draws into the render target and copies its pixels out.
    template <class Draw>
    void render(Draw draw) {
        driver->beginScene(true, true, video::SColor(kBackground));
        driver->setRenderTarget(target, true, true, video::SColor(kBackground));
        draw();
        driver->setRenderTarget(nullptr, false, false);
        driver->endScene();
        const u32* data = static_cast<const u32*>(target->lock(video::ETLM_READ_ONLY));
        ASSERT_NE(data, nullptr);
        const u32 pitch = target->getPitch() / 4;
        pixels.assign(kWidth * kHeight, 0);
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = data[y * pitch + x] | 0xff000000;
        target->unlock();
    }
    u32 pixel(s32 x, s32 y) const { return pixels[static_cast<u32>(y) * kWidth + static_cast<u32>(x)]; }

    // Every colour channel within one step of the expected value (blending rounds either way).
    static bool near(u32 actual, u32 expected) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((actual >> shift) & 0xff);
            const int e = static_cast<int>((expected >> shift) & 0xff);
            if (a - e > 1 || e - a > 1) return false;
        }
        return true;
    }

    IrrlichtDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    video::ITexture* target = nullptr;
    InputContext context;
    std::vector<u32> pixels;
};

TEST_F(InputDrawingTest, PressedKeysDarkenAndCarryAHalfBrightOutline) {
    KeyButton idle(&context, L'a', L'A', KEY_KEY_A, core::recti(10, 10, 110, 60), nullptr);
    KeyButton pressed(&context, L'b', L'B', KEY_KEY_B, core::recti(150, 10, 250, 60), nullptr);
    SEvent::SMouseInput down = mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 200, 30).MouseInput;
    pressed.handleTouch(down, nullptr);
    const video::SColor color(0xff80c040);
    render([&] {
        idle.draw(true, color);
        pressed.draw(true, color);
    });
    EXPECT_EQ(pixel(20, 50), 0xff80c040u);  // inside, away from the caption
    EXPECT_EQ(pixel(160, 50), 0xff609030u);
    EXPECT_EQ(pixel(11, 30), 0xff406020u);  // the outline, one pixel in
    EXPECT_EQ(pixel(151, 30), 0xff304818u);
    EXPECT_EQ(pixel(5, 30), kBackground);
}

TEST_F(InputDrawingTest, PreviewStripShowsForOneLineBoxesOnly) {
    TouchKeyboard keyboard(&context, video::SColor(0xff00ff00));
    struct Case {
        s32 id;
        bool strip;
    };
    for (const Case c : {Case{STRING_EDIT, true}, Case{MULTILINE_STRING_EDIT, false}}) {
        gui::IGUIEditBox* box = device->getGUIEnvironment()->addEditBox(L"", core::recti(0, 0, 50, 20), true,
                                                                          nullptr, c.id);
        device->getGUIEnvironment()->setFocus(box);
        render([&] { keyboard.draw(); });
        // Just above the keys: the strip's colour with its alpha limited to 200, over the background.
        const u32 above = pixel(390, kHeight / 2 - 2);
        if (c.strip) {
            // 200/255 of green over 55/255 of the background's 0x20 in every channel.
            EXPECT_TRUE(near(above, 0xff07cf07u)) << std::hex << above;
        } else {
            EXPECT_EQ(above, kBackground) << std::hex << above;
        }
        EXPECT_EQ(pixel(390, kHeight / 2 + 20) & 0x00ff00u, 0x00ff00u);  // a key below
        box->remove();
    }
}

}  // namespace
