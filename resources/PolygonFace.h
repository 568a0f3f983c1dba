// How a polygon face of a level file is cut into triangles.
#pragma once

#include <algorithm>
#include <cstdint>

#include "resources/BspFormat.h"

// A polygon with at least one whole triangle of mesh vertices is triangulated through them;
// one without is a fan of its corners.
inline bool polygonHasMeshVertices(const BspFace& face) { return face.meshVertexCount >= 3; }

inline int32_t polygonTriangleCount(const BspFace& face)
{
    if (polygonHasMeshVertices(face))
        return face.meshVertexCount / 3;
    return std::max(0, face.vertexCount - 2);
}
