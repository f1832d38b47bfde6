// Drawing of the on-screen input methods, read back from a render target under the OpenGL driver.

#include "tests/support/DrawingSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/EditKind.h"
#include "ui/InputContext.h"
#include "ui/KeyButton.h"
#include "ui/TouchKeyboard.h"

#include <gtest/gtest.h>

using namespace altivue;
using namespace altivue::test;
using namespace irr;

namespace {

const video::SColor kBackground(0xff202020);

class InputDrawingTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        context.device = device;
    }

    // The pixel's colour, opaque: blending into the target also blends its alpha channel.
    static video::SColor opaque(const Pixels& pixels, int x, int y) {
        video::SColor c = pixels.at(x, y);
        c.setAlpha(255);
        return c;
    }

    InputContext context;
};

TEST_F(InputDrawingTest, PressedKeysDarkenAndCarryAHalfBrightOutline) {
    KeyButton idle(&context, L'a', L'A', KEY_KEY_A, core::recti(10, 10, 110, 60), nullptr);
    KeyButton pressed(&context, L'b', L'B', KEY_KEY_B, core::recti(150, 10, 250, 60), nullptr);
    pressed.handleTouch(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 200, 30).MouseInput, nullptr);
    const video::SColor color(0xff80c040);
    const Pixels pixels = render(400, 100, kBackground, [&] {
        idle.draw(true, color);
        pressed.draw(true, color);
    });
    struct Case {
        int x, y;
        u32 color;
    };
    const Case cases[] = {
        {20, 50, 0xff80c040},   // inside, away from the caption
        {160, 50, 0xff609030},  // pressed: three quarters
        {11, 30, 0xff406020},   // the outline, one pixel in: half of the fill
        {151, 30, 0xff304818}, {5, 30, kBackground.color},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(opaque(pixels, c.x, c.y), video::SColor(c.color)))
            << c.x << "," << c.y << ": " << std::hex << pixels.at(c.x, c.y).color;
}

TEST_F(InputDrawingTest, PreviewStripShowsForOneLineBoxesOnly) {
    TouchKeyboard keyboard(&context, video::SColor(0xff00ff00));
    const s32 top = static_cast<s32>(driver->getScreenSize().Height / 2);
    for (const s32 id : {STRING_EDIT, MULTILINE_STRING_EDIT}) {
        gui::IGUIEditBox* box =
            device->getGUIEnvironment()->addEditBox(L"", core::recti(0, 0, 50, 20), true, nullptr, id);
        device->getGUIEnvironment()->setFocus(box);
        const Pixels pixels = render(driver->getScreenSize().Width, driver->getScreenSize().Height, kBackground,
                                     [&] { keyboard.draw(); });
        // Just above the keys: green with its alpha limited to 200 over the background's 0x20 in every channel.
        const video::SColor strip = id == STRING_EDIT ? video::SColor(0xff07cf07) : kBackground;
        EXPECT_TRUE(near(opaque(pixels, 1000, top - 2), strip))
            << id << ": " << std::hex << pixels.at(1000, top - 2).color;
        EXPECT_TRUE(near(opaque(pixels, 1000, top + 20), video::SColor(0xff00ff00)));  // a key below
        box->remove();
    }
}

}  // namespace
