// On-disk records of the level file, exactly as they are laid out in it.
#pragma once

#include <cstddef>
#include <cstdint>

// The values are positions in BspHeader::lumps, so they follow the file's directory order and must
// not be renumbered. bspLumpCount sizes that array and has to stay last.
enum BspLumpIndex {
    lumpEntities = 0,
    lumpTextures = 1,
    lumpPlanes = 2,
    lumpNodes = 3,
    lumpLeaves = 4,
    lumpLeafFaces = 5,
    lumpLeafBrushes = 6,
    lumpModels = 7,
    lumpBrushes = 8,
    lumpBrushSides = 9,
    lumpVertices = 10,
    lumpMeshVertices = 11,
    lumpEffects = 12,
    lumpFaces = 13,
    lumpLightmaps = 14,
    lumpLightVolumes = 15,
    lumpVisibility = 16,
    bspLumpCount = 17
};

// The leaf mesh builder makes triangles from the first three types only; a faceBillboard face
// falls into its default case and adds nothing.
enum BspFaceType { facePolygon = 1, facePatch = 2, faceTriangleMesh = 3, faceBillboard = 4 };

// offset counts bytes from the start of the file and length is in bytes too, not records. A node
// lump of length 144 therefore holds 144 / 36 = 4 nodes.
struct BspLump {
    int32_t offset;
    int32_t length;
};
// BspLoader reads the bytes of the file straight into these structs, so a changed field or
// compiler padding would shift every value after it. The size and offset checks here and below
// turn that into a build error.
static_assert(sizeof(BspLump) == 8, "lump entry");
static_assert(offsetof(BspLump, offset) == 0, "lump offset");
static_assert(offsetof(BspLump, length) == 4, "lump length");

// 4 bytes of magic, 4 of version and 17 entries of 8 bytes make 144.
struct BspHeader {
    char magic[4];
    int32_t version;
    BspLump lumps[bspLumpCount];
};
static_assert(sizeof(BspHeader) == 144, "header");
static_assert(offsetof(BspHeader, magic) == 0, "header magic");
static_assert(offsetof(BspHeader, version) == 4, "header version");
static_assert(offsetof(BspHeader, lumps) == 8, "header directory");

// BspFace::texture is an index into the array of these records.
struct BspTexture {
    char name[64];
    int32_t flags;  // the surface keywords the level compiler applied (bspSurface...)
    int32_t contents;
};
// A surface flag: the faces are never drawn. The compiler sets it for tool shaders, and for the
// original of a curved patch that it also wrote as drawable triangles, keeping the patch only
// for collision.
constexpr int32_t bspSurfaceNoDraw = 0x80;
static_assert(sizeof(BspTexture) == 72, "texture record");
static_assert(offsetof(BspTexture, name) == 0, "texture name");
static_assert(offsetof(BspTexture, flags) == 64, "texture flags");
static_assert(offsetof(BspTexture, contents) == 68, "texture contents");

// A point p is in front of the plane when normal . p - distance > 0.
struct BspPlane {
    // With normal (0, 0, 1) and distance 64, a point at z = 100 gives 100 - 64 = 36 and is in
    // front; one at z = 64 gives 0 and is not.
    float normal[3];
    float distance;
};
static_assert(sizeof(BspPlane) == 16, "plane record");
static_assert(offsetof(BspPlane, normal) == 0, "plane normal");
static_assert(offsetof(BspPlane, distance) == 12, "plane distance");

// A negative child c designates leaf ~c.
struct BspNode {
    // Index into the plane lump. The children below use the complement rather than the negated
    // number because leaf 0 needs a negative code as well: -1 is leaf 0 and -5 is leaf 4.
    int32_t plane;
    int32_t front;
    int32_t back;
    int32_t mins[3];
    int32_t maxs[3];
};
static_assert(sizeof(BspNode) == 36, "node record");
static_assert(offsetof(BspNode, plane) == 0, "node plane");
static_assert(offsetof(BspNode, front) == 4, "node front");
static_assert(offsetof(BspNode, back) == 8, "node back");
static_assert(offsetof(BspNode, mins) == 12, "node mins");
static_assert(offsetof(BspNode, maxs) == 24, "node maxs");

