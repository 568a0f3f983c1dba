// Leaf meshes: counting pass, polygons (mesh vertices or fans) with vertex sharing, triangle meshes, patches,
// vertex normals and bounding spheres.
#include "resources/BspMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "math/BoundingVolume.h"
#include "raster/VertexBuffer.h"
#include "resources/BspValidation.h"
#include "resources/Level.h"
#include "resources/PatchTessellation.h"
#include "resources/PolygonFace.h"
#include "resources/VertexIndex.h"

namespace {

// Far beyond any real leaf (a few thousand); keeps every allocation size inside 32 bits.
constexpr int64_t maxLeafElements = int64_t{1} << 24;

struct FaceCounts {
    int64_t vertices = 0;
    int64_t triangles = 0;
};

// Tessellation levels depend on the face alone; a face shared by several leaves is
// measured once.
class PatchLevels {
public:
    explicit PatchLevels(const BspGeometry& geometry)
        : geometry_(geometry), levels_(geometry.faces.size(), TessellationLevels{0, 0})
    {
    }

    // The face must be a patch with a grid that can be tessellated.
    TessellationLevels of(int32_t faceIndex)
    {
        TessellationLevels& levels = levels_[faceIndex];
        if (levels.u == 0) {
            const BspFace& face = geometry_.faces[faceIndex];
            levels = tessellationLevels(&geometry_.vertices[face.firstVertex], face.patchWidth,
                                        face.patchHeight);
        }
        return levels;
    }

private:
    const BspGeometry& geometry_;
    std::vector<TessellationLevels> levels_;  // u == 0: not measured yet
};

FaceCounts countFace(const BspFace& face, TessellationLevels patchLevels)
{
    FaceCounts counts;
    switch (face.type) {
    case facePolygon:
        // n vertices when every corner finds its earlier copy; a corner with a NaN field
        // never does, so the working array has room for three per triangle.
        counts.triangles = polygonTriangleCount(face);
        counts.vertices = std::max<int64_t>(face.vertexCount, 3 * counts.triangles);
        break;
    case faceTriangleMesh:
        counts.vertices = face.meshVertexCount;
        counts.triangles = face.meshVertexCount / 3;
        break;
    case facePatch:
        if (isTessellatableGrid(face.patchWidth, face.patchHeight)) {
            counts.vertices = patchVertexCount(face.patchWidth, face.patchHeight, patchLevels);
            counts.triangles = patchTriangleCount(face.patchWidth, face.patchHeight, patchLevels);
        }
        break;
    default:
        break;
    }
    return counts;
}

const BspFace& leafFace(const BspLeaf& leaf, int32_t j, const BspGeometry& geometry,
                        int32_t* faceIndex)
{
    *faceIndex = geometry.leafFaces[leaf.firstLeafFace + j];
    return geometry.faces[*faceIndex];
}

// Working vertices and triangles of one leaf while it is emitted.
class LeafEmitter {
public:
    LeafEmitter(std::vector<BspVertex>& working, MeshTriangle* triangles, VertexIndex& index)
        : working_(working), triangles_(triangles), index_(index)
    {
    }

    int32_t vertexCount() const { return k_; }

    void polygon(const BspFace& face, const BspGeometry& geometry, MeshTriangle prototype)
    {
        prototype.faceTriangleCount = polygonTriangleCount(face);
        const BspVertex* vertices = &geometry.vertices[face.firstVertex];
        if (polygonHasMeshVertices(face)) {
            // The level compiler lists a polygon's corners in no particular order and
            // triangulates it through its mesh vertices; a fan of such a corner list
            // would cross the polygon. Wound backwards like the fan: u, u + 2, u + 1.
            const int32_t* offsets = geometry.meshVertices.data() + face.firstMeshVertex;
            for (int32_t u = 0; u + 2 < face.meshVertexCount; u += 3) {
                MeshTriangle& triangle = nextTriangle(prototype);
                triangle.vertexIndices[0] = shared(vertices[offsets[u]]);
                triangle.vertexIndices[1] = shared(vertices[offsets[u + 2]]);
                triangle.vertexIndices[2] = shared(vertices[offsets[u + 1]]);
            }
            return;
        }
        // Without mesh vertices the corners go round the polygon: a fan around vertex 0,
        // each triangle wound 0, b, b - 1.
        for (int32_t b = 2; b < face.vertexCount; ++b) {
            MeshTriangle& triangle = nextTriangle(prototype);
            triangle.vertexIndices[0] = shared(vertices[0]);
            triangle.vertexIndices[1] = shared(vertices[b]);
            triangle.vertexIndices[2] = shared(vertices[b - 1]);
        }
    }

