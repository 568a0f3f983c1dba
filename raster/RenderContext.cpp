// The mesh driver: projection, transform, once-per-frame faces, clipping,
// screen mapping and material binding.
#include "raster/RenderContext.h"

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/Camera.h"
#include "raster/Rasterizer.h"
#include "raster/RenderStatistics.h"
#include "raster/VertexPipeline.h"
#include "resources/Mesh.h"
#include "resources/MeshTriangle.h"
#include "resources/Model.h"

namespace {

// Exchanges y and z, so that the camera's forward axis becomes depth.
const Matrix axisSwapMatrix = {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};

void requireEqualCount(const VertexBuffer& a, const VertexBuffer& b)
{
    if (a.count != b.count)
        throw "Vertex buffers need equal dimension";
}

ScreenVertex vertexAt(const VertexBuffer& t, int i)
{
    ScreenVertex v;
    v.x = t.x[i];
    v.y = t.y[i];
    v.z = t.z[i];
    v.w = t.w[i];
    const std::uint32_t colour = t.colour[i];
    for (int k = 0; k < 4; ++k)
        v.colour[k] = static_cast<std::uint8_t>(colour >> (8 * k));
    v.u = t.u[i];
    v.v = t.v[i];
    v.s = t.s[i];
    v.t = t.t[i];
    return v;
}

// A face shared by several leaves is drawn by the first mesh of the frame
// that reaches it; the stamp marks it complete for the rest of the frame.
bool takeForThisFrame(const MeshTriangle& triangle)
{
    if (!triangle.faceStamp || !triangle.faceCounter)
        return true;
    if (*triangle.faceStamp == app::frameNumber)
        return false;
    if (++*triangle.faceCounter == triangle.faceTriangleCount) {
        *triangle.faceStamp = app::frameNumber;
        *triangle.faceCounter = 0;
    }
    return true;
}

void bindSurface(Rasterizer& rasterizer, const Model* owner, const MeshTriangle& triangle)
{
    const int textureIndex = triangle.textureIndex;
    if (!owner || textureIndex < 0 || textureIndex >= owner->materials.size())
        throw "Array index out of bound";
    rasterizer.material = owner->materials[textureIndex];
    const int lightmapIndex = triangle.lightmapIndex;
    if (lightmapIndex >= 0 && lightmapIndex < owner->lightmaps.size()) {
        rasterizer.lightmap = owner->lightmaps[lightmapIndex];
        rasterizer.shading = Rasterizer::LIGHTMAP;
    } else {
        rasterizer.lightmap = nullptr;
        rasterizer.shading = Rasterizer::NONE;
    }
}

}  // namespace

RenderContext::RenderContext()
    : modelMatrix(identity()),
      viewMatrix(identity()),
      axisSwap(axisSwapMatrix),
      projection(identity()),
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
    projection = {{sx / viewport.width, 0, 0.5f, 0,
                   0, sx / viewport.height, 0.5f, 0,
                   0, 0, l, -l * n,
                   0, 0, 1, 0}};
}

std::unique_ptr<VertexBuffer> RenderContext::transformVertices(const VertexBuffer* buffer)
{
    if (!buffer)
        throw 0;
    combined = ((projection * axisSwap) * viewMatrix) * modelMatrix;
    renderStatistics.vertexCount += buffer->count;
    auto result = std::make_unique<VertexBuffer>(buffer->count, VertexBuffer::CLIP_SPACE);
    requireEqualCount(*result, *buffer);
    transformRow(*buffer, &combined.m[0], result->x);
    transformRow(*buffer, &combined.m[4], result->y);
    transformRow(*buffer, &combined.m[8], result->z);
    transformRow(*buffer, &combined.m[12], result->w);
    if (buffer->count != 0) {
        requireEqualCount(*result, *buffer);
        copyArray(result->u, buffer->u, buffer->count);
        copyArray(result->v, buffer->v, buffer->count);
        requireEqualCount(*result, *buffer);
        copyArray(result->s, buffer->s, buffer->count);
        copyArray(result->t, buffer->t, buffer->count);
    }
    return result;
}

void mapToScreen(ScreenVertex& vertex, const Viewport& viewport)
{
    const float r = 1.0f / vertex.w;
    vertex.x = r * viewport.width * vertex.x + viewport.x;
    vertex.y = (viewport.y + viewport.height) - r * vertex.y * viewport.height;
    vertex.z = r * vertex.z * 0.99f;
    vertex.w = r;
}

void RenderContext::drawMesh(Mesh* mesh)
{
    if (!mesh->vertexBuffer)
        return;
    const Viewport* viewport = app::currentViewport;
    if (!viewport)
        throw 0;
    buildProjection(*viewport, *viewport->camera);
    viewMatrix = viewport->camera->viewMatrix();
    setModelMatrix(mesh->owner ? mesh->owner->worldMatrix() : identity());
    const std::unique_ptr<VertexBuffer> clipSpace = transformVertices(mesh->vertexBuffer);

    Rasterizer& rasterizer = *app::rasterizer;
    for (int i = 0; i < mesh->triangleCount; ++i) {
        const MeshTriangle& triangle = mesh->triangles[i];
        if (!takeForThisFrame(triangle))
            continue;
        const ScreenVertex a = vertexAt(*clipSpace, triangle.vertexIndices[0]);
        const ScreenVertex b = vertexAt(*clipSpace, triangle.vertexIndices[1]);
        const ScreenVertex c = vertexAt(*clipSpace, triangle.vertexIndices[2]);
        ScreenVertex* polygon = clipState.clip(a, b, c);
        const int count = clipState.count;
        if (count < 3)
            continue;
        for (int k = 0; k < count; ++k)
            mapToScreen(polygon[k], *viewport);
        bindSurface(rasterizer, mesh->owner, triangle);
        rasterizer.currentRoutine = rasterizer.selectRoutine();
        rasterizer.drawPolygon(polygon, count);
    }
}
