#include "core/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace altivue {
namespace {

double dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

}  // namespace

void Quaternion::set(double qx, double qy, double qz, double qw) {
    x = qx;
    y = qy;
    z = qz;
    w = qw;
}

void Quaternion::makeIdentity() {
    set(0.0, 0.0, 0.0, 1.0);
}

void Quaternion::fromAxisAngle(double ax, double ay, double az, double angle) {
    const double s = std::sin(angle / 2.0);
    set(ax * s, ay * s, az * s, std::cos(angle / 2.0));
}

void Quaternion::toAxisAngle(Vector3d& axis, double& angle) const {
    const double n = std::sqrt(x * x + y * y + z * z);
    if (n < 1e-9 || w > 1.0 || w < -1.0) {
        axis.set(0.0, 1.0, 0.0);
        angle = 0.0;
        return;
    }
    angle = 2.0 * std::acos(w);
    axis.set(x / n, y / n, z / n);
}

void Quaternion::fromMatrix(const Matrix3x3& matrix) {
    const double* m = matrix.m;  // m[3 r + c]
    const double m00 = m[0], m01 = m[1], m02 = m[2];
    const double m10 = m[3], m11 = m[4], m12 = m[5];
    const double m20 = m[6], m21 = m[7], m22 = m[8];
    const double trace = m00 + m11 + m22 + 1.0;
    // Take the square root of the largest of the four candidates, so that s stays well away from 0.
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace);
        set((m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, s / 4.0);
    } else if (m00 > m11 && m00 > m22) {
        const double s = 2.0 * std::sqrt(1.0 + m00 - m11 - m22);
        set(s / 4.0, (m10 + m01) / s, (m20 + m02) / s, (m21 - m12) / s);
    } else if (m11 > m22) {
        const double s = 2.0 * std::sqrt(1.0 + m11 - m00 - m22);
        set((m01 + m10) / s, s / 4.0, (m12 + m21) / s, (m02 - m20) / s);
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m22 - m00 - m11);
        set((m02 + m20) / s, (m12 + m21) / s, s / 4.0, (m10 - m01) / s);
    }
    normalize();
}

void Quaternion::normalize() {
    const double lengthSquared = dot(*this, *this);
    // A zero quaternion has no direction to keep; it is left as it is rather than turned into NaN.
    if (lengthSquared != 1.0 && lengthSquared != 0.0) {
        const double length = std::sqrt(lengthSquared);
        set(x / length, y / length, z / length, w / length);
    }
}

Matrix3x3 Quaternion::toMatrix() const {
    Matrix3x3 out;
    out.m[0] = 1.0 - 2.0 * y * y - 2.0 * z * z;
    out.m[1] = 2.0 * x * y - 2.0 * z * w;
    out.m[2] = 2.0 * x * z + 2.0 * y * w;
    out.m[3] = 2.0 * x * y + 2.0 * z * w;
    out.m[4] = 1.0 - 2.0 * x * x - 2.0 * z * z;
    out.m[5] = 2.0 * y * z - 2.0 * x * w;
    out.m[6] = 2.0 * x * z - 2.0 * y * w;
    out.m[7] = 2.0 * y * z + 2.0 * x * w;
    out.m[8] = 1.0 - 2.0 * x * x - 2.0 * y * y;
    return out;
}

Quaternion Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, double t, double eps) {
    Quaternion from = q1;
    double d = dot(q1, q2);
    if (d < 0.0) {
        // q and -q are the same rotation: take the one on the shorter arc.
        from.set(-q1.x, -q1.y, -q1.z, -q1.w);
        d = -d;
    }
    double a = 1.0 - t;
    double b = t;
    if (d <= 1.0 - eps) {
        const double angle = std::acos(std::min(1.0, std::max(-1.0, d)));
        const double s = std::sin(angle);
        // s is 0 only for equal quaternions, reachable with eps <= 0; the linear blend serves them.
        if (s != 0.0) {
            a = std::sin((1.0 - t) * angle) / s;
            b = std::sin(t * angle) / s;
        }
    }
    Quaternion out;
    out.set(from.x * a + q2.x * b, from.y * a + q2.y * b, from.z * a + q2.z * b, from.w * a + q2.w * b);
    out.normalize();
    return out;
}

double Quaternion::angleTo(const Quaternion& q1, const Quaternion& q2) {
    return 2.0 * std::acos(std::min(std::fabs(dot(q1, q2)), 1.0));
}

}  // namespace altivue
