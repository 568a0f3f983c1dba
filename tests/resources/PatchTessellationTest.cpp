// Flatness depths, tessellation levels, evaluation and emission of patch grids.
#include <gtest/gtest.h>

#include <vector>

#include "BspWriter.h"
#include "resources/PatchTessellation.h"

namespace {

// Three control points of a quadratic curve, with p1 as the middle one that pulls the curve away
// from the chord p0 to p2.
struct DepthCase {
    const char* what;
    Vector p0, p1, p2;
    int32_t depth;
};

// Halving a curve cuts its deviation to about a quarter, and depth is one more than the halvings
// needed. A deviation of 2 falls to about 0.5 and then 0.125, under the tolerance of 0.3 after two
// halvings, so the depth is 3. A deviation equal to the tolerance still counts as bent. Coincident
// ends give 0 wherever the middle lies.
const DepthCase depthCases[] = {
    {"coincident ends", {1, 1, 1}, {5, 5, 5}, {1, 1, 1}, 0},
    {"straight", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1},
    {"bulge of 0.2", {0, 0, 0}, {1, 0, 0.2f}, {2, 0, 0}, 1},
    {"middle on the chord beyond its ends", {0, 0, 0}, {9, 0, 0}, {2, 0, 0}, 1},
    {"deviation 1", {0, 0, 0}, {1, 0, 1}, {2, 0, 0}, 2},
    {"deviation 2", {0, 0, 0}, {2, 0, 2}, {4, 0, 0}, 3},
    {"deviation 5", {0, 0, 0}, {5, 0, 5}, {10, 0, 0}, 4},
    {"deviation just at the tolerance", {0, 0, 0}, {1, 0.3f, 0}, {2, 0, 0}, 2},
};

TEST(PatchTessellationTest, FlatnessDepthCountsSubdivisionsUntilFlat)
{
    for (const DepthCase& c : depthCases)
        EXPECT_EQ(flatnessDepth(c.p0, c.p1, c.p2), c.depth) << c.what;
}

// Control grid with x = column, y = row and z from the callback.
std::vector<BspVertex> grid(int width, int height, float (*z)(int column, int row))
{
    // Stored row by row, so point (i, j) is at j * width + i. Texture and lightmap coordinates
    // grow evenly with column and row, which makes their blended values easy to predict.
    std::vector<BspVertex> points;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            points.push_back(makeVertex(static_cast<float>(i), static_cast<float>(j), z(i, j), i * 0.5f, j * 0.25f,
                                        i * 0.125f, j * 0.0625f));
    return points;
}

float flat(int, int) { return 0.0f; }
// A bulge of 0.2 is under the tolerance, so this grid must get the same levels as a flat one.
float bulgingMiddleRow(int, int row) { return row == 1 ? 0.2f : 0.0f; }
// Every odd column lifted by 1: each run along a row has depth 2, columns stay straight.
float wavyRows(int column, int) { return column % 2 == 1 ? 1.0f : 0.0f; }
// Each run down a column deviates by 2 and needs depth 3, while the rows stay straight.
float wavyColumns(int, int row) { return row % 2 == 1 ? 2.0f : 0.0f; }

TEST(PatchTessellationTest, LevelsTakeTheWorstRunInEachDirection)
{
    // In the expected pair, u belongs to the runs along a row and v to those down a column. The
    // two uneven grids would show it if width and height, or u and v, were swapped.
    struct {
        const char* what;
        int width, height;
        float (*z)(int, int);
        TessellationLevels expected;
    } cases[] = {
        {"flat", 3, 3, flat, {1, 1}},
        {"middle row bulges 0.2", 3, 3, bulgingMiddleRow, {1, 1}},
        {"rows bent", 5, 3, wavyRows, {2, 1}},
        {"columns bent", 3, 5, wavyColumns, {1, 3}},
    };
    for (const auto& c : cases) {
        std::vector<BspVertex> points = grid(c.width, c.height, c.z);
        TessellationLevels levels = tessellationLevels(points.data(), c.width, c.height);
        EXPECT_EQ(levels.u, c.expected.u) << c.what;
        EXPECT_EQ(levels.v, c.expected.v) << c.what;
    }
}

TEST(PatchTessellationTest, FlatGridGivesItsFourCornersAndTwoTriangles)
{
    std::vector<BspVertex> points = grid(3, 3, flat);
    TessellationLevels levels = tessellationLevels(points.data(), 3, 3);
    // Level 1 means one step across a patch. A 3 by 3 grid is a single patch, so 2 * 2 vertices
    // and one cell of two triangles remain.
    ASSERT_EQ(patchVertexCount(3, 3, levels), 4);
    ASSERT_EQ(patchTriangleCount(3, 3, levels), 2);
    // A base other than zero shows that the vertices are written from there on and that the
    // triangle indices include it.
    const int32_t k0 = 5;
    std::vector<BspVertex> vertices(k0 + 4);
    MeshTriangle triangles[2];
    MeshTriangle prototype;
    // The prototype supplies everything but the indices; the 7 has to turn up in both triangles.
    prototype.textureIndex = 7;
    emitPatch(points.data(), 3, 3, levels, vertices.data(), k0, triangles, prototype);

    // Row by row with x running first. The middle control points of a flat patch do not appear.
    const float corners[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[k0 + i].position[0], corners[i][0]) << "vertex " << i;
        EXPECT_EQ(vertices[k0 + i].position[1], corners[i][1]) << "vertex " << i;
    }
    // Both triangles share the diagonal from k0 + 1 to k0 + 2 and run round in the same direction.
    const int32_t expected[2][3] = {{k0, k0 + 1, k0 + 2}, {k0 + 1, k0 + 3, k0 + 2}};
    for (int t = 0; t < 2; ++t) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(triangles[t].vertexIndices[c], expected[t][c]) << "triangle " << t;
        EXPECT_EQ(triangles[t].textureIndex, 7);
    }
}

