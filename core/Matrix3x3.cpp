/*
 * Builds rotation matrices from angles, rotation vectors or two columns, and reads, repairs,
 * prints and converts them. The static methods leave their argument alone and return a new value,
 * while identity and fromColumns overwrite the object itself. removeHeading chains rotationAboutY
 * with the header's multiply, and print goes through toString.
 */
#include "core/Matrix3x3.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace altivue {

void Matrix3x3::identity() {
    *this = Matrix3x3();
}

// The result is a right-handed rotation only when u and v are perpendicular unit vectors, as
// nothing is normalised here. getSecondColumn and getThirdColumn then give u and v back.
void Matrix3x3::fromColumns(const Vector3d& u, const Vector3d& v) {
    const Vector3d w = u.crossProduct(v);
    m[0] = w.X;
    m[1] = u.X;
    m[2] = v.X;
    m[3] = w.Y;
    m[4] = u.Y;
    m[5] = v.Y;
    m[6] = w.Z;
    m[7] = u.Z;
    m[8] = v.Z;
}

Vector3f Matrix3x3::transformF(const Matrix3x3& matrix, const Vector3f& v) {
    const Vector3d out = transform(matrix, Vector3d(v.X, v.Y, v.Z));
    return Vector3f(static_cast<float>(out.X), static_cast<float>(out.Y), static_cast<float>(out.Z));
}

Vector3d Matrix3x3::getSecondColumn(const Matrix3x3& matrix) {
    return Vector3d(matrix.m[1], matrix.m[4], matrix.m[7]);
}

Vector3d Matrix3x3::getThirdColumn(const Matrix3x3& matrix) {
    return Vector3d(matrix.m[2], matrix.m[5], matrix.m[8]);
}

Matrix3x3 Matrix3x3::rotationAboutX(double angle) {
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    return Matrix3x3{{1, 0, 0, 0, c, -s, 0, s, c}};
}

Matrix3x3 Matrix3x3::rotationAboutY(double angle) {
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    return Matrix3x3{{c, 0, s, 0, 1, 0, -s, 0, c}};
}

Matrix3x3 Matrix3x3::rotationAboutZ(double angle) {
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    return Matrix3x3{{c, -s, 0, s, c, 0, 0, 0, 1}};
}

Matrix3x3 Matrix3x3::rotationBy(const Vector3d& v) {
    const double angle = v.getLength();
    // Zero has no direction, and dividing by it would fill the matrix with NaN. For v = (0, pi/2,
    // 0), k is (0, 1, 0) and the rows come out as (0, 0, 1), (0, 1, 0), (-1, 0, 0), up to
    // rounding, the same as rotationAboutY(pi/2).
    if (angle == 0.0) return Matrix3x3();
    const Vector3d k = v / angle;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    return Matrix3x3{{c + k.X * k.X * t, k.X * k.Y * t - k.Z * s, k.X * k.Z * t + k.Y * s, k.Y * k.X * t + k.Z * s,
                      c + k.Y * k.Y * t, k.Y * k.Z * t - k.X * s, k.Z * k.X * t - k.Y * s, k.Z * k.Y * t + k.X * s,
                      c + k.Z * k.Z * t}};
}

// The first column keeps its direction and the second gives way to it. The third is not read but
// rebuilt from the other two, so the first two must not be parallel.
Matrix3x3 Matrix3x3::orthonormal(const Matrix3x3& m) {
    Vector3d x(m(0, 0), m(1, 0), m(2, 0));
    Vector3d y(m(0, 1), m(1, 1), m(2, 1));
    x.normalize();
    // Subtracts y's part along x, which this formula gives only because x already has unit length.
    y = y - x * x.dotProduct(y);
    y.normalize();
    const Vector3d z = x.crossProduct(y);
    Matrix3x3 r;
    const Vector3d columns[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        r(0, c) = columns[c].X;
        r(1, c) = columns[c].Y;
        r(2, c) = columns[c].Z;
    }
    return r;
}

Matrix3x3 Matrix3x3::removeHeading(const Matrix3x3& matrix) {
    double x = matrix.m[2];
    double z = matrix.m[8];
    const double n = std::sqrt(x * x + z * z);
    if (n != 0.0) {
        x /= n;
        z /= n;
    }
    // With x = 0.3 and z = 0.4 the third column ends with 0 on top and 0.5 at the bottom; the
    // middle row never changes.
    return multiply(rotationAboutY(-std::atan2(x, z)), matrix);
}

std::string Matrix3x3::toString(const Matrix3x3& matrix) {
    const double* m = matrix.m;
    std::ostringstream out;
    out << "/" << m[0] << ", " << m[1] << ", " << m[2] << "\\\n";
    out << "|" << m[3] << ", " << m[4] << ", " << m[5] << "|\n";
    out << "\\" << m[6] << ", " << m[7] << ", " << m[8] << "/\n";
    return out.str();
}

void Matrix3x3::print(const Matrix3x3& matrix) {
    std::cout << toString(matrix) << "\n";
}

irr::core::matrix4 Matrix3x3::toMatrix4(const Matrix3x3& matrix) {
    irr::f32 e[16] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The engine stores the transposed order, so m[1] (row 0, column 1) lands in e[4].
            e[4 * j + i] = static_cast<irr::f32>(matrix.m[3 * i + j]);
        }
    }
    e[15] = 1.0f;
    irr::core::matrix4 out(irr::core::matrix4::EM4CONST_NOTHING);
    out.setM(e);
    return out;
}

}  // namespace altivue
