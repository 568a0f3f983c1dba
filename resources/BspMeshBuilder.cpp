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
            levels = tessellationLevels(&geometry_.vertices[face.firstVertex], face.patchWidth, face.patchHeight);
        }
        return levels;
    }

private:
    const BspGeometry& geometry_;
    std::vector<TessellationLevels> levels_;  // u == 0: not measured yet
};

// The one place that tells the kinds of face apart: calls the pass's polygon, triangleMesh or
// patch for a face that makes triangles. Other types, and patch grids that cannot be
// tessellated, make none.
template <typename Pass>
void dispatchFace(const BspFace& face, int32_t faceIndex, Pass& pass)
{
    switch (face.type) {
    case facePolygon:
        pass.polygon(face, faceIndex);
        break;
    case faceTriangleMesh:
        pass.triangleMesh(face, faceIndex);
        break;
    case facePatch:
        if (isTessellatableGrid(face.patchWidth, face.patchHeight))
            pass.patch(face, faceIndex);
        break;
    default:
        break;
    }
}

// The counting pass: room for the working vertices and the triangles of a leaf.
class LeafCounter {
public:
    explicit LeafCounter(PatchLevels& patchLevels) : patchLevels_(patchLevels) {}

    const FaceCounts& total() const { return total_; }

    void polygon(const BspFace& face, int32_t)
    {
        // n vertices when every corner finds its earlier copy; a corner with a NaN field
        // never does, so the working array has room for three per triangle.
        int64_t triangles = polygonTriangleCount(face);
        add(std::max<int64_t>(face.vertexCount, 3 * triangles), triangles);
    }

    void triangleMesh(const BspFace& face, int32_t) { add(face.meshVertexCount, face.meshVertexCount / 3); }

    void patch(const BspFace& face, int32_t faceIndex)
    {
        TessellationLevels levels = patchLevels_.of(faceIndex);
        add(patchVertexCount(face.patchWidth, face.patchHeight, levels),
            patchTriangleCount(face.patchWidth, face.patchHeight, levels));
    }

private:
    void add(int64_t vertices, int64_t triangles)
    {
        total_.vertices += vertices;
        total_.triangles += triangles;
        if (total_.vertices > maxLeafElements || total_.triangles > maxLeafElements)
            throw corruptBspFile;
    }

    PatchLevels& patchLevels_;
    FaceCounts total_;
};

// The leaf's faces in file order, each handed to the pass by its kind.
template <typename Pass>
void forEachFace(const BspLeaf& leaf, const BspGeometry& geometry, Pass& pass)
{
    for (int32_t j = 0; j < leaf.leafFaceCount; ++j) {
        int32_t faceIndex = geometry.leafFaces[leaf.firstLeafFace + j];
        dispatchFace(geometry.faces[faceIndex], faceIndex, pass);
    }
}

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

// The emission pass: working vertices and triangles of one leaf.
class LeafEmitter {
public:
    LeafEmitter(Level& level, const BspGeometry& geometry, PatchLevels& patchLevels, std::vector<BspVertex>& working,
                MeshTriangle* triangles, VertexIndex& index)
        : level_(level), geometry_(geometry), patchLevels_(patchLevels), working_(working), triangles_(triangles),
          index_(index)
    {
    }

    int32_t vertexCount() const { return k_; }

    void polygon(const BspFace& face, int32_t faceIndex)
    {
        MeshTriangle prototype = facePrototype(level_, faceIndex, face);
        prototype.faceTriangleCount = polygonTriangleCount(face);
        const BspVertex* vertices = &geometry_.vertices[face.firstVertex];
        if (polygonHasMeshVertices(face)) {
            // The level compiler lists a polygon's corners in no particular order and
            // triangulates it through its mesh vertices; a fan of such a corner list
            // would cross the polygon. Wound backwards like the fan: u, u + 2, u + 1.
            const int32_t* offsets = geometry_.meshVertices.data() + face.firstMeshVertex;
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

    void triangleMesh(const BspFace& face, int32_t faceIndex)
    {
        MeshTriangle prototype = facePrototype(level_, faceIndex, face);
        prototype.faceTriangleCount = face.meshVertexCount / 3;
        const int32_t* offsets = geometry_.meshVertices.data() + face.firstMeshVertex;
        for (int32_t u = 0; u + 2 < face.meshVertexCount; u += 3) {
            int32_t k = k_;
            for (int32_t corner = 0; corner < 3; ++corner)
                append(geometry_.vertices[face.firstVertex + offsets[u + corner]]);
            MeshTriangle& triangle = nextTriangle(prototype);
            triangle.vertexIndices[0] = k;
            triangle.vertexIndices[1] = k + 2;
            triangle.vertexIndices[2] = k + 1;
        }
    }

    // The grid must have odd sides of at least 3.
    void patch(const BspFace& face, int32_t faceIndex)
    {
        TessellationLevels levels = patchLevels_.of(faceIndex);
        MeshTriangle prototype = facePrototype(level_, faceIndex, face);
        const BspVertex* grid = &geometry_.vertices[face.firstVertex];
        int32_t vertices = static_cast<int32_t>(patchVertexCount(face.patchWidth, face.patchHeight, levels));
        int32_t triangles = static_cast<int32_t>(patchTriangleCount(face.patchWidth, face.patchHeight, levels));
        prototype.faceTriangleCount = triangles;
        emitPatch(grid, face.patchWidth, face.patchHeight, levels, working_.data(), k_, triangles_ + t_, prototype);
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

    Level& level_;
    const BspGeometry& geometry_;
    PatchLevels& patchLevels_;
    std::vector<BspVertex>& working_;
    MeshTriangle* triangles_;
    VertexIndex& index_;
    int32_t k_ = 0;
    int32_t t_ = 0;
};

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
        buffer.colour[i] = vertex.colour;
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
void buildLeafMesh(Level& level, Mesh& mesh, const BspLeaf& leaf, const BspGeometry& geometry, PatchLevels& patchLevels)
{
    LeafCounter counter(patchLevels);
    forEachFace(leaf, geometry, counter);
    const FaceCounts& total = counter.total();
    if (total.vertices == 0 || total.triangles == 0)
        return;

    std::vector<BspVertex> working(static_cast<std::size_t>(total.vertices));
    mesh.triangles = std::make_unique<MeshTriangle[]>(static_cast<std::size_t>(total.triangles));
    mesh.triangleCount = static_cast<int32_t>(total.triangles);
    VertexIndex index;
    index.reset(working.data(), static_cast<int32_t>(total.vertices));
    LeafEmitter emitter(level, geometry, patchLevels, working, mesh.triangles.get(), index);
    forEachFace(leaf, geometry, emitter);

    mesh.vertexBuffer = std::make_unique<VertexBuffer>(emitter.vertexCount(), VertexBuffer::LEVEL);
    fillVertexBuffer(*mesh.vertexBuffer, working);
    computeNormals(*mesh.vertexBuffer, mesh.triangles.get(), mesh.triangleCount);
    mesh.boundingSphere = std::make_unique<BoundingSphere>(BoundingSphere::fromVertexBuffer(mesh.vertexBuffer.get()));
}

}  // namespace

void buildLeafMeshes(Level& level, const BspGeometry& geometry)
{
    PatchLevels patchLevels(geometry);
    for (const BspLeaf& leaf : level.leaves)
        buildLeafMesh(level, *level.addMesh(), leaf, geometry, patchLevels);
}
