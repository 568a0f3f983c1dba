// The BSP walk: leaf lookup, far-to-near order, PVS bits, sphere culling and malformed input.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/RenderContext.h"
#include "resources/BspValidation.h"
#include "resources/Level.h"
#include "scene/LeafDrawing.h"
#include "scene/LevelDraw.h"

namespace {

// What the walk handed on, in drawing order, each mesh with the clip mask it had. It is global
// because the hook is a plain function without access to the fixture.
std::vector<std::pair<Mesh*, int>> drawn;

// The mask is copied at the moment of the call, since it lives in the shared render context and
// can differ for the next mesh.
void recordDraw(Mesh* mesh) { drawn.emplace_back(mesh, app::renderContext->clipState.planeMask); }

// Children of 0 or more are node indices; negative ones are leaves, stored as -1 - leaf. So -1 is
// leaf 0, -2 is leaf 1 and -3 is leaf 2.
BspNode node(int plane, int front, int back)
{
    BspNode n = {};
    n.plane = plane;
    n.front = front;
    n.back = back;
    return n;
}

BspLeaf leafInCluster(int cluster)
{
    BspLeaf l = {};
    l.cluster = cluster;
    return l;
}

// Runs drawLevel with a recorder in place of the drawing pipeline. The tests build a small tree by
// hand, set the camera and compare the recorded meshes. Leaf i draws mesh i, so each leaf normally
// needs its own addMesh call.
class LevelDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives each fixture, so entries of the previous test must go first.
        drawn.clear();
        drawLeafMesh = recordDraw;
        app::renderContext = &context;
        // A quarter circle, so the side planes stand 45 degrees off the view direction.
        camera.setFieldOfView(3.14159265f / 2);
        // The near distance of 10 matters to the sphere cases below, which place spheres on either
        // side of being cut off by it.
        camera.frustum.planes[Frustum::Near].d = -10;
        camera.frustum.planes[Frustum::Far].d = 5000;
        viewport.camera = &camera;
        viewport.width = 640;
        viewport.height = 480;
        app::currentViewport = &viewport;
    }

    void TearDown() override
    {
        // The globals point into this fixture and at its recorder, so they are reset before the
        // fixture's members are destroyed.
        drawLeafMesh = drawMeshThroughPipeline;
        app::renderContext = nullptr;
        app::currentViewport = nullptr;
    }

    // One splitting plane x = 0: leaf 0 in front (x > 0), leaf 1 behind.
    void buildTwoLeafLevel(int frontCluster = 0, int backCluster = 0)
    {
        level.planes.push_back({{1, 0, 0}, 0});
        level.nodes.push_back(node(0, -1, -2));
        level.leaves.push_back(leafInCluster(frontCluster));
        level.leaves.push_back(leafInCluster(backCluster));
        level.addMesh();
        level.addMesh();
    }

    // A visibility row per cluster; rows[i] is cluster i's first byte.
    void setVisibility(std::vector<std::uint8_t> rows, int bytesPerRow)
    {
        level.visibility.reset(new VisibilityData);
        // For example, 20 bytes at 2 per row make 10 clusters. The byte count should be a multiple
        // of bytesPerRow, as the division drops any remainder.
        level.visibility->clusterCount = int(rows.size()) / bytesPerRow;
        level.visibility->bytesPerRow = bytesPerRow;
        level.visibility->rows = rows;
    }

    std::vector<Mesh*> drawnMeshes() const
    {
        std::vector<Mesh*> meshes;
        for (auto& d : drawn)
            meshes.push_back(d.first);
        return meshes;
    }

    RenderContext context;
    Camera camera;
    Viewport viewport;
    Level level;
};

