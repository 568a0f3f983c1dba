// Matrix kernel: rotation layout, inverse identities, scaling, point transform.
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Quarter turns use Pi / 2, whose float cosine is not exactly zero, which is why results of turns
// are compared with a tolerance.
constexpr float Pi = 3.14159265358979f;

// Goes through the flat array, so a reported element i stands for row i / 4, column i % 4.
void expectNear(const Matrix& actual, const Matrix& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

Matrix transpose(const Matrix& m)
{
    Matrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.at(r, c) = m.at(c, r);
    return t;
}

// The three elementary rotations of the documented convention, built
// independently of rotation().
Matrix rotationX(float a)
{
    // The values are listed row by row. A positive angle turns +y towards +z.
    return Matrix{{1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1}};
}
Matrix rotationY(float a)
{
    // The minus sign stands in the top row, so a positive angle turns +x towards +z. This is the
    // opposite of the usual right-handed form, and rotation() has to match it.
    return Matrix{{std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1}};
}
Matrix rotationZ(float a)
{
    return Matrix{{std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// Covers no turn, each axis alone and mixed turns, some beyond a quarter turn and some negative,
// so a swapped order or sign shows up.
const Vector AngleCases[] = {
    {0.0f, 0.0f, 0.0f}, {0.3f, 0.0f, 0.0f},  {0.0f, -1.1f, 0.0f},
    {0.0f, 0.0f, 2.5f}, {0.7f, -0.4f, 1.9f}, {-2.0f, 3.0f, -0.5f},
};

}  // namespace

// A tolerance of zero demands exact values, which is possible because the sine and cosine of 0 are
// exact.
TEST(MatrixTest, RotationOfZeroAnglesIsIdentity) { expectNear(rotation({0, 0, 0}), identity(), 0.0f); }

// A heading of a quarter turn sends +y to -x, as column 1 shows, and a pitch of the same size
// sends +z to -y.
TEST(MatrixTest, RotationAxesOfQuarterTurns)
{
    const Matrix heading = rotation({0, 0, Pi / 2});
    EXPECT_NEAR(heading.at(0, 1), -1.0f, 1e-6f);
    EXPECT_NEAR(heading.at(1, 1), 0.0f, 1e-6f);
    EXPECT_NEAR(heading.at(2, 1), 0.0f, 1e-6f);
    const Vector turned = transformPoint(heading, {0, 1, 0});
    EXPECT_NEAR(turned.x, -1.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-6f);

    const Matrix pitch = rotation({Pi / 2, 0, 0});
    EXPECT_NEAR(pitch.at(1, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(pitch.at(1, 1), 0.0f, 1e-6f);
    EXPECT_NEAR(pitch.at(1, 2), -1.0f, 1e-6f);
}

// Read from the right, the turn about z is applied to a point first and the one about y last.
TEST(MatrixTest, RotationIsProductOfYThenXThenZ)
{
    for (const Vector& a : AngleCases) {
        SCOPED_TRACE(::testing::Message() << a.x << " " << a.y << " " << a.z);
        expectNear(rotation(a), rotationY(a.y) * rotationX(a.x) * rotationZ(a.z), 1e-5f);
    }
}

// Holds for pure rotations only, since their axes are perpendicular and of unit length; scaling or
// translation breaks it.
TEST(MatrixTest, InverseOfRotationIsItsTranspose)
{
    for (const Vector& a : AngleCases) {
        const Matrix r = rotation(a);
        expectNear(inverse(r), transpose(r), 1e-5f);
    }
}

TEST(MatrixTest, InverseOfTranslationNegatesIt)
{
    const Vector v = {3.5f, -20.0f, 0.25f};
    expectNear(inverse(translation(v)), translation(-v), 1e-6f);
}

// Both factors mix turning and moving, so they do not commute and inverses multiplied in the wrong
// order would fail.
TEST(MatrixTest, InverseOfProductIsReversedProductOfInverses)
{
    const Matrix a = rotation({0.4f, 1.2f, -0.8f}) * translation({10, -5, 2});
    const Matrix b = translation({-1, 7, 3}) * rotation({-1.3f, 0.2f, 2.2f});
    expectNear(inverse(a * b), inverse(b) * inverse(a), 1e-4f);
}

TEST(MatrixTest, InverseHandlesGeneralLastRow)
{
    // A projective matrix: the last row is not (0, 0, 0, 1).
    const Matrix m{{2, 0, 1, 3, 0, 1, 0, -2, 1, 0, 3, 0, 0, 1, 0.5f, 1}};
    // Multiplied from both sides, so an inverse that is right on one side only does not pass.
    expectNear(m * inverse(m), identity(), 1e-5f);
    expectNear(inverse(m) * m, identity(), 1e-5f);
}

// A singular matrix raises no error: the division by a zero determinant shows only as infinity or
// NaN in the result, which callers have to test for.
TEST(MatrixTest, SingularInverseIsNotFinite)
{
    Matrix singular = identity();
    singular.at(2, 2) = 0.0f;
    EXPECT_FALSE(std::isfinite(inverse(singular).at(0, 0)));
}

// Scaling multiplies all sixteen elements, so the corner becomes 2 along with the translation.
TEST(MatrixTest, ScaledByZeroIsZeroIncludingLastRow)
{
    const Matrix zero = scaled(rotation({0.1f, 0.2f, 0.3f}) * translation({1, 2, 3}), 0.0f);
    for (float e : zero.m)
        EXPECT_EQ(e, 0.0f);
    Matrix m = translation({1, 2, 3});
    scale(m, 2.0f);
    EXPECT_EQ(m.at(0, 3), 2.0f);
    EXPECT_EQ(m.at(3, 3), 2.0f);
}

// (0, 1, 0) first turns to (-1, 0, 0) and then moves to (9, 0, 0). In the other order it would end
// at (-1, 10, 0).
TEST(MatrixTest, ProductAppliesRightOperandFirst)
{
    const Matrix turnThenMove = translation({10, 0, 0}) * rotation({0, 0, Pi / 2});
    const Vector p = transformPoint(turnThenMove, {0, 1, 0});
    EXPECT_NEAR(p.x, 9.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);
}

// With this last row a projective transform would divide by 5 + 7 = 12, but transformPoint gives
// the undivided (2, 3, 4). transformDirection leaves out the translation too.
TEST(MatrixTest, TransformPointIgnoresLastRow)
{
    Matrix m = translation({1, 2, 3});
    m.at(3, 0) = 5.0f;
    m.at(3, 3) = 7.0f;
    const Vector p = transformPoint(m, {1, 1, 1});
    EXPECT_EQ(p, (Vector{2, 3, 4}));
    EXPECT_EQ(transformDirection(m, {1, 1, 1}), (Vector{1, 1, 1}));
}

// Equality compares components as floats and not as bytes: the two zeros are equal, and a vector
// holding NaN differs even from itself.
TEST(MatrixTest, VectorEqualityFollowsFloatingPoint)
{
    EXPECT_TRUE((Vector{-0.0f, 0, 0}) == (Vector{0.0f, 0, 0}));
    const float nan = std::nanf("");
    EXPECT_FALSE((Vector{nan, 0, 0}) == (Vector{nan, 0, 0}));
    EXPECT_FALSE((Vector{1, 2, 3}) == (Vector{1, 2, 4}));
}
