/*
 * Holds the geometry that turns courses, up vectors and specific forces into rotation matrices for
 * the estimators. The functions keep no state of their own; pushTimed changes only the ring it is
 * given. Where a result can fail, it is written out only after its checks.
 */
#include "fusion/estimators/EstimationSupport.h"

#include <cmath>

#include "core/Geo.h"
#include "core/Quaternion.h"

namespace altivue {

void pushTimed(TimedRing& ring, double value, double first, double second) {
    if (!(first >= ring.get(0).second - 1e-4)) return;
    ring.push({value, (first + second) / 2.0});
}

// From 350 to 10 degrees the difference is 20, so this gives 360: the sum is not folded back.
double midCourse(double c0, double c1) {
    return c0 + getAngleDiff(c1, c0) / 2.0;
}

Matrix3x3 yawTowards(const Vector3d& f) {
    Matrix3x3 r;
    r.fromColumns(Vector3d(0.0, 1.0, 0.0), f);
    return r;
}

Matrix3x3 yawByDegrees(double heading) {
    return Matrix3x3::rotationAboutY(heading / kDegreesPerRadian);
}

Matrix3x3 halfRotation(const Matrix3x3& d) {
    Quaternion identity;
    Quaternion q;
    q.fromMatrix(d);
    return Quaternion::slerp(identity, q, 0.5, 0.05).toMatrix();
}

bool alignToSpecificForce(const Vector3d& upVector, const Vector3d& force, double course, Matrix3x3& out) {
    Vector3d g = force;
    normalize(g);
    if (!(std::fabs(g.Y) >= 0.02)) return false;
    Vector3d u = upVector;
    normalize(u);
    if (!(std::fabs(u.Y) >= 0.02)) return false;
    Vector3d w(0.0, -u.Z / u.Y, 1.0);
    normalize(w);
    Matrix3x3 device;
    device.fromColumns(u, w);
    const double c = course / kDegreesPerRadian;
    const double s = std::sin(c);
    const double k = std::cos(c);
    // Y is chosen so that v is normal to g; the guard on g.Y above keeps this division bounded.
    Vector3d v(s, (-s * g.X - k * g.Z) / g.Y, k);
    normalize(v);
    Matrix3x3 world;
    world.fromColumns(g, v);
    const Matrix3x3 r = Matrix3x3::multiply(world, Matrix3x3::transpose(device));
    for (double value : r.m) {
        if (!std::isfinite(value)) return false;
    }
    out = r;
    return true;
}

}  // namespace altivue
