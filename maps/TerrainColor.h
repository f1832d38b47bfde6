#pragma once
// The colour ramp of terrain, shared by the 3D mesh, the 2D map shading and the side view: green lowlands
// through brown to light grey, sea blue, and a red-to-yellow tint where terrain comes near the aircraft.

#include <irrTypes.h>

namespace altivue {

// Terrain closer to the aircraft's altitude than this (metres, 600 ft) is tinted.
constexpr float kTerrainWarningBand = 183.0f;

// ARGB colour of terrain at height metres, for an aircraft at altitude, with the mean and top heights of
// the picture. mode2D: map shading (tints terrain above the aircraft too; transparent applies); otherwise
// the 3D mesh, tinted here only without shaders (shaders tint per fragment).
irr::u32 terrainColor(float altitude, float height, float mean, float top, bool mode2D, bool transparent,
                      bool shaders = false);

}  // namespace altivue
