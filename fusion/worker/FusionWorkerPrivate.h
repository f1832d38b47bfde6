#pragma once
// Constants shared by the fusion worker's sources.

#include <cmath>

#include "core/Geo.h"
#include "core/Matrix3x3.h"
#include "core/Units.h"
#include "sensors/GPSData.h"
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
// The heading is rated GOOD once it has come this close (degrees) to the track of a good fix in motion, or
// without one to every reference, while it is rated GOOD: until then it is still swinging in from where the
// gyro started. The heading is marked as the nose's once it came as close to the nose's.
constexpr double kHeadingConvergedDeg = 5.0;

// Speed and track known: a receiver's service reports them negative where it has none.
inline bool velocityKnown(const GPS_Data& fix) {
    return fix.hasSpeed && fix.groundSpeed >= 0.0 && fix.hasGroundTrack && fix.groundTrack >= 0.0;
}

// The heading (degrees, [0, 360)) of the device's forward axis.
inline double headingOf(const Matrix3x3& attitude) {
    return wrap360(toDegrees(std::atan2(attitude(0, 2), attitude(2, 2))));
}

}  // namespace
}  // namespace altivue
