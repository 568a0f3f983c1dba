// Bounding volumes and their tests against planes and the frustum.
#pragma once

#include "math/Camera.h"
#include "math/Plane.h"
#include "math/Vector.h"

// Plane-mask bits: bit 0 visible, bit k + 1 set when frustum plane k may be
// crossed; -1 asks the clipper for every plane.
enum PlaneMaskBits {
    PlaneMaskVisible = 1,
    PlaneMaskNear = 2,
    PlaneMaskFar = 4,
    PlaneMaskLeft = 8,
    PlaneMaskRight = 16,
    PlaneMaskTop = 32,
    PlaneMaskBottom = 64,
    PlaneMaskAll = -1
};

class BoundingVolume {
public:
    virtual bool isVisible(const Frustum& frustum) const = 0;
    virtual bool intersects(const Plane& plane) const = 0;
    virtual bool inFront(const Plane& plane) const = 0;
    virtual bool behind(const Plane& plane) const = 0;
    virtual int planeMask(const Frustum& frustum) const = 0;

protected:
    ~BoundingVolume() = default;  // volumes are never deleted through the interface
};

// Final, so that calls on a sphere, its own among them, bind directly instead of through the
// operations table.
class BoundingSphere final : public BoundingVolume {
public:
    Vector centre = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;

    BoundingSphere() = default;
    BoundingSphere(const Vector& centre, float radius) : centre(centre), radius(radius) {}

    // Centre = mean of the positions, radius = largest distance from it.
    // Throws the integer 0 when x is null (no vertex buffer).
    static BoundingSphere fromVertices(const float* x, const float* y, const float* z, int count);

    // Any vertex store with count, x, y, z (the mesh's vertex buffer);
    // throws the integer 0 when there is none.
    template <class VertexStore>
    static BoundingSphere fromVertexBuffer(const VertexStore* buffer)
    {
        if (buffer == nullptr)
            throw 0;
        return fromVertices(buffer->x, buffer->y, buffer->z, buffer->count);
    }

    bool isVisible(const Frustum& frustum) const override;
    bool intersects(const Plane& plane) const override;
    bool inFront(const Plane& plane) const override;
    bool behind(const Plane& plane) const override;
    int planeMask(const Frustum& frustum) const override;
};
