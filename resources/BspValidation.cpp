// Bounds checks on the lumps, the tree, the clusters and the surface records.
#include "resources/BspValidation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "resources/PatchTessellation.h"
#include "resources/PolygonFace.h"

namespace {

// Throws corruptBspFile as soon as one number read from a level file would lead outside the file
// or the array it indexes. The checks pass their conditions to require, so a plain return means
// that all of them held. Ranges go through insideRange in 64 bits. Order matters inside the
// checks: checkTree proves that the links form a tree before treeDepth walks them, and checkFace
// proves a vertex range before requireDrawable reads from it.
const int readLumps[] = {lumpTextures, lumpPlanes,       lumpNodes, lumpLeaves,    lumpLeafFaces,
                         lumpVertices, lumpMeshVertices, lumpFaces, lumpLightmaps, lumpVisibility};

// Beyond 2^18 units single-precision clipping rounds clipped vertices visibly outside the
// viewport; real levels stay within 2^16. The bound also keeps the flatness test of a patch
// from subdividing without practical end.
constexpr float drawableBound = 262144.0f;

[[noreturn]] void corrupt() { throw corruptBspFile; }

void require(bool condition)
{
    if (!condition)
        corrupt();
}

// An empty range may start right at the end: with size 10, first 10 and count 0 pass, while count
// 1 gives 11 and fails. The parameters are 64 bits wide so that the sum of two large 32-bit values
// cannot wrap round and pass.
bool insideRange(int64_t first, int64_t count, std::size_t size)
{
    return first >= 0 && count >= 0 && first + count <= static_cast<int64_t>(size);
}

bool fitsInt16(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// Not a number fails the comparison as well.
bool drawable(const BspVertex& vertex)
{
    for (float coordinate : vertex.position)
        if (!(std::fabs(coordinate) <= drawableBound))
            return false;
    return true;
}

void requireDrawable(const BspGeometry& geometry, int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
        require(drawable(geometry.vertices[i]));
}

void checkFace(const BspFace& face, const BspGeometry& geometry)
{
    // Faces of other types pass with their ranges unread, so code that begins to use another type
    // needs a check for it here.
    if (face.type != facePolygon && face.type != faceTriangleMesh && face.type != facePatch)
        return;
    require(fitsInt16(face.texture) && fitsInt16(face.lightmap));
    const std::size_t vertexCount = geometry.vertices.size();
    if (face.type == facePolygon) {
        require(insideRange(face.firstVertex, face.vertexCount, vertexCount));
        requireDrawable(geometry, face.firstVertex, face.vertexCount);
        if (polygonHasMeshVertices(face)) {
            // Mesh vertices of a polygon name its own corners.
            require(insideRange(face.firstMeshVertex, face.meshVertexCount, geometry.meshVertices.size()));
            for (int32_t i = 0; i < face.meshVertexCount; ++i) {
                // Corners count from the face's first vertex: with firstVertex 100 and vertexCount
                // 4, only 0 to 3 pass, standing for vertices 100 to 103.
                int32_t corner = geometry.meshVertices[face.firstMeshVertex + i];
                require(corner >= 0 && corner < face.vertexCount);
            }
        }
    } else if (face.type == faceTriangleMesh) {
        require(insideRange(face.firstMeshVertex, face.meshVertexCount, geometry.meshVertices.size()));
        for (int32_t i = 0; i < face.meshVertexCount; ++i) {
            // The sum is made in 64 bits and tested itself, since the vertexCount of a triangle
            // mesh is not consulted. It must be proved in range before requireDrawable indexes
            // with it.
            int64_t vertex = int64_t{face.firstVertex} + geometry.meshVertices[face.firstMeshVertex + i];
            require(vertex >= 0 && vertex < static_cast<int64_t>(vertexCount));
            requireDrawable(geometry, vertex, 1);
        }
    } else if (isTessellatableGrid(face.patchWidth, face.patchHeight)) {
        int64_t points = int64_t{face.patchWidth} * face.patchHeight;
        require(insideRange(face.firstVertex, points, vertexCount));
        requireDrawable(geometry, face.firstVertex, points);
    }
}

// Nodes on the longest path from the root, walked without recursion. The nodes must form a
// tree (checked before).
int treeDepth(const std::vector<BspNode>& nodes)
{
    int deepest = 0;
    // Each entry pairs a node with its depth, the root counting as 1, so a root with two leaves
    // gives 1. The explicit stack matters because the depth is not yet known to be bounded here.
    std::vector<std::pair<int32_t, int>> pending{{0, 1}};
    while (!pending.empty()) {
        const auto [index, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (int32_t child : {nodes[index].front, nodes[index].back})
            if (child >= 0)
                pending.push_back({child, depth + 1});
    }
    return deepest;
}

}  // namespace

void checkLumps(const BspHeader& header, int64_t fileSize)
{
    for (int index : readLumps) {
        const BspLump& lump = header.lumps[index];
        require(insideRange(lump.offset, lump.length, static_cast<std::size_t>(fileSize)));
    }
}

void checkVisibility(const BspVisibilityHeader& visibility, int64_t lumpLength)
{
    // Signs come first, because two negative factors would give a positive product below.
    require(visibility.clusterCount >= 0 && visibility.bytesPerRow >= 0);
    int64_t rowBytes = int64_t{visibility.clusterCount} * visibility.bytesPerRow;
    // The subtraction is signed, so a lump shorter than its header gives a negative room and fails
    // even with no rows. With 10 clusters and 2 bytes per row, 20 bytes must follow the header.
    require(rowBytes <= lumpLength - static_cast<int64_t>(sizeof(BspVisibilityHeader)));
    require(int64_t{visibility.bytesPerRow} * 8 >= visibility.clusterCount);
}

void checkTree(const std::vector<BspNode>& nodes, std::size_t planeCount, std::size_t leafCount)
{
    require(!nodes.empty());
    // Refusing a second parent rules out shared nodes and any loop that the root can reach. Nodes
    // cut off from the root may still form a loop, which a walk from the root never meets.
    std::vector<bool> hasParent(nodes.size(), false);
    hasParent[0] = true;  // the root may not be anyone's child
    for (const BspNode& node : nodes) {
        require(insideRange(node.plane, 1, planeCount));
        for (int32_t child : {node.front, node.back}) {
            if (child < 0) {
                // A negative child is the complement of a leaf index: -1 means leaf 0 and -2 means
                // leaf 1.
                require(insideRange(~int64_t{child}, 1, leafCount));
            } else {
                // The range test stands first so that hasParent is not read outside its bounds.
                require(insideRange(child, 1, nodes.size()) && !hasParent[child]);
                hasParent[child] = true;
            }
        }
    }
    // This has to follow the loop, since treeDepth would not end on a cycle and indexes nodes
    // unchecked.
    require(treeDepth(nodes) <= deepestBspTree);
}

// With 2 bytes per row, cluster 15 passes and 16 throws; with 0 bytes, only negative clusters
// pass.
void checkClusters(const std::vector<BspLeaf>& leaves, int32_t bytesPerRow)
{
    // Negative clusters mean none; clusters past the count but inside a row are not seen.
    for (const BspLeaf& leaf : leaves)
        require(leaf.cluster < int64_t{bytesPerRow} * 8);
}

void checkGeometry(const std::vector<BspLeaf>& leaves, const BspGeometry& geometry)
{
    for (const BspLeaf& leaf : leaves) {
        require(insideRange(leaf.firstLeafFace, leaf.leafFaceCount, geometry.leafFaces.size()));
        for (int32_t j = 0; j < leaf.leafFaceCount; ++j)
            require(insideRange(geometry.leafFaces[leaf.firstLeafFace + j], 1, geometry.faces.size()));
    }
    // Faces that no leaf names are checked too, so one bad record among them rejects the level.
    for (const BspFace& face : geometry.faces)
        checkFace(face, geometry);
}
