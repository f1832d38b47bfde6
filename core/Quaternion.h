#pragma once
// A rotation as a quaternion of doubles, vector part (x, y, z) first and the scalar w last.

#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

struct Quaternion {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    void set(double qx, double qy, double qz, double qw);
    // (0, 0, 0, 1).
    void makeIdentity();
    // w = cos(angle / 2), (x, y, z) = sin(angle / 2) times the axis as given: the axis is not normalised, so
    // callers pass a unit axis (or a short vector whose length they folded into the angle).
    void fromAxisAngle(double ax, double ay, double az, double angle);
    // Axis (0, 1, 0) and angle 0 when the vector part is shorter than 1e-9 or w lies outside [-1, 1].
    void toAxisAngle(Vector3d& axis, double& angle) const;
    // From a rotation matrix; the result is normalised.
    void fromMatrix(const Matrix3x3& m);
    // Scales to unit length unless the squared length is exactly 1 (or 0).
    void normalize();
    // The rotation matrix of a unit quaternion (not normalised here).
    Matrix3x3 toMatrix() const;

    // Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc; a linear blend when the two
    // are within eps of each other (dot product above 1 - eps). The result is normalised.
    static Quaternion slerp(const Quaternion& q1, const Quaternion& q2, double t, double eps);
    // The angle in radians of the rotation between the two.
    static double angleTo(const Quaternion& q1, const Quaternion& q2);
};

}  // namespace altivue
