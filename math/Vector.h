// Three-component single-precision vector.
#pragma once

// Supplies the three-float value and the arithmetic on which the matrix, plane and reflection code
// builds. The operators return new values and leave their operands unchanged.
struct Vector {
    float x, y, z;
};

inline Vector operator+(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector operator-(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector operator-(const Vector& a) { return {-a.x, -a.y, -a.z}; }
inline Vector operator*(const Vector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector operator*(float s, const Vector& a) { return a * s; }

inline float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z. Swapping the operands flips the sign, which would turn planes
// built from it inside out.
inline Vector cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vector& a);

// Component-wise floating-point equality: -0 equals +0, NaN equals nothing.
inline bool operator==(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// As the negation of ==, it holds for a vector with a NaN component even against itself.
inline bool operator!=(const Vector& a, const Vector& b) { return !(a == b); }

static_assert(sizeof(Vector) == 12, "Vector is three packed floats");
