#pragma once
// One point of a procedure route.

#include <cstdint>

namespace altivue {

struct RoutePoint {
    double longitude = 0.0;  // degrees; points made by great-circle refinement lie in [0, 360)
    double latitude = 0.0;   // degrees
    double altitude = 0.0;   // metres above mean sea level
    double course = 0.0;     // degrees [0, 360): the direction of the path at this point
    // 1 on joining, transition and departure legs, which the maps draw in their second line style.
    std::uint8_t secondary = 0;
};

}  // namespace altivue
