#pragma once
// Aviation angles and rotations for the fusion tests: device frame x right, y up, z forward; world x east,
// y up, z north; roll right wing down, pitch nose up, heading clockwise from north, all degrees.

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "core/Matrix3x3.h"

namespace altivue {
namespace {

constexpr double kDeg = 57.29577950560105;

struct Angles {
    double roll, pitch, heading;
};

inline Angles anglesOf(const Matrix3x3& r) {
    Angles a{};
    a.heading = wrap360(std::atan2(r(0, 2), r(2, 2)) * kDeg);
    a.pitch = std::asin(std::max(-1.0, std::min(1.0, r(1, 2)))) * kDeg;
    a.roll = std::atan2(-r(1, 0), r(1, 1)) * kDeg;
    return a;
}

inline Matrix3x3 attitudeMatrix(double roll, double pitch, double heading) {
    return Matrix3x3::multiply(
        Matrix3x3::rotationAboutY(heading / kDeg),
        Matrix3x3::multiply(Matrix3x3::rotationAboutX(-pitch / kDeg), Matrix3x3::rotationAboutZ(-roll / kDeg)));
}

}  // namespace
}  // namespace altivue
