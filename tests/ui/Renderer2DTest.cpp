// The 2D helper's state and camera handling, on the null driver.

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/Logger.h"
#include "tests/support/DrawingSupport.h"
#include "ui/Renderer2D.h"

using namespace irr;

namespace altivue {
namespace {

// Runs Renderer2D on a null driver device, which shows no pixels, so the tests judge it by what it
// reports: texture coordinates, material, active camera, covered area, return values and the log.
// Each test gets a fresh device from the fixture and builds its own renderer on it. The renderer
// is a local of the test body and is gone before the device it depends on.
class Renderer2DTest : public ::testing::Test {
protected:
    test::DeviceHolder device{test::createTestDevice(video::EDT_NULL)};
};

TEST_F(Renderer2DTest, FlippingTwiceGivesTheCoordinatesBack) {
    Renderer2D renderer(device.get());
    // Corners 0 and 1 share a Y, as do 2 and 3, so a flip with only the first flag swaps X within
    // each pair: corner 0 goes from 0.1 to 0.9 while corner 2 keeps its Y of 0.8.
    renderer.setTextureCoords(0.1f, 0.2f, 0.9f, 0.2f, 0.1f, 0.8f, 0.9f, 0.8f);
    renderer.flipTexture(true, false);
    EXPECT_FLOAT_EQ(renderer.getTextureCoord(0).X, 0.9f);
    EXPECT_FLOAT_EQ(renderer.getTextureCoord(1).X, 0.1f);
    EXPECT_FLOAT_EQ(renderer.getTextureCoord(2).Y, 0.8f);
    // Flips act on the current coordinates instead of setting a mode, so a second equal call
    // undoes the first.
    renderer.flipTexture(true, false);
    renderer.flipTexture(true, true);
    renderer.flipTexture(true, true);
    const core::vector2df expected[4] = {{0.1f, 0.2f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.9f, 0.8f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(renderer.getTextureCoord(i).X, expected[i].X) << i;
        EXPECT_FLOAT_EQ(renderer.getTextureCoord(i).Y, expected[i].Y) << i;
    }
}

TEST_F(Renderer2DTest, StateStaysUntilChanged) {
    Renderer2D renderer(device.get());
    const video::SMaterial& material = renderer.getMaterial();
    EXPECT_EQ(renderer.getMaterialType(), video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    EXPECT_FALSE(material.Lighting);
    EXPECT_FALSE(material.ZWriteEnable);
    EXPECT_EQ(material.ZBuffer, 0);
    EXPECT_EQ(material.TextureLayer[0].AnisotropicFilter, 16);

    renderer.setTextureWrap(video::ETC_CLAMP_TO_EDGE, video::ETC_MIRROR);
    renderer.setColor(video::SColor(0x80102030));
    renderer.setMaterialType(video::EMT_SOLID);
    // Drawing in between must not reset the wrap, colour or material type set above.
    renderer.drawImage(nullptr, {0, 0}, 10, 10, {0, 0}, 0);
    for (u32 layer = 0; layer < video::MATERIAL_MAX_TEXTURES; ++layer) {
        EXPECT_EQ(material.TextureLayer[layer].TextureWrapU, video::ETC_CLAMP_TO_EDGE);
        EXPECT_EQ(material.TextureLayer[layer].TextureWrapV, video::ETC_MIRROR);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(renderer.getCornerColor(i), video::SColor(0x80102030));
    EXPECT_EQ(renderer.getMaterialType(), video::EMT_SOLID);
}

TEST_F(Renderer2DTest, DrawingHandsTheSceneBackToTheCameraActiveBefore) {
    scene::ISceneManager* scene = device->getSceneManager();
    // Adding a camera makes it active, hence own is expected to be active still once the renderer
    // has been built with a camera of its own.
    scene::ICameraSceneNode* own = scene->addCameraSceneNode();
    own->setAspectRatio(2.0f);
    {
        Renderer2D renderer(device.get());
        EXPECT_EQ(scene->getActiveCamera(), own);
        renderer.drawLine(nullptr, {0, 0}, {10, 10}, 2, 0.5f);
        EXPECT_EQ(scene->getActiveCamera(), own);

        scene->setActiveCamera(nullptr);
        renderer.drawImage(nullptr, {0, 0}, 10, 10, {0, 0}, 0);
        EXPECT_EQ(scene->getActiveCamera(), renderer.getCamera());  // no camera before: ours stays
    }
    // Gone with the helper, and no longer active.
    EXPECT_EQ(scene->getActiveCamera(), nullptr);
    EXPECT_FLOAT_EQ(own->getAspectRatio(), 2.0f);
}

// Time-sliced drawing judges the renderer's work by the pixels covered: quads turned any way and polyline
// segments count their own area, batched or not.
TEST_F(Renderer2DTest, CountsThePixelsCoveredByWhatItDraws) {
    Renderer2D renderer(device.get());
    core::array<core::vector2df> line;
    line.push_back({10, 10});
    line.push_back({40, 50});             // 50 long
    core::array<core::vector2df> square;  // 20 wide: mitred, a ring between squares of 22 and 18
    for (const core::vector2df& p : {core::vector2df(60, 10), {80, 10}, {80, 30}, {60, 30}}) square.push_back(p);
    struct Case {
        const char* what;
        std::function<void()> draw;
        // Worked from length and width: the line is 50 x 6 = 300, the one segment 50 x 4 = 200,
        // the ring 484 - 324 = 160.
        double area;
    } cases[] = {
        {"upright quad",
         [&] {
             // Centred on (5, 5), it reaches from y -5 to 15, and the full 200 is still expected:
             // what lies above the view counts too.
             renderer.drawImage(nullptr, {5, 5}, 10, 20, {0.5f, 0.5f}, 0);
         },
         200},
        {"turned quad",
         [&] {
             renderer.drawImage(nullptr, {50, 50}, 10, 20, {0.5f, 1}, 33);
         },
         200},
        {"line",
         [&] {
             renderer.drawLine(nullptr, {0, 0}, {30, 40}, 6, 0.5f);
         },
         300},
        {"one segment", [&] { renderer.drawPolyline(line, video::SColor(0xffffffff), 4, nullptr, false, 1, 0.5f); },
         200},
        {"closed ring", [&] { renderer.drawPolyline(square, video::SColor(0xffffffff), 2, nullptr, true, 1, 0.5f); },
         22 * 22 - 18 * 18},
    };
    // Filtered sampling (the renderer's default) apart from nearest.
    for (bool filtered : {true, false})
        for (bool batched : {false, true}) {
            renderer.setTextureFilter(filtered, false, 0);
            if (batched) renderer.beginBatch();
            for (const Case& c : cases) {
                // A copy, as it has to keep the totals from before the draw. The second reading
                // comes ahead of endBatch, so batched area must be counted by the draw call
                // itself, not at the end of the batch.
                const Renderer2D::CoveredArea before = renderer.getCoveredArea();
                c.draw();
                const Renderer2D::CoveredArea& after = renderer.getCoveredArea();
                const double counted = filtered ? after.filtered - before.filtered : after.nearest - before.nearest;
                const double other = filtered ? after.nearest - before.nearest : after.filtered - before.filtered;
                EXPECT_NEAR(counted, c.area, 0.5) << c.what << (batched ? ", batched" : "");
                EXPECT_EQ(other, 0) << c.what;
            }
            if (batched) renderer.endBatch();
        }
}

TEST_F(Renderer2DTest, PolylineNeedingTooManyVerticesIsRefusedAndLogged) {
    char folder[] = "/tmp/altivue-renderer-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        // The inner scope ends the logger before its file is read.
        Logger logger(folder);
        Renderer2D renderer(device.get());
        core::array<core::vector2df> points;
        for (int i = 0; i < 32768; ++i)
            points.push_back(core::vector2df(static_cast<f32>(i % 100), static_cast<f32>(i / 100)));
        // Two vertices per point: 32768 x 2 = 65,536, as many as 16-bit indices can tell apart.
        // Closing the same line adds two more, and that is refused.
        EXPECT_TRUE(renderer.drawPolyline(points, video::SColor(0xffffffff), 2, nullptr, false, 1, 0.5f));  // 65,536
        EXPECT_FALSE(renderer.drawPolyline(points, video::SColor(0xffffffff), 2, nullptr, true, 1, 0.5f));  // 65,538
    }
    const std::string logPath = std::string(folder) + "/log.txt";
    std::ifstream file(logPath);
    std::stringstream text;
    text << file.rdbuf();
    // The message gives the number of points, not of vertices; the line break in the search pins
    // the end of the number.
    EXPECT_NE(text.str().find("Too many vertices: 32768\n"), std::string::npos) << text.str();
    // The file goes first, as a folder can be removed only when empty.
    std::remove(logPath.c_str());
    std::remove(folder);
}

}  // namespace
}  // namespace altivue
