// The vertex pipeline's per-mesh state and the mesh driver: transform,
// clipping, screen mapping and hand-over to the rasterizer.
#pragma once

#include <memory>

#include "math/Matrix.h"
#include "raster/Clipper.h"
#include "raster/Light.h"
#include "raster/VertexBuffer.h"

class Camera;
class Mesh;
struct Viewport;

class RenderContext {
public:
    enum Flags { LIGHTING = 1 };

    RenderContext();

    // Also moves the light into model space when lighting is on.
    void setModelMatrix(const Matrix& matrix);

    // The projection for a viewport and its camera (near and far distances
    // taken from the camera's frustum).
    void buildProjection(const Viewport& viewport, const Camera& camera);

    // Clip-space copy of a vertex buffer under projection * axis swap * view
    // * model; throws the integer 0 when the buffer is missing.
    std::unique_ptr<VertexBuffer> transformVertices(const VertexBuffer* buffer);

    // Draws a mesh through the current viewport into app::rasterizer.
    void drawMesh(Mesh* mesh);

    Matrix modelMatrix;
    Matrix viewMatrix;
    Matrix axisSwap;
    Matrix projection;
    Matrix combined;
    int flags = 0;
    Light light;
    Light modelLight;
    ClipState clipState;
};

// Maps a clipped vertex (x, y, z, w) to screen pixels, depth and 1/w, in place.
void mapToScreen(ScreenVertex& vertex, const Viewport& viewport);
