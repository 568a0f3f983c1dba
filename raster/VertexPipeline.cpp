// The vertex pipeline: the row-by-row transform of a structure-of-arrays
// vertex store (four vertices per step) and the mesh driver (transform,
// once-per-frame faces, clipping, screen mapping and material binding).
#include "raster/VertexPipeline.h"

#include <xmmintrin.h>

#include <cstdint>

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"
#include "raster/RenderStatistics.h"
#include "raster/SkyDraw.h"
#include "raster/SurfaceVertices.h"
#include "raster/SurfacePasses.h"
#include "raster/VertexDeformation.h"
#include "raster/VertexBuffer.h"
#include "resources/Mesh.h"
#include "resources/MeshTriangle.h"
#include "resources/Model.h"

void transformRowVector(const VertexBuffer& source, const float row[4], float* destination)
{
    const __m128 rx = _mm_set1_ps(row[0]);
    const __m128 ry = _mm_set1_ps(row[1]);
    const __m128 rz = _mm_set1_ps(row[2]);
    const __m128 rw = _mm_set1_ps(row[3]);
    const int n = VertexBuffer::paddedCount(source.count);
    for (int i = 0; i < n; i += 4) {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_load_ps(source.x + i), rx),
                                     _mm_mul_ps(_mm_load_ps(source.y + i), ry));
        const __m128 zw = _mm_add_ps(_mm_mul_ps(_mm_load_ps(source.z + i), rz), rw);
        _mm_store_ps(destination + i, _mm_add_ps(xy, zw));
    }
}

void transformRowScalar(const VertexBuffer& source, const float row[4], float* destination)
{
    const int n = VertexBuffer::paddedCount(source.count);
    for (int i = 0; i < n; i += 4) {
        for (int j = i; j < i + 4; ++j)
            destination[j] = ((source.z[j] * row[2] + source.y[j] * row[1]) + source.x[j] * row[0]) + row[3];
    }
}

void transformRow(const VertexBuffer& source, const float row[4], float* destination)
{
    if (sseAvailable)
        transformRowVector(source, row, destination);
    else
        transformRowScalar(source, row, destination);
}

void copyArray(float* destination, const float* source, int count)
{
    const int n = VertexBuffer::paddedCount(count);
    if (sseAvailable) {
        for (int i = 0; i < n; i += 4)
            _mm_store_ps(destination + i, _mm_load_ps(source + i));
        return;
    }
    auto* to = reinterpret_cast<std::uint32_t*>(destination);
    const auto* from = reinterpret_cast<const std::uint32_t*>(source);
    for (int i = 0; i < n; i += 4) {
        to[i] = from[i];
        to[i + 1] = from[i + 1];
        to[i + 2] = from[i + 2];
        to[i + 3] = from[i + 3];
    }
}

namespace {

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

// The triangle's material (as materialIfAny found it), and its lightmap with
// LIGHTMAP shading or none with NONE.
void bindMaterialAndShading(Rasterizer& rasterizer, const Material* material, const Model* owner,
                            const MeshTriangle& triangle)
{
    if (!material)
        throw "Array index out of bound";
    rasterizer.material = material;
    const int lightmapIndex = triangle.lightmapIndex;
    if (lightmapIndex >= 0 && lightmapIndex < owner->lightmaps.size() && material->lightmapped) {
        rasterizer.lightmap = owner->lightmaps[lightmapIndex];
        rasterizer.shading = Rasterizer::LIGHTMAP;
    } else {
        rasterizer.lightmap = nullptr;
        rasterizer.shading = Rasterizer::NONE;
    }
}

// How far the mesh's bounding sphere is from the eye, in world space; blended
// surfaces are drawn far to near by it.
float distanceFromEye(const Mesh& mesh, const Vector& eye)
{
    if (!mesh.boundingSphere)
        return 0.0f;
    Vector centre = mesh.boundingSphere->centre;
    if (mesh.owner)
        centre = transformPoint(mesh.owner->worldMatrix(), centre);
    return length(centre - eye);
}

// The viewer in the space of the context's model.
DeformView deformViewFor(const RenderContext& context, const Camera& camera)
{
    return deformViewOf(context.viewMatrix * context.modelMatrix,
                        transformPoint(inverse(context.modelMatrix), camera.position));
}

}  // namespace

