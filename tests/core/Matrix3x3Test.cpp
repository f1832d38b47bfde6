/*
 * Checks matrix arithmetic, rotation builders, heading removal, text output and the conversion to
 * the engine's matrix against values worked out by hand. Elements are stored row by row and
 * vectors are columns, so multiply(a, b) applies b first. Most rotation tests build their expected
 * values from rotationAboutX, Y and Z, which are themselves checked against known axis turns; a
 * sign error there would therefore show up in several tests at once.
 */
#include "core/Matrix3x3.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// A tolerance of 0 demands equality, though 0 and -0 still match, and a NaN fails at any
// tolerance. The reported element is 3 * row + column.
void expectMatrixNear(const Matrix3x3& actual, const Matrix3x3& expected, double tolerance) {
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

void expectVectorNear(const Vector3d& actual, const Vector3d& expected, double tolerance) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

const Matrix3x3 kA{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
const Matrix3x3 kB{{9, 8, 7, 6, 5, 4, 3, 2, 1}};

}  // namespace

TEST(Matrix3x3, ProductTransposeAndTransform) {
    // The first element is 1*9 + 2*6 + 3*3 = 30. The reversed product below starts with 90, so
    // swapped operands cannot pass.
    expectMatrixNear(Matrix3x3::multiply(kA, kB), Matrix3x3{{30, 24, 18, 84, 69, 54, 138, 114, 90}}, 0);
    expectMatrixNear(Matrix3x3::multiply(kB, kA), Matrix3x3{{90, 114, 138, 54, 69, 84, 18, 24, 30}}, 0);
    expectMatrixNear(Matrix3x3::transpose(kA), Matrix3x3{{1, 4, 7, 2, 5, 8, 3, 6, 9}}, 0);
    // Rows times the vector: 1*1 + 2*2 + 3*3 = 14. Using columns by mistake would give 1 + 8 + 21
    // = 30.
    expectVectorNear(Matrix3x3::transform(kA, Vector3d(1, 2, 3)), Vector3d(14, 32, 50), 0);
    const Vector3f f = Matrix3x3::transformF(kA, Vector3f(1, 0, -1));
    EXPECT_EQ(f, Vector3f(-2, -2, -2));
    EXPECT_EQ(kA(1, 2), 6.0);
    Matrix3x3 m = kA;
    m.identity();
    expectMatrixNear(m, Matrix3x3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, 0);
}

TEST(Matrix3x3, RotationsTurnAxesByKnownAngles) {
    const double q = M_PI / 2;
    struct Case {
        Matrix3x3 rotation;
        Vector3d in, out;
    };
    // Positive angles take z to x about Y, y to z about X and x to y about Z. The tolerance is
    // needed because the cosine of the rounded pi/2 is not exactly 0.
    const Case cases[] = {
        {Matrix3x3::rotationAboutY(q), {0, 0, 1}, {1, 0, 0}},
        {Matrix3x3::rotationAboutX(q), {0, 1, 0}, {0, 0, 1}},
        {Matrix3x3::rotationAboutZ(q), {1, 0, 0}, {0, 1, 0}},
        {Matrix3x3::rotationAboutY(M_PI), {1, 2, 3}, {-1, 2, -3}},
        {Matrix3x3::rotationAboutX(M_PI / 6), {0, 2, 0}, {0, std::sqrt(3.0), 1}},
        {Matrix3x3::rotationAboutZ(-M_PI / 4), {1, 0, 5}, {std::sqrt(0.5), -std::sqrt(0.5), 5}},
    };
    for (const Case& c : cases) {
        expectVectorNear(Matrix3x3::transform(c.rotation, c.in), c.out, 1e-12);
    }
    // A rotation vector along an axis turns as that axis's rotation; along (1, 1, 1) a third of a turn cycles x, y, z.
    expectMatrixNear(Matrix3x3::rotationBy({0.5, 0, 0}), Matrix3x3::rotationAboutX(0.5), 1e-15);
    expectMatrixNear(Matrix3x3::rotationBy({0, -0.8, 0}), Matrix3x3::rotationAboutY(-0.8), 1e-15);
    expectMatrixNear(Matrix3x3::rotationBy({0, 0, 2.0}), Matrix3x3::rotationAboutZ(2.0), 1e-15);
    // The length of a rotation vector is its angle. Three equal components c have length c *
    // sqrt(3), so each is the 120 degrees divided by sqrt(3).
    const double third = 2 * M_PI / 3 / std::sqrt(3.0);
    expectVectorNear(Matrix3x3::transform(Matrix3x3::rotationBy({third, third, third}), {1, 0, 0}), {0, 1, 0}, 1e-12);
    // A zero vector has no direction to normalise and must give the exact identity, which is also
    // what the default constructor makes.
    expectMatrixNear(Matrix3x3::rotationBy({0, 0, 0}), Matrix3x3(), 0);
    // Turns about one axis add up.
    expectMatrixNear(Matrix3x3::multiply(Matrix3x3::rotationAboutZ(0.3), Matrix3x3::rotationAboutZ(0.4)),
                     Matrix3x3::rotationAboutZ(0.7), 1e-15);
}

// A turn whose columns drifted (a long product of small turns) is made a turn again, near where it was.
TEST(Matrix3x3, OrthonormalMakesADriftedTurnATurnAgain) {
    Matrix3x3 drifted = Matrix3x3::rotationBy({0.3, -0.2, 0.5});
    // Factors run 1, 1.001, 1.002, 1.003 and start over, so neighbouring elements scale
    // differently and both the lengths and the right angles of the columns are spoiled.
    for (int i = 0; i < 9; ++i) drifted.m[i] *= 1.0 + 1e-3 * (i % 4);
    const Matrix3x3 r = Matrix3x3::orthonormal(drifted);
    expectMatrixNear(Matrix3x3::multiply(Matrix3x3::transpose(r), r), Matrix3x3(), 1e-12);
    // The product above would also be the identity for a mirror image; only the determinant of +1
    // shows that it is a turn.
    EXPECT_NEAR(r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) - r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
                    r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0)),
                1.0, 1e-12);
    expectMatrixNear(r, Matrix3x3::rotationBy({0.3, -0.2, 0.5}), 5e-3);
}

