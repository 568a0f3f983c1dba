// The per-frame walk of the level's BSP tree: camera leaf, PVS bit test, sphere culling, far to near.
#include <cstdint>

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/RenderContext.h"
#include "resources/Level.h"
#include "scene/LeafDrawing.h"

namespace {

// A tree walk visits every node once; more visits mean the file's children form a cycle or
// share subtrees, which would never end (or take exponential time).
// Recursion goes one level deeper per node on the far side, so the depth is bounded as well: real
// trees are a few dozen levels deep.
struct NodeBudget {
    std::int64_t remaining;
    int depth;
};

const int deepestRecursion = 4096;

thread_local NodeBudget* walkBudget = nullptr;

const BspNode& nodeAt(const Level& level, std::int32_t index)
{
    if (index < 0 || std::size_t(index) >= level.nodes.size())
        throw "Corrupt BSP file";
    return level.nodes[index];
}

const BspPlane& planeOf(const Level& level, const BspNode& node)
{
    if (node.plane < 0 || std::size_t(node.plane) >= level.planes.size())
        throw "Corrupt BSP file";
    return level.planes[node.plane];
}

float sideOf(const BspPlane& plane, const Vector& p)
{
    return plane.normal[0] * p.x + plane.normal[1] * p.y + plane.normal[2] * p.z - plane.distance;
}

// A cluster outside 0 .. count - 1 names no cluster of the rows: the camera in none sees every
// leaf; a leaf in none (negative) is tested like cluster -1, at bit 7 of the row's first byte,
// and a leaf past the count has no bit saying it can be seen.
bool clusterVisible(const VisibilityData* visibility, std::int32_t cameraCluster, std::int32_t cluster)
{
    if (!visibility || !visibility->rows || cameraCluster < 0 || cameraCluster >= visibility->clusterCount)
        return true;
    if (cluster >= visibility->clusterCount)
        return false;
    if (cluster < 0)
        cluster = -1;
    const std::uint8_t* row = visibility->rows + std::int64_t(cameraCluster) * visibility->bytesPerRow;
    return (row[cluster / 8] >> (cluster & 7)) & 1;
}

}  // namespace

void Level::draw()
{
    if (!app::currentViewport || !app::currentViewport->camera)
        throw 0;
    const Camera& camera = *app::currentViewport->camera;

    // Moving the six planes into world space once is cheaper than moving every sphere.
    Matrix toWorld = inverse(camera.viewMatrix());
    Frustum world;
    for (int i = 0; i < Frustum::Count; ++i)
        world.planes[i] = transformPlane(toWorld, camera.frustum.planes[i]);

    std::int32_t cameraLeaf = findLeaf(camera.position);
    if (cameraLeaf < 0 || std::size_t(cameraLeaf) >= leaves.size())
        throw "Array index out of bound";
    std::int32_t cameraCluster = leaves[cameraLeaf].cluster;

    NodeBudget budget = {std::int64_t(nodes.size()), 0};
    NodeBudget* outer = walkBudget;
    walkBudget = &budget;
    try {
        drawNode(camera.position, world, cameraCluster, 0);
    } catch (...) {
        walkBudget = outer;
        throw;
    }
    walkBudget = outer;
}

std::int32_t Level::findLeaf(const Vector& point) const
{
    std::int32_t i = 0;
    std::size_t steps = 0;
    while (i >= 0) {
        if (++steps > nodes.size())
            throw "Corrupt BSP file";
        const BspNode& node = nodeAt(*this, i);
        i = sideOf(planeOf(*this, node), point) > 0 ? node.front : node.back;
    }
    return ~i;
}

void Level::drawNode(const Vector& cameraPosition, const Frustum& frustum, std::int32_t cameraCluster,
                     std::int32_t i)
{
    while (i >= 0) {
        if (walkBudget && --walkBudget->remaining < 0)
            throw "Corrupt BSP file";
        const BspNode& node = nodeAt(*this, i);
        bool inFront = sideOf(planeOf(*this, node), cameraPosition) > 0;
        if (walkBudget && ++walkBudget->depth > deepestRecursion)
            throw "Corrupt BSP file";
        drawNode(cameraPosition, frustum, cameraCluster, inFront ? node.back : node.front);
        if (walkBudget)
            --walkBudget->depth;
        i = inFront ? node.front : node.back;
    }

    std::int32_t leaf = ~i;
    if (leaf < 0 || std::size_t(leaf) >= leaves.size())
        throw "Array index out of bound";
    if (!clusterVisible(visibility.get(), cameraCluster, leaves[leaf].cluster))
        return;
    // A leaf the camera cannot see is dropped before its mesh is looked up.
    if (leaf >= meshes.size())
        throw "Array index out of bound";

    Mesh* mesh = meshes[leaf];
    int mask = PlaneMaskAll;
    if (mesh->boundingSphere)
        mask = mesh->boundingSphere->planeMask(frustum);
    if (!(mask & PlaneMaskVisible))
        return;
    app::renderContext->clipState.planeMask = mask;
    drawLeafMesh(mesh);
}
