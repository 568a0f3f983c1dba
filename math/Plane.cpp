// Plane construction, normalisation and transformation.
#include "math/Plane.h"

#include <cmath>

// Makes planes from three points, brings them to unit normals and carries them between spaces.
// Transforming does not restore unit length, so distances need normalised afterwards if the matrix
// scales.
Plane planeFromPoints(const Vector& p0, const Vector& p1, const Vector& p2)
{
    // Point order picks the inner side: (0,0,0), (1,0,0), (0,1,0) give the normal (0, 0, -1).
    const Vector n = cross(p2 - p0, p1 - p0);
    return {n.x, n.y, n.z, -dot(n, p0)};
}

Plane normalised(const Plane& plane)
{
    const float length = std::sqrt(plane.nx * plane.nx + plane.ny * plane.ny + plane.nz * plane.nz);
    return {plane.nx / length, plane.ny / length, plane.nz / length, plane.d / length};
}

Plane transformPlaneByInverse(const Matrix& inverseM, const Plane& plane)
{
    const float p[4] = {plane.nx, plane.ny, plane.nz, plane.d};
    float result[4];
    for (int j = 0; j < 4; ++j) {
        float sum = 0.0f;
        // Indexing (k, j) rather than (j, k) applies the transpose without building it.
        for (int k = 0; k < 4; ++k)
            sum += inverseM.at(k, j) * p[k];
        result[j] = sum;
    }
    return {result[0], result[1], result[2], result[3]};
}

Plane transformPlane(const Matrix& m, const Plane& plane) { return transformPlaneByInverse(inverse(m), plane); }
