/*
 * Checks quaternion conversions, normalising, interpolation and angles against results reached by
 * another route. rodrigues() builds the reference matrix straight from axis and angle, so an error
 * shared by fromAxisAngle and toMatrix or fromMatrix would still be seen. One table of rotations
 * feeds the tests in both directions. Because a quaternion and its negative are the same rotation,
 * most results are compared through expectSameRotation.
 */
#include "core/Quaternion.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// Rodrigues' formula for a unit axis: R = I + sin(a) K + (1 - cos(a)) K^2, K the cross-product matrix.
Matrix3x3 rodrigues(double x, double y, double z, double a) {
    // Row by row, so that K times v is the cross product of the axis with v.
    const double K[9] = {0, -z, y, z, 0, -x, -y, x, 0};
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double k2 = 0;
            for (int k = 0; k < 3; ++k) {
                k2 += K[3 * i + k] * K[3 * k + j];
            }
            // For the z axis, K^2 is diag(-1, -1, 0), so element 0 becomes 1 - (1 - cos(a)) =
            // cos(a) and element 1 becomes -sin(a).
            r.m[3 * i + j] = (i == j ? 1.0 : 0.0) + std::sin(a) * K[3 * i + j] + (1 - std::cos(a)) * k2;
        }
    }
    return r;
}

void expectRotationMatrixNear(const Matrix3x3& actual, const Matrix3x3& expected, double tolerance) {
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

// q and -q are the same rotation.
void expectSameRotation(const Quaternion& q, double x, double y, double z, double w, double tolerance) {
    // A negative dot product means the expected values were written with the other sign, so they
    // are flipped before comparing. For q.w = -1 against the identity the dot product is -1 and w
    // is compared with -1.
    const double sign = (q.x * x + q.y * y + q.z * z + q.w * w) < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(q.x, sign * x, tolerance);
    EXPECT_NEAR(q.y, sign * y, tolerance);
    EXPECT_NEAR(q.z, sign * z, tolerance);
    EXPECT_NEAR(q.w, sign * w, tolerance);
}

// The axis must have unit length; neither rodrigues() nor fromAxisAngle normalises it.
struct AxisAngle {
    double x, y, z, angle;
};
const double kS = std::sqrt(1.0 / 3.0);
// The trace is 1 + 2 cos(angle), which is -1 for a half turn, where w is about 0 and cannot be
// divided by. The half turns about x, y and z each leave a different component as the large one,
// so fromMatrix has to cope with all three.
const AxisAngle kRotations[] = {
    {1, 0, 0, 0.4},  {0, 1, 0, -1.3}, {0, 0, 1, 2.0},  {kS, kS, kS, 0.9},  {0.6, 0, -0.8, 2.5},
    {1, 0, 0, M_PI}, {0, 1, 0, M_PI}, {0, 0, 1, M_PI}, {0, 0.6, 0.8, 3.0},  // traces at or below 0
};

}  // namespace

TEST(Quaternion, ToMatrixIsTheAxisAngleRotation) {
    for (const AxisAngle& r : kRotations) {
        Quaternion q;
        q.fromAxisAngle(r.x, r.y, r.z, r.angle);
        expectRotationMatrixNear(q.toMatrix(), rodrigues(r.x, r.y, r.z, r.angle), 1e-12);
    }
    Quaternion q;
    q.fromAxisAngle(0, 2, 0, 1.0);  // the axis is taken as given, not normalised
    EXPECT_NEAR(q.y, 2 * std::sin(0.5), 1e-15);
    // Filled with other values first, so makeIdentity has to write all four components.
    q.set(1, 2, 3, 4);
    q.makeIdentity();
    expectRotationMatrixNear(q.toMatrix(), Matrix3x3(), 0);
}

TEST(Quaternion, FromMatrixRecoversTheRotation) {
    Quaternion identity;
    identity.set(5, 5, 5, 5);
    identity.fromMatrix(Matrix3x3());
    expectSameRotation(identity, 0, 0, 0, 1, 0);
    for (const AxisAngle& r : kRotations) {
        Quaternion q;
        q.fromMatrix(rodrigues(r.x, r.y, r.z, r.angle));
        // A unit quaternion holds the axis times the sine of half the angle, and the cosine of
        // half the angle as w.
        const double s = std::sin(r.angle / 2);
        expectSameRotation(q, r.x * s, r.y * s, r.z * s, std::cos(r.angle / 2), 1e-12);
    }
}

