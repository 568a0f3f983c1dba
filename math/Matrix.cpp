// Matrix construction, product, inverse and point transforms.
#include "math/Matrix.h"

#include <cmath>

// Builds, multiplies, inverts and applies 4x4 matrices. Rotations and translations are made
// separately and joined by the product, while the inverse is gathered from signed 3x3 minors and
// finished by the in-place scale. Points pick up column 3 and directions do not, so the two
// transforms are not interchangeable. No state is kept between calls.
Matrix identity()
{
    Matrix r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

void copy(Matrix& destination, const Matrix& source)
{
    for (int i = 0; i < 16; ++i)
        destination.m[i] = source.m[i];
}

Matrix operator*(const Matrix& a, const Matrix& b)
{
    // The result gathers in a local, so a = a * b reads both operands whole before a changes.
    Matrix c;
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.at(r, k) * b.at(k, col);
            c.at(r, col) = sum;
        }
    }
    return c;
}

Matrix rotation(const Vector& angles)
{
    const float cx = std::cos(angles.x), sx = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float cz = std::cos(angles.z), sz = std::sin(angles.z);
    // Zero angles give the identity. A heading of 90 degrees alone turns +x into +y: column 0
    // becomes (0, 1, 0).
    return Matrix{{
        cy * cz - sx * sy * sz,
        -cy * sz - sx * sy * cz,
        -sy * cx,
        0.0f,
        cx * sz,
        cx * cz,
        -sx,
        0.0f,
        sx * cy * sz + sy * cz,
        sx * cy * cz - sy * sz,
        cx * cy,
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        1.0f,
    }};
}

Matrix translation(const Vector& v)
{
    Matrix r = identity();
    r.at(0, 3) = v.x;
    r.at(1, 3) = v.y;
    r.at(2, 3) = v.z;
    return r;
}

namespace {

// Determinant of the 3x3 minor of m without the given row and column.
float minor3(const Matrix& m, int skipRow, int skipColumn)
{
    int rows[3], columns[3];
    // r and c advance only on kept indices, so skipping row 1 leaves rows 0, 2, 3 in ascending
    // order, which the cofactor signs rely on.
    for (int i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != skipRow)
            rows[r++] = i;
        if (i != skipColumn)
            columns[c++] = i;
    }
    auto e = [&](int r, int c) { return m.at(rows[r], columns[c]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

}  // namespace

Matrix inverse(const Matrix& m)
{
    // adj(r, c) is the cofactor of element (c, r).
    Matrix adjugate;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const float sign = ((r + c) & 1) ? -1.0f : 1.0f;
            // Row and column are passed swapped, which transposes the cofactors as they are
            // stored.
            adjugate.at(r, c) = sign * minor3(m, c, r);
        }
    }
    // Expansion down column 0 of m reuses row 0 of the adjugate, so no minor is computed twice. It
    // must run before the scaling below, which needs a nonzero determinant.
    const float determinant = m.at(0, 0) * adjugate.at(0, 0) + m.at(1, 0) * adjugate.at(0, 1) +
                              m.at(2, 0) * adjugate.at(0, 2) + m.at(3, 0) * adjugate.at(0, 3);
    scale(adjugate, 1.0f / determinant);
    Matrix result;
    copy(result, adjugate);
    return result;
}

void scale(Matrix& m, float s)
{
    for (float& e : m.m)
        e *= s;
}

Matrix scaled(const Matrix& m, float s)
{
    Matrix r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = m.m[i] * s;
    return r;
}

Vector transformPoint(const Matrix& m, const Vector& p)
{
    return {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
            m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

Vector transformDirection(const Matrix& m, const Vector& d)
{
    // Moving an object leaves its directions alone, but a scale in m still changes their length.
    return {m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z, m.m[4] * d.x + m.m[5] * d.y + m.m[6] * d.z,
            m.m[8] * d.x + m.m[9] * d.y + m.m[10] * d.z};
}
