// Invariants of real levels from the prepared data: meshes per leaf, indices, spheres,
// counts of the counting pass, materials and lightmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "math/BoundingVolume.h"
#include "raster/GammaTables.h"
#include "raster/VertexDeformation.h"
#include "raster/VertexBuffer.h"
#include "resources/BspFormat.h"
#include "resources/File.h"
#include "resources/Level.h"
#include "resources/MeshDeforms.h"
#include "resources/PatchTessellation.h"
#include "resources/Texture.h"
#include "tests/resources/PreparedData.h"

namespace {

// The file's own records, read independently of the loader.
struct RawLevel {
    std::vector<uint8_t> bytes;

    template <typename Record>
    std::vector<Record> lump(int index) const
    {
        // The lump directory follows an 8-byte header with 8 bytes per entry, so lump 3 has its
        // entry at byte 32. The copies through memcpy avoid reading records at addresses that are
        // not aligned for their type.
        BspLump entry;
        std::memcpy(&entry, bytes.data() + 8 + 8 * index, sizeof entry);
        // The division drops a tail too short for a whole record: 100 bytes of 48-byte records
        // give 2. The copy below uses that rounded count.
        std::vector<Record> records(entry.length / sizeof(Record));
        std::memcpy(records.data(), bytes.data() + entry.offset, records.size() * sizeof(Record));
        return records;
    }
};

// What the faces of one leaf should add up to. The triangles are an exact number, vertexBound is
// an upper limit, and patchVertices is the part of that limit owed to patches.
struct ExpectedCounts {
    int64_t vertexBound = 0;  // polygons may share vertices
    int64_t patchVertices = 0;
    int64_t triangles = 0;
};

// Walks the leaf's slice of leafFaces, whose entries are indices into faces. Faces of other types,
// and patches whose grid cannot be tessellated, add nothing.
ExpectedCounts countLeaf(const BspLeaf& leaf, const std::vector<int32_t>& leafFaces, const std::vector<BspFace>& faces,
                         std::vector<BspVertex> vertices)
{
    ExpectedCounts counts;
    for (int32_t j = 0; j < leaf.leafFaceCount; ++j) {
        const BspFace& face = faces[leafFaces[leaf.firstLeafFace + j]];
        if (face.type == facePolygon) {
            counts.vertexBound += face.vertexCount;
            // A polygon with at least one index triple is counted by its triples. Otherwise it
            // counts as a triangulation of its own corners, 5 corners giving 3 triangles, and max
            // keeps a face with fewer than two corners from counting negative.
            counts.triangles += face.meshVertexCount >= 3 ? face.meshVertexCount / 3
                                                          : std::max(0, face.vertexCount - 2);
        } else if (face.type == faceTriangleMesh) {
            // The limit is the number of indices, as though no two of them shared a vertex.
            counts.vertexBound += face.meshVertexCount;
            counts.triangles += face.meshVertexCount / 3;
        } else if (face.type == facePatch && isTessellatableGrid(face.patchWidth, face.patchHeight)) {
            TessellationLevels levels = tessellationLevels(&vertices[face.firstVertex], face.patchWidth,
                                                           face.patchHeight);
            // Every second grid line bounds a curve piece, and neighbouring pieces share their
            // edge. A 5 by 3 grid at levels 4 and 3 gives (2 * 4 + 1) * (1 * 3 + 1) = 36 vertices,
            // and 2 triangles for each of its 8 * 3 cells, so 48.
            int64_t patchVertices = (int64_t{(face.patchWidth - 1) / 2} * levels.u + 1) *
                                    ((face.patchHeight - 1) / 2 * levels.v + 1);
            counts.vertexBound += patchVertices;
            counts.patchVertices += patchVertices;
            counts.triangles += 2 * ((face.patchWidth - 1) / 2) * ((face.patchHeight - 1) / 2) * levels.u * levels.v;
        }
    }
    return counts;
}

class RealMapTest : public ::testing::TestWithParam<const char*> {
protected:
    // Reads the map twice, as plain bytes into raw and through Level::load, so that each test can
    // hold one against the other. Missing data skips the test instead of failing it.
    void SetUp() override
    {
        initialiseGammaTables();
        directory = preparedDataDirectory();
        if (directory.empty())
            GTEST_SKIP() << "no prepared level data (run scripts/prepare-data.sh)";
        if (!readPreparedFile(directory, std::string("maps/") + GetParam(), raw.bytes))
            GTEST_SKIP() << "no prepared level data (run scripts/prepare-data.sh)";
        // The checks below look files up as the loader does, loose or in the archives.
        files = std::make_unique<DataFiles>(std::vector<std::string>{directory});
        mount = std::make_unique<DataMount>(directory.c_str(), *files);
        level.load(directory.c_str(), GetParam());
    }

