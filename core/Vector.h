#pragma once
// The engine's vector types under the short names the helpers use. Positions as (longitude, latitude) pairs use
// Vector2d with X the longitude and Y the latitude, both in degrees.

#include <irrTypes.h>
#include <vector2d.h>
#include <vector3d.h>

namespace altivue {

using Vector3d = irr::core::vector3d<irr::f64>;
using Vector3f = irr::core::vector3df;
using Vector2d = irr::core::vector2d<irr::f64>;

}  // namespace altivue