TEST(Matrix3x3, ColumnsAndFromColumns) {
    Matrix3x3 m;
    // The arguments are the second and third columns; the first is their cross product, here y x z
    // = x.
    m.fromColumns(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    expectMatrixNear(m, Matrix3x3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, 0);
    // (1, 2, 3) x (4, 5, 6) = (-3, 6, -3).
    m.fromColumns(Vector3d(1, 2, 3), Vector3d(4, 5, 6));
    // The cross product is stored as it is, without normalising, so the arguments must be
    // perpendicular unit vectors if the result is to be a rotation.
    expectMatrixNear(m, Matrix3x3{{-3, 1, 4, 6, 2, 5, -3, 3, 6}}, 0);
    const double a = 0.9;
    expectVectorNear(Matrix3x3::getThirdColumn(Matrix3x3::rotationAboutY(a)), Vector3d(std::sin(a), 0, std::cos(a)), 0);
    expectVectorNear(Matrix3x3::getSecondColumn(Matrix3x3()), Vector3d(0, 1, 0), 0);
    // kA is not symmetric, so returning the second row (4, 5, 6) would fail.
    expectVectorNear(Matrix3x3::getSecondColumn(kA), Vector3d(2, 5, 8), 0);
}

// Heading is the leftmost factor, a turn about Y: from yaw * pitch * bank only pitch * bank may
// remain.
TEST(Matrix3x3, RemoveHeadingKeepsPitchAndBank) {
    const Matrix3x3 yaw = Matrix3x3::rotationAboutY(0.7);
    const Matrix3x3 pitch = Matrix3x3::rotationAboutX(0.3);
    const Matrix3x3 bank = Matrix3x3::rotationAboutZ(-0.5);
    struct Case {
        Matrix3x3 in, out;
    };
    const Case cases[] = {
        {yaw, Matrix3x3()},
        {Matrix3x3(), Matrix3x3()},
        {pitch, pitch},
        {Matrix3x3::rotationAboutX(-1.2), Matrix3x3::rotationAboutX(-1.2)},
        {Matrix3x3::multiply(yaw, pitch), pitch},
        {Matrix3x3::multiply(Matrix3x3::multiply(Matrix3x3::rotationAboutY(-2.5), pitch), bank),
         Matrix3x3::multiply(pitch, bank)},
    };
    for (const Case& c : cases) {
        const Matrix3x3 r = Matrix3x3::removeHeading(c.in);
        expectMatrixNear(r, c.out, 1e-12);
        // The third column is where the z axis goes; without heading it has no X part.
        EXPECT_NEAR(r(0, 2), 0.0, 1e-15);
    }
}

TEST(Matrix3x3, TextForm) {
    EXPECT_EQ(Matrix3x3::toString(Matrix3x3()), "/1, 0, 0\\\n|0, 1, 0|\n\\0, 0, 1/\n");
    // Numbers have six significant digits, and the slashes and bars draw tall brackets around the
    // rows.
    EXPECT_EQ(Matrix3x3::toString(Matrix3x3{{0.1234567, -2, 1e-7, 1234567, 0.5, 3, 7, 8, 9}}),
              "/0.123457, -2, 1e-07\\\n|1.23457e+06, 0.5, 3|\n\\7, 8, 9/\n");
    testing::internal::CaptureStdout();
    Matrix3x3::print(Matrix3x3());
    // print adds one newline after the text of toString.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "/1, 0, 0\\\n|0, 1, 0|\n\\0, 0, 1/\n\n");
}

TEST(Matrix3x3, EngineMatrixMovesPointsTheSameWay) {
    const double a = 0.6;
    const irr::core::matrix4 e = Matrix3x3::toMatrix4(Matrix3x3::rotationAboutZ(a));
    // The engine's matrix is laid out transposed: the sine from row 1, column 0 lands at index 1,
    // and its negative at index 4. Elements 12 and 15 show no shift and a scale of 1.
    EXPECT_FLOAT_EQ(e[1], static_cast<float>(std::sin(a)));
    EXPECT_FLOAT_EQ(e[4], static_cast<float>(-std::sin(a)));
    EXPECT_EQ(e[12], 0.0f);
    EXPECT_EQ(e[15], 1.0f);
    const Matrix3x3 m = Matrix3x3::multiply(Matrix3x3::rotationAboutY(1.1), Matrix3x3::rotationAboutX(-0.4));
    const irr::core::matrix4 em = Matrix3x3::toMatrix4(m);
    const Vector3d p(3, -2, 5);
    // transformVect overwrites its argument, so this starts as a copy of p in single precision,
    // which is why the comparisons allow 1e-5.
    irr::core::vector3df moved(3, -2, 5);
    em.transformVect(moved);
    const Vector3d expected = Matrix3x3::transform(m, p);
    EXPECT_NEAR(moved.X, expected.X, 1e-5);
    EXPECT_NEAR(moved.Y, expected.Y, 1e-5);
    EXPECT_NEAR(moved.Z, expected.Z, 1e-5);
}
