// Flatness test, tessellation levels, evaluation and emission of patch grids.
#include "resources/PatchTessellation.h"

#include <algorithm>
#include <cstring>

namespace {

Vector positionOf(const BspVertex& vertex) { return {vertex.position[0], vertex.position[1], vertex.position[2]}; }

Vector midpoint(const Vector& a, const Vector& b) { return (a + b) * 0.5f; }

// The same weights on each byte of three colours; the weights are never negative and add up
// to 1, so every byte stays within those it is made of.
uint32_t combineColours(uint32_t c0, uint32_t c1, uint32_t c2, float w0, float w1, float w2)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each byte goes back to the shift it came from, so the order of the channels does not
        // matter.
        const float value = w0 * float((c0 >> shift) & 0xFF) + w1 * float((c1 >> shift) & 0xFF) +
                            w2 * float((c2 >> shift) & 0xFF);
        // The cast cuts off the fraction, so adding 0.5 rounds to nearest. Bytes 0, 100 and 200
        // with weights 0.25, 0.5 and 0.25 give 100.
        result |= uint32_t(std::clamp(value + 0.5f, 0.0f, 255.0f)) << shift;
    }
    return result;
}

// Quadratic Bezier combination of three vertices' position, coordinate pairs and colour.
BspVertex combine(const BspVertex& p0, const BspVertex& p1, const BspVertex& p2, float t)
{
    // At t = 0 the weights are 1, 0, 0 and at t = 1 they are 0, 0, 1, so the curve meets its end
    // points exactly; at 0.5 they are 0.25, 0.5, 0.25 and the middle point only pulls.
    float w0 = (1.0f - t) * (1.0f - t);
    float w1 = 2.0f * t * (1.0f - t);
    float w2 = t * t;
    BspVertex result;
    // What is not combined below, the normal included, stays zero.
    std::memset(&result, 0, sizeof result);
    for (int i = 0; i < 3; ++i)
        result.position[i] = w0 * p0.position[i] + w1 * p1.position[i] + w2 * p2.position[i];
    for (int i = 0; i < 2; ++i) {
        result.texCoord[i] = w0 * p0.texCoord[i] + w1 * p1.texCoord[i] + w2 * p2.texCoord[i];
        result.lightmapCoord[i] = w0 * p0.lightmapCoord[i] + w1 * p1.lightmapCoord[i] + w2 * p2.lightmapCoord[i];
    }
    result.colour = combineColours(p0.colour, p1.colour, p2.colour, w0, w1, w2);
    return result;
}

}  // namespace

// Neighbouring patches share a border line of control points, so a side of 5 holds two patches,
// points 0 to 2 and 2 to 4.
bool isTessellatableGrid(int32_t width, int32_t height)
{
    return width >= 3 && height >= 3 && width % 2 == 1 && height % 2 == 1;
}

// The depth is used directly as a number of segments. For (0,0,0), (1,1,0), (2,0,0) the middle
// point is 1 from the chord, so the curve is split; in each half the distance is about 0.22, below
// 0.3, and the result is 2.
int32_t flatnessDepth(const Vector& p0, const Vector& p1, const Vector& p2)
{
    Vector d = p2 - p0;
    float chordLength = length(d);
    // Coinciding ends have no chord direction, and the division below would be by zero.
    if (chordLength == 0.0f)
        return 0;
    Vector chord = d * (1.0f / chordLength);
    Vector offset = p1 - p0;
    // Taking away the part of the offset along the chord leaves the distance at right angles to
    // it.
    Vector perpendicular = offset - chord * dot(offset, chord);
    if (length(perpendicular) < patchFlatnessTolerance)
        return 1;
    // Split the curve at its middle and take the worse half.
    Vector left = midpoint(p0, p1);
    Vector right = midpoint(p1, p2);
    Vector middle = midpoint(left, right);
    return 1 + std::max(flatnessDepth(middle, right, p2), flatnessDepth(p0, left, middle));
}

