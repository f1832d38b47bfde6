#pragma once
// A 3x3 rotation matrix of doubles, stored row by row. The world frame has y up, so a heading is a rotation about
// the y axis (rotationAboutY). Plain arithmetic only: nothing here allocates, normalises or re-orthogonalises.

#include <string>

#include <matrix4.h>

#include "core/Vector.h"

namespace altivue {

struct Matrix3x3 {
    // Element (row r, column c) is m[3 * r + c]. This is also the serialized order of the nine doubles.
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    double& operator()(int row, int column) { return m[3 * row + column]; }
    double operator()(int row, int column) const { return m[3 * row + column]; }

    // Sets this matrix to the identity.
    void identity();
    // Sets this matrix to the one whose columns are u x v, u and v, in that order.
    void fromColumns(const Vector3d& u, const Vector3d& v);

    // a x b
    static Matrix3x3 multiply(const Matrix3x3& a, const Matrix3x3& b) {
        Matrix3x3 out;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                out.m[3 * r + c] = a.m[3 * r] * b.m[c] + a.m[3 * r + 1] * b.m[3 + c] + a.m[3 * r + 2] * b.m[6 + c];
            }
        }
        return out;
    }
    static Matrix3x3 transpose(const Matrix3x3& matrix) {
        const double* m = matrix.m;
        return Matrix3x3{{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}};
    }
    // matrix x v for a column vector.
    static Vector3d transform(const Matrix3x3& matrix, const Vector3d& v) {
        const double* m = matrix.m;
        return Vector3d(m[0] * v.X + m[1] * v.Y + m[2] * v.Z, m[3] * v.X + m[4] * v.Y + m[5] * v.Z,
                        m[6] * v.X + m[7] * v.Y + m[8] * v.Z);
    }
    // The same in double precision, each component rounded to single precision.
    static Vector3f transformF(const Matrix3x3& matrix, const Vector3f& v);
    static Vector3d getSecondColumn(const Matrix3x3& matrix);
    static Vector3d getThirdColumn(const Matrix3x3& matrix);

    // Rotations by an angle in radians: rows (1, 0, 0), (0, c, -s), (0, s, c).
    static Matrix3x3 rotationAboutX(double angle);
    // Rows (c, 0, s), (0, 1, 0), (-s, 0, c): the heading rotation.
    static Matrix3x3 rotationAboutY(double angle);
    // Rows (c, -s, 0), (s, c, 0), (0, 0, 1).
    static Matrix3x3 rotationAboutZ(double angle);
    // The rotation by angle |v| (radians) about v's direction, right-handed (Rodrigues); identity for v = 0.
    static Matrix3x3 rotationBy(const Vector3d& v);
    // The matrix made orthonormal again (its columns by Gram-Schmidt): a long product of turns must stay a turn.
    static Matrix3x3 orthonormal(const Matrix3x3& m);

    // The matrix turned about the vertical axis so that element (0, 2) becomes 0: heading out, pitch and bank kept.
    static Matrix3x3 removeHeading(const Matrix3x3& matrix);
    // Three lines "/a, b, c\", "|d, e, f|", "\g, h, i/", each ending in a newline, six significant digits.
    static std::string toString(const Matrix3x3& matrix);
    // Writes toString and one more newline to standard output (a debugging aid).
    static void print(const Matrix3x3& matrix);
    // The engine's 4x4 float matrix that moves a point exactly as transform does (no translation).
    static irr::core::matrix4 toMatrix4(const Matrix3x3& matrix);
};

}  // namespace altivue
