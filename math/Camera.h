// The walk-through camera with its view-space frustum.
#pragma once

#include "math/Matrix.h"
#include "math/Plane.h"
#include "math/Vector.h"

struct Frustum {
    enum Side { Near = 0, Far = 1, Left = 2, Right = 3, Top = 4, Bottom = 5, Count = 6 };
    Plane planes[Count];
};

static_assert(sizeof(Frustum) == 96, "Frustum is six packed planes");

// View space: +y forward, +x right, +z up, the eye at the origin.
class Camera {
public:
    float tanHalfFieldOfView = 0.0f;
    Frustum frustum = {};
    Vector position = {0.0f, 0.0f, 0.0f};  // world space
    Vector angles = {0.0f, 0.0f, 0.0f};    // x pitch, y roll, z heading (radians)

    // Sets the tangent and the six planes for a field of view in radians,
    // keeping the near and far distances and leaving position and angles.
    void setFieldOfView(float fieldOfView);

    // rotation(angles) * translation(-position)
    Matrix viewMatrix() const;
};
