#include "maps/TerrainColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace altivue;

TEST(TerrainColor, RampTintAndTransparency) {
    struct Case {
        const char* what;
        float altitude, height, mean, top;
        bool mode2D, transparent, shaders;
        irr::u32 expected;
    };
    const Case cases[] = {
        {"sea far below", 1000, 0, 0, 1, false, false, false, 0xFF005091},
        {"sea, 2D, aircraft 100 m above: tinted", 100, 0, 0, 1, true, false, false, 0xFFBF6C24},
        // range 600: q = 800 / 1000, k = 0.84, light grey; 2D tints terrain above the aircraft red.
        {"grey peak above the aircraft, 2D", 500, 800, 400, 1000, true, false, false, 0xFFDE2E2E},
        {"grey peak 300 m above, 3D", 500, 800, 400, 1000, false, false, false, 0xFFA8A8A8},
        // 3D without shaders: within 183 m dark red (w = 0) to yellow.
        {"3D at the aircraft's altitude", 800, 800, 400, 1000, false, false, false, 0xFFA12E2E},
        {"3D within the band, shaders tint per fragment", 800, 800, 400, 1000, false, false, true, 0xFFA8A8A8},
        // Small range: the window from mean - range to top; low q is green.
        {"lowland green", 3000, 20, 50, 100, false, false, false, 0xFF33491A},
        {"transparent 2D far below", 3000, 500, 400, 1000, true, true, false, 0x0050401E},
        {"transparent 2D sea", 3000, 0, 400, 1000, true, true, false, 0x80005091},
        {"transparent 2D close below", 600, 500, 400, 1000, true, true, false, 0xC0B45B0A},
        // All heights equal: no window; coloured by the height alone instead of 0 / 0.
        {"plateau of one height", 5000, 300, 300, 300, true, false, false, 0xFF6F4B00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terrainColor(c.altitude, c.height, c.mean, c.top, c.mode2D, c.transparent, c.shaders), c.expected)
            << c.what << std::hex << " got 0x"
            << terrainColor(c.altitude, c.height, c.mean, c.top, c.mode2D, c.transparent, c.shaders);
}

TEST(TerrainColor, LightKeepsFlatGroundAndNeverSaturatesTheRamp) {
    // Flat ground (the mesh's normals point down) keeps its ramp colour.
    EXPECT_NEAR(terrainBrightness({0, -1, 0}), 1.0f, 0.02f);
    float brightest = 0.0f, darkest = 10.0f;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 32; ++j) {
            const float a = i * 3.14159265f / 32, b = j * 3.14159265f / 32;
            const float light = terrainBrightness(
                irr::core::vector3df(std::cos(a) * std::sin(b), -std::cos(b), std::sin(a) * std::sin(b)));
            brightest = std::max(brightest, light);
            darkest = std::min(darkest, light);
        }
    // The lightest ramp colour (200) stays below white on the slope turned to the light; relief shows.
    EXPECT_LT(200.0f * brightest, 240.0f);
    EXPECT_GT(brightest - darkest, 0.4f);
}
