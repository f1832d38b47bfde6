/*
 * Turns a terrain height into a packed ARGB colour. The height is first placed on a scale set by
 * the picture's mean and top, which picks the ramp colour and its brightness; the warning tint is
 * then mixed in, and the alpha is chosen last. terrainBrightness is a separate factor for lighting
 * by slope.
 */
#include "maps/TerrainColor.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {

constexpr float kSeaLevel = 0.0001f;

// Held within a byte, so a channel that is too bright cannot spill into its neighbour when
// shifted.
irr::u32 channel(float value) {
    return static_cast<irr::u32>(std::clamp(std::round(value), 0.0f, 255.0f));
}

}  // namespace

// Expects a unit normal. Flat ground, (0, -1, 0), gives 0.6 + 0.567 x 0.705, about 1.0.
float terrainBrightness(const irr::core::vector3df& normal) {
    static const irr::core::vector3df light = irr::core::vector3df(0.1f, -1.0f, 1.0f).normalize();
    return kTerrainAmbient + kTerrainDiffuse * std::max(normal.dotProduct(light), 0.0f);
}

irr::u32 terrainColor(float altitude, float height, float mean, float top, bool mode2D, bool transparent,
                      bool shaders) {
    const float range = top - mean;
    const float windowLow = mean - range;
    float q = 0.0f;
    if (std::fabs(range) >= 305.0f || std::fabs(top - windowLow) < 1e-6f) {
        // A picture of one height has no window: it is coloured by its height alone.
        q = top > 0.0f ? std::fabs(height) / top : 0.0f;
    } else {
        // With mean 100 and top 200 the window runs from 0 to 200, so a height of 150 gives q =
        // 0.75.
        q = std::fabs((height - windowLow) / (top - windowLow));
    }
    float k = top > 150.0f ? 0.8f * q + 0.2f : 0.5f * q + 0.5f;
    // Blends two ramps: 0 up to a range of 400, 1 from 500.
    const float f = std::clamp((range - 400.0f) / 100.0f, 0.0f, 1.0f);

    float red = 0.0f, green = 0.0f, blue = 0.0f;
    if (std::fabs(height) < kSeaLevel) {
        red = 0.0f;
        green = 80.0f;
        blue = 145.0f;
        k = 1.0f;
    } else {
        // Low relief has brown at q = 1 and grey at 2; high relief has them at 0.4 and 0.8.
        const float u = (1.0f - f) + 0.4f * f;
        const float v = 0.8f * f + 2.0f * (1.0f - f);
        if (q <= u) {
            const float p = q / u;  // green to brown
            red = 111.0f * p + 79.0f * (1.0f - p);
            green = 75.0f * p + 133.0f * (1.0f - p);
            blue = 54.0f * (1.0f - p);
        } else if (q <= v) {
            const float p = (q - u) / (v - u);  // brown to light grey
            red = 200.0f * p + 111.0f * (1.0f - p);
            green = 200.0f * p + 75.0f * (1.0f - p);
            blue = 200.0f * p;
        } else {
            red = green = blue = 200.0f;
        }
    }

    // Negative where the terrain is higher than the aircraft.
    const float d = altitude - height;
    if ((mode2D || !shaders) && (std::fabs(d) <= kTerrainWarningBand || (mode2D && d <= kTerrainWarningBand))) {
        // Red up to 30 m, yellow at 183 m; 106.5 m gives w = 0.5.
        const float w = std::max((mode2D ? d : std::fabs(d)) - 30.0f, 0.0f) / 153.0f;
        const float warnRed = mode2D ? 255.0f : 204.0f * w + 166.0f * (1.0f - w);
        const float warnGreen = mode2D ? 255.0f * w : 204.0f * w;
        red = 0.25f * red + 0.75f * warnRed;
        green = 0.25f * green + 0.75f * warnGreen;
        blue = 0.25f * blue;
        k = 0.5f * k + 0.5f;
    }

    irr::u32 alpha = 255;
    // A transparent map shows only warnings and sea.
    if (mode2D && transparent) alpha = d <= kTerrainWarningBand ? 192 : std::fabs(height) < kSeaLevel ? 128 : 0;
    return alpha << 24 | channel(red * k) << 16 | channel(green * k) << 8 | channel(blue * k);
}

}  // namespace altivue