    std::string directory;
    // Declared before mount, which is built on it: members are destroyed in reverse order, so the
    // mount goes first.
    std::unique_ptr<DataFiles> files;
    std::unique_ptr<DataMount> mount;
    RawLevel raw;
    Level level;
};

TEST_P(RealMapTest, OneMeshPerLeafWithTheCountsOfTheCountingPass)
{
    std::vector<BspLeaf> leaves = raw.lump<BspLeaf>(lumpLeaves);
    std::vector<int32_t> leafFaces = raw.lump<int32_t>(lumpLeafFaces);
    std::vector<BspFace> faces = raw.lump<BspFace>(lumpFaces);
    std::vector<BspVertex> vertices = raw.lump<BspVertex>(lumpVertices);
    // Empty leaves count too: the meshes stand in leaf order, and index i below means the same
    // leaf in both lists.
    ASSERT_EQ(level.meshes.size(), static_cast<int32_t>(leaves.size()));
    ASSERT_EQ(level.faceStamps.size(), faces.size());

    int patchLeaves = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const Mesh& mesh = *level.meshes[static_cast<int32_t>(i)];
        ExpectedCounts expected = countLeaf(leaves[i], leafFaces, faces, vertices);
        // A leaf with nothing to draw keeps its place in the list, but its mesh has no vertex
        // buffer.
        if (expected.vertexBound == 0 || expected.triangles == 0) {
            EXPECT_EQ(mesh.vertexBuffer, nullptr) << "leaf " << i;
            continue;
        }
        patchLeaves += expected.patchVertices > 0;
        ASSERT_NE(mesh.vertexBuffer, nullptr) << "leaf " << i;
        EXPECT_EQ(mesh.triangleCount, expected.triangles) << "leaf " << i;
        // Faces that deform have copies of their vertices after the ones the build made.
        const int built = mesh.deforms ? mesh.deforms->firstVertex : mesh.vertexBuffer->count;
        // Shared polygon vertices may bring the number below the limit, but not below the patches'
        // own vertices. A leaf with a 36-vertex patch and a separate 4-corner polygon may thus
        // have built from 36 to 40.
        EXPECT_LE(built, expected.vertexBound) << "leaf " << i;
        EXPECT_GE(mesh.vertexBuffer->count, expected.patchVertices) << "leaf " << i;
    }
    // Keeps the patch branch of countLeaf from going untested on the other maps; q3dm7.bsp is
    // exempt.
    if (std::string(GetParam()) != "q3dm7.bsp") {
        EXPECT_GT(patchLeaves, 0) << "the map should contain curved surfaces";
    }
}

TEST_P(RealMapTest, TrianglesIndexTheirVertexBufferAndKnowTheirFaceShare)
{
    for (int32_t m = 0; m < level.meshes.size(); ++m) {
        const Mesh& mesh = *level.meshes[m];
        // Keyed by the stamp's address, which identifies the face. The map starts empty for each
        // mesh, so a face listed in two leaves is counted separately in each.
        std::map<const int32_t*, int32_t> perFace;
        for (int32_t t = 0; t < mesh.triangleCount; ++t) {
            const MeshTriangle& triangle = mesh.triangles[t];
            for (int32_t index : triangle.vertexIndices) {
                ASSERT_GE(index, 0) << "mesh " << m;
                ASSERT_LT(index, mesh.vertexBuffer->count) << "mesh " << m;
            }
            // The stamp has to point into the level's array, because its distance from the start
            // is taken as the face's index, here and in the next test.
            ASSERT_GE(triangle.faceStamp, level.faceStamps.data());
            ASSERT_LT(triangle.faceStamp, level.faceStamps.data() + level.faceStamps.size());
            // Stamp and counter must lie at the same index of their two arrays, or a triangle
            // would mix the state of two faces.
            EXPECT_EQ(triangle.faceCounter - level.faceCounters.data(), triangle.faceStamp - level.faceStamps.data());
            EXPECT_GE(triangle.textureIndex, 0);
            EXPECT_LT(triangle.textureIndex, level.materials.size());
            ++perFace[triangle.faceStamp];
        }
        // A second pass, since a face's total is known only after the whole mesh has been counted.
        // Both triangles of a two-triangle face must say 2.
        for (int32_t t = 0; t < mesh.triangleCount; ++t)
            ASSERT_EQ(mesh.triangles[t].faceTriangleCount, perFace[mesh.triangles[t].faceStamp]) << "mesh " << m;
    }
}

