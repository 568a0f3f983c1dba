// The vertex pipeline: the row-by-row transform of a structure-of-arrays
// vertex store (four vertices per step) and the mesh driver (transform,
// once-per-frame faces, clipping, screen mapping and material binding).
#include "raster/VertexPipeline.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/PolygonArea.h"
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

namespace {

// The transform of one row over elements first .. end - 1, both multiples of four.
void transformRowVectorIn(const VertexBuffer& source, const float row[4], float* destination, int first, int end)
{
    const __m128 rx = _mm_set1_ps(row[0]);
    const __m128 ry = _mm_set1_ps(row[1]);
    const __m128 rz = _mm_set1_ps(row[2]);
    const __m128 rw = _mm_set1_ps(row[3]);
    for (int i = first; i < end; i += 4) {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_load_ps(source.x + i), rx),
                                     _mm_mul_ps(_mm_load_ps(source.y + i), ry));
        const __m128 zw = _mm_add_ps(_mm_mul_ps(_mm_load_ps(source.z + i), rz), rw);
        _mm_store_ps(destination + i, _mm_add_ps(xy, zw));
    }
}

void transformRowScalarIn(const VertexBuffer& source, const float row[4], float* destination, int first, int end)
{
    for (int j = first; j < end; ++j)
        destination[j] = ((source.z[j] * row[2] + source.y[j] * row[1]) + source.x[j] * row[0]) + row[3];
}

// The four rows of a transform, each element in all four lanes.
struct TransformRows {
    struct Row {
        __m128 x, y, z, w;
    } rows[4];
};

TransformRows rowsOf(const float* matrix)
{
    TransformRows made;
    for (int r = 0; r < 4; ++r) {
        const float* row = matrix + 4 * r;
        made.rows[r] = {_mm_set1_ps(row[0]), _mm_set1_ps(row[1]), _mm_set1_ps(row[2]), _mm_set1_ps(row[3])};
    }
    return made;
}

// The plane's bit in the lanes whose distance is at least 0 (not NaN).
inline __m128i bitWhereInside(__m128 distance, int bit)
{
    return _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(distance, _mm_setzero_ps())), _mm_set1_epi32(bit));
}

// The clip plane bits of the planes each of four clip-space vertices is inside of, one byte each;
// the clipper's distances, as it computes them.
inline int insideBitsOf(__m128 x, __m128 y, __m128 z, __m128 w)
{
    const __m128i bits = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(bitWhereInside(z, CLIP_NEAR), bitWhereInside(_mm_sub_ps(w, z), CLIP_FAR)),
                     _mm_or_si128(bitWhereInside(x, CLIP_LEFT), bitWhereInside(_mm_sub_ps(w, x), CLIP_RIGHT))),
        _mm_or_si128(bitWhereInside(_mm_sub_ps(w, y), CLIP_TOP), bitWhereInside(y, CLIP_BOTTOM)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(bits, bits), _mm_setzero_si128());
    return _mm_cvtsi128_si32(bytes);
}

// All four rows of the transform over elements first .. end - 1, both multiples of four: each
// row as transformRowVectorIn makes it, the source's x, y and z read once for the four; with
// inside, the plane marks of the results too.
void transformRowsVectorIn(const VertexBuffer& source, const TransformRows& transform, VertexBuffer& result,
                           std::uint8_t* inside, int first, int end)
{
    const TransformRows::Row* const rows = transform.rows;
    float *const dx = result.x, *const dy = result.y, *const dz = result.z, *const dw = result.w;
    const float *const sx = source.x, *const sy = source.y, *const sz = source.z;
    for (int i = first; i < end; i += 4) {
        const __m128 x = _mm_load_ps(sx + i), y = _mm_load_ps(sy + i), z = _mm_load_ps(sz + i);
        const auto transformed = [&](const TransformRows::Row& row) {
            const __m128 xy = _mm_add_ps(_mm_mul_ps(x, row.x), _mm_mul_ps(y, row.y));
            return _mm_add_ps(xy, _mm_add_ps(_mm_mul_ps(z, row.z), row.w));
        };
        const __m128 cx = transformed(rows[0]), cy = transformed(rows[1]), cz = transformed(rows[2]),
                     cw = transformed(rows[3]);
        _mm_store_ps(dx + i, cx);
        _mm_store_ps(dy + i, cy);
        _mm_store_ps(dz + i, cz);
        _mm_store_ps(dw + i, cw);
        if (inside) {
            const int four = insideBitsOf(cx, cy, cz, cw);
            std::memcpy(inside + i, &four, 4);
        }
    }
}

