// Plane (nx, ny, nz, d); the inner side is where n.p + d >= 0.
#pragma once

#include "math/Matrix.h"
#include "math/Vector.h"

struct Plane {
    float nx, ny, nz, d;

    Vector normal() const { return {nx, ny, nz}; }
    // Signed distance for a unit normal.
    float evaluate(const Vector& p) const { return nx * p.x + ny * p.y + nz * p.z + d; }
};

static_assert(sizeof(Plane) == 16, "Plane is four packed floats");

// n = (p2 - p0) x (p1 - p0), d = -(n . p0); not normalised.
Plane planeFromPoints(const Vector& p0, const Vector& p1, const Vector& p2);

// All four components divided by the length of the normal.
Plane normalised(const Plane& plane);

// Moves a plane by a matrix that maps points of space A into space B:
// (inverse(m))^T * plane, not renormalised.
Plane transformPlane(const Matrix& m, const Plane& plane);
// The same with the inverse already at hand: inverseM^T * plane.
Plane transformPlaneByInverse(const Matrix& inverseM, const Plane& plane);