    void triangleMesh(const BspFace& face, const BspGeometry& geometry, MeshTriangle prototype)
    {
        prototype.faceTriangleCount = face.meshVertexCount / 3;
        const int32_t* offsets = geometry.meshVertices.data() + face.firstMeshVertex;
        for (int32_t u = 0; u + 2 < face.meshVertexCount; u += 3) {
            int32_t k = k_;
            for (int32_t corner = 0; corner < 3; ++corner)
                append(geometry.vertices[face.firstVertex + offsets[u + corner]]);
            MeshTriangle& triangle = nextTriangle(prototype);
            triangle.vertexIndices[0] = k;
            triangle.vertexIndices[1] = k + 2;
            triangle.vertexIndices[2] = k + 1;
        }
    }

    // The grid must have odd sides of at least 3.
    void patch(const BspFace& face, const BspGeometry& geometry, TessellationLevels levels,
               MeshTriangle prototype)
    {
        const BspVertex* grid = &geometry.vertices[face.firstVertex];
        int32_t vertices =
            static_cast<int32_t>(patchVertexCount(face.patchWidth, face.patchHeight, levels));
        int32_t triangles =
            static_cast<int32_t>(patchTriangleCount(face.patchWidth, face.patchHeight, levels));
        prototype.faceTriangleCount = triangles;
        emitPatch(grid, face.patchWidth, face.patchHeight, levels, working_.data(), k_,
                  triangles_ + t_, prototype);
        for (int32_t i = 0; i < vertices; ++i)
            index_.add(k_ + i);
        k_ += vertices;
        t_ += triangles;
    }

private:
    MeshTriangle& nextTriangle(const MeshTriangle& prototype)
    {
        MeshTriangle& triangle = triangles_[t_++];
        triangle = prototype;
        return triangle;
    }

    int32_t append(const BspVertex& vertex)
    {
        working_[k_] = vertex;
        index_.add(k_);
        return k_++;
    }

    // The first earlier working vertex with all eleven fields equal, else a new one.
    int32_t shared(const BspVertex& vertex)
    {
        int32_t found = index_.find(vertex);
        return found >= 0 ? found : append(vertex);
    }