// Only points strictly in front go to the front child: x = 0 lands in leaf 1, while x = 1e-6
// already lands in leaf 0, so no tolerance is applied.
TEST_F(LevelDraw, FindLeafSendsPointsOnThePlaneToTheBackChild)
{
    buildTwoLeafLevel();
    struct Case {
        Vector point;
        int leaf;
    } cases[] = {{{1, 0, 0}, 0}, {{-1, 5, 5}, 1}, {{0, 0, 0}, 1}, {{1e-6f, 0, 0}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.leaf, findLeaf(level, c.point)) << c.point.x;
}

TEST_F(LevelDraw, DrawsTheHalfWithoutTheCameraFirst)
{
    buildTwoLeafLevel();
    // The last case has the camera on the plane. It counts as behind, just as in findLeaf, so the
    // front leaf is the far one and comes first.
    struct Case {
        float cameraX;
        int first;
        int second;
    } cases[] = {{5, 1, 0}, {-5, 0, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        drawn.clear();
        camera.position = {c.cameraX, 0, 0};
        drawLevel(level);
        EXPECT_EQ((std::vector<Mesh*>{level.meshes[c.first], level.meshes[c.second]}), drawnMeshes())
            << "camera x " << c.cameraX;
    }
}

TEST_F(LevelDraw, WalksDeeperTreesFarToNear)
{
    // Root x = 0; its front child splits on y = 0. Camera at (5, 5, 0) lies in leaf 0.
    level.planes.push_back({{1, 0, 0}, 0});
    level.planes.push_back({{0, 1, 0}, 0});
    // The camera is in front of both planes. The root therefore yields its back child, leaf 2,
    // first; then node 1 yields leaf 1, and leaf 0, which holds the camera, comes last.
    level.nodes.push_back(node(0, 1, -3));
    level.nodes.push_back(node(1, -1, -2));
    for (int i = 0; i < 3; ++i) {
        level.leaves.push_back(leafInCluster(0));
        level.addMesh();
    }
    camera.position = {5, 5, 0};
    drawLevel(level);
    EXPECT_EQ((std::vector<Mesh*>{level.meshes[2], level.meshes[1], level.meshes[0]}), drawnMeshes());
}

TEST_F(LevelDraw, PotentiallyVisibleSetDropsLeavesWhoseBitIsClear)
{
    // Camera in leaf 0 (cluster 1). Row 1 sees cluster 1 and cluster 9 (byte 1, bit 1), not 2.
    level.planes.push_back({{1, 0, 0}, 0});
    level.planes.push_back({{1, 0, 0}, -10});
    level.nodes.push_back(node(0, -1, 1));
    level.nodes.push_back(node(1, -2, -3));
    level.leaves = {leafInCluster(1), leafInCluster(2), leafInCluster(9)};
    for (int i = 0; i < 3; ++i)
        level.addMesh();
    std::vector<std::uint8_t> rows(10 * 2, 0x00);  // ten clusters, two bytes a row
    // Row 1 begins at byte 1 * 2 = 2. Bit 1 of rows[2] is cluster 1, and bit 1 of rows[3] is
    // cluster 8 + 1 = 9. Bit 2 of rows[2] stays clear, which drops cluster 2.
    rows[2] = 0x02;
    rows[3] = 0x02;
    setVisibility(rows, 2);
    camera.position = {5, 0, 0};
    drawLevel(level);
    EXPECT_EQ((std::vector<Mesh*>{level.meshes[2], level.meshes[0]}), drawnMeshes());
}

TEST_F(LevelDraw, LeafInNoClusterReadsBitSevenOfTheFirstByte)
{
    buildTwoLeafLevel(0, -1);
    camera.position = {5, 0, 0};
    struct Case {
        std::uint8_t row;
        // Bit 0 is set in both rows so that the camera's own leaf is drawn; only bit 7 differs,
        // and it decides over the leaf in cluster -1.
        bool backDrawn;
    } cases[] = {{0x01, false}, {0x81, true}};
    for (const Case& c : cases) {
        drawn.clear();
        setVisibility({c.row}, 1);
        drawLevel(level);
        ASSERT_FALSE(drawn.empty());
        // Leaf 1 lies on the far side from the camera, so if it passes it is recorded first.
        EXPECT_EQ(c.backDrawn, drawn.front().first == level.meshes[1]) << int(c.row);
    }
}

// The first half puts the camera in a leaf of cluster -1, which has no row to consult. The second
// half has no visibility data at all.
TEST_F(LevelDraw, EveryLeafPassesWithoutRowsOrWithTheCameraInNoCluster)
{
    // Rows that see nothing at all.
    buildTwoLeafLevel(-1, 0);
    setVisibility({0x00}, 1);
    camera.position = {5, 0, 0};
    drawLevel(level);
    EXPECT_EQ(2u, drawn.size());

    drawn.clear();
    level.visibility.reset();
    // This moves the camera into leaf 1, which has a valid cluster 0. The leaves now pass because
    // the rows are absent, not because the camera is in no cluster.
    camera.position = {-5, 0, 0};
    drawLevel(level);
    EXPECT_EQ(2u, drawn.size());
}

// Cluster 40 would be bit 0 of byte 5, but the row has one byte. Every bit that exists is set, so
// the leaf can only be dropped by a range check.
TEST_F(LevelDraw, ClusterBeyondTheRowsIsNotReadAndNotDrawn)
{
    buildTwoLeafLevel(0, 40);
    setVisibility({0xFF}, 1);
    camera.position = {5, 0, 0};
    drawLevel(level);
    EXPECT_EQ((std::vector<Mesh*>{level.meshes[0]}), drawnMeshes());
}

// The row 0x7F has every bit set except bit 7, so reading any other bit of the byte would draw the
// leaf and fail. INT32_MIN covers the far end of the range.
TEST_F(LevelDraw, EveryNegativeClusterIsTestedLikeMinusOne)
{
    buildTwoLeafLevel();
    camera.position = {5, 0, 0};
    struct Case {
        std::uint8_t row;
        bool backDrawn;
    } rows[] = {{0x01, false}, {0x7F, false}, {0x81, true}};
    // The cluster is changed in place on the same level, since building the tree again would
    // append further nodes and leaves.
    for (int cluster : {-2, -5, -7, -8, -9, INT32_MIN}) {
        level.leaves[1].cluster = cluster;
        for (const Case& c : rows) {
            drawn.clear();
            setVisibility({c.row}, 1);
            drawLevel(level);
            ASSERT_FALSE(drawn.empty());
            EXPECT_EQ(c.backDrawn, drawn.front().first == level.meshes[1]) << cluster << " row " << int(c.row);
        }
    }
}

// With three clusters, bits 3 to 7 of a row are padding. Leaf cluster 3 has its bit set and is
// still dropped, leaving one mesh. A camera in cluster 3 or 7 has no row of its own, so both
// leaves pass, even when the other leaf's cluster is also past the count.
TEST_F(LevelDraw, ClustersPastTheCountAreNeverSeenAndSeeEverything)
{
    // Three clusters in rows of one byte, every bit set, padding included.
    buildTwoLeafLevel();
    setVisibility({0xFF, 0xFF, 0xFF}, 1);
    camera.position = {5, 0, 0};
    struct Case {
        int cameraCluster;
        int otherCluster;
        std::size_t drawn;
    } cases[] = {{0, 2, 2}, {0, 3, 1}, {0, 7, 1}, {3, 0, 2}, {7, 5, 2}};
    for (const Case& c : cases) {
        level.leaves[0].cluster = c.cameraCluster;
        level.leaves[1].cluster = c.otherCluster;
        drawn.clear();
        drawLevel(level);
        EXPECT_EQ(c.drawn, drawn.size()) << "camera " << c.cameraCluster << ", leaf " << c.otherCluster;
    }
}

TEST_F(LevelDraw, TheDeepestTreeALevelMayHaveIsWalked)
{
    // Each node the front child of the one before, the camera behind every plane: every level
    // of the chain recurses into its front side first.
    level.planes.push_back({{1, 0, 0}, 0});
    // Every node has leaf 1 behind it, and the last node has leaf 0 in front.
    for (int i = 0; i < deepestBspTree; ++i)
        level.nodes.push_back(node(0, i + 1 < deepestBspTree ? i + 1 : -1, -2));
    level.leaves = {leafInCluster(0), leafInCluster(0)};
    level.addMesh();
    level.addMesh();
    camera.position = {-5, 0, 0};
    drawLevel(level);
    // Leaf 1 is reached once per node and leaf 0 once, which gives the extra 1. Repeated visits to
    // a leaf are recorded each time. Leaf 0 comes first because it is the front end of the whole
    // chain.
    EXPECT_EQ(std::size_t{deepestBspTree} + 1, drawn.size());
    EXPECT_EQ(level.meshes[0], drawn.front().first);
}

TEST_F(LevelDraw, SpherePlaneMaskBecomesTheClipMask)
{
    // Camera at the origin looking along +y; the world frustum equals the view frustum.
    buildTwoLeafLevel();
    // The half unit keeps the camera in front of x = 0, so leaf 1 is the far leaf and is always
    // drawn[0]. The leaf with the sphere follows as drawn[1].
    camera.position = {0.5f, 0, 0};
    struct Case {
        Vector centre;
        float radius;
        bool drawn;
        // The sphere at distance 5 lies 5 short of the near plane. Radius 6 reaches across it, and
        // also across the four side planes, which pass through the camera about 5 away. Radius 4
        // does not reach the near plane, so the mesh is dropped.
        int mask;
    } cases[] = {
        {{0, 100, 0}, 5, true, PlaneMaskVisible},
        {{0, 5, 0},
         6,
         true,
         PlaneMaskVisible | PlaneMaskNear | PlaneMaskLeft | PlaneMaskRight | PlaneMaskTop | PlaneMaskBottom},
        {{0, 5, 0}, 4, false, 0},
        {{0, -100, 0}, 5, false, 0},
    };
    for (const Case& c : cases) {
        drawn.clear();
        level.meshes[0]->boundingSphere.reset(new BoundingSphere(c.centre, c.radius));
        drawLevel(level);
        // Leaf 1 (behind x = 0) has no sphere: always handed on with every plane to clip.
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(level.meshes[1], drawn[0].first);
        EXPECT_EQ(-1, drawn[0].second);
        ASSERT_EQ(c.drawn ? 2u : 1u, drawn.size()) << c.centre.y << " r " << c.radius;
        if (c.drawn) {
            EXPECT_EQ(c.mask, drawn[1].second);
        }
    }
}

// The two spheres at y = 100 and y = -100 are 90 degrees off the new direction, well outside the
// 45 degree half angle. The first of them would be in view without the turn.
TEST_F(LevelDraw, FrustumTurnsWithTheCamera)
{
    // Heading a quarter turn to the right: the camera at (0.5, 0, 0) now looks along +x.
    buildTwoLeafLevel();
    camera.position = {0.5f, 0, 0};
    camera.angles = {0, 0, 3.14159265f / 2};
    struct Case {
        Vector centre;
        bool drawn;
    } cases[] = {{{100, 0, 0}, true}, {{0.5f, 100, 0}, false}, {{0.5f, -100, 0}, false}};
    for (const Case& c : cases) {
        drawn.clear();
        level.meshes[0]->boundingSphere.reset(new BoundingSphere(c.centre, 5));
        drawLevel(level);
        // Leaf 1 has no sphere and is always recorded, so a count of 2 means the mesh with the
        // sphere passed.
        EXPECT_EQ(c.drawn, drawn.size() == 2u) << c.centre.x << ", " << c.centre.y;
    }
}

TEST_F(LevelDraw, LeafWithoutMeshIsAnIndexErrorOnlyWhenItsClusterIsVisible)
{
    // Leaf 2 (cluster 1) has no mesh; the camera sits in leaf 0 (cluster 0).
    buildTwoLeafLevel();
    level.leaves.push_back(leafInCluster(1));
    // The back child now is leaf 2 and leaf 1 is no longer reached. There are three leaves but two
    // meshes, so leaf 2 asks for mesh index 2, one past the end.
    level.nodes[0].back = -3;
    camera.position = {5, 0, 0};
    struct Case {
        std::uint8_t cameraRow;
        bool thrown;
    } cases[] = {{0x03, true}, {0x01, false}};
    // Row 0x03 shows cluster 1 to the camera and the mesh lookup throws. Row 0x01 hides it, which
    // shows that visibility is tested before the mesh is looked up.
    for (const Case& c : cases) {
        drawn.clear();
        setVisibility({c.cameraRow, 0x03}, 1);
        try {
            drawLevel(level);
            EXPECT_FALSE(c.thrown) << "no exception for row " << int(c.cameraRow);
            EXPECT_EQ((std::vector<Mesh*>{level.meshes[0]}), drawnMeshes());
        } catch (const char* message) {
            EXPECT_TRUE(c.thrown) << "row " << int(c.cameraRow);
            EXPECT_STREQ("Array index out of bound", message);
        }
    }
}

// The exception is a plain int, so it needs its own catch type, unlike the text messages
// elsewhere. The empty list shows it is thrown before any mesh is handed on.
TEST_F(LevelDraw, NoCurrentViewportThrowsZero)
{
    buildTwoLeafLevel();
    app::currentViewport = nullptr;
    try {
        drawLevel(level);
        FAIL() << "no exception";
    } catch (int value) {
        EXPECT_EQ(0, value);
    }
    EXPECT_TRUE(drawn.empty());
}

TEST_F(LevelDraw, MalformedTreesEndWithAMessageInsteadOfRunningForever)
{
    // The walk trusts the tree the loader's check proved; the check stops these.
    struct Case {
        // Each case breaks one thing in a single-node tree: front child 0 is the root itself,
        // child 7 has no node, and plane 3 does not exist when there is one plane.
        const char* what;
        BspNode root;
        int planeCount;
    } cases[] = {
        {"child is its own parent", node(0, 0, -1), 1},
        {"child beyond the nodes", node(0, 7, -1), 1},
        {"plane beyond the planes", node(3, -1, -2), 1},
    };
    for (const Case& c : cases) {
        Level broken;
        broken.planes.assign(c.planeCount, BspPlane{{1, 0, 0}, 0});
        broken.nodes.push_back(c.root);
        broken.leaves = {leafInCluster(0), leafInCluster(0)};
        try {
            // checkTree is called directly, without a walk, and only needs the sizes of the plane
            // and leaf arrays to judge the indices.
            checkTree(broken.nodes, broken.planes.size(), broken.leaves.size());
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const char* message) {
            EXPECT_STREQ("Corrupt BSP file", message) << c.what;
        }
    }
}

}  // namespace
