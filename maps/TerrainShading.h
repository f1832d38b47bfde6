#pragma once
// Terrain shading of a 2D map: fills an engine image covering a longitude/latitude rectangle with the terrain
// colour ramp. Runs on the terrain worker; it only locks and writes the image's pixels.

#include "core/Vector.h"

#include <irrlicht.h>

#include <vector>

namespace altivue {

class ITerrainNode;

// Largest image side the shading fills; scratch holds heights for this many pixels squared.
constexpr irr::u32 kMaxShadingSize = 1024;

// Fills 24-bit RGB and 32-bit ARGB images of 2 to 1024 pixels a side; row 0 and column 0 lie at the first
// corner. Any other image is left untouched. Returns the flat flag: true when the area is all sea level or
// without data (and for an image left untouched). altitude in metres; scratch grows as needed.
bool shadeTerrain(irr::video::IImage* image, ITerrainNode* root, const Vector2d& first, const Vector2d& second,
                  float altitude, bool transparent, std::vector<float>& scratch);

}  // namespace altivue