    std::vector<BspVertex>& working_;
    MeshTriangle* triangles_;
    VertexIndex& index_;
    int32_t k_ = 0;
    int32_t t_ = 0;
};

// Everything a face's triangles share except the face triangle count.
MeshTriangle facePrototype(Level& level, int32_t faceIndex, const BspFace& face)
{
    MeshTriangle prototype;
    prototype.textureIndex = static_cast<int16_t>(face.texture);
    prototype.lightmapIndex = static_cast<int16_t>(face.lightmap);
    prototype.faceStamp = &level.faceStamps[faceIndex];
    prototype.faceCounter = &level.faceCounters[faceIndex];
    return prototype;
}

void fillVertexBuffer(VertexBuffer& buffer, const std::vector<BspVertex>& working)
{
    for (int32_t i = 0; i < buffer.count; ++i) {
        const BspVertex& vertex = working[i];
        buffer.x[i] = vertex.position[0];
        buffer.y[i] = vertex.position[1];
        buffer.z[i] = vertex.position[2];
        buffer.u[i] = vertex.texCoord[0];
        buffer.v[i] = vertex.texCoord[1];
        buffer.s[i] = vertex.lightmapCoord[0];
        buffer.t[i] = vertex.lightmapCoord[1];
    }
}

// Area-weighted: every triangle adds its unnormalised cross product to its corners.
void computeNormals(VertexBuffer& buffer, const MeshTriangle* triangles, int32_t count)
{
    std::fill(buffer.nx, buffer.nx + buffer.count, 0.0f);
    std::fill(buffer.ny, buffer.ny + buffer.count, 0.0f);
    std::fill(buffer.nz, buffer.nz + buffer.count, 0.0f);
    auto position = [&buffer](int32_t i) { return Vector{buffer.x[i], buffer.y[i], buffer.z[i]}; };
    for (int32_t t = 0; t < count; ++t) {
        const int32_t* corners = triangles[t].vertexIndices;
        Vector p0 = position(corners[0]);
        Vector normal = cross(position(corners[1]) - p0, position(corners[2]) - p0);
        for (int32_t c = 0; c < 3; ++c) {
            buffer.nx[corners[c]] += normal.x;
            buffer.ny[corners[c]] += normal.y;
            buffer.nz[corners[c]] += normal.z;
        }
    }
    for (int32_t i = 0; i < buffer.count; ++i) {
        float size = length(Vector{buffer.nx[i], buffer.ny[i], buffer.nz[i]});
        buffer.nx[i] /= size;
        buffer.ny[i] /= size;
        buffer.nz[i] /= size;
    }
}

// Fills one leaf's mesh; a leaf without drawable faces leaves it empty.
void buildLeafMesh(Level& level, Mesh& mesh, const BspLeaf& leaf, const BspGeometry& geometry,
                   PatchLevels& patchLevels)
{
    FaceCounts total;
    int32_t faceIndex = 0;
    for (int32_t j = 0; j < leaf.leafFaceCount; ++j) {
        const BspFace& face = leafFace(leaf, j, geometry, &faceIndex);
        bool patch = face.type == facePatch && isTessellatableGrid(face.patchWidth, face.patchHeight);
        FaceCounts counts =
            countFace(face, patch ? patchLevels.of(faceIndex) : TessellationLevels{1, 1});
        total.vertices += counts.vertices;
        total.triangles += counts.triangles;
        if (total.vertices > maxLeafElements || total.triangles > maxLeafElements)
            throw corruptBspFile;
    }
    if (total.vertices == 0 || total.triangles == 0)
        return;

    std::vector<BspVertex> working(static_cast<std::size_t>(total.vertices));
    mesh.triangles = new MeshTriangle[static_cast<std::size_t>(total.triangles)];
    mesh.triangleCount = static_cast<int32_t>(total.triangles);
    VertexIndex index;
    index.reset(working.data(), static_cast<int32_t>(total.vertices));
    LeafEmitter emitter(working, mesh.triangles, index);
    for (int32_t j = 0; j < leaf.leafFaceCount; ++j) {
        const BspFace& face = leafFace(leaf, j, geometry, &faceIndex);
        MeshTriangle prototype = facePrototype(level, faceIndex, face);
        if (face.type == facePolygon)
            emitter.polygon(face, geometry, prototype);
        else if (face.type == faceTriangleMesh)
            emitter.triangleMesh(face, geometry, prototype);
        else if (face.type == facePatch && isTessellatableGrid(face.patchWidth, face.patchHeight))
            emitter.patch(face, geometry, patchLevels.of(faceIndex), prototype);
    }

    mesh.vertexBuffer = new VertexBuffer(emitter.vertexCount(), VertexBuffer::LEVEL);
    fillVertexBuffer(*mesh.vertexBuffer, working);
    computeNormals(*mesh.vertexBuffer, mesh.triangles, mesh.triangleCount);
    mesh.boundingSphere =
        new BoundingSphere(BoundingSphere::fromVertexBuffer(mesh.vertexBuffer));
}

}  // namespace

void buildLeafMeshes(Level& level, const BspGeometry& geometry)
{
    PatchLevels patchLevels(geometry);
    for (const BspLeaf& leaf : level.leaves)
        buildLeafMesh(level, *level.addMesh(), leaf, geometry, patchLevels);
}
