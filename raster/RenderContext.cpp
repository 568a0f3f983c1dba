// The render context: its matrices, the projection of a viewport and the
// light in model space.
#include "raster/RenderContext.h"

#include <cstring>

#include "app/Viewport.h"
#include "math/Camera.h"

namespace {

template <typename T>
bool equalBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Exchanges y and z, so that the camera's forward axis becomes depth.
const Matrix axisSwapMatrix = {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};

}  // namespace

RenderContext::RenderContext()
    : modelMatrix(identity()), viewMatrix(identity()), axisSwap(axisSwapMatrix), projection(identity()),
      combined(identity())
{
}

bool PlacementMatrix::sameBits(const Vector& a, const Vector& b) { return equalBits(a, b); }

void RenderContext::setModelMatrix(const Matrix& matrix)
{
    modelMatrix = matrix;
    if (flags & LIGHTING) {
        // Every mesh of a frame has the same light and mostly the same
        // matrix: the inverse is taken when one of them changes.
        if (!lightMoved || !equalBits(matrix, lightMovedBy) || !equalBits(light.position, lightMovedFrom)) {
            lightMovedTo = transformPoint(inverse(matrix), light.position);
            lightMovedBy = matrix;
            lightMovedFrom = light.position;
            lightMoved = true;
        }
        modelLight = light;
        modelLight.position = lightMovedTo;
    }
}

const Matrix& RenderContext::combine()
{
    const Matrix* from[4] = {&projection, &axisSwap, &viewMatrix, &modelMatrix};
    bool same = combinedMade;
    for (int i = 0; i < 4 && same; ++i)
        same = equalBits(*from[i], combinedFrom[i]);
    if (!same) {
        combinedProduct = ((projection * axisSwap) * viewMatrix) * modelMatrix;
        for (int i = 0; i < 4; ++i)
            combinedFrom[i] = *from[i];
        combinedMade = true;
    }
    combined = combinedProduct;
    return combined;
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
