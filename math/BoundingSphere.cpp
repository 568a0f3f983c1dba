// Bounding sphere of a vertex store and its plane and frustum tests.
#include <cmath>

#include "math/BoundingVolume.h"

// Builds a sphere in two passes over the positions, the mean first because the radius is measured
// from it, and places it against planes by comparing the centre's signed distance with the radius.
// That comparison needs planes with unit normals. planeMask starts from isVisible and then marks
// the planes that may still cut the sphere.
BoundingSphere BoundingSphere::fromVertices(const float* x, const float* y, const float* z, int count)
{
    if (x == nullptr)
        throw 0;
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;
    for (int i = 0; i < count; ++i) {
        sumX += x[i];
        sumY += y[i];
        sumZ += z[i];
    }
    // The mean divides by this, so count must be at least 1.
    const float n = static_cast<float>(count);
    BoundingSphere sphere({sumX / n, sumY / n, sumZ / n}, 0.0f);
    for (int i = 0; i < count; ++i) {
        const float dx = x[i] - sphere.centre.x;
        const float dy = y[i] - sphere.centre.y;
        const float dz = z[i] - sphere.centre.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance > sphere.radius)
            sphere.radius = distance;
    }
    return sphere;
}

bool BoundingSphere::isVisible(const Frustum& frustum) const
{
    for (const Plane& plane : frustum.planes) {
        // Only a sphere wholly behind a single plane is rejected; one just outside a corner can
        // still pass.
        if (plane.evaluate(centre) < -radius)
            return false;
    }
    return true;
}

bool BoundingSphere::intersects(const Plane& plane) const { return std::fabs(plane.evaluate(centre)) < radius; }

bool BoundingSphere::inFront(const Plane& plane) const { return plane.evaluate(centre) > radius; }

bool BoundingSphere::behind(const Plane& plane) const { return plane.evaluate(centre) < -radius; }

int BoundingSphere::planeMask(const Frustum& frustum) const
{
    if (!isVisible(frustum))
        return 0;
    int mask = PlaneMaskVisible;
    for (int k = 0; k < Frustum::Count; ++k) {
        // With radius 2, a distance of 1 to plane 0 and 5 to the others, only bit 1 is added and
        // the mask is 3.
        if (!inFront(frustum.planes[k]))
            mask |= 1 << (k + 1);
    }
    return mask;
}
