// The tree walk: camera leaf and cluster, the world-space frustum, then every node far to near.
#include "scene/LevelDraw.h"

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"
#include "resources/Level.h"
#include "scene/LeafDrawing.h"

namespace {

float sideOf(const BspPlane& plane, const Vector& p)
{
    return plane.normal[0] * p.x + plane.normal[1] * p.y + plane.normal[2] * p.z - plane.distance;
}

// A cluster outside 0 .. count - 1 names no cluster of the rows: the camera in none sees every
// leaf; a leaf in none (negative) is tested like cluster -1, at bit 7 of the row's first byte,
// and a leaf past the count has no bit saying it can be seen.
bool clusterVisible(const VisibilityData* visibility, std::int32_t cameraCluster, std::int32_t cluster)
{
    if (!visibility || visibility->rows.empty() || cameraCluster < 0 || cameraCluster >= visibility->clusterCount)
        return true;
    if (cluster >= visibility->clusterCount)
        return false;
    if (cluster < 0)
        cluster = -1;
    const std::uint8_t* row = visibility->rows.data() + std::int64_t(cameraCluster) * visibility->bytesPerRow;
    return (row[cluster / 8] >> (cluster & 7)) & 1;
}

void drawLeaf(const Level& level, const Frustum& frustum, std::int32_t cameraCluster, std::int32_t leaf)
{
    if (!clusterVisible(level.visibility.get(), cameraCluster, level.leaves[leaf].cluster))
        return;
    // A leaf the camera cannot see is dropped before its mesh is looked up.
    Mesh* mesh = level.meshes[leaf];
    int mask = PlaneMaskAll;
    if (mesh->boundingSphere)
        mask = mesh->boundingSphere->planeMask(frustum);
    if (!(mask & PlaneMaskVisible))
        return;
    app::renderContext->clipState.planeMask = mask;
    drawLeafMesh(mesh);
}

}  // namespace

void drawLevel(const Level& level)
{
    if (!app::currentViewport || !app::currentViewport->camera)
        throw 0;
    const Camera& camera = *app::currentViewport->camera;

    // Moving the six planes into world space once is cheaper than moving every sphere. The
    // view matrix maps world space into view space, so it is the inverse the planes need.
    Frustum world;
    for (int i = 0; i < Frustum::Count; ++i)
        world.planes[i] = transformPlaneByInverse(camera.viewMatrix(), camera.frustum.planes[i]);

    // The materials are as the frame draws them: each is planned once.
    if (Rasterizer* rasterizer = app::rasterizer)
        rasterizer->materialPlans.make(level, rasterizer->providedStateBits, rasterizer->surfaceSeconds);

    std::int32_t cameraCluster = level.leaves[findLeaf(level, camera.position)].cluster;
    drawNode(level, camera.position, world, cameraCluster, 0);
}

std::int32_t findLeaf(const Level& level, const Vector& point)
{
    std::int32_t i = 0;
    while (i >= 0) {
        const BspNode& node = level.nodes[i];
        i = sideOf(level.planes[node.plane], point) > 0 ? node.front : node.back;
    }
    return ~i;
}

void drawNode(const Level& level, const Vector& cameraPosition, const Frustum& frustum, std::int32_t cameraCluster,
              std::int32_t i)
{
    while (i >= 0) {
        const BspNode& node = level.nodes[i];
        bool inFront = sideOf(level.planes[node.plane], cameraPosition) > 0;
        drawNode(level, cameraPosition, frustum, cameraCluster, inFront ? node.back : node.front);
        i = inFront ? node.front : node.back;
    }
    drawLeaf(level, frustum, cameraCluster, ~i);
}
