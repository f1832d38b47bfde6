#pragma once
// Stand-in until the geometry helpers land: the engine's vector types under short names.

#include <irrTypes.h>
#include <vector2d.h>
#include <vector3d.h>

namespace altivue {

using Vector3d = irr::core::vector3d<irr::f64>;
// X the longitude, Y the latitude, in degrees.
using Vector2d = irr::core::vector2d<irr::f64>;

}  // namespace altivue
