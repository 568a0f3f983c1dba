// Texture coordinates of environment-mapped stages: from the direction of the view reflected
// about the surface's normal, per corner, carried through the clipping of the triangle.
#pragma once

#include "math/Vector.h"
#include "raster/Clipper.h"

class Material;
class RenderContext;
class VertexBuffer;
struct MeshTriangle;

// u, v (v in the level's sense, 1 - t) of a point seen from the eye: the direction from the
// point to the eye reflected about the normal, r, gives u = (1 + r.y) / 2, v = (1 + r.z) / 2.
// A normal or a direction of no length gives the middle of the image, (0.5, 0.5).
void reflectionCoordinates(const Vector& position, const Vector& normal, const Vector& eye, float uv[2]);

// The reflection coordinates of every corner of the polygon the clip state last made from a
// triangle: copies of its corners carrying them are clipped by the same planes, so the clipped
// corners correspond one for one.
class ReflectedCorners {
public:
    // u, v pairs, one per corner of the context's last clipped polygon, for the triangle of the
    // level store whose clip-space corners are a, b, c; null when the material draws no
    // environment-mapped stage (or the clipping does not match).
    const float* coordinatesFor(const RenderContext& context, const Material* material, const VertexBuffer& level,
                                const MeshTriangle& triangle, const Vector& eye, const ScreenVertex& a,
                                const ScreenVertex& b, const ScreenVertex& c);

private:
    static constexpr int MOST_CORNERS = 16;
    ClipState clipState;
    float coordinates[2 * MOST_CORNERS];
};
