// Deforms of vertices: the vertex kinds against hand-computed positions, the sprite kinds against
// the viewer they must face, from several eyes.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Camera.h"
#include "math/Matrix.h"
#include "raster/VertexBuffer.h"
#include "raster/VertexDeformation.h"
#include "resources/MeshDeforms.h"
#include "resources/VertexDeform.h"

namespace {

const float pi = 3.14159265358979323846f;

Vector positionOf(const VertexBuffer& buffer, int i) { return {buffer.x[i], buffer.y[i], buffer.z[i]}; }

// The buffer holds one array for each component, so a vertex is spread over eight of them here.
// The buffer must carry normals, as a LEVEL one does.
void setVertex(VertexBuffer& buffer, int i, const Vector& p, const Vector& normal, float u = 0, float v = 0)
{
    buffer.x[i] = p.x;
    buffer.y[i] = p.y;
    buffer.z[i] = p.z;
    buffer.nx[i] = normal.x;
    buffer.ny[i] = normal.y;
    buffer.nz[i] = normal.z;
    buffer.u[i] = u;
    buffer.v[i] = v;
}

// The spread is the reciprocal of the divisor: a divisor of 100 gives 0.01, so a vertex with x + y
// + z = 50 runs half a period ahead of one at the origin. The divisor must not be zero.
VertexDeform waveDeform(float divisor, Wave::Function function, float base, float amplitude, float phase,
                        float frequency)
{
    VertexDeform deform;
    deform.kind = VertexDeform::WAVE;
    deform.spread = 1 / divisor;
    deform.wave = {function, base, amplitude, phase, frequency};
    return deform;
}

// The direction is not normalised, so its length scales the motion: a wave value of 2 along (0, 0,
// 10) moves a vertex by 20.
VertexDeform moveDeform(Vector direction, Wave::Function function, float base, float amplitude, float phase,
                        float frequency)
{
    VertexDeform deform;
    deform.kind = VertexDeform::MOVE;
    deform.direction[0] = direction.x;
    deform.direction[1] = direction.y;
    deform.direction[2] = direction.z;
    deform.wave = {function, base, amplitude, phase, frequency};
    return deform;
}

// The vertex is expected to move along its normal by height * sin(s * width + seconds * speed),
// where s is the image coordinate u. With width 2, height 3 and u = pi / 4 at time 0 that is 3 *
// sin(pi / 2) = 3.
VertexDeform bulgeDeform(float width, float height, float speed)
{
    VertexDeform deform;
    deform.kind = VertexDeform::BULGE;
    deform.bulgeWidth = width;
    deform.bulgeHeight = height;
    deform.bulgeSpeed = speed;
    return deform;
}

struct VertexCase {
    const char* what;
    VertexDeform deform;
    Vector position;
    Vector normal;
    float u;
    double seconds;
    Vector expected;
};

const VertexCase vertexCases[] = {
    // x + y + z = 50 shifts the phase by 0.5: 0.25 + 0.5 + 0.5 s * 1 = 1.25, sin(pi / 2) = 1.
    {"wave at its crest", waveDeform(100, Wave::SIN, 3, 2, 0.25f, 1), {10, 20, 20}, {0, 0, 1}, 0, 0.5, {10, 20, 25}},
    // 0.3 + 0.15 s * 2 = 0.6: the square's second half, -1.
    {"wave along another normal", waveDeform(100, Wave::SQUARE, 0, 4, 0, 2), {0, 0, 30}, {1, 0, 0}, 0, 0.15,
     {-4, 0, 30}},
    // The same vertex later in the period: 0.3 + 0.05 * 2 = 0.4, still +1.
    {"wave in the square's first half", waveDeform(100, Wave::SQUARE, 0, 4, 0, 2), {0, 0, 30}, {1, 0, 0}, 0, 0.05,
     {4, 0, 30}},
    // 0.5 s * 0.5 = 0.25 of a sawtooth of amplitude 2: 0.5 times the direction.
    {"move by a sawtooth", moveDeform({1, 2, -3}, Wave::SAWTOOTH, 0, 2, 0, 0.5f), {4, 5, 6}, {0, 0, 1}, 0, 0.5,
     {4.5f, 6, 4.5f}},
    // A triangle at a quarter period is 1: base 1 + 1 = 2 times (0, 0, 10), whatever the time.
    {"move held still", moveDeform({0, 0, 10}, Wave::TRIANGLE, 1, 1, 0.25f, 0), {1, 1, 1}, {1, 0, 0}, 0, 123.0,
     {1, 1, 21}},
    // s * width = pi / 2 at time 0: the full height along the normal.
    {"bulge by the image coordinate", bulgeDeform(2, 3, 1), {1, 1, 1}, {0, 1, 0}, pi / 4, 0.0, {1, 4, 1}},
    // s = 0; 0.5 s * pi = pi / 2.
    {"bulge by the time", bulgeDeform(0, 2, pi), {0, 0, 0}, {0, 0, -1}, 0, 0.5, {0, 0, -2}},
    // sin(pi) = 0: a vertex on a node stays.
    {"bulge at a node", bulgeDeform(1, 5, 0), {7, 8, 9}, {0, 1, 0}, pi, 3.0, {7, 8, 9}},
};

class VertexDeformTest : public ::testing::TestWithParam<VertexCase> {};

TEST_P(VertexDeformTest, MovesTheVertexWhereTheDeformPutsIt)
{
    const VertexCase& c = GetParam();
    VertexBuffer buffer(2, VertexBuffer::LEVEL);
    // Vertex 0 lies outside the range given to deformVertices, which covers vertex 1 alone; it
    // shows whether the deform writes beyond its range.
    setVertex(buffer, 0, {100, 100, 100}, {0, 0, 1});
    setVertex(buffer, 1, c.position, c.normal, c.u);
    deformVertices(c.deform, buffer, 1, 1, c.seconds);
    const Vector moved = positionOf(buffer, 1);
    // The tolerance absorbs the rounding of pi and of the sine: in float, sin(pi) is close to zero
    // but not exactly zero.
    EXPECT_NEAR(moved.x, c.expected.x, 1e-4f) << c.what;
    EXPECT_NEAR(moved.y, c.expected.y, 1e-4f) << c.what;
    EXPECT_NEAR(moved.z, c.expected.z, 1e-4f) << c.what;
    EXPECT_EQ(positionOf(buffer, 0), (Vector{100, 100, 100})) << "a vertex outside the range moved: " << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, VertexDeformTest, ::testing::ValuesIn(vertexCases));

TEST(VertexDeformReachTest, BoundsEveryKindsMotion)
{
    // Negative values check that magnitudes are added: |-3| + |2| = 5, where a signed sum would
    // give -1.
    EXPECT_FLOAT_EQ(waveDeform(64, Wave::SIN, -3, 2, 0, 1).reach(), 5);
    // The wave's bound is multiplied by the direction's length: (1 + 2) * |(0, 3, 4)| = 3 * 5 =
    // 15.
    EXPECT_FLOAT_EQ(moveDeform({0, 3, 4}, Wave::SIN, 1, -2, 0, 1).reach(), 15);
    EXPECT_FLOAT_EQ(bulgeDeform(3, -7, 1).reach(), 7);
    VertexDeform sprite;
    sprite.kind = VertexDeform::AUTOSPRITE;
    EXPECT_EQ(sprite.reach(), 0);
}

struct Eye {
    Vector position;
    Vector angles;  // pitch, roll, heading
};

// The first eye looks straight along +y from behind the quad's front, so the quad has to turn
// round. The others add pitch, roll and heading, and stand above, below and on the front side.
const Eye eyes[] = {
    {{0, -300, 0}, {0, 0, 0}},
    {{250, 40, 90}, {-0.4f, 0, 1.3f}},
    {{-80, 60, 400}, {-1.2f, 0.3f, -2.5f}},
    {{10, 900, -200}, {0.7f, -0.2f, 3.0f}},
};

// The camera is filled in as well as used, so that a caller can take from it the same view matrix
// that the returned view was made from.
DeformView viewFrom(const Eye& eye, Camera& camera)
{
    camera.position = eye.position;
    camera.angles = eye.angles;
    return deformViewOf(camera.viewMatrix(), eye.position);
}

// A 128 by 128 quad standing in the plane y = 0, wound round its front normal +y, its image
// coordinates as a level might give them (sixteen repeats).
struct StandingQuad {
    VertexBuffer buffer{4, VertexBuffer::LEVEL};
    SpriteQuad quad;

