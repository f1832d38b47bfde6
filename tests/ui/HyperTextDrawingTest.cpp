// A page with text and a figure drawn by the OpenGL driver (under Xvfb), read back from a render target.

#include <dlfcn.h>

#include "tests/ui/HyperTextTestSupport.h"
#include "ui/CHyperTextElement.h"

using namespace altivue;
using namespace altivue::test;

namespace {

constexpr irr::u32 kSize = 256;

struct HyperTextPixels {
    std::vector<irr::u32> argb;
    irr::video::SColor at(irr::s32 x, irr::s32 y) const { return irr::video::SColor(argb[y * kSize + x]); }
    // Pixels in the rectangle (right and bottom excluded) that match.
    template <class Match>
    int count(const irr::core::recti& r, Match match) const {
        int n = 0;
        for (irr::s32 y = r.UpperLeftCorner.Y; y < r.LowerRightCorner.Y; ++y) {
            for (irr::s32 x = r.UpperLeftCorner.X; x < r.LowerRightCorner.X; ++x) n += match(at(x, y)) ? 1 : 0;
        }
        return n;
    }
};

// Mesa unloads its DRI driver when the display closes; the blocks that the driver's globals still held then
// look leaked. Keeping the driver loaded keeps them reachable.
void keepDriDriverLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t path = line.find('/');
        if (path == std::string::npos || line.find("/dri/", path) == std::string::npos) continue;
        dlopen(line.c_str() + path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

bool isRed(irr::video::SColor c) {
    return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
}
bool isBlue(irr::video::SColor c) {
    return c.getBlue() > 150 && c.getRed() < 100 && c.getGreen() < 100;
}
bool isWhite(irr::video::SColor c) {
    return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240;
}

TEST(HyperTextDrawing, TextAndFigureReachTheScreen) {
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_OPENGL;
    params.WindowSize = irr::core::dimension2du(kSize, kSize);
    params.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(params);
    if (!device) GTEST_SKIP() << "no OpenGL device";
    keepDriDriverLoaded();
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    irr::gui::IGUIEnvironment* environment = device->getGUIEnvironment();
    if (!driver->queryFeature(irr::video::EVDF_RENDER_TO_TARGET)) {
        device->drop();
        GTEST_SKIP() << "no render targets";
    }

    TempFolder folder;
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(64, 32));
    image->fill(irr::video::SColor(255, 255, 0, 0));
    ASSERT_TRUE(driver->writeImageToFile(image, (folder.path + "/red.png").c_str()));
    image->drop();

    environment->getSkin()->setColor(irr::gui::EGDC_3D_HIGH_LIGHT, irr::video::SColor(255, 255, 255, 255));
    environment->addFont("drawing-test-font", environment->getBuiltInFont());
    auto fonts = std::make_unique<FontSet>(environment, 0);  // its fonts go before the device
    fonts->addSize("drawing-test-font", 8, 16);

    // Blue text, then the figure with an eighth of the width at each side and of the height above and below.
    const std::string page = R"(\R\S0\0\0\255\0\\T"HHHHHHHH HHHHHHHH"\n\n\\F"red.png"\0.125\0.125\n\n)";
    auto* viewer = new CHyperTextElement(device, {0, 0, kSize, kSize}, page.data(), static_cast<irr::s32>(page.size()),
                                         0, 0, folder.path, nullptr, nullptr, -1);
    viewer->drop();
    viewer->setFontSet(fonts.get());

    irr::video::ITexture* target =
        driver->addRenderTargetTexture(irr::core::dimension2du(kSize, kSize), "rt", irr::video::ECF_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    device->run();
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    driver->setRenderTarget(target, true, true, irr::video::SColor(255, 0, 0, 0));
    environment->drawAll();
    driver->setRenderTarget(nullptr, false, false);
    driver->endScene();

    HyperTextPixels pixels;
    const auto* data = static_cast<const irr::u32*>(target->lock(irr::video::ETLM_READ_ONLY));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(target->getPitch(), kSize * 4);
    pixels.argb.assign(data, data + kSize * kSize);
    target->unlock();

    // Where the figure lies: the document starts 3 pixels inside the pane, the text line comes first.
    auto* rows = dynamic_cast<DivideElement*>(viewer->getDocument().getRoot());
    ASSERT_NE(rows, nullptr);
    auto* figure = dynamic_cast<FigureElement*>(rows->getChildren()[1].get());
    ASSERT_NE(figure, nullptr);
    const irr::s32 textHeight = rows->getChildren()[0]->layout(viewer->getTextStyle(), kSize - 6).getHeight();
    ASSERT_GT(textHeight, 0);
    const irr::core::recti place = figure->getImageRect() + irr::core::vector2di(3, 3 + textHeight);
    // The image is drawn shrunk once more by the fractions inside its place.
    const irr::s32 dx = place.getWidth() / 8;
    const irr::s32 dy = place.getHeight() / 8;
    const irr::core::recti drawn(place.UpperLeftCorner.X + dx, place.UpperLeftCorner.Y + dy,
                                 place.LowerRightCorner.X - dx, place.LowerRightCorner.Y - dy);

    const irr::core::recti inside(drawn.UpperLeftCorner + irr::core::vector2di(2, 2),
                                  drawn.LowerRightCorner - irr::core::vector2di(2, 2));
    EXPECT_EQ(pixels.count(inside, isRed), inside.getArea());
    // The margins of its place stay the pane's white.
    const irr::core::recti leftMargin(place.UpperLeftCorner.X + 1, drawn.UpperLeftCorner.Y, drawn.UpperLeftCorner.X - 2,
                                      drawn.LowerRightCorner.Y);
    EXPECT_EQ(pixels.count(leftMargin, isWhite), leftMargin.getArea());
    // No red anywhere else (a pixel of rounding allowed at the image's edges).
    const irr::core::recti nearDrawn(drawn.UpperLeftCorner - irr::core::vector2di(1, 1),
                                     drawn.LowerRightCorner + irr::core::vector2di(1, 1));
    EXPECT_EQ(pixels.count({0, 0, static_cast<irr::s32>(kSize), static_cast<irr::s32>(kSize)}, isRed),
              pixels.count(nearDrawn, isRed));

    // The text: blue glyphs within its lines, none below them.
    const irr::core::recti textArea(3, 3, kSize - 3, 3 + textHeight);
    EXPECT_GT(pixels.count(textArea, isBlue), 40);
    EXPECT_EQ(
        pixels.count({3, 3 + textHeight, static_cast<irr::s32>(kSize) - 3, static_cast<irr::s32>(kSize) - 3}, isBlue),
        0);
    viewer->setFontSet(nullptr);
    fonts.reset();
    device->drop();
}

}  // namespace