TEST(PatchTessellationTest, TwoPatchesAcrossShareTheirBorderColumn)
{
    std::vector<BspVertex> points = grid(5, 3, wavyRows);
    // Level 2 takes two steps across each patch. Two patches give 2 * 2 + 1 = 5 columns, since the
    // border column is stored once, and one step down gives 2 rows: 10 vertices, and 4 cells with
    // 8 triangles.
    TessellationLevels levels{2, 1};
    ASSERT_EQ(patchVertexCount(5, 3, levels), 10);
    ASSERT_EQ(patchTriangleCount(5, 3, levels), 8);
    std::vector<BspVertex> vertices(10);
    std::vector<MeshTriangle> triangles(8);
    emitPatch(points.data(), 5, 3, levels, vertices.data(), 0, triangles.data(), MeshTriangle());

    // Column 2 is patch 0 at u = 1: the shared control column itself.
    BspVertex border = evaluatePatch(points.data(), 5, 0, 0, 1.0f, 0.0f);
    // Exact equality is fair here: at u = 1 only the last control column has any weight.
    EXPECT_EQ(vertices[2].position[0], border.position[0]);
    EXPECT_EQ(vertices[2].position[0], 2.0f);
    EXPECT_EQ(vertices[2].texCoord[0], 1.0f);
    // Column 3 is patch 1 at u = 0.5; row 1 is the bottom control row at v = 1.
    BspVertex inner = evaluatePatch(points.data(), 5, 1, 0, 0.5f, 1.0f);
    EXPECT_EQ(vertices[5 + 3].position[0], inner.position[0]);
    EXPECT_EQ(vertices[5 + 3].position[1], 2.0f);
    // Patch 1 has the heights 0, 1, 0 in its three columns, and the middle weight at 0.5 is 2 *
    // 0.5 * 0.5 = 0.5.
    EXPECT_FLOAT_EQ(vertices[5 + 3].position[2], 0.5f);
    const int32_t last[3] = {4, 9, 8};  // q = 3: (q + 1, q + C + 2, q + C + 1)
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(triangles[7].vertexIndices[c], last[c]);
}

