// Curved surfaces: biquadratic patch grids turned into vertex rows and triangles.
#pragma once

#include <cstdint>

#include "math/Vector.h"
#include "resources/BspFormat.h"
#include "resources/MeshTriangle.h"

// Largest distance of a middle control point from the chord that counts as flat.
constexpr float patchFlatnessTolerance = 0.3f;

struct TessellationLevels {
    int32_t u;  // segments per patch across the columns
    int32_t v;  // segments per patch down the rows
};

// Grids with odd sides of at least 3; other grids are skipped by the loader.
bool isTessellatableGrid(int32_t width, int32_t height);

// Subdivision depth of the quadratic curve P0, P1, P2 until it is flat.
int32_t flatnessDepth(const Vector& p0, const Vector& p1, const Vector& p2);

// The control grid is width x height vertices, row by row.
TessellationLevels tessellationLevels(const BspVertex* grid, int32_t width, int32_t height);

// Patch (column a, row b) at (u, v) in [0, 1]: position and both coordinate pairs; the
// normal and the colour are zero.
BspVertex evaluatePatch(const BspVertex* grid, int32_t width, int32_t a, int32_t b, float u, float v);

// Wide enough for any grid that fits in a file.
int64_t patchVertexCount(int32_t width, int32_t height, TessellationLevels levels);
int64_t patchTriangleCount(int32_t width, int32_t height, TessellationLevels levels);

// Writes patchVertexCount vertices to vertices[k0 ...] row after row and
// patchTriangleCount triangles to triangles[0 ...], each a copy of the prototype (texture,
// lightmap, face bookkeeping) with its corner indices set.
void emitPatch(const BspVertex* grid, int32_t width, int32_t height, TessellationLevels levels, BspVertex* vertices,
               int32_t k0, MeshTriangle* triangles, const MeshTriangle& prototype);