    StandingQuad(float width, float height)
    {
        // The corners run bottom left, top left, top right, bottom right. The cross product of the
        // edges from corner 0 to corners 1 and 2 then points along +y.
        const Vector corners[4] = {{-width / 2, 0, -height / 2},
                                   {-width / 2, 0, height / 2},
                                   {width / 2, 0, height / 2},
                                   {width / 2, 0, -height / 2}};
        for (int k = 0; k < 4; ++k) {
            // The centre is away from the origin, so a turn about the origin instead of the quad's
            // centre would show. The image coordinates are taken before this shift.
            setVertex(buffer, k, corners[k] + Vector{40, 20, 60}, {0, 1, 0}, corners[k].x / 8, corners[k].z / 8);
            quad.vertices[k] = k;
        }
        // The corner's length is half the diagonal; divided by the root of two it is half the side
        // of a square with that diagonal. For 128 by 128 it is 64.
        quad.halfSize = length(corners[0]) / std::sqrt(2.0f);
    }
};

TEST(AutospriteTest, TheQuadBecomesASquareFacingTheViewerWithTheImageUpright)
{
    for (const Eye& eye : eyes) {
        // The deform rewrites the buffer in place, so each eye needs a fresh quad.
        StandingQuad standing(128, 128);
        Camera camera;
        const DeformView view = viewFrom(eye, camera);
        turnToViewer(standing.quad, standing.buffer, view);
        const Matrix viewMatrix = camera.viewMatrix();
        const Vector centre = transformPoint(viewMatrix, {40, 20, 60});
        for (int k = 0; k < 4; ++k) {
            // In view space: x right, y forward, z up.
            const Vector corner = transformPoint(viewMatrix, positionOf(standing.buffer, k)) - centre;
            // The quad must be parallel to the view plane, not square to the line from the eye to
            // its centre, so all corners share the centre's depth.
            EXPECT_NEAR(corner.y, 0, 1e-3f) << "corner " << k << " is not in the plane facing the viewer";
            EXPECT_NEAR(std::fabs(corner.x), 64, 1e-3f);
            EXPECT_NEAR(std::fabs(corner.z), 64, 1e-3f);
            // One whole image replaces the sixteen repeats, so the coordinates must be exactly 0
            // or 1.
            EXPECT_EQ(standing.buffer.u[k], corner.x > 0 ? 1.0f : 0.0f) << "the image's right is not on the right";
            EXPECT_EQ(standing.buffer.v[k], corner.z > 0 ? 1.0f : 0.0f) << "the image's top is not at the top";
        }
        // The winding of the quad's triangles keeps its front towards the eye.
        const Vector a = positionOf(standing.buffer, 0);
        const Vector front = cross(positionOf(standing.buffer, 1) - a, positionOf(standing.buffer, 2) - a);
        EXPECT_LT(dot(front, view.forward), 0);
        // The sum vanishes only when the front is exactly opposite to the unit forward vector. The
        // tolerance scales with the cross product's length, about 128 * 128.
        EXPECT_NEAR(length(front) + dot(front, view.forward), 0, length(front) * 1e-4f);
    }
}

TEST(AutospriteTest, ALongQuadTurnsAboutItsAxisToFaceTheEye)
{
    for (const Eye& eye : eyes) {
        StandingQuad standing(16, 128);
        Camera camera;
        const DeformView view = viewFrom(eye, camera);
        Vector before[4];
        for (int k = 0; k < 4; ++k)
            before[k] = positionOf(standing.buffer, k);
        turnAboutLongAxis(standing.quad, standing.buffer, view);
        const Vector centre{40, 20, 60};
        Vector p[4];
        for (int k = 0; k < 4; ++k) {
            p[k] = positionOf(standing.buffer, k);
            // A turn about the vertical axis through the centre: heights and distances stay.
            EXPECT_NEAR(p[k].z, before[k].z, 1e-3f);
            EXPECT_NEAR(length(p[k] - centre), length(before[k] - centre), 1e-3f);
            // The position includes the centre's 40, and 40 / 8 = 5 is taken off again: the left
            // edge at 32 gives 4 - 5 = -1.
            EXPECT_EQ(standing.buffer.u[k], before[k].x / 8 - 5) << "autosprite2 keeps the image coordinates";
        }
        const Vector front = cross(p[1] - p[0], p[2] - p[0]) * (1 / length(cross(p[1] - p[0], p[2] - p[0])));
        Vector toEye = eye.position - centre;
        // A turn about the vertical axis cannot tilt the quad, so only the horizontal direction to
        // the eye can be met. None of the eyes is straight above or below the centre, which keeps
        // the length below from being zero.
        toEye.z = 0;
        toEye = toEye * (1 / length(toEye));
        EXPECT_NEAR(dot(front, toEye), 1, 1e-4f) << "the front does not face the eye";
    }
}

TEST(AutospriteTest, AnEyeOnTheLongAxisLeavesTheQuadAsItIs)
{
    StandingQuad standing(16, 128);
    // Straight above the centre, the eye has no horizontal direction from the axis, so no angle
    // about it is better than another.
    const DeformView above{{40, 20, 500}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    turnAboutLongAxis(standing.quad, standing.buffer, above);
    // Opposite corners are compared exactly, 40 - 8 and 60 - 64 here, because the positions must
    // stay untouched, not merely close.
    EXPECT_EQ(positionOf(standing.buffer, 0), (Vector{32, 20, -4}));
    EXPECT_EQ(positionOf(standing.buffer, 2), (Vector{48, 20, 124}));
}

}  // namespace