TEST(Quaternion, AxisAngleRoundTrip) {
    Quaternion q;
    Vector3d axis(9, 9, 9);
    double angle = 9;
    // A new quaternion is the identity, which has no axis: the answer is the y axis and angle 0,
    // and both outputs must replace the nines.
    q.toAxisAngle(axis, angle);
    EXPECT_EQ(axis, Vector3d(0, 1, 0));
    EXPECT_EQ(angle, 0.0);
    q.fromAxisAngle(0.6, 0, -0.8, 2.5);
    q.toAxisAngle(axis, angle);
    EXPECT_NEAR(angle, 2.5, 1e-12);
    EXPECT_NEAR(axis.X, 0.6, 1e-12);
    EXPECT_NEAR(axis.Z, -0.8, 1e-12);
    // The arc cosine of 1.5 is undefined, so this gets the same fallback as the identity instead
    // of NaN.
    q.set(0.5, 0, 0, 1.5);  // w outside [-1, 1]
    q.toAxisAngle(axis, angle);
    EXPECT_EQ(axis, Vector3d(0, 1, 0));
    EXPECT_EQ(angle, 0.0);
}

TEST(Quaternion, Normalize) {
    Quaternion q;
    q.set(0, 3, 0, 4);
    q.normalize();
    expectSameRotation(q, 0, 0.6, 0, 0.8, 1e-15);
    q.set(0, 0, 0, 0);
    q.normalize();
    EXPECT_EQ(q.w, 0.0);  // stays zero rather than NaN
}

TEST(Quaternion, SlerpHalvesARotation) {
    Quaternion identity, q, expected;
    q.fromAxisAngle(0, 0, 1, 1.2);
    expected.fromAxisAngle(0, 0, 1, 0.6);
    // The third argument is the fraction of the way, the last the margin below a dot product of 1
    // within which the blend is linear. Here the dot product is cos(0.6), about 0.83, under 0.95,
    // so the arc is followed.
    const Quaternion half = Quaternion::slerp(identity, q, 0.5, 0.05);
    expectSameRotation(half, expected.x, expected.y, expected.z, expected.w, 1e-12);
    // The same rotation written with the opposite sign takes the same, shorter arc.
    Quaternion negated;
    negated.set(-q.x, -q.y, -q.z, -q.w);
    const Quaternion halfNegated = Quaternion::slerp(identity, negated, 0.5, 0.05);
    expectSameRotation(halfNegated, expected.x, expected.y, expected.z, expected.w, 1e-12);
    // A third of the way.
    const Quaternion third = Quaternion::slerp(identity, q, 1.0 / 3.0, 0.05);
    // A third of 1.2 is a turn of 0.4, whose half angle is 0.2.
    expectSameRotation(third, 0, 0, std::sin(0.2), std::cos(0.2), 1e-12);
}

TEST(Quaternion, SlerpBlendsNearlyEqualQuaternionsLinearly) {
    Quaternion identity, q;
    q.fromAxisAngle(0, 0, 1, 0.1);  // dot product cos(0.05) > 0.95
    const Quaternion blend = Quaternion::slerp(identity, q, 0.25, 0.05);
    // 0.75 identity + 0.25 q, normalised, written out by hand.
    const double z = 0.25 * std::sin(0.05), w = 0.75 + 0.25 * std::cos(0.05);
    const double n = std::sqrt(z * z + w * w);
    // Following the arc would give sin(0.0125), about 2e-6 away, so this tolerance tells the two
    // methods apart.
    EXPECT_NEAR(blend.z, z / n, 1e-15);
    EXPECT_NEAR(blend.w, w / n, 1e-15);
    // Equal quaternions with eps 0 must not divide by sin(0).
    const Quaternion same = Quaternion::slerp(q, q, 0.5, 0.0);
    expectSameRotation(same, q.x, q.y, q.z, q.w, 1e-15);
}

TEST(Quaternion, AngleTo) {
    Quaternion identity, q;
    q.fromAxisAngle(kS, kS, kS, 0.8);
    // The result is the full turn of 0.8, twice the angle of 0.4 between the two quaternions as
    // vectors.
    EXPECT_NEAR(Quaternion::angleTo(identity, q), 0.8, 1e-12);
    Quaternion negated;
    negated.set(-q.x, -q.y, -q.z, -q.w);
    EXPECT_NEAR(Quaternion::angleTo(identity, negated), 0.8, 1e-12);
    // Rounding can leave the dot product of q with itself slightly off 1, yet exactly 0 is
    // required.
    EXPECT_EQ(Quaternion::angleTo(q, q), 0.0);
}