void transformRowIn(const VertexBuffer& source, const float row[4], float* destination, int first, int end)
{
    if (sseAvailable)
        transformRowVectorIn(source, row, destination, first, end);
    else
        transformRowScalarIn(source, row, destination, first, end);
}

}  // namespace

void transformRowVector(const VertexBuffer& source, const float row[4], float* destination)
{
    transformRowVectorIn(source, row, destination, 0, VertexBuffer::paddedCount(source.count));
}

void transformRowScalar(const VertexBuffer& source, const float row[4], float* destination)
{
    transformRowScalarIn(source, row, destination, 0, VertexBuffer::paddedCount(source.count));
}

void transformRow(const VertexBuffer& source, const float row[4], float* destination)
{
    transformRowIn(source, row, destination, 0, VertexBuffer::paddedCount(source.count));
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

// The triangle's material (as materialIfAny found it) with its plan for the
// frame, and its lightmap with LIGHTMAP shading or none with NONE.
void bindMaterialAndShading(Rasterizer& rasterizer, const Material* material, const Model* owner,
                            const MeshTriangle& triangle)
{
    if (!material)
        throw "Array index out of bound";
    rasterizer.material = material;
    rasterizer.boundPlan = rasterizer.materialPlans.of(owner, triangle.textureIndex);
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
float distanceFromEye(const Mesh& mesh, const Matrix& world, const Vector& eye)
{
    if (!mesh.boundingSphere)
        return 0.0f;
    Vector centre = mesh.boundingSphere->centre;
    if (mesh.owner)
        centre = transformPoint(world, centre);
    return length(centre - eye);
}

// The viewer in the space of the context's model. The deforming meshes of a frame share the view,
// mostly the model too, and the eye: the viewer is made again only when one of them differs in
// any bit from the last time.
DeformView deformViewFor(const RenderContext& context, const Camera& camera)
{
    struct Made {
        Matrix view, model;
        Vector eye;
        DeformView viewer;
    };
    static Made last;
    static bool made = false;
    if (!made || std::memcmp(&last.view, &context.viewMatrix, sizeof last.view) != 0 ||
        std::memcmp(&last.model, &context.modelMatrix, sizeof last.model) != 0 ||
        std::memcmp(&last.eye, &camera.position, sizeof last.eye) != 0) {
        last.view = context.viewMatrix;
        last.model = context.modelMatrix;
        last.eye = camera.position;
        last.viewer = deformViewOf(context.viewMatrix * context.modelMatrix,
                                   transformPoint(inverse(context.modelMatrix), camera.position));
        made = true;
    }
    return last.viewer;
}

}  // namespace

const VertexBuffer& transformPositions(RenderContext& context, const VertexBuffer* buffer)
{
    if (!buffer)
        throw 0;
    const Matrix& combined = context.combine();
    renderStatistics.vertexCount += buffer->count;
    VertexBuffer* result = &context.clipSpace;
    result->resize(buffer->count);
    requireEqualCount(*result, *buffer);
    transformRow(*buffer, &combined.m[0], result->x);
    transformRow(*buffer, &combined.m[4], result->y);
    transformRow(*buffer, &combined.m[8], result->z);
    transformRow(*buffer, &combined.m[12], result->w);
    return *result;
}

const VertexBuffer& transformVertices(RenderContext& context, const VertexBuffer* buffer)
{
    VertexBuffer& result = const_cast<VertexBuffer&>(transformPositions(context, buffer));
    if (buffer->count != 0) {
        requireEqualCount(result, *buffer);
        copyArray(result.u, buffer->u, buffer->count);
        copyArray(result.v, buffer->v, buffer->count);
        requireEqualCount(result, *buffer);
        copyArray(result.s, buffer->s, buffer->count);
        copyArray(result.t, buffer->t, buffer->count);
        copyArray(reinterpret_cast<float*>(result.colour), reinterpret_cast<const float*>(buffer->colour),
                  buffer->count);
    }
    return result;
}

namespace {

// markInsidePlanes for elements first .. end - 1, both multiples of four.
void markInsidePlanesIn(const VertexBuffer& clipSpace, std::uint8_t* inside, int first, int end)
{
    for (int i = first; i < end; i += 4) {
        const int four = insideBitsOf(_mm_load_ps(clipSpace.x + i), _mm_load_ps(clipSpace.y + i),
                                      _mm_load_ps(clipSpace.z + i), _mm_load_ps(clipSpace.w + i));
        std::memcpy(inside + i, &four, 4);
    }
}

}  // namespace

void markInsidePlanes(const VertexBuffer& clipSpace, std::uint8_t* inside)
{
    markInsidePlanesIn(clipSpace, inside, 0, VertexBuffer::paddedCount(clipSpace.count));
}

TriangleClipping classifyForClipping(int planeMask, int insideA, int insideB, int insideC)
{
    // The clipper takes the planes in the order of their bits: a plane all three corners are
    // inside of is passed over, one they are all outside of leaves nothing, and the first
    // plane that cuts the triangle needs the clipper itself.
    const int notAllInside = planeMask & ALL_CLIP_PLANES & ~(insideA & insideB & insideC);
    if (notAllInside == 0)
        return TRIANGLE_INSIDE;
    const int first = notAllInside & -notAllInside;
    return ((insideA | insideB | insideC) & first) ? TRIANGLE_CUT : TRIANGLE_OUTSIDE;
}

namespace {

// The viewport's place on the screen, copied where a vertex's stores cannot be its own.
struct ScreenPlace {
    float x, y, width, height;
};

ScreenPlace placeOf(const Viewport& viewport) { return {viewport.x, viewport.y, viewport.width, viewport.height}; }

inline void mapToScreen(ScreenVertex& vertex, const ScreenPlace& place)
{
    const float r = 1.0f / vertex.w;
    vertex.x = r * place.width * vertex.x + place.x;
    vertex.y = (place.y + place.height) - r * vertex.y * place.height;
    vertex.z = r * vertex.z * 0.99f;
    vertex.w = r;
}

}  // namespace

void mapToScreen(ScreenVertex& vertex, const Viewport& viewport) { mapToScreen(vertex, placeOf(viewport)); }

namespace {

// One mesh through the pipeline: the vertices of a run of triangles are transformed when its first
// triangle is taken, each group of four once per drawing of the mesh (a leaf whose faces were all
// drawn by an earlier leaf of the frame is never transformed, nor the vertices only those faces
// use), and each triangle is classified by its corners' planes before any vertex is built.
class MeshDrawing {
public:
    MeshDrawing(RenderContext& context, Mesh& mesh, const Viewport& viewport)
        : context(context), mesh(mesh), viewport(viewport), rasterizer(*app::rasterizer)
    {
    }

    // Vertices first .. end - 1 in clip space, with their plane marks.
    void prepare(int firstVertex, int endVertex);
    void draw(const MeshTriangle& triangle);

private:
    void start();
    void transformGroups(int first, int end);
    void buildCorners(const MeshTriangle& triangle, ScreenVertex corners[3]) const;

    RenderContext& context;
    Mesh& mesh;
    const Viewport& viewport;
    Rasterizer& rasterizer;
    const Matrix* combined = nullptr;
    TransformRows rows;  // of the combined matrix
    const VertexBuffer* clipSpace = nullptr;
    const std::uint8_t* inside = nullptr;
    std::uint32_t drawing = 0;  // marks the groups this drawing has transformed
    float distance = 0.0f;
};

// The deformed faces still to draw take their shapes for the frame; the stores are made large
// enough for the mesh.
void MeshDrawing::start()
{
    if (mesh.deforms)
        deformFacesToDraw(mesh, deformViewFor(context, *viewport.camera), rasterizer.surfaceSeconds,
                          app::frameNumber);
    combined = &context.combine();
    if (sseAvailable)
        rows = rowsOf(combined->m);
    const int count = mesh.vertexBuffer->count;
    context.clipSpace.resize(count);
    const std::size_t room = std::size_t(VertexBuffer::paddedCount(count));
    if (context.insidePlanes.size() < room)
        context.insidePlanes.resize(room);
    if (context.transformedGroups.size() < room / 4)
        context.transformedGroups.resize(room / 4, 0);
    if (++context.drawingSerial == 0) {
        std::fill(context.transformedGroups.begin(), context.transformedGroups.end(), 0u);
        context.drawingSerial = 1;
    }
    drawing = context.drawingSerial;
    clipSpace = &context.clipSpace;
    inside = context.insidePlanes.data();
    distance = distanceFromEye(mesh, context.modelMatrix, viewport.camera->position);
}

// Groups first .. end - 1 of four vertices.
void MeshDrawing::transformGroups(int first, int end)
{
    const VertexBuffer& source = *mesh.vertexBuffer;
    VertexBuffer& result = context.clipSpace;
    const int from = 4 * first, to = 4 * end;
    // A leaf wholly inside the frustum crosses no plane and needs no marks.
    std::uint8_t* const marks = context.clipState.planeMask & ALL_CLIP_PLANES ? context.insidePlanes.data() : nullptr;
    if (sseAvailable) {
        transformRowsVectorIn(source, rows, result, marks, from, to);
    } else {
        transformRowScalarIn(source, &combined->m[0], result.x, from, to);
        transformRowScalarIn(source, &combined->m[4], result.y, from, to);
        transformRowScalarIn(source, &combined->m[8], result.z, from, to);
        transformRowScalarIn(source, &combined->m[12], result.w, from, to);
        if (marks)
            markInsidePlanesIn(result, marks, from, to);
    }
    renderStatistics.vertexCount += (to < source.count ? to : source.count) - from;
}

void MeshDrawing::prepare(int firstVertex, int endVertex)
{
    if (!clipSpace)
        start();
    firstVertex = std::max(firstVertex, 0);
    endVertex = std::min(endVertex, mesh.vertexBuffer->count);
    std::uint32_t* const marks = context.transformedGroups.data();
    const int endGroup = (endVertex + 3) / 4;
    for (int group = firstVertex / 4; group < endGroup;) {
        if (marks[group] == drawing) {
            ++group;
            continue;
        }
        int last = group + 1;
        while (last < endGroup && marks[last] != drawing)
            ++last;
        transformGroups(group, last);
        for (; group < last; ++group)
            marks[group] = drawing;
    }
}

// The position from the clip-space store, colour and coordinates from the mesh's own, one field
// of the three corners after another: the three indices stay in registers with one array's
// address at a time, and each array is taken once for the three corners (stores to a corner's
// bytes could otherwise be those of the stores' own addresses, read again for every corner).
void MeshDrawing::buildCorners(const MeshTriangle& triangle, ScreenVertex corners[3]) const
{
    const VertexBuffer& t = *clipSpace;
    const VertexBuffer& source = *mesh.vertexBuffer;
    const int a = triangle.vertexIndices[0], b = triangle.vertexIndices[1], c = triangle.vertexIndices[2];
    const auto take = [&](const float* from, float ScreenVertex::*field) {
        corners[0].*field = from[a];
        corners[1].*field = from[b];
        corners[2].*field = from[c];
    };
    take(t.x, &ScreenVertex::x);
    take(t.y, &ScreenVertex::y);
    take(t.z, &ScreenVertex::z);
    take(t.w, &ScreenVertex::w);
    // Red first in memory, as the mesh's colours lie.
    const std::uint32_t* const colour = source.colour;
    std::memcpy(corners[0].colour, &colour[a], sizeof corners[0].colour);
    std::memcpy(corners[1].colour, &colour[b], sizeof corners[1].colour);
    std::memcpy(corners[2].colour, &colour[c], sizeof corners[2].colour);
    take(source.u, &ScreenVertex::u);
    take(source.v, &ScreenVertex::v);
    take(source.s, &ScreenVertex::s);
    take(source.t, &ScreenVertex::t);
}

void MeshDrawing::draw(const MeshTriangle& triangle)
{
    // Most triangles of a drawn leaf lie outside the view: their corners' marks are read before
    // their material is looked up.
    const int* index = triangle.vertexIndices;
    const TriangleClipping clipping =
        classifyForClipping(context.clipState.planeMask, inside[index[0]], inside[index[1]], inside[index[2]]);
    if (clipping == TRIANGLE_OUTSIDE)
        return;
    const Material* material = materialIfAny(mesh.owner, triangle);
    if (material && material->look == Material::HIDDEN)
        return;
    ScreenVertex corners[3];
    buildCorners(triangle, corners);
    const bool sky = material && material->look == Material::SKY;
    if (sky)
        carryDirectionsFromEye(context, *mesh.vertexBuffer, triangle, viewport.camera->position, corners[0], corners[1],
                               corners[2]);
    else if (material && material->motion.moving)
        moveTextureCoordinates(material->motion, *mesh.vertexBuffer, triangle, corners[0], corners[1], corners[2]);
    // The reflection is clipped as the corners are, in clip space, and the corners of a triangle
    // the clipper leaves whole are mapped to the screen where they are.
    const bool reflected = material && material->environmentMapped;
    ScreenVertex inClipSpace[3];
    if (reflected)
        std::copy(corners, corners + 3, inClipSpace);
    ScreenVertex* polygon = corners;
    int count = 3;
    if (clipping == TRIANGLE_CUT) {
        polygon = context.clipState.clip(corners[0], corners[1], corners[2]);
        count = context.clipState.count;
        if (count < 3)
            return;
    } else {
        // What the clipper would have left, for those that follow its corners.
        context.clipState.count = count;
    }
    if (sky) {
        drawSkyPolygon(rasterizer, viewport, *material, polygon, count);
        return;
    }
    const ScreenPlace place = placeOf(viewport);
    for (int k = 0; k < count; ++k)
        mapToScreen(polygon[k], place);
    bindMaterialAndShading(rasterizer, material, mesh.owner, triangle);
    // One facing away costs no more than that; only one its bound plan culls can be passed over.
    const float area = polygonArea(polygon, count);
    const SurfacePlan* plan = rasterizer.boundPlan;
    if (plan && Rasterizer::cullsPolygon(area, count, plan->cull) && passOverCulledSurface(rasterizer, area, count))
        return;
    rasterizer.environmentCoordinates =
        reflected ? context.reflected.coordinatesFor(context, material, *mesh.vertexBuffer, triangle,
                                                     viewport.camera->position, inClipSpace[0], inClipSpace[1],
                                                     inClipSpace[2])
                  : nullptr;
    drawSurface(rasterizer, polygon, count, distance);
}

}  // namespace

void drawMesh(RenderContext& context, Mesh* mesh)
{
    if (!mesh->vertexBuffer)
        return;
    const Viewport* viewport = app::currentViewport;
    if (!viewport)
        throw 0;
    const Camera& camera = *viewport->camera;
    context.buildProjection(*viewport, camera);
    context.viewMatrix = context.cameraView.of(camera.position, camera.angles, [&] { return camera.viewMatrix(); });
    const Model* owner = mesh->owner;
    context.setModelMatrix(owner ? context.ownerWorld.of(owner->position, owner->angles,
                                                         [&] { return owner->worldMatrix(); })
                                 : identity());
    MeshDrawing drawing(context, *mesh, *viewport);
    // Without an index that matches the triangles, they make one run.
    const bool indexed = !mesh->faceRuns.empty() && mesh->faceRuns.back().end == mesh->triangleCount;
    const Mesh::FaceRun whole{mesh->triangleCount, nullptr, 0, mesh->vertexBuffer->count};
    const Mesh::FaceRun* run = indexed ? mesh->faceRuns.data() : &whole;
    const Mesh::FaceRun* const end = indexed ? run + mesh->faceRuns.size() : run + 1;
    const MeshTriangle* const triangles = mesh->triangles.get();
    for (int first = 0; run != end; first = run->end, ++run) {
        // Every triangle of a face complete this frame would be skipped one by one.
        if (run->faceStamp && *run->faceStamp == app::frameNumber)
            continue;
        bool prepared = false;
        for (int i = first; i < run->end; ++i) {
            if (!takeForThisFrame(triangles[i]))
                continue;
            if (!prepared) {
                drawing.prepare(run->firstVertex, run->endVertex);
                prepared = true;
            }
            drawing.draw(triangles[i]);
        }
    }
}
