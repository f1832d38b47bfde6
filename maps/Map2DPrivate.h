#pragma once
// Helpers shared by the 2D map's sources.

#include <irrlicht.h>

#include <cmath>

namespace altivue {
namespace {

// Half away from zero.
inline irr::s32 roundAway(double value) {
    return static_cast<irr::s32>(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

}  // namespace
}  // namespace altivue