TEST(PatchTessellationTest, EvaluationBlendsColumnsFirstThenAcross)
{
    // A single patch whose centre control point is lifted by 4: the surface centre rises by
    // B1(0.5)^2 * 4 = 1; every pair of coordinates follows its linear control values.
    std::vector<BspVertex> points = grid(3, 3, [](int i, int j) { return i == 1 && j == 1 ? 4.0f : 0.0f; });
    BspVertex centre = evaluatePatch(points.data(), 3, 0, 0, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(centre.position[0], 1.0f);
    EXPECT_FLOAT_EQ(centre.position[1], 1.0f);
    EXPECT_FLOAT_EQ(centre.position[2], 1.0f);
    EXPECT_FLOAT_EQ(centre.texCoord[0], 0.5f);
    EXPECT_FLOAT_EQ(centre.texCoord[1], 0.25f);
    EXPECT_FLOAT_EQ(centre.lightmapCoord[0], 0.125f);
    EXPECT_FLOAT_EQ(centre.lightmapCoord[1], 0.0625f);
    EXPECT_EQ(centre.normal[2], 0.0f);

    // Away from the centre the parameters differ, so mixing up u and v would show: x is 2 * 0.25 =
    // 0.5 and y is 2 * 0.75 = 1.5. The height is 4 * 0.375 * 0.375 = 0.5625.
    BspVertex quarter = evaluatePatch(points.data(), 3, 0, 0, 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(quarter.position[0], 0.5f);
    EXPECT_FLOAT_EQ(quarter.position[1], 1.5f);
    EXPECT_FLOAT_EQ(quarter.position[2], 4.0f * (2 * 0.25f * 0.75f) * (2 * 0.75f * 0.25f));
}

TEST(PatchTessellationTest, ColoursBlendByteByByteWithTheSameWeights)
{
    // Red rises across (0, 128, 255), alpha falls down the grid (255, 0, 0): at (0.5, 0.5) red
    // is 128 and alpha B0(0.5) * 255 = 63.75, rounded; green and blue stay 0 and 255.
    std::vector<BspVertex> points = grid(3, 3, [](int, int) { return 0.0f; });
    const uint32_t reds[3] = {0, 128, 255};
    // Red is the lowest byte and alpha the highest. Red depends only on the column and alpha only
    // on the row, so each tests the weights of one direction.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            points[j * 3 + i].colour = reds[i] | 0xFF0000u | (j == 0 ? 0xFF000000u : 0u);
    // The weights at 0.5 are 0.25, 0.5 and 0.25, so red is 64 + 63.75 = 127.75. Cutting off the
    // fraction would give 127 and an alpha of 63; rounding gives 128 and 64.
    const BspVertex centre = evaluatePatch(points.data(), 3, 0, 0, 0.5f, 0.5f);
    EXPECT_EQ(centre.colour, 128u | 0xFF0000u | (64u << 24));
    const BspVertex corner = evaluatePatch(points.data(), 3, 0, 0, 1.0f, 0.0f);
    EXPECT_EQ(corner.colour, 255u | 0xFF0000u | 0xFF000000u) << "a corner keeps its own colour";
}

TEST(PatchTessellationTest, OnlyOddSidesOfAtLeastThreeAreTessellated)
{
    // Neighbouring patches share a border line, so n patches in a row need 2n + 1 control points:
    // 3 for one, 5 for two, 9 for four.
    EXPECT_TRUE(isTessellatableGrid(3, 3));
    EXPECT_TRUE(isTessellatableGrid(9, 5));
    EXPECT_FALSE(isTessellatableGrid(4, 3));
    EXPECT_FALSE(isTessellatableGrid(3, 2));
    // Odd but too small to hold even one patch. The -3 below is odd as well, so the lower limit
    // has to be tested besides oddness.
    EXPECT_FALSE(isTessellatableGrid(1, 1));
    EXPECT_FALSE(isTessellatableGrid(-3, 3));
}

}  // namespace
