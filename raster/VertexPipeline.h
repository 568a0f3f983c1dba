// The vertex pipeline: the vectorised transform of a whole vertex store and
// the mesh driver.
#pragma once

#include <cstdint>

class Mesh;
class RenderContext;
class VertexBuffer;
struct ScreenVertex;
struct Viewport;

// Draws a mesh through the current viewport into app::rasterizer.
void drawMesh(RenderContext& context, Mesh* mesh);

// The clip-space copy of a vertex buffer under projection * axis swap * view
// * model, in the context's clip-space store (valid until the next call);
// throws the integer 0 when the buffer is missing.
const VertexBuffer& transformVertices(RenderContext& context, const VertexBuffer* buffer);
// The same for x, y, z and w only: the other arrays of the store are left as they were.
const VertexBuffer& transformPositions(RenderContext& context, const VertexBuffer* buffer);

// inside[i] = the clip plane bits of the planes vertex i of the clip-space store is inside of,
// for every i below the padded count; inside as the clipper tests it (distance at least 0).
void markInsidePlanes(const VertexBuffer& clipSpace, std::uint8_t* inside);

// What the clipper does to a triangle with corners inside of those planes: nothing (the
// triangle comes back as it is), drop it, or cut it.
enum TriangleClipping { TRIANGLE_INSIDE, TRIANGLE_OUTSIDE, TRIANGLE_CUT };
TriangleClipping classifyForClipping(int planeMask, int insideA, int insideB, int insideC);

// Maps a clipped vertex (x, y, z, w) to screen pixels, depth and 1/w, in place.
void mapToScreen(ScreenVertex& vertex, const Viewport& viewport);

// destination[i] = row[0] * x[i] + row[1] * y[i] + row[2] * z[i] + row[3] for
// every i below the padded count; SSE or scalar by the processor's flag.
void transformRow(const VertexBuffer& source, const float row[4], float* destination);
void transformRowScalar(const VertexBuffer& source, const float row[4], float* destination);
void transformRowVector(const VertexBuffer& source, const float row[4], float* destination);

// Copies count rounded up to four elements between aligned arrays.
void copyArray(float* destination, const float* source, int count);
