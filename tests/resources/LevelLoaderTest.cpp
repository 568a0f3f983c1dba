// Leaf meshes built from written level files: fans, sharing, triangle meshes, shared faces,
// empty leaves, coordinates, normals, spheres, visibility and the failures of a load.
#include <cmath>

#include <sys/stat.h>

#include "LevelFixture.h"
#include "ScratchDirectory.h"
#include "math/BoundingVolume.h"
#include "resources/Texture.h"

namespace {

using LevelLoaderTest = LevelFixture;

// Five corners on the unit circle, 1.2566 radians or a fifth of a turn apart. The u coordinate
// holds the corner number, so a test can read from u which file vertex a working vertex came from.
std::vector<BspVertex> pentagon()
{
    std::vector<BspVertex> corners;
    for (int i = 0; i < 5; ++i)
        corners.push_back(makeVertex(std::cos(i * 1.2566f), std::sin(i * 1.2566f), 0.0f, static_cast<float>(i)));
    return corners;
}

TEST_F(LevelLoaderTest, PolygonIsAFanAroundItsFirstVertexWoundBackwards)
{
    BspWriter writer;
    writer.setLeafFaces(0, {writer.addPolygon(pentagon())});
    const Mesh& mesh = *load(writer).meshes[0];

    // Five corners give 5 - 2 = 3 triangles: (f0, f2, f1), (f0, f3, f2) and (f0, f4, f3). A corner
    // takes the next free working number when it is first met, so f2 becomes 1 and f1 becomes 2.
    // The second triangle then appends f3 as 3 and finds f2 at 1, which gives 0, 3, 1.
    ASSERT_EQ(mesh.triangleCount, 3);
    EXPECT_EQ(corners(mesh.triangles[0]), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(corners(mesh.triangles[1]), (std::vector<int32_t>{0, 3, 1}));
    EXPECT_EQ(corners(mesh.triangles[2]), (std::vector<int32_t>{0, 4, 3}));
    // Working vertices in the order f0, f2, f1, f3, f4; the file's u is the vertex number.
    ASSERT_EQ(mesh.vertexBuffer->count, 5);
    const float expected[] = {0, 2, 1, 3, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mesh.vertexBuffer->u[i], expected[i]) << "working vertex " << i;
}

TEST_F(LevelLoaderTest, PolygonWithMeshVerticesIsCutThroughThemWoundBackwards)
{
    // A square whose corners are listed crosswise: a fan of 0, 1, 2, 3 would fold over
    // itself, the mesh vertices cut it along the diagonal from corner 0 to corner 1.
    const std::vector<BspVertex> square = {makeVertex(0, 0, 0, 0), makeVertex(1, 1, 0, 1), makeVertex(1, 0, 0, 2),
                                           makeVertex(0, 1, 0, 3)};
    BspWriter writer;
    writer.setLeafFaces(0, {writer.addPolygon(square, 0, -1, {0, 2, 1, 0, 1, 3})});
    const Mesh& mesh = *load(writer).meshes[0];

    // Each triple keeps its first mesh vertex and swaps the other two: 0, 2, 1 becomes f0, f1, f2
    // and 0, 1, 3 becomes f0, f3, f1. The corners are met in file order here, so working numbers
    // and file numbers agree.
    ASSERT_EQ(mesh.triangleCount, 2);
    EXPECT_EQ(corners(mesh.triangles[0]), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(corners(mesh.triangles[1]), (std::vector<int32_t>{0, 3, 1}));
    EXPECT_EQ(mesh.triangles[0].faceTriangleCount, 2);
    // Working vertices f0, f1, f2, f3: the second triangle shares f0 and f1.
    ASSERT_EQ(mesh.vertexBuffer->count, 4);
    const float expected[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mesh.vertexBuffer->u[i], expected[i]) << "working vertex " << i;
}

TEST_F(LevelLoaderTest, PolygonsOfALeafShareVerticesWithAllFieldsEqual)
{
    BspWriter writer;
    BspVertex a = makeVertex(0, 0, 0), b = makeVertex(1, 0, 0), c = makeVertex(1, 1, 0), d = makeVertex(0, 1, 0),
              e = makeVertex(2, 0, 0);
    int32_t first = writer.addPolygon({a, b, c, d});
    int32_t second = writer.addPolygon({b, e, c});
    writer.setLeafFaces(0, {first, second});
    const Mesh& mesh = *load(writer).meshes[0];

    // The faces list 4 + 3 = 7 corners, of which b and c occur twice, leaving five.
    EXPECT_EQ(mesh.vertexBuffer->count, 5);
    ASSERT_EQ(mesh.triangleCount, 3);
    // The first face's fan made a, c, b, d the working vertices 0 to 3; the second face's
    // triangle (b, c, e) finds b and c there and appends e.
    EXPECT_EQ(corners(mesh.triangles[2]), (std::vector<int32_t>{2, 1, 4}));
}

// One field changed in a copy of a vertex: the copy must not be shared.
struct FieldChange {
    const char* field;
    void (*apply)(BspVertex&);
};

// The colour entries flip one bit in the highest and in the lowest byte, so a comparison that
// ignored either end of the word would be caught.
const FieldChange fieldChanges[] = {
    {"x", [](BspVertex& v) { v.position[0] += 0.5f; }},
    {"y", [](BspVertex& v) { v.position[1] += 0.5f; }},
    {"z", [](BspVertex& v) { v.position[2] += 0.5f; }},
    {"u", [](BspVertex& v) { v.texCoord[0] += 0.5f; }},
    {"v", [](BspVertex& v) { v.texCoord[1] += 0.5f; }},
    {"s", [](BspVertex& v) { v.lightmapCoord[0] += 0.5f; }},
    {"t", [](BspVertex& v) { v.lightmapCoord[1] += 0.5f; }},
    {"normal x", [](BspVertex& v) { v.normal[0] = 0.5f; }},
    {"normal y", [](BspVertex& v) { v.normal[1] = 0.5f; }},
    {"normal z", [](BspVertex& v) { v.normal[2] = -1.0f; }},
    {"colour alpha byte", [](BspVertex& v) { v.colour ^= 0x01000000u; }},
    {"colour blue byte", [](BspVertex& v) { v.colour ^= 0x00000001u; }},
};

TEST_F(LevelLoaderTest, AVertexDifferingInAnyOneFieldIsNotShared)
{
    for (const FieldChange& change : fieldChanges) {
        BspWriter writer;
        BspVertex a = makeVertex(0, 0, 0), b = makeVertex(1, 0, 0), c = makeVertex(1, 1, 0);
        BspVertex changed = a;
        change.apply(changed);
        // Both triangles use the same b and c. Sharing the first corner too would give 3 working
        // vertices; the changed copy makes it 4.
        writer.setLeafFaces(0, {writer.addPolygon({a, b, c}), writer.addPolygon({changed, b, c})});
        // A new level for each change keeps the result apart from the loads before it.
        Level fresh;
        writer.write(directory + "maps/test.bsp");
        fresh.load(directory.c_str(), "test.bsp");
        EXPECT_EQ(fresh.meshes[0]->vertexBuffer->count, 4) << change.field;
    }
}

TEST_F(LevelLoaderTest, ZeroesOfEitherSignCompareEqualWhenSharing)
{
    BspWriter writer;
    BspVertex a = makeVertex(0, 0, 0), b = makeVertex(1, 0, 0), c = makeVertex(1, 1, 0);
    BspVertex negative = a;
    // Minus zero equals zero as a float but differs in its sign bit. Vertices therefore have to be
    // compared field by field as numbers; a comparison of raw bytes would give 4 vertices here
    // instead of 3.
    negative.position[0] = -0.0f;
    negative.normal[0] = -0.0f;
    writer.setLeafFaces(0, {writer.addPolygon({a, b, c}), writer.addPolygon({negative, b, c})});
    EXPECT_EQ(load(writer).meshes[0]->vertexBuffer->count, 3);
}

TEST_F(LevelLoaderTest, ANaNCornerIsNeverSharedNotEvenWithinItsOwnFan)
{
    // Every fan triangle appends the NaN corner afresh: a quad then needs five working
    // vertices, one more than its vertex count (run under AddressSanitizer to see overruns).
    BspWriter writer;
    BspVertex a = makeVertex(0, 0, 0), b = makeVertex(1, 0, 0), c = makeVertex(1, 1, 0), d = makeVertex(0, 1, 0);
    // NaN is unequal even to itself, so the search for an equal vertex can't find this corner
    // again.
    a.texCoord[0] = std::nanf("");
    writer.setLeafFaces(0, {writer.addPolygon({a, b, c, d})});
    const Mesh& mesh = *load(writer).meshes[0];
    // The first triangle appends a, c, b as 0, 1, 2. The second appends a again as 3 and d as 4,
    // then finds c at 1. Room for three vertices per triangle, six here, is enough in every such
    // case; room for the four corners of the face is not.
    ASSERT_EQ(mesh.vertexBuffer->count, 5);
    EXPECT_EQ(corners(mesh.triangles[0]), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(corners(mesh.triangles[1]), (std::vector<int32_t>{3, 4, 1}));
}

TEST_F(LevelLoaderTest, TriangleMeshAppendsThreeVerticesPerTriangleWithoutSharing)
{
    BspWriter writer;
    BspVertex a = makeVertex(0, 0, 0), b = makeVertex(1, 0, 0), c = makeVertex(1, 1, 0);
    int32_t polygon = writer.addPolygon({a, b, c});
    // Offsets 0, 1, 2 name corners equal to the polygon's: they are appended all the same;
    // the remainder of one mesh vertex is ignored.
    int32_t mesh = writer.addTriangleMesh({a, b, c}, {0, 1, 2, 2, 1, 0, 1});
    writer.setLeafFaces(0, {polygon, mesh});
    const Mesh& built = *load(writer).meshes[0];

    ASSERT_EQ(built.triangleCount, 3);
    // Three vertices from the polygon and two triangles of three from the mesh; the seventh offset
    // does not fill a triangle.
    EXPECT_EQ(built.vertexBuffer->count, 9);
    // Mesh vertices are appended in file order and only the indices are turned: k, k + 2, k + 1,
    // with k = 3 for the first triangle and 6 for the second. A polygon differs in that its
    // corners are already met in turned order.
    EXPECT_EQ(corners(built.triangles[1]), (std::vector<int32_t>{3, 5, 4}));
    EXPECT_EQ(corners(built.triangles[2]), (std::vector<int32_t>{6, 8, 7}));
    EXPECT_EQ(position(built, 3).x, 0.0f);  // working vertex k is mesh vertex 0: a
    EXPECT_EQ(position(built, 6).y, 1.0f);  // the second triangle starts at c
    EXPECT_EQ(built.triangles[1].faceTriangleCount, 2);
}

TEST_F(LevelLoaderTest, PolygonCornerMatchesAnEarlierTriangleMeshVertex)
{
    BspWriter writer;
    BspVertex a = makeVertex(0, 0, 0), b = makeVertex(1, 0, 0), c = makeVertex(1, 1, 0), d = makeVertex(5, 5, 5);
    int32_t mesh = writer.addTriangleMesh({a, b, c}, {0, 1, 2});
    int32_t polygon = writer.addPolygon({b, d, c});
    writer.setLeafFaces(0, {mesh, polygon});
    const Mesh& built = *load(writer).meshes[0];

    EXPECT_EQ(built.vertexBuffer->count, 4);
    // A mesh vertex is not looked up before it is appended, but a polygon corner is searched for
    // among all vertices of the leaf so far. The fan (b, c, d) finds b at 1 and c at 2 from the
    // mesh and appends d as 3.
    EXPECT_EQ(corners(built.triangles[1]), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(LevelLoaderTest, AFaceInSeveralLeavesIsRepeatedWithTheSameBookkeeping)
{
    BspWriter writer;
    int32_t shared = writer.addPolygon(pentagon(), 0, 0);
    int32_t own = writer.addPolygon({makeVertex(0, 0, 9), makeVertex(1, 0, 9), makeVertex(1, 1, 9)});
    // The face order of a leaf is the order of its triangles: own fills triangle 0, and the three
    // of shared start at 1.
    writer.setLeafFaces(0, {own, shared});
    writer.setLeafFaces(1, {shared});
    Level& loaded = load(writer);

    // There is one entry per face of the file, not per use in a leaf: two entries for three uses.
    // Stamps start at -1 and counters at 0.
    ASSERT_EQ(loaded.faceStamps.size(), 2u);
    EXPECT_EQ(loaded.faceStamps, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(loaded.faceCounters, (std::vector<int32_t>{0, 0}));
    const Mesh& first = *loaded.meshes[0];
    const Mesh& second = *loaded.meshes[1];
    ASSERT_EQ(first.triangleCount, 4);
    ASSERT_EQ(second.triangleCount, 3);
    EXPECT_EQ(first.triangles[0].faceStamp, &loaded.faceStamps[own]);
    EXPECT_EQ(first.triangles[0].faceTriangleCount, 1);
    for (int i = 0; i < 3; ++i) {
        const MeshTriangle& a = first.triangles[1 + i];
        const MeshTriangle& b = second.triangles[i];
        // Triangles point into the level's vectors, so both copies of the face reach the same
        // stamp and counter. Anything that makes those vectors reallocate after the meshes are
        // built would leave the pointers dangling.
        EXPECT_EQ(a.faceStamp, &loaded.faceStamps[shared]);
        EXPECT_EQ(b.faceStamp, &loaded.faceStamps[shared]);
        EXPECT_EQ(a.faceCounter, &loaded.faceCounters[shared]);
        EXPECT_EQ(b.faceCounter, &loaded.faceCounters[shared]);
        EXPECT_EQ(a.faceTriangleCount, 3);
        EXPECT_EQ(b.faceTriangleCount, 3);
    }
}

TEST_F(LevelLoaderTest, LeavesWithoutDrawableFacesKeepAnEmptyMeshInTheirSlot)
{
    BspWriter writer;
    BspFace billboard{};
    billboard.type = faceBillboard;
    int32_t ignored = writer.addFace(billboard);
    // Two corners enclose no area, so this face adds no triangle and leaf 1 stays empty.
    int32_t degenerate = writer.addPolygon({makeVertex(0, 0, 0), makeVertex(1, 0, 0)});
    writer.setLeafFaces(1, {ignored, degenerate});
    // The writer starts with two leaves, so this one is the third, and its number is also its mesh
    // number.
    int32_t drawn = writer.addLeaf({writer.addPolygon(pentagon())});
    Level& loaded = load(writer);

    ASSERT_EQ(loaded.meshes.size(), 3);
    // Mesh i belongs to leaf i, which is why empty leaves keep their slot. Their pointers are
    // null, so code that walks the meshes has to check for that or for a triangleCount of 0 before
    // it reads vertices or the sphere.
    for (int i = 0; i < 2; ++i) {
        const Mesh& empty = *loaded.meshes[i];
        EXPECT_EQ(empty.triangleCount, 0) << "mesh " << i;
        EXPECT_EQ(empty.triangles, nullptr) << "mesh " << i;
        EXPECT_EQ(empty.vertexBuffer, nullptr) << "mesh " << i;
        EXPECT_EQ(empty.boundingSphere, nullptr) << "mesh " << i;
        EXPECT_EQ(empty.owner, &loaded);
    }
    EXPECT_EQ(loaded.meshes[drawn]->triangleCount, 3);
}

TEST_F(LevelLoaderTest, DegeneratePolygonsAddNoTrianglesNextToRealOnes)
{
    BspWriter writer;
    int32_t single = writer.addPolygon({makeVertex(7, 7, 7)});
    int32_t empty = writer.addPolygon({});
    int32_t quad = writer.addPolygon(
        {makeVertex(0, 0, 0), makeVertex(1, 0, 0), makeVertex(1, 1, 0), makeVertex(0, 1, 0)});
    writer.setLeafFaces(0, {single, empty, quad});
    const Mesh& mesh = *load(writer).meshes[0];

    // A polygon of n corners gives n - 2 triangles, but never fewer than none. Without that floor
    // the faces of 1, 0 and 4 corners would add up to -1 - 2 + 2 = -1 triangles.
    ASSERT_EQ(mesh.triangleCount, 2);
    // Only the quad's corners are stored; the lone corner at (7, 7, 7) belongs to no triangle and
    // takes up no working vertex.
    EXPECT_EQ(mesh.vertexBuffer->count, 4);
    for (int t = 0; t < 2; ++t)
        for (int32_t index : mesh.triangles[t].vertexIndices)
            EXPECT_LT(index, 4);
}

TEST_F(LevelLoaderTest, SecondTextureCoordinateIsFlippedAndLightmapCoordinatesKept)
{
    BspWriter writer;
    writer.setLeafFaces(0, {writer.addPolygon({makeVertex(0, 0, 0, 0.25f, 0.75f, 0.125f, 0.875f), makeVertex(1, 0, 0),
                                               makeVertex(1, 1, 0)})});
    const Mesh& mesh = *load(writer).meshes[0];
    EXPECT_EQ(mesh.vertexBuffer->u[0], 0.25f);
    // The stored value is 1 - v: 0.75 becomes 0.25, and the 0 of the next corner becomes 1. The
    // lightmap's t is copied unchanged.
    EXPECT_EQ(mesh.vertexBuffer->v[0], 0.25f);
    EXPECT_EQ(mesh.vertexBuffer->s[0], 0.125f);
    EXPECT_EQ(mesh.vertexBuffer->t[0], 0.875f);
    EXPECT_EQ(mesh.vertexBuffer->v[1], 1.0f);
}

TEST_F(LevelLoaderTest, VerticesKeepTheirColourBytes)
{
    BspWriter writer;
    std::vector<BspVertex> corners = {makeVertex(0, 0, 0), makeVertex(1, 0, 0), makeVertex(1, 1, 0)};
    // All four bytes differ, so a colour whose bytes were reordered on the way would not compare
    // equal.
    corners[0].colour = 0x80402010u;
    corners[2].colour = 0x00FF7F01u;
    writer.setLeafFaces(0, {writer.addPolygon(corners)});
    const Mesh& mesh = *load(writer).meshes[0];
    const VertexBuffer& buffer = *mesh.vertexBuffer;
    ASSERT_EQ(buffer.count, 3);
    for (int i = 0; i < 3; ++i) {
        // The fan changes the numbering, so the file corner is recovered from the position: x = 0
        // is corner 0, and of the other two the one with y = 0 is corner 1.
        const int corner = buffer.x[i] == 0.0f ? 0 : buffer.y[i] == 0.0f ? 1 : 2;
        EXPECT_EQ(buffer.colour[i], corners[std::size_t(corner)].colour) << "corner " << corner;
    }
}

TEST_F(LevelLoaderTest, TrianglesCarryTheFaceTextureAndLightmapIndices)
{
    BspWriter writer;
    std::vector<BspVertex> triangle = {makeVertex(0, 0, 0), makeVertex(1, 0, 0), makeVertex(1, 1, 0)};
    // Both faces have equal corners and can share them, but the indices are kept per triangle and
    // stay apart. Negative values come through as they are, neither clamped nor refused.
    writer.setLeafFaces(0, {writer.addPolygon(triangle, 3, -1), writer.addPolygon(triangle, -2, 7)});
    const Mesh& mesh = *load(writer).meshes[0];
    EXPECT_EQ(mesh.triangles[0].textureIndex, 3);
    EXPECT_EQ(mesh.triangles[0].lightmapIndex, -1);
    EXPECT_EQ(mesh.triangles[1].textureIndex, -2);
    EXPECT_EQ(mesh.triangles[1].lightmapIndex, 7);
}

TEST_F(LevelLoaderTest, VertexNormalsAreAreaWeightedUnitVectors)
{
    // A hinge: a triangle of area 2 in the plane z = 0 and one of area 0.5 in the plane
    // x = 0 share the edge from the origin along y.
    BspWriter writer;
    BspVertex origin = makeVertex(0, 0, 0), alongY = makeVertex(0, 1, 0);
    int32_t floor = writer.addPolygon({origin, alongY, makeVertex(4, 0, 0)});
    int32_t wall = writer.addPolygon({origin, alongY, makeVertex(0, 0, 1)});
    writer.setLeafFaces(0, {floor, wall});
    const Mesh& mesh = *load(writer).meshes[0];

    // Fan (0, 2, 1): cross((4,0,0) - 0, (0,1,0) - 0) = (0, 0, 4); the wall gives (-1, 0, 0).
    Vector shared = normal(mesh, 0);
    // The length of a cross product is twice the triangle's area, so adding the products before
    // normalising weights them by area. The sum (-1, 0, 4) has length sqrt(1 + 16).
    float scale = std::sqrt(17.0f);
    EXPECT_NEAR(shared.x, -1.0f / scale, 1e-6f);
    EXPECT_NEAR(shared.y, 0.0f, 1e-6f);
    EXPECT_NEAR(shared.z, 4.0f / scale, 1e-6f);
    // The floor's fan numbers the origin 0, (4, 0, 0) 1 and the corner along y 2. The wall finds 0
    // and 2 and appends (0, 0, 1) as 3, so vertices 1 and 3 each belong to one triangle and keep
    // its plain normal.
    Vector floorOnly = normal(mesh, 1);
    EXPECT_EQ(floorOnly.z, 1.0f);
    Vector wallOnly = normal(mesh, 3);
    EXPECT_EQ(wallOnly.x, -1.0f);
}

TEST_F(LevelLoaderTest, BoundingSphereIsCentredOnTheMeanAndReachesTheFarthestVertex)
{
    BspWriter writer;
    writer.setLeafFaces(
        0, {writer.addPolygon({makeVertex(0, 0, 0), makeVertex(4, 0, 0), makeVertex(4, 4, 0), makeVertex(0, 8, 0)})});
    const Mesh& mesh = *load(writer).meshes[0];
    ASSERT_NE(mesh.boundingSphere, nullptr);
    // The mean is (0 + 4 + 4 + 0) / 4 = 2 in x and (0 + 0 + 4 + 8) / 4 = 3 in y. The farthest
    // corner, (0, 8), lies 2 and 5 away, which gives the radius sqrt(29).
    EXPECT_FLOAT_EQ(mesh.boundingSphere->centre.x, 2.0f);
    EXPECT_FLOAT_EQ(mesh.boundingSphere->centre.y, 3.0f);
    EXPECT_FLOAT_EQ(mesh.boundingSphere->radius, std::sqrt(4.0f + 25.0f));
}

TEST_F(LevelLoaderTest, PatchFaceIsTessellatedIntoTheLeafMesh)
{
    BspWriter writer;
    std::vector<BspVertex> grid;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            grid.push_back(makeVertex(static_cast<float>(i), static_cast<float>(j), 0.0f));
    int32_t polygon = writer.addPolygon(pentagon());
    int32_t patch = writer.addPatch(grid, 3, 3);
    writer.setLeafFaces(0, {polygon, patch});
    const Mesh& mesh = *load(writer).meshes[0];

    // The pentagon gives 3 triangles and 5 vertices. The flat patch is reduced to one cell, adding
    // 2 triangles and 4 vertices although it has nine control points.
    ASSERT_EQ(mesh.triangleCount, 5);
    ASSERT_EQ(mesh.vertexBuffer->count, 9);
    EXPECT_EQ(corners(mesh.triangles[3]), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(corners(mesh.triangles[4]), (std::vector<int32_t>{6, 8, 7}));
    EXPECT_EQ(mesh.triangles[3].faceTriangleCount, 2);
    // Vertex 8 is the last of the patch's four, the far corner of the grid.
    EXPECT_EQ(position(mesh, 8).x, 2.0f);
    EXPECT_EQ(position(mesh, 8).y, 2.0f);
}

TEST_F(LevelLoaderTest, PatchGridsWithEvenOrShortSidesAreSkipped)
{
    // Both sides have to be odd and at least 3. Here 2 and 4 are even, 1 is too short, and 0 fails
    // on both counts.
    const int sides[][2] = {{2, 3}, {3, 4}, {1, 3}, {3, 1}, {0, 0}};
    for (const auto& side : sides) {
        BspWriter writer;
        std::vector<BspVertex> grid(side[0] * side[1], makeVertex(1, 2, 3));
        writer.setLeafFaces(0, {writer.addPatch(grid, side[0], side[1])});
        Level fresh;
        writer.write(directory + "maps/test.bsp");
        fresh.load(directory.c_str(), "test.bsp");
        EXPECT_EQ(fresh.meshes[0]->triangleCount, 0) << side[0] << " x " << side[1];
        EXPECT_EQ(fresh.meshes[0]->vertexBuffer, nullptr);
    }
    // A skipped grid is never read, even when it claims more points than the file holds.
    BspWriter writer;
    // The face claims 4 * 1001 = 4004 points while only 4 are written, so the sides have to be
    // checked before any point is touched.
    int32_t oversized = writer.addPatch(std::vector<BspVertex>(4, makeVertex(1, 2, 3)), 4, 1001);
    writer.setLeafFaces(0, {oversized, writer.addPolygon(pentagon())});
    // Skipping the patch does not end the load or disturb the next face: the pentagon's three
    // triangles are there.
    EXPECT_EQ(load(writer).meshes[0]->triangleCount, 3);
}

TEST_F(LevelLoaderTest, EmptyVisibilityLumpGivesNoRows)
{
    BspWriter writer;
    Level& loaded = load(writer);
    // The visibility object exists even when the lump is empty, so its absence of data shows in
    // the empty rows and not in a null pointer.
    ASSERT_NE(loaded.visibility, nullptr);
    EXPECT_TRUE(loaded.visibility->rows.empty());
    EXPECT_EQ(loaded.visibility->clusterCount, 0);
    EXPECT_EQ(loaded.visibility->bytesPerRow, 0);
}

TEST_F(LevelLoaderTest, VisibilityRowsAreReadAsStored)
{
    BspWriter writer;
    writer.leaves[1].cluster = 1;
    writer.visibility = visibilityLump(2, 2, {0x01, 0x80, 0x03, 0x00});
    Level& loaded = load(writer);
    // The rows lie end to end without padding: two rows of two bytes make four, with the second
    // row starting at byte 2.
    ASSERT_FALSE(loaded.visibility->rows.empty());
    EXPECT_EQ(loaded.visibility->clusterCount, 2);
    EXPECT_EQ(loaded.visibility->bytesPerRow, 2);
    const uint8_t expected[] = {0x01, 0x80, 0x03, 0x00};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.visibility->rows[i], expected[i]) << "byte " << i;
}

TEST_F(LevelLoaderTest, TreeRecordsAreKeptAsRead)
{
    BspWriter writer;
    writer.planes[0] = BspPlane{{0.0f, 1.0f, 0.0f}, 12.5f};
    writer.leaves[1].cluster = -1;
    Level& loaded = load(writer);
    ASSERT_EQ(loaded.nodes.size(), 1u);
    // A negative child names a leaf, as in the Quake 3 format: leaf n is written as -(n + 1), so
    // -1 is leaf 0 and -2 is leaf 1.
    EXPECT_EQ(loaded.nodes[0].front, -1);
    EXPECT_EQ(loaded.nodes[0].back, -2);
    ASSERT_EQ(loaded.planes.size(), 1u);
    EXPECT_EQ(loaded.planes[0].distance, 12.5f);
    ASSERT_EQ(loaded.leaves.size(), 2u);
    // The cluster of -1 is kept, so code that uses it as a row number has to test for it first.
    EXPECT_EQ(loaded.leaves[1].cluster, -1);
}

TEST_F(LevelLoaderTest, MissingMapEndsTheLoadWithItsMessage)
{
    try {
        level.load(directory.c_str(), "absent.bsp");
        FAIL() << "load succeeded";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Could not find BSP file");
    }
}

TEST_F(LevelLoaderTest, AMapNameThatNamesNoFileIsNotFound)
{
    // A folder is no map, whoever may open it; nor is the maps folder itself.
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir("maps", 0755), 0);
    ASSERT_EQ(mkdir("maps/folder.bsp", 0755), 0);
    // The name is looked up below maps/, so the empty name and the dot both mean that folder, and
    // "../maps" leaves it and comes back.
    for (const char* name : {"folder.bsp", "", ".", "../maps"}) {
        Level folder;
        try {
            // With an empty directory the path is relative, so the maps folder just made in the
            // scratch directory is used.
            folder.load("", name);
            ADD_FAILURE() << "load succeeded: '" << name << "'";
        } catch (const char* message) {
            EXPECT_STREQ(message, "Could not find BSP file") << "'" << name << "'";
        }
    }
    // A File opened on a folder would leave a report in the log, so the name has to be turned down
    // without one.
    EXPECT_EQ(readText("DebugLog.txt"), "");
}

TEST_F(LevelLoaderTest, AReadOnlyMapLoads)
{
    BspWriter writer;
    writer.addTexture("textures/a/none");
    writer.write(directory + "maps/locked.bsp");
    ASSERT_EQ(chmod((directory + "maps/locked.bsp").c_str(), 0444), 0);
    // Without write permission on the folder, a load that tried to create a file beside the map
    // would fail as well.
    ASSERT_EQ(chmod((directory + "maps").c_str(), 0555), 0);
    level.load(directory.c_str(), "locked.bsp");
    EXPECT_EQ(level.materials.size(), 1);
    // Write permission is given back because removing the entries of a folder needs it.
    chmod((directory + "maps").c_str(), 0755);
}

TEST_F(LevelLoaderTest, LightmapsPassThroughTheGammaTableWithoutFlippingRows)
{
    BspWriter writer;
    BspLightmap lightmap{};
    // The indices are row, column and channel. Red, green and blue get different values, so
    // exchanged channels would show.
    lightmap.rgb[0][0][0] = 128;  // red
    lightmap.rgb[0][0][1] = 1;    // green
    lightmap.rgb[0][0][2] = 255;  // blue
    lightmap.rgb[127][5][0] = 20;
    writer.lightmaps = {lightmap, BspLightmap{}};
    Level& loaded = load(writer);

    ASSERT_EQ(loaded.lightmaps.size(), 2);
    const Texture& first = *loaded.lightmaps[0];
    ASSERT_EQ(first.width(), 128);
    ASSERT_EQ(first.height(), 128);
    EXPECT_EQ(first.pixels()[0],
              0x80000000u | uint32_t{gammaTable[128]} << 16 | uint32_t{gammaTable[1]} << 8 | gammaTable[255]);
    // Row 127 stays row 127, so column 5 lands at 127 * 128 + 5 = 16261. Decoded JPEG pictures
    // differ: their rows are stored bottom first.
    EXPECT_EQ(first.pixels()[127 * 128 + 5], 0x80000000u | uint32_t{gammaTable[20]} << 16);
    EXPECT_EQ(first.pixels()[1], 0x80000000u) << "black stays black, its alpha the light's 1.0";
    EXPECT_EQ(loaded.lightmaps[1]->pixels()[0], 0x80000000u);
    // The mip chain was built: slot 15 describes the 2 x 2 level.
    EXPECT_NE(first.slotPixels[15], first.slotPixels[0]);
}

}  // namespace
