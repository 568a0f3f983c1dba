// The vertex pipeline's per-mesh state: matrices, lights, clip state and the
// clip-space vertex store.
#pragma once

#include "math/Matrix.h"
#include "raster/Clipper.h"
#include "raster/EnvironmentMapping.h"
#include "raster/Light.h"
#include "raster/VertexBuffer.h"

class Camera;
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

    Matrix modelMatrix;
    Matrix viewMatrix;
    Matrix axisSwap;
    Matrix projection;
    Matrix combined;
    int flags = 0;
    Light light;
    Light modelLight;
    ClipState clipState;
    ReflectedCorners reflected;  // for environment-mapped stages
    // The clip-space copy of the mesh being drawn, kept for the next mesh.
    VertexBuffer clipSpace{0, VertexBuffer::CLIP_SPACE};
};
