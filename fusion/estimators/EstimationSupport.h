#pragma once
// Small pieces shared by the attitude estimators.

#include <ostream>
#include <utility>

#include "core/Matrix3x3.h"
#include "core/RingBuffer.h"
#include "core/Vector.h"
#include "fusion/estimators/IRotationEstimation.h"

namespace altivue {

// The two newest (value, time) samples of a scalar.
using TimedRing = RingBuffer<std::pair<double, double>, 2>;

// Stores value at the mid time of [first, second], but only when first is not older than the newest stored
// time by more than 1e-4 s (a late value is dropped).
void pushTimed(TimedRing& ring, double value, double first, double second);

// c0 plus half the signed difference c1 - c0 folded into [-180, 180]: the course halfway between, degrees.
double midCourse(double c0, double c1);

// The yaw rotation that turns world north into the horizontal direction f (columns up x f, up, f).
Matrix3x3 yawTowards(const Vector3d& f);
// The rotation about the vertical by a heading in degrees.
Matrix3x3 yawByDegrees(double heading);
// Half of the rotation d.
Matrix3x3 halfRotation(const Matrix3x3& d);

// The rotation that maps the device-up vector up to the world direction of the specific force g (both
// normalised here) and the device's forward direction to the course (degrees) lifted into the plane normal to
// g. False, out untouched, when either vector is within 0.02 of horizontal or not finite.
bool alignToSpecificForce(const Vector3d& up, const Vector3d& g, double course, Matrix3x3& out);

// 0 GOOD or 1 MAYBE_WRONG.
inline SensorWarningLevel levelIf(bool maybeWrong) {
    return maybeWrong ? MAYBE_WRONG : GOOD;
}

}  // namespace altivue
