// The vertex pipeline: the vectorised transform of a whole vertex store and
// the mesh driver.
#pragma once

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

// Maps a clipped vertex (x, y, z, w) to screen pixels, depth and 1/w, in place.
void mapToScreen(ScreenVertex& vertex, const Viewport& viewport);

// destination[i] = row[0] * x[i] + row[1] * y[i] + row[2] * z[i] + row[3] for
// every i below the padded count; SSE or scalar by the processor's flag.
void transformRow(const VertexBuffer& source, const float row[4], float* destination);
void transformRowScalar(const VertexBuffer& source, const float row[4], float* destination);
void transformRowVector(const VertexBuffer& source, const float row[4], float* destination);

// Copies count rounded up to four elements between aligned arrays.
void copyArray(float* destination, const float* source, int count);
