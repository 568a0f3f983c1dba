// 4x4 single-precision matrix, row-major, applied to column vectors
// (translation in column 3); A * B applies B first.
#pragma once

#include "math/Vector.h"

struct Matrix {
    float m[16];

    float& at(int row, int column) { return m[4 * row + column]; }
    float at(int row, int column) const { return m[4 * row + column]; }
};

static_assert(sizeof(Matrix) == 64, "Matrix is sixteen packed floats");

Matrix identity();
void copy(Matrix& destination, const Matrix& source);
Matrix operator*(const Matrix& a, const Matrix& b);

// Ry(y) * Rx(x) * Rz(z) from Euler angles in radians: z heading, x pitch, y roll.
Matrix rotation(const Vector& angles);
Matrix translation(const Vector& v);

// Adjugate over determinant; a singular matrix is not detected.
Matrix inverse(const Matrix& m);

void scale(Matrix& m, float s);
Matrix scaled(const Matrix& m, float s);

// Affine transform of a point; row 3 is not evaluated.
Vector transformPoint(const Matrix& m, const Vector& p);
// Upper-left 3x3 block only.
Vector transformDirection(const Matrix& m, const Vector& d);
