// Camera frustum from a field of view, and its view matrix.
#include "math/Camera.h"

#include <cmath>

void Camera::setFieldOfView(float fieldOfView)
{
    const float t = std::tan(fieldOfView / 2.0f);
    tanHalfFieldOfView = t;

    // Corners of the view window at unit depth; 0.75 is the fixed 480/640 aspect.
    const Vector eye = {0.0f, 0.0f, 0.0f};
    const Vector topRight = {t, 1.0f, 0.75f * t};
    const Vector topLeft = {-t, 1.0f, 0.75f * t};
    const Vector bottomLeft = {-t, 1.0f, -0.75f * t};
    const Vector bottomRight = {t, 1.0f, -0.75f * t};

    Plane* planes = frustum.planes;
    planes[Frustum::Near] = normalised({0.0f, 1.0f, 0.0f, planes[Frustum::Near].d});
    planes[Frustum::Far] = normalised({0.0f, -1.0f, 0.0f, planes[Frustum::Far].d});
    planes[Frustum::Left] = normalised(planeFromPoints(eye, topLeft, bottomLeft));
    planes[Frustum::Right] = normalised(planeFromPoints(eye, bottomRight, topRight));
    planes[Frustum::Top] = normalised(planeFromPoints(eye, topRight, topLeft));
    planes[Frustum::Bottom] = normalised(planeFromPoints(eye, bottomLeft, bottomRight));
}

Matrix Camera::viewMatrix() const { return rotation(angles) * translation(-position); }
