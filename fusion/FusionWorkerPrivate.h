#pragma once
// Constants shared by the fusion worker's sources.

namespace altivue {
namespace {

constexpr double kKnotsToMs = 0.514444444;
// A fix is stale this long after the last one that was not refused.
constexpr double kStaleAfterS = 2.5;

}  // namespace
}  // namespace altivue
