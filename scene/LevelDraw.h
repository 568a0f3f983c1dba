// The per-frame walk of a level's BSP tree: camera leaf, PVS bit test, sphere culling, far to
// near. It relies on what the loader proved (resources/BspValidation.h): every node, plane and
// leaf index of the tree is valid, the nodes form a tree no deeper than deepestBspTree, and
// every leaf cluster lies inside a visibility row.
#pragma once

#include <cstdint>

#include "math/Camera.h"
#include "math/Vector.h"

class Level;

// Draws the level for the camera of the current viewport: each surviving leaf mesh goes to
// drawLeafMesh with its plane mask as the render context's clip mask. Throws the integer 0
// without a current viewport, "Array index out of bound" for a visible leaf without a mesh.
void drawLevel(const Level& level);

// The leaf holding the point; a point on a plane belongs to the back child.
int32_t findLeaf(const Level& level, const Vector& point);

// Draws the subtree rooted at node (a negative node is leaf ~node), the half-space without
// the camera first.
void drawNode(const Level& level, const Vector& cameraPosition, const Frustum& frustum, int32_t cameraCluster,
              int32_t node);