// The triangles of a flat polygon face turn the same way as the face's normal in the file
// (the file winds them clockwise, the emitted order is counter-clockwise): a triangulation
// that folds over the polygon has large triangles facing the other way. A few small faces
// of the real maps have a normal that disagrees with their corners, hence a budget by area.
TEST_P(RealMapTest, PolygonTrianglesFaceAlongTheFileNormal)
{
    std::vector<BspFace> faces = raw.lump<BspFace>(lumpFaces);
    double alongArea = 0.0;
    double againstArea = 0.0;
    for (int32_t m = 0; m < level.meshes.size(); ++m) {
        const Mesh& mesh = *level.meshes[m];
        for (int32_t t = 0; t < mesh.triangleCount; ++t) {
            const MeshTriangle& triangle = mesh.triangles[t];
            // The stamp's position in its array is the face's index in the file, which leads back
            // to the stored normal.
            const BspFace& face = faces[triangle.faceStamp - level.faceStamps.data()];
            Vector fileNormal = {face.normal[0], face.normal[1], face.normal[2]};
            // The squared length is about 1 for a unit normal and 0 for a missing one, so 0.5
            // separates the two clearly.
            if (face.type != facePolygon || dot(fileNormal, fileNormal) < 0.5f)
                continue;  // some faces are stored with a zero normal
            const VertexBuffer& buffer = *mesh.vertexBuffer;
            Vector p[3];
            for (int i = 0; i < 3; ++i) {
                int32_t k = triangle.vertexIndices[i];
                p[i] = Vector{buffer.x[k], buffer.y[k], buffer.z[k]};
            }
            // The cross product is twice the triangle's area long, and its dot product with the
            // unit normal gives the sign. Legs of 3 and 4 in the polygon's plane give 12 or -12,
            // which adds an area of 6 to one of the sums.
            float facing = dot(cross(p[1] - p[0], p[2] - p[0]), fileNormal);
            (facing > 0.0f ? alongArea : againstArea) += std::fabs(facing) / 2.0;
        }
    }
    ASSERT_GT(alongArea, 0.0);
    // For 10,000 square units facing along the normals, less than 10 may face against them.
    EXPECT_LT(againstArea, 0.001 * alongArea) << "area facing against the file normal";
}

// Needs a mesh with both a sphere and a vertex buffer. It checks the whole buffer, including the
// copies made for deforming faces.
void expectInsideItsSphere(const Mesh& mesh, int32_t m)
{
    const BoundingSphere& sphere = *mesh.boundingSphere;
    const VertexBuffer& buffer = *mesh.vertexBuffer;
    for (int32_t i = 0; i < buffer.count; ++i) {
        Vector offset = Vector{buffer.x[i], buffer.y[i], buffer.z[i]} - sphere.centre;
        // The slack absorbs float rounding: a radius of 1000 allows 1000.101. The fixed part
        // matters for very small spheres, where the relative part vanishes.
        ASSERT_LE(length(offset), sphere.radius * 1.0001f + 1e-3f) << "mesh " << m << " vertex " << i;
    }
}

TEST_P(RealMapTest, BoundingSpheresContainTheirMeshes)
{
    for (int32_t m = 0; m < level.meshes.size(); ++m) {
        const Mesh& mesh = *level.meshes[m];
        // Meshes of empty leaves must lack both the buffer and the sphere.
        if (mesh.vertexBuffer == nullptr) {
            EXPECT_EQ(mesh.boundingSphere, nullptr);
            continue;
        }
        ASSERT_NE(mesh.boundingSphere, nullptr);
        expectInsideItsSphere(mesh, m);
    }
}