const VertexBuffer& transformVertices(RenderContext& context, const VertexBuffer* buffer)
{
    if (!buffer)
        throw 0;
    const Matrix& combined = context.combined = ((context.projection * context.axisSwap) * context.viewMatrix) *
                                                context.modelMatrix;
    renderStatistics.vertexCount += buffer->count;
    VertexBuffer* result = &context.clipSpace;
    result->resize(buffer->count);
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
        copyArray(reinterpret_cast<float*>(result->colour), reinterpret_cast<const float*>(buffer->colour),
                  buffer->count);
    }
    return *result;
}

void mapToScreen(ScreenVertex& vertex, const Viewport& viewport)
{
    const float r = 1.0f / vertex.w;
    vertex.x = r * viewport.width * vertex.x + viewport.x;
    vertex.y = (viewport.y + viewport.height) - r * vertex.y * viewport.height;
    vertex.z = r * vertex.z * 0.99f;
    vertex.w = r;
}

// A leaf mesh whose faces have all been drawn by an earlier leaf of the
// frame would draw nothing: its vertices need no transform.
bool everyFaceDrawnThisFrame(const Mesh& mesh)
{
    for (int i = 0; i < mesh.triangleCount; ++i) {
        const MeshTriangle& triangle = mesh.triangles[i];
        if (!triangle.faceStamp || !triangle.faceCounter || *triangle.faceStamp != app::frameNumber)
            return false;
    }
    return true;
}

void drawMesh(RenderContext& context, Mesh* mesh)
{
    if (!mesh->vertexBuffer)
        return;
    const Viewport* viewport = app::currentViewport;
    if (!viewport)
        throw 0;
    context.buildProjection(*viewport, *viewport->camera);
    context.viewMatrix = viewport->camera->viewMatrix();
    context.setModelMatrix(mesh->owner ? mesh->owner->worldMatrix() : identity());
    if (everyFaceDrawnThisFrame(*mesh))
        return;
    if (mesh->deforms)
        deformMeshVertices(*mesh, deformViewFor(context, *viewport->camera), app::rasterizer->surfaceSeconds);
    const VertexBuffer& clipSpace = transformVertices(context, mesh->vertexBuffer.get());

    Rasterizer& rasterizer = *app::rasterizer;
    const float distance = distanceFromEye(*mesh, viewport->camera->position);
    for (int i = 0; i < mesh->triangleCount; ++i) {
        const MeshTriangle& triangle = mesh->triangles[i];
        if (!takeForThisFrame(triangle))
            continue;
        const Material* material = materialIfAny(mesh->owner, triangle);
        if (material && material->look == Material::HIDDEN)
            continue;
        ScreenVertex a = vertexAt(clipSpace, triangle.vertexIndices[0]);
        ScreenVertex b = vertexAt(clipSpace, triangle.vertexIndices[1]);
        ScreenVertex c = vertexAt(clipSpace, triangle.vertexIndices[2]);
        const bool sky = material && material->look == Material::SKY;
        if (sky)
            carryDirectionsFromEye(context, *mesh->vertexBuffer, triangle, viewport->camera->position, a, b, c);
        else if (material && material->motion.moving)
            moveTextureCoordinates(material->motion, *mesh->vertexBuffer, triangle, a, b, c);
        ScreenVertex* polygon = context.clipState.clip(a, b, c);
        const int count = context.clipState.count;
        if (count < 3)
            continue;
        if (sky) {
            drawSkyPolygon(rasterizer, *viewport, *material, polygon, count);
            continue;
        }
        rasterizer.environmentCoordinates = context.reflected.coordinatesFor(
            context, material, *mesh->vertexBuffer, triangle, viewport->camera->position, a, b, c);
        for (int k = 0; k < count; ++k)
            mapToScreen(polygon[k], *viewport);
        bindMaterialAndShading(rasterizer, material, mesh->owner, triangle);
        drawSurface(rasterizer, polygon, count, distance);
    }
}
