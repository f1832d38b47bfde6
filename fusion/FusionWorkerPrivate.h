#pragma once
// Constants shared by the fusion worker's sources.

#include "core/Units.h"
#include "sensors/Plausibility.h"

namespace altivue {
namespace {

constexpr double kKnotsToMs = units::kMetresPerSecondPerKnot;
// A fix is stale this long after the last one that was not refused; lost (its types WRONG) this long after the
// last good one.
constexpr double kStaleAfterS = silence::kFixStaleS;
constexpr double kFixLostS = silence::kFixLostS;
// Slower than this (knots) the ground track means nothing.
constexpr double kSlowKnots = 5.0;
// The gyroscope's attitude is rated GOOD once its tilt has come this close (degrees) to every reference: after a
// start or an outage of the gyroscope it is where the integration began or stopped.
constexpr double kAttitudeAgreesDeg = 3.0;

}  // namespace
}  // namespace altivue
