// Per-corner work that a material asks for: directions for the sky, moved texture coordinates.
#include "raster/SurfaceVertices.h"

#include <cmath>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "raster/RenderContext.h"
#include "raster/VertexBuffer.h"
#include "resources/Material.h"
#include "resources/MeshTriangle.h"
#include "resources/Model.h"

namespace {

// Both corner functions overwrite fields of the screen corners in place, reading model-space
// positions through the triangle's vertex indices. Corners a, b and c must therefore come in the
// order of those indices. Directions replace u and v outright, while texture motion transforms the
// values already there, so these must be set beforehand.
const float twoPi = 6.28318530717958647692f;
// Level units over which the turbulence wobble goes through one period.
const float turbulenceWavelength = 1024.0f;

}  // namespace

const Material* materialIfAny(const Model* owner, const MeshTriangle& triangle)
{
    const int index = triangle.textureIndex;
    // A null owner also gives null, and is tested first because the last test reads its materials.
    if (!owner || index < 0 || index >= owner->materials.size())
        return nullptr;
    return owner->materials[index];
}

void carryDirectionsFromEye(const RenderContext& context, const VertexBuffer& positions, const MeshTriangle& triangle,
                            const Vector& eye, ScreenVertex& a, ScreenVertex& b, ScreenVertex& c)
{
    ScreenVertex* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        const int i = triangle.vertexIndices[k];
        Vector world = transformPoint(context.modelMatrix, {positions.x[i], positions.y[i], positions.z[i]});
        // Left unnormalised: a plain difference is linear in position, so interpolating it between
        // corners stays exact.
        corners[k]->u = world.x - eye.x;
        corners[k]->v = world.y - eye.y;
        corners[k]->s = world.z - eye.z;
    }
}

void moveTextureCoordinates(const TextureMotionNow& motion, const VertexBuffer& positions, const MeshTriangle& triangle,
                            ScreenVertex& a, ScreenVertex& b, ScreenVertex& c)
{
    const float* m = motion.matrix;
    ScreenVertex* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        ScreenVertex& corner = *corners[k];
        // Both old values are kept because the second row still needs u after it is overwritten.
        const float u = corner.u;
        const float v = corner.v;
        corner.u = m[0] * u + m[1] * v + m[2];
        corner.v = m[3] * u + m[4] * v + m[5];
        if (motion.turbulenceAmplitude != 0.0f) {
            const int i = triangle.vertexIndices[k];
            const float across = (positions.x[i] + positions.z[i]) / turbulenceWavelength;
            const float up = positions.y[i] / turbulenceWavelength;
            // Phase counts whole periods: with x + z = 256 and phase 0, across is 0.25, the sine
            // 1, and u shifts by the full amplitude.
            corner.u += motion.turbulenceAmplitude * std::sin(twoPi * (across + motion.turbulencePhase));
            corner.v += motion.turbulenceAmplitude * std::sin(twoPi * (up + motion.turbulencePhase));
        }
    }
}