// Faces are reached in two steps: firstLeafFace and leafFaceCount select entries of the leaf face
// lump, and each entry is an index into the face lump. With first 10 and count 3, entries 10, 11
// and 12 are read.
struct BspLeaf {
    int32_t cluster;  // negative: in no cluster
    int32_t area;
    int32_t mins[3];
    int32_t maxs[3];
    int32_t firstLeafFace;
    int32_t leafFaceCount;
    int32_t firstLeafBrush;
    int32_t leafBrushCount;
};
static_assert(sizeof(BspLeaf) == 48, "leaf record");
static_assert(offsetof(BspLeaf, cluster) == 0, "leaf cluster");
static_assert(offsetof(BspLeaf, area) == 4, "leaf area");
static_assert(offsetof(BspLeaf, mins) == 8, "leaf mins");
static_assert(offsetof(BspLeaf, maxs) == 20, "leaf maxs");
static_assert(offsetof(BspLeaf, firstLeafFace) == 32, "leaf first face");
static_assert(offsetof(BspLeaf, leafFaceCount) == 36, "leaf face count");
static_assert(offsetof(BspLeaf, firstLeafBrush) == 40, "leaf first brush");
static_assert(offsetof(BspLeaf, leafBrushCount) == 44, "leaf brush count");

// Eleven fields of four bytes. Vertex sharing in the mesh builder compares all eleven, so corners
// that differ only in lightmapCoord stay separate. The builder does not copy normal into the
// vertex buffer; it computes normals from the triangles.
struct BspVertex {
    float position[3];
    float texCoord[2];
    float lightmapCoord[2];
    float normal[3];
    uint32_t colour;
};
static_assert(sizeof(BspVertex) == 44, "vertex record");
static_assert(offsetof(BspVertex, position) == 0, "vertex position");
static_assert(offsetof(BspVertex, texCoord) == 12, "vertex texture coordinates");
static_assert(offsetof(BspVertex, lightmapCoord) == 20, "vertex lightmap coordinates");
static_assert(offsetof(BspVertex, normal) == 28, "vertex normal");
static_assert(offsetof(BspVertex, colour) == 40, "vertex colour");

// Mesh vertex entries are offsets relative to firstVertex, not absolute indices: with firstVertex
// 200, an entry of 3 means vertex 203. For a polygon with no mesh vertices the corners themselves
// are used as a fan.
struct BspFace {
    int32_t texture;
    int32_t effect;
    int32_t type;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstMeshVertex;
    int32_t meshVertexCount;
    int32_t lightmap;  // negative: none
    int32_t lightmapPlacement[4];
    float lightmapOrigin[3];
    float lightmapAxes[2][3];
    float normal[3];
    // Read for facePatch only, where the vertices from firstVertex on are the control grid. A grid
    // that cannot be tessellated yields no triangles.
    int32_t patchWidth;
    int32_t patchHeight;
};
static_assert(sizeof(BspFace) == 104, "face record");
static_assert(offsetof(BspFace, texture) == 0, "face texture");
static_assert(offsetof(BspFace, effect) == 4, "face effect");
static_assert(offsetof(BspFace, type) == 8, "face type");
static_assert(offsetof(BspFace, firstVertex) == 12, "face first vertex");
static_assert(offsetof(BspFace, vertexCount) == 16, "face vertex count");
static_assert(offsetof(BspFace, firstMeshVertex) == 20, "face first mesh vertex");
static_assert(offsetof(BspFace, meshVertexCount) == 24, "face mesh vertex count");
static_assert(offsetof(BspFace, lightmap) == 28, "face lightmap");
static_assert(offsetof(BspFace, lightmapPlacement) == 32, "face lightmap placement");
static_assert(offsetof(BspFace, lightmapOrigin) == 48, "face lightmap origin");
static_assert(offsetof(BspFace, lightmapAxes) == 60, "face lightmap axes");
static_assert(offsetof(BspFace, normal) == 84, "face normal");
static_assert(offsetof(BspFace, patchWidth) == 96, "face patch width");
static_assert(offsetof(BspFace, patchHeight) == 100, "face patch height");

enum { bspLightmapSide = 128 };

// 128 * 128 * 3 = 49152 bytes. Byte members need no alignment, so consecutive records follow each
// other without gaps.
struct BspLightmap {
    uint8_t rgb[bspLightmapSide][bspLightmapSide][3];  // rows in file order, R, G, B
};
static_assert(sizeof(BspLightmap) == 49152, "lightmap record");

// Head of the visibility lump; the bit rows follow it.
struct BspVisibilityHeader {
    // The rows take clusterCount * bytesPerRow bytes: 10 clusters with 2 bytes each need 20 bytes
    // after this 8-byte head.
    int32_t clusterCount;
    int32_t bytesPerRow;
};
static_assert(sizeof(BspVisibilityHeader) == 8, "visibility header");
static_assert(offsetof(BspVisibilityHeader, clusterCount) == 0, "visibility clusters");
static_assert(offsetof(BspVisibilityHeader, bytesPerRow) == 4, "visibility row size");
