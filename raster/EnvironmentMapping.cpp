// Reflection coordinates per corner, through the clipper.
#include "raster/EnvironmentMapping.h"

#include <cmath>

#include "math/Matrix.h"
#include "raster/RenderContext.h"
#include "raster/VertexBuffer.h"
#include "resources/Material.h"
#include "resources/MeshTriangle.h"

namespace {

// The unit vector along v, or false when it has no length (or is not finite).
bool unit(const Vector& v, Vector& result)
{
    const float size = length(v);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(size > 0.0f) || !std::isfinite(size))
        return false;
    result = v * (1.0f / size);
    return true;
}

}  // namespace

void reflectionCoordinates(const Vector& position, const Vector& normal, const Vector& eye, float uv[2])
{
    // Set first, so the early return below leaves the middle of the image.
    uv[0] = uv[1] = 0.5f;
    Vector n, toEye;
    if (!unit(normal, n) || !unit(eye - position, toEye))
        return;
    // Both vectors must be unit length to keep r within -1 to 1 and uv within 0 to 1. With n and
    // toEye both (0, 1, 0), r is the same vector and uv is (1, 0.5).
    const Vector reflected = n * (2.0f * dot(n, toEye)) - toEye;
    uv[0] = 0.5f + 0.5f * reflected.y;
    uv[1] = 0.5f + 0.5f * reflected.z;
}

const float* ReflectedCorners::coordinatesFor(const RenderContext& context, const Material* material,
                                              const VertexBuffer& level, const MeshTriangle& triangle,
                                              const Vector& eye, const ScreenVertex& a, const ScreenVertex& b,
                                              const ScreenVertex& c)
{
    if (!material || !material->environmentMapped || !level.nx)
        return nullptr;
    // Only u and v are replaced in these copies; the unchanged positions make the clipper cut them
    // at the same places.
    ScreenVertex corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const int i = triangle.vertexIndices[k];
        // Position and normal go through the model matrix, so eye has to be given in the space it
        // maps to.
        const Vector position = transformPoint(context.modelMatrix, {level.x[i], level.y[i], level.z[i]});
        const Vector normal = transformDirection(context.modelMatrix, {level.nx[i], level.ny[i], level.nz[i]});
        float uv[2];
        reflectionCoordinates(position, normal, eye, uv);
        corners[k].u = uv[0];
        corners[k].v = uv[1];
    }
    clipState.planeMask = context.clipState.planeMask;
    const ScreenVertex* clipped = clipState.clip(corners[0], corners[1], corners[2]);
    // The context must have clipped this same triangle last, since corners are paired by index.
    // The second test keeps the pairs within the array.
    if (clipState.count != context.clipState.count || clipState.count > MOST_CORNERS)
        return nullptr;
    for (int k = 0; k < clipState.count; ++k) {
        coordinates[2 * k] = clipped[k].u;
        coordinates[2 * k + 1] = clipped[k].v;
    }
    // Points into this object's own array, which the next successful call overwrites.
    return coordinates;
}
