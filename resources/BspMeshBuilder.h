// Builds one mesh per leaf from the surface lumps of a level file.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/BspFormat.h"

class Level;

// The surface lumps, read for the build and freed with it. Texture coordinate t is
// already replaced by 1 - t.
struct BspGeometry {
    std::vector<BspVertex> vertices;
    std::vector<BspFace> faces;
    std::vector<int32_t> meshVertices;
    std::vector<int32_t> leafFaces;
};

// Appends one mesh per leaf of the level, in leaf order: triangles, vertex buffer, normals
// and bounding sphere. The geometry must have passed checkGeometry (BspValidation.h).
void buildLeafMeshes(Level& level, const BspGeometry& geometry);
