/*
 * Turns terrain heights into map colours in two passes. The first samples the height tree for each
 * pixel into scratch and gathers the mean and maximum; the second locks the image and colours each
 * pixel relative to both, so it needs the first to be complete. scratch belongs to the caller and
 * is not shrunk, so its memory serves later calls.
 */
#include "maps/TerrainShading.h"

#include "core/Geo.h"
#include "maps/TerrainColor.h"
#include "maps/TerrainNode.h"

#include <algorithm>
#include <cmath>

namespace altivue {

bool shadeTerrain(irr::video::IImage* image, ITerrainNode* root, const Vector2d& first, const Vector2d& second,
                  float altitude, bool transparent, std::vector<float>& scratch) {
    using namespace irr::video;
    const ECOLOR_FORMAT format = image->getColorFormat();
    const irr::u32 w = image->getDimension().Width, ht = image->getDimension().Height;
    // Sides of at least 2 keep the divisions by w - 1 and ht - 1 below from dividing by zero.
    if ((format != ECF_R8G8B8 && format != ECF_A8R8G8B8) || w < 2 || ht < 2 || w > kMaxShadingSize ||
        ht > kMaxShadingSize)
        return true;

    const double density = double(w) * ht / getSphericalArea(first.X, first.Y, second.X, second.Y);
    const Vector3d corner = getLocalProjection(first.X, first.Y, second.X, second.Y, 0.0, kLocalHalfSize);
    scratch.resize(std::max<std::size_t>(scratch.size(), std::size_t(w) * ht));
    double sum = 0.0;
    float maximum = -40000.0f;
    for (irr::u32 j = 0; j < ht; ++j)
        for (irr::u32 i = 0; i < w; ++i) {
            // With w = 256, column 255 gives exactly corner.X, so the last pixel lies on the far
            // edge.
            const Vector2d point =
                fromLocalCoordinates(Vector3d(corner.X * i / (w - 1), 0.0, corner.Z * j / (ht - 1)), first.X, first.Y);
            const float h = root->heightAt(point, density, true);
            scratch[j * w + i] = h;
            sum += h;
            maximum = std::max(maximum, h);
        }
    const float mean = static_cast<float>(sum / (double(w) * ht));
    // The mean alone is not enough: heights of -5 and 5 average to 0, but their maximum of 5 shows
    // relief.
    const bool flat = std::fabs(mean) < 0.0001f && std::fabs(maximum) < 0.0001f;
    const float top = std::max(maximum, 1.0f);

    auto* pixels = static_cast<irr::u8*>(image->lock());
    if (!pixels) return flat;
    const irr::u32 pitch = image->getPitch();
    for (irr::u32 j = 0; j < ht; ++j) {
        irr::u8* row = pixels + std::size_t(j) * pitch;
        for (irr::u32 i = 0; i < w; ++i) {
            const float h = scratch[j * w + i];
            if (format == ECF_R8G8B8) {
                const irr::u32 c = terrainColor(altitude, h, mean, top, true, false);
                row[3 * i] = static_cast<irr::u8>(c >> 16);
                row[3 * i + 1] = static_cast<irr::u8>(c >> 8);
                row[3 * i + 2] = static_cast<irr::u8>(c);
            } else {
                const irr::u32 c = terrainColor(altitude, h, mean, top, true, transparent);
                // Lowest byte first, so blue leads in memory, whereas the 24-bit branch stores red
                // first.
                for (int b = 0; b < 4; ++b) row[4 * i + b] = static_cast<irr::u8>(c >> (8 * b));
            }
        }
    }
    image->unlock();
    return flat;
}

}  // namespace altivue
