// Checks that a level file's indices and lengths stay inside the file and its lumps; each
// throws the message corruptBspFile when they do not.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/BspFormat.h"
#include "resources/BspMeshBuilder.h"

// The message thrown, as a string, for a level file whose contents cannot be trusted.
constexpr const char* corruptBspFile = "Corrupt BSP file";

// Every lump the loader reads lies inside a file of fileSize bytes.
void checkLumps(const BspHeader& header, int64_t fileSize);

// The visibility lump holds the rows it announces, each wide enough for every cluster.
void checkVisibility(const BspVisibilityHeader& visibility, int64_t lumpLength);

// The most nodes a path from the root may pass: the walk of the tree recurses once per
// node and needs its stack bounded. Real levels stay below 80.
constexpr int deepestBspTree = 4096;

// Planes and children exist, and the nodes reachable from the root form a tree (each node
// has at most one parent, the root none) no deeper than deepestBspTree, so that a walk of
// it ends within its stack.
void checkTree(const std::vector<BspNode>& nodes, std::size_t planeCount, std::size_t leafCount);

// Leaf clusters lie before the end of a visibility row of bytesPerRow bytes (when there are
// rows); negative clusters stand for none.
void checkClusters(const std::vector<BspLeaf>& leaves, int32_t bytesPerRow);

// Leaf face ranges, face indices, vertex and mesh-vertex ranges of drawn faces, 16-bit
// texture and lightmap indices, and the positions of drawn vertices and patch control points
// inside the bounds that can be drawn exactly.
void checkGeometry(const std::vector<BspLeaf>& leaves, const BspGeometry& geometry);