// Culling by the spheres loses no part of a sprite, flame or wave, wherever the eye and whenever.
TEST_P(RealMapTest, BoundingSpheresContainTheirDeformedFaces)
{
    // Each view is a position followed by three unit vectors at right angles: one aligned with the
    // world's axes, the others turned and far from the origin.
    const DeformView views[] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                {{3000, -2000, 500}, {0, 0.6f, 0.8f}, {-1, 0, 0}, {0, -0.8f, 0.6f}},
                                {{-500, 800, -300}, {0.8f, 0.6f, 0}, {0, 0, -1}, {0.6f, -0.8f, 0}}};
    int quads = 0;
    for (int32_t m = 0; m < level.meshes.size(); ++m) {
        Mesh& mesh = *level.meshes[m];
        if (!mesh.deforms)
            continue;
        quads += int(mesh.deforms->quads.size());
        for (const DeformView& view : views)
            for (double seconds : {0.0, 0.8, 2.5, 3.99, 1234.5}) {
                // The call works on the mesh itself, so the sphere is checked after each one,
                // before the next view or time replaces the positions.
                deformMeshVertices(mesh, view, seconds);
                expectInsideItsSphere(mesh, m);
                // A failed ASSERT in the helper returns only from the helper. Without this test
                // the loops would go on and report the same mesh again and again.
                if (HasFatalFailure())
                    return;
            }
    }
    // The flames and smoke of oa_shouse, the flares of oa_spirit3: one quad each.
    if (std::string(GetParam()) == "oa_shouse.bsp" || std::string(GetParam()) == "oa_spirit3.bsp") {
        EXPECT_GT(quads, 0);
    }
}

TEST_P(RealMapTest, MaterialsAndLightmapsAreComplete)
{
    std::vector<BspTexture> records = raw.lump<BspTexture>(lumpTextures);
    // Materials stand in the order of the file's texture records, which lets index i below name
    // both.
    ASSERT_EQ(level.materials.size(), static_cast<int32_t>(records.size()));
    int imageFiles = 0;
    for (int32_t i = 0; i < level.materials.size(); ++i) {
        const Texture* texture = level.materials[i]->texture;
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(isPowerOfTwo(texture->width())) << "material " << i;
        EXPECT_TRUE(isPowerOfTwo(texture->height())) << "material " << i;
        // A record named after an image file gets that picture, not the transparent 1 by 1
        // fallback (every decoded picture is opaque).
        std::string stem = directory + std::string(records[i].name, strnlen(records[i].name, 64));
        if (fileExists((stem + ".tga").c_str()) || fileExists((stem + ".jpg").c_str())) {
            ++imageFiles;
            // Size alone cannot tell a real 1 by 1 picture from the fallback, so the alpha in the
            // top byte decides.
            EXPECT_TRUE(texture->width() * texture->height() > 1 || texture->pixels()[0] >> 24 == 0xFF) << stem;
        }
    }
    // Fails if no record led to an image file, since the check above would then have tested
    // nothing.
    EXPECT_GT(imageFiles, 0);
    ASSERT_EQ(level.lightmaps.size(), static_cast<int32_t>(raw.lump<BspLightmap>(lumpLightmaps).size()));
    for (int32_t i = 0; i < level.lightmaps.size(); ++i) {
        EXPECT_EQ(level.lightmaps[i]->width(), 128);
        EXPECT_EQ(level.lightmaps[i]->height(), 128);
    }
}

TEST_P(RealMapTest, TreeIsCompleteAndVisibilityCoversEveryCluster)
{
    EXPECT_EQ(level.nodes.size(), raw.lump<BspNode>(lumpNodes).size());
    EXPECT_EQ(level.planes.size(), raw.lump<BspPlane>(lumpPlanes).size());
    ASSERT_FALSE(level.visibility->rows.empty());
    // Starting from -1 makes a level whose leaves have no cluster expect a count of 0. A largest
    // cluster of 41 expects 42.
    int32_t largest = -1;
    for (const BspLeaf& leaf : level.leaves)
        largest = std::max(largest, leaf.cluster);
    EXPECT_EQ(largest + 1, level.visibility->clusterCount);
    // A row holds one bit per cluster: 42 clusters need at least 6 bytes, as 5 give only 40 bits.
    EXPECT_GE(level.visibility->bytesPerRow * 8, level.visibility->clusterCount);
}

INSTANTIATE_TEST_SUITE_P(OpenArenaMaps, RealMapTest,
                         // Maps with curved surfaces, and the default map the program loads.
                         ::testing::Values("oa_dm3.bsp", "oa_spirit3.bsp", "oa_dm5.bsp", "oa_shouse.bsp", "q3dm7.bsp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "oa_dm3.bsp" becomes "oa_dm3".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
