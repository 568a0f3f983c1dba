// The render context: its matrices, the projection of a viewport and the
// light in model space.
#include "raster/RenderContext.h"

#include "app/Viewport.h"
#include "math/Camera.h"

namespace {

// Exchanges y and z, so that the camera's forward axis becomes depth.
const Matrix axisSwapMatrix = {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};

}  // namespace

RenderContext::RenderContext()
    : modelMatrix(identity()), viewMatrix(identity()), axisSwap(axisSwapMatrix), projection(identity()),
      combined(identity())
{
}

void RenderContext::setModelMatrix(const Matrix& matrix)
{
    modelMatrix = matrix;
    if (flags & LIGHTING) {
        modelLight = light;
        modelLight.position = transformPoint(inverse(matrix), light.position);
    }
}

void RenderContext::buildProjection(const Viewport& viewport, const Camera& camera)
{
    const float t = camera.tanHalfFieldOfView;
    const float n = -camera.frustum.planes[Frustum::Near].d;
    const float f = camera.frustum.planes[Frustum::Far].d;
    const float sx = viewport.width / t * 0.5f;
    const float l = f / (f - n);
    projection = {{sx / viewport.width, 0, 0.5f, 0, 0, sx / viewport.height, 0.5f, 0, 0, 0, l, -l * n, 0, 0, 1, 0}};
}