// One pair of levels, the largest depth found, serves the whole grid, so patches that meet have
// the same vertices along their border.
TessellationLevels tessellationLevels(const BspVertex* grid, int32_t width, int32_t height)
{
    // Starting from 1 matters because flatnessDepth can return 0 and emitPatch divides by both
    // levels.
    TessellationLevels levels{1, 1};
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i + 2 < width; ++i) {
            const BspVertex* row = grid + j * width + i;
            levels.u = std::max(levels.u, flatnessDepth(positionOf(row[0]), positionOf(row[1]), positionOf(row[2])));
        }
    for (int32_t i = 0; i < width; ++i)
        for (int32_t j = 0; j + 2 < height; ++j) {
            const BspVertex* column = grid + j * width + i;
            levels.v = std::max(levels.v, flatnessDepth(positionOf(column[0]), positionOf(column[width]),
                                                        positionOf(column[2 * width])));
        }
    return levels;
}

// Blends three columns by v, then the results by u. The caller keeps a and b within the grid, as
// nothing is checked here.
BspVertex evaluatePatch(const BspVertex* grid, int32_t width, int32_t a, int32_t b, float u, float v)
{
    BspVertex columns[3];
    for (int32_t i = 0; i < 3; ++i) {
        // Patches start at every second control point: with width 5, a = 1 and b = 0 the columns
        // begin at 2, 3 and 4.
        const BspVertex* top = grid + (2 * b) * width + 2 * a + i;
        columns[i] = combine(top[0], top[width], top[2 * width], v);
    }
    return combine(columns[0], columns[1], columns[2], u);
}

// Shared borders are counted once: a 5 by 3 grid with levels 2 and 3 has 4 by 3 cells, so 5 * 4 =
// 20 vertices and 24 triangles.
int64_t patchVertexCount(int32_t width, int32_t height, TessellationLevels levels)
{
    int64_t across = int64_t{(width - 1) / 2} * levels.u;
    int64_t down = int64_t{(height - 1) / 2} * levels.v;
    return (across + 1) * (down + 1);
}

int64_t patchTriangleCount(int32_t width, int32_t height, TessellationLevels levels)
{
    // The 64-bit factor comes early, so every later product is 64-bit as well.
    return 2 * int64_t{(width - 1) / 2} * ((height - 1) / 2) * levels.u * levels.v;
}

void emitPatch(const BspVertex* grid, int32_t width, int32_t height, TessellationLevels levels, BspVertex* vertices,
               int32_t k0, MeshTriangle* triangles, const MeshTriangle& prototype)
{
    const int32_t columns = (width - 1) / 2 * levels.u;
    const int32_t rows = (height - 1) / 2 * levels.v;
    // A vertex on the border between two patches belongs to the earlier one, at 1.
    for (int32_t r = 0; r <= rows; ++r) {
        // With level 2 and two patches, row 2 gives b = 0 and v = 1, and the last row, 4, gives b
        // = 1 and v = 1; dividing r itself would give 2, a patch beyond the grid. The max is for
        // row 0 at level 1, where -1 / 1 is -1.
        int32_t b = std::max(0, (r - 1) / levels.v);
        float v = static_cast<float>(r) / static_cast<float>(levels.v) - static_cast<float>(b);
        for (int32_t c = 0; c <= columns; ++c) {
            int32_t a = std::max(0, (c - 1) / levels.u);
            float u = static_cast<float>(c) / static_cast<float>(levels.u) - static_cast<float>(a);
            vertices[k0 + r * (columns + 1) + c] = evaluatePatch(grid, width, a, b, u, v);
        }
    }
    MeshTriangle* out = triangles;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            int32_t q = k0 + r * (columns + 1) + c;
            *out = prototype;
            // The indices are set after the copy, which would overwrite them. The prototype's
            // pointers are copied too, so all triangles of the face share one stamp and one
            // counter.
            out->vertexIndices[0] = q;
            out->vertexIndices[1] = q + 1;
            out->vertexIndices[2] = q + columns + 1;
            ++out;
            *out = prototype;
            // The second half of the cell, sharing the diagonal and turning the same way: with 4
            // columns and q = 0 the two are 0, 1, 5 and 1, 6, 5.
            out->vertexIndices[0] = q + 1;
            out->vertexIndices[1] = q + columns + 2;
            out->vertexIndices[2] = q + columns + 1;
            ++out;
        }
}
