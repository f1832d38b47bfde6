#include "maps/TerrainShading.h"

#include "TerrainFixtures.h"
#include "maps/TerrainColor.h"

#include <gtest/gtest.h>

using namespace altivue;

namespace {

struct NullDriver {
    NullDriver() : device(irr::createDevice(irr::video::EDT_NULL)) {}
    ~NullDriver() { device->drop(); }
    irr::video::IImage* image(irr::video::ECOLOR_FORMAT format, irr::u32 w, irr::u32 h) {
        irr::video::IImage* made = device->getVideoDriver()->createImage(format, irr::core::dimension2du(w, h));
        made->fill(irr::video::SColor(0x12345678));
        return made;
    }
    irr::IrrlichtDevice* device;
};

}  // namespace

TEST(TerrainShading, ColoursEachPixelFromItsHeight) {
    test::TerrainFolder terrain;
    // A 300 m plateau south-east of (8, 47), sea level (data, not voids) in the three leaves around it.
    terrain.writer.addLeaf(8, 47, [](double, double) { return 300.0; });
    for (const auto& [west, north] : {std::pair{7, 48}, {8, 48}, {7, 47}})
        terrain.writer.addLeaf(west, north, [](double, double) { return 0.0; });
    terrain.open();
    NullDriver null;
    std::vector<float> scratch;
    // 0.02 degrees around the corner, dense enough for the leaves; the plateau begins at pixel (20, 10).
    const Vector2d first(7.9905, 47.0095), second(8.0105, 46.9895);
    for (const bool transparent : {false, true}) {
        irr::video::IImage* argb = null.image(irr::video::ECF_A8R8G8B8, 41, 21);
        irr::video::IImage* rgb = null.image(irr::video::ECF_R8G8B8, 41, 21);
        const float altitude = transparent ? 400.0f : 3000.0f;
        EXPECT_FALSE(shadeTerrain(argb, terrain.root.get(), first, second, altitude, transparent, scratch));
        EXPECT_FALSE(shadeTerrain(rgb, terrain.root.get(), first, second, altitude, transparent, scratch));
        // A quarter of the pixels are land: the mean is 300 x land pixels / all pixels.
        int land = 0;
        for (irr::u32 j = 0; j < 21; ++j)
            for (irr::u32 i = 0; i < 41; ++i) land += i >= 20 && j >= 10 ? 1 : 0;
        const float mean = 300.0f * land / (41 * 21);
        for (irr::u32 j = 0; j < 21; ++j)
            for (irr::u32 i = 0; i < 41; ++i) {
                const float h = i >= 20 && j >= 10 ? 300.0f : 0.0f;
                const irr::video::SColor expected(terrainColor(altitude, h, mean, 300.0f, true, transparent));
                ASSERT_EQ(argb->getPixel(i, j).color, expected.color) << i << " " << j;
                const irr::video::SColor opaque = rgb->getPixel(i, j);
                ASSERT_EQ(opaque.color & 0xFFFFFF, terrainColor(altitude, h, mean, 300.0f, true, false) & 0xFFFFFF);
            }
        if (transparent) {
            EXPECT_EQ(argb->getPixel(0, 0).getAlpha(), 128u);    // sea
            EXPECT_EQ(argb->getPixel(40, 20).getAlpha(), 192u);  // 100 m below the aircraft
        }
        argb->drop();
        rgb->drop();
    }
}

TEST(TerrainShading, FlatAreasAndImagesItCannotFill) {
    test::TerrainFolder terrain;
    terrain.writer.addLeaf(8, 47, [](double, double) { return 300.0; });
    terrain.open(true);
    NullDriver null;
    std::vector<float> scratch;
    // Over sea only: flat.
    irr::video::IImage* sea = null.image(irr::video::ECF_A8R8G8B8, 8, 8);
    EXPECT_TRUE(shadeTerrain(sea, terrain.root.get(), Vector2d(20, 10), Vector2d(21, 9), 1000, false, scratch));
    EXPECT_EQ(sea->getPixel(3, 3).color, 0xFF005091u);
    sea->drop();
    // All one height above sea level: not flat, and each pixel gets the colour of that height.
    irr::video::IImage* plateau = null.image(irr::video::ECF_A8R8G8B8, 16, 16);
    EXPECT_FALSE(
        shadeTerrain(plateau, terrain.root.get(), Vector2d(8.2, 46.8), Vector2d(8.4, 46.6), 5000, false, scratch));
    EXPECT_EQ(plateau->getPixel(5, 9).color, terrainColor(5000, 300, 300, 300, true, false));
    EXPECT_EQ(plateau->getPixel(5, 9).color, 0xFF6F4B00u);
    plateau->drop();
    // Images of one pixel, too large or of another format stay as they were.
    struct Case {
        irr::video::ECOLOR_FORMAT format;
        irr::u32 w, h;
    };
    for (const Case& c : {Case{irr::video::ECF_A8R8G8B8, 1, 1}, Case{irr::video::ECF_A8R8G8B8, 1025, 4},
                          Case{irr::video::ECF_R5G6B5, 16, 16}, Case{irr::video::ECF_A8R8G8B8, 2, 1}}) {
        irr::video::IImage* image = null.image(c.format, c.w, c.h);
        const irr::video::SColor before = image->getPixel(0, 0);
        EXPECT_TRUE(
            shadeTerrain(image, terrain.root.get(), Vector2d(7.5, 47.5), Vector2d(8.5, 46.5), 0, false, scratch));
        EXPECT_EQ(image->getPixel(0, 0).color, before.color);
        image->drop();
    }
}
