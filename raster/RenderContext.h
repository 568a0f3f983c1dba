// The vertex pipeline's per-mesh state: matrices, lights, clip state and the
// clip-space vertex store.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Matrix.h"
#include "raster/Clipper.h"
#include "raster/EnvironmentMapping.h"
#include "raster/Light.h"
#include "raster/VertexBuffer.h"

class Camera;
struct Viewport;

// A matrix made from a placement (position and angles), kept with the placement: the meshes of
// a frame share the camera and mostly their owner, whose matrices are then made once.
class PlacementMatrix {
public:
    // make() when the placement differs in any bit from the last one, else the matrix it made.
    template <typename Make>
    const Matrix& of(const Vector& position, const Vector& angles, Make make)
    {
        if (!made || !sameBits(position, position_) || !sameBits(angles, angles_)) {
            matrix_ = make();
            position_ = position;
            angles_ = angles;
            made = true;
        }
        return matrix_;
    }

private:
    static bool sameBits(const Vector& a, const Vector& b);

    bool made = false;
    Vector position_{0, 0, 0};
    Vector angles_{0, 0, 0};
    Matrix matrix_;
};

class RenderContext {
public:
    enum Flags { LIGHTING = 1 };

    RenderContext();

    // Also moves the light into model space when lighting is on.
    void setModelMatrix(const Matrix& matrix);

    // The projection for a viewport and its camera (near and far distances
    // taken from the camera's frustum).
    void buildProjection(const Viewport& viewport, const Camera& camera);

    // Stores and returns projection * axis swap * view * model, multiplied
    // again only when one of the four differs from the last time.
    const Matrix& combine();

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
    // Per clip-space vertex, the clip plane bits (ClipPlaneBit) of the
    // planes it is inside of; as long as the clip-space store.
    std::vector<std::uint8_t> insidePlanes;
    // Per group of four clip-space vertices, the drawing of a mesh that transformed it last;
    // each drawing takes the next serial.
    std::vector<std::uint32_t> transformedGroups;
    std::uint32_t drawingSerial = 0;
    PlacementMatrix cameraView;
    PlacementMatrix ownerWorld;

private:
    // What combined and the model light were made from, and what they were.
    Matrix combinedFrom[4];
    Matrix combinedProduct;
    bool combinedMade = false;
    Matrix lightMovedBy;
    Vector lightMovedFrom{0, 0, 0};
    Vector lightMovedTo{0, 0, 0};
    bool lightMoved = false;
};
