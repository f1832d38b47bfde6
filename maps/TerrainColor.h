#pragma once
// The colour ramp of terrain, shared by the 3D mesh, the 2D map shading and the side view: green lowlands
// through brown to light grey, sea blue, and a red-to-yellow tint where terrain comes near the aircraft.

#include <irrTypes.h>
#include <vector3d.h>

namespace altivue {

// Terrain closer to the aircraft's altitude than this (metres, 600 ft) is tinted.
constexpr float kTerrainWarningBand = 183.0f;

// Light on the 3D terrain: ambient + diffuse x max(normal . light, 0), the light from normalize(0.1, -1, 1)
// (the mesh's normals point down). Flat ground keeps its ramp colour, slopes turned to the light are a sixth
// brighter and slopes turned away 40 % darker, and no ramp colour saturates. The terrain shader uses the same
// two numbers.
constexpr float kTerrainAmbient = 0.6f;
constexpr float kTerrainDiffuse = 0.567f;
float terrainBrightness(const irr::core::vector3df& normal);

// ARGB colour of terrain at height metres, for an aircraft at altitude, with the mean and top heights of
// the picture. mode2D: map shading (tints terrain above the aircraft too; transparent applies); otherwise
// the 3D mesh, tinted here only without shaders (shaders tint per fragment).
irr::u32 terrainColor(float altitude, float height, float mean, float top, bool mode2D, bool transparent,
                      bool shaders = false);

}  // namespace altivue
