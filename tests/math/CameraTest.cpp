// Camera frustum from a field of view, view matrix and plane transforms.
#include "math/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Angles are in radians throughout. The expected planes rest on view axes with x to the right, y
// forward and z up, and on normals that point into the frustum.
constexpr float Pi = 3.14159265358979f;

// Compares the four coefficients themselves, so the same plane with a normal of another length or
// the opposite direction fails.
void expectPlane(const Plane& p, float nx, float ny, float nz, float d)
{
    EXPECT_NEAR(p.nx, nx, 1e-6f);
    EXPECT_NEAR(p.ny, ny, 1e-6f);
    EXPECT_NEAR(p.nz, nz, 1e-6f);
    EXPECT_NEAR(p.d, d, 1e-6f);
}

// Changes nothing but the field of view of a default camera, whose near and far planes both have d
// = 0.
Camera cameraOf(float fieldOfView)
{
    Camera camera;
    camera.setFieldOfView(fieldOfView);
    return camera;
}

}  // namespace

// The angle spans the width, and the height is three quarters of it. The top normal is therefore
// (0, 0.75, -1) divided by its length 1.25, which gives 0.6 and -0.8.
TEST(CameraTest, NinetyDegreePlanes)
{
    const Camera camera = cameraOf(Pi / 2);
    const float h = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(camera.tanHalfFieldOfView, 1.0f, 1e-6f);
    const Plane* p = camera.frustum.planes;
    expectPlane(p[Frustum::Near], 0, 1, 0, 0);
    expectPlane(p[Frustum::Far], 0, -1, 0, 0);
    expectPlane(p[Frustum::Left], h, h, 0, 0);
    expectPlane(p[Frustum::Right], -h, h, 0, 0);
    expectPlane(p[Frustum::Top], 0, 0.6f, -0.8f, 0);
    expectPlane(p[Frustum::Bottom], 0, 0.6f, 0.8f, 0);
}

TEST(CameraTest, PlanesFollowTheGeneralFormula)
{
    for (float degrees : {30.0f, 60.0f, 110.0f}) {
        const Camera camera = cameraOf(degrees * Pi / 180);
        // This is the tangent of half the angle, hence 360 instead of 180. The factor 0.5625
        // further down is 0.75 squared, from the length of the top and bottom normals.
        const float t = std::tan(degrees * Pi / 360);
        const float side = std::sqrt(1 + t * t);
        const float vertical = std::sqrt(0.5625f * t * t + 1);
        const Plane* p = camera.frustum.planes;
        expectPlane(p[Frustum::Left], 1 / side, t / side, 0, 0);
        expectPlane(p[Frustum::Right], -1 / side, t / side, 0, 0);
        expectPlane(p[Frustum::Top], 0, 0.75f * t / vertical, -1 / vertical, 0);
        expectPlane(p[Frustum::Bottom], 0, 0.75f * t / vertical, 1 / vertical, 0);
    }
}

// The last point lies on the top plane: 0.6 * 1 - 0.8 * 0.75 = 0. The point (-2, 1, 0) is outside
// the left one by about 0.71.
TEST(CameraTest, PointsAgainstNinetyDegreeFrustum)
{
    const Camera camera = cameraOf(Pi / 2);
    const Plane* p = camera.frustum.planes;
    for (int k : {Frustum::Left, Frustum::Right, Frustum::Top, Frustum::Bottom})
        EXPECT_GT(p[k].evaluate({0, 1, 0}), 0.0f);
    EXPECT_LT(p[Frustum::Left].evaluate({-2, 1, 0}), 0.0f);
    EXPECT_NEAR(p[Frustum::Top].evaluate({0, 1, 0.75f}), 0.0f, 1e-6f);
}

// The field of view may be changed at any time: distances, position and angles set beforehand must
// survive it bit for bit.
TEST(CameraTest, FieldOfViewKeepsNearFarPositionAndAngles)
{
    Camera camera;
    camera.frustum.planes[Frustum::Near].d = -10.0f;
    camera.frustum.planes[Frustum::Far].d = 5000.0f;
    camera.position = {420, -150, 50};
    camera.angles = {0.1f, 0.2f, 0.3f};
    camera.setFieldOfView(Pi / 2);
    EXPECT_EQ(camera.frustum.planes[Frustum::Near].d, -10.0f);
    EXPECT_EQ(camera.frustum.planes[Frustum::Far].d, 5000.0f);
    EXPECT_EQ(camera.position, (Vector{420, -150, 50}));
    EXPECT_EQ(camera.angles, (Vector{0.1f, 0.2f, 0.3f}));
}

TEST(CameraTest, ViewMatrixMovesAndTurnsTheWorld)
{
    Camera camera;
    camera.position = {10, 20, 30};
    camera.angles = {0, 0, Pi / 2};  // heading a quarter turn to the right: forward is world +x
    const Matrix view = camera.viewMatrix();
    const Vector origin = transformPoint(view, camera.position);
    EXPECT_NEAR(length(origin), 0.0f, 1e-5f);
    // This point is 5 units along world +x from the camera, which looks that way, so in view space
    // it lies 5 units straight ahead on y.
    const Vector ahead = transformPoint(view, {15, 20, 30});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.y, 5.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, 0.0f, 1e-5f);
    const Matrix toWorld = inverse(view);
    EXPECT_NEAR(toWorld.at(0, 1), 1.0f, 1e-5f);   // column 1 is the forward axis
    EXPECT_NEAR(toWorld.at(1, 0), -1.0f, 1e-5f);  // column 0 the right axis
}

// The normal is the cross product (p3 - p1) x (p2 - p1), here (3, 0, 0) x (0, 3, 0) = (0, 0, 9),
// and d = -9 * 2. Swapping two points flips the plane's inside, and evaluate gives true distances
// only after normalising.
TEST(CameraTest, PlaneFromPointsIsNotNormalised)
{
    const Plane p = planeFromPoints({0, 0, 2}, {0, 3, 2}, {3, 0, 2});
    expectPlane(p, 0, 0, 9, -18);
}

// Evaluating a world plane at a world point must equal evaluating the view plane at the
// transformed point. transformPlane takes the matrix leading to the plane's new space,
// transformPlaneByInverse the opposite one, which saves an inversion when only the view matrix is
// at hand.
TEST(CameraTest, WorldPlanesGiveTheSameValuesAsViewPlanes)
{
    Camera camera = cameraOf(1.3f);
    camera.frustum.planes[Frustum::Near].d = -10.0f;
    camera.frustum.planes[Frustum::Far].d = 5000.0f;
    camera.position = {420, -150, 50};
    camera.angles = {0.3f, -0.2f, 1.7f};
    const Matrix view = camera.viewMatrix();
    const Matrix toWorld = inverse(view);
    const Vector worldPoints[] = {{400, -100, 60}, {0, 0, 0}, {1000, 200, -40}, {420, -150, 50}};
    for (const Plane& viewPlane : camera.frustum.planes) {
        const Plane worldPlane = transformPlane(toWorld, viewPlane);
        const Plane same = transformPlaneByInverse(view, viewPlane);
        for (const Vector& w : worldPoints) {
            const float expected = viewPlane.evaluate(transformPoint(view, w));
            // The tolerance is wide because d reaches 5000, where neighbouring floats are already
            // about 0.0005 apart.
            EXPECT_NEAR(worldPlane.evaluate(w), expected, 2e-3f);
            EXPECT_NEAR(same.evaluate(w), expected, 2e-3f);
        }
    }
}
