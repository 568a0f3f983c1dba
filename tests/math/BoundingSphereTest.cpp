// Bounding spheres: construction from vertices, plane tests and plane masks.
#include "math/BoundingVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A field of view of Pi / 2 makes the side planes easy to check by hand: the frustum is bounded by
// |x| = y and |z| = 0.75y, with y pointing forward.
constexpr float Pi = 3.14159265358979f;

// The near and far distances are set directly, as setFieldOfView leaves them alone. Inside means y
// - 10 >= 0 for the near plane and 5000 - y >= 0 for the far one.
Frustum viewFrustum()
{
    Camera camera;
    camera.frustum.planes[Frustum::Near].d = -10.0f;
    camera.frustum.planes[Frustum::Far].d = 5000.0f;
    camera.setFieldOfView(Pi / 2);
    return camera.frustum;
}

// A vertex buffer reduced to a count and three coordinate arrays, which is all that
// fromVertexBuffer needs from the type it is given.
struct Store {
    int count;
    const float* x;
    const float* y;
    const float* z;
};

}  // namespace

// Zero means out of sight; otherwise the visible bit is joined by one bit for each plane the
// sphere crosses or touches. With centre (0, 6, 0) and radius 4, the near distance is exactly -4
// and still counts. Top and bottom lie at 0.6 * 6 = 3.6 and are crossed, while left and right at
// 4.24 are not.
TEST(BoundingSphereTest, PlaneMaskCases)
{
    const Frustum frustum = viewFrustum();
    struct Case {
        const char* name;
        Vector centre;
        float radius;
        int mask;
    };
    const Case cases[] = {
        {"in front of the near plane", {0, 5, 0}, 4, 0},
        // Around the eye: every plane but the far one may be crossed.
        {"reaching over the near plane", {0, 5, 0}, 6, 127 & ~PlaneMaskFar},
        {"well inside", {0, 100, 0}, 10, PlaneMaskVisible},
        {"crossing every plane", {0, 100, 0}, 1e6f, 127},
        {"left of the frustum", {-300, 100, 0}, 10, 0},
        {"over the right plane", {100, 100, 0}, 10, PlaneMaskVisible | PlaneMaskRight},
        {"over top and left", {-100, 100, 75}, 5, PlaneMaskVisible | PlaneMaskTop | PlaneMaskLeft},
        {"beyond far", {0, 6000, 0}, 10, 0},
        {"over the bottom plane", {0, 100, -75}, 5, PlaneMaskVisible | PlaneMaskBottom},
        {"touching near from inside", {0, 14, 0}, 4, PlaneMaskVisible | PlaneMaskNear},
        {"touching near from outside", {0, 6, 0}, 4, PlaneMaskVisible | PlaneMaskNear | PlaneMaskTop | PlaneMaskBottom},
        {"over far", {0, 4995, 0}, 10, PlaneMaskVisible | PlaneMaskFar},
    };
    for (const Case& c : cases) {
        const BoundingSphere sphere(c.centre, c.radius);
        EXPECT_EQ(sphere.planeMask(frustum), c.mask) << c.name;
        // isVisible has to agree with the mask in every case, so code may use either to skip an
        // object.
        EXPECT_EQ(sphere.isVisible(frustum), c.mask != 0) << c.name;
    }
}

// A sphere that just touches the plane is in none of the three states, as z = 1 with radius 1
// shows. Callers cannot infer one state from the other two being false, and planeMask differs by
// counting a touch as a crossing.
TEST(BoundingSphereTest, PlaneTestsAreStrict)
{
    const Plane plane = {0, 0, 1, 0};  // z >= 0 is inside
    struct Case {
        float z, radius;
        bool intersects, inFront, behind;
    };
    const Case cases[] = {
        {0, 0, false, false, false}, {0, 1, true, false, false},   {2, 1, false, true, false},
        {1, 1, false, false, false}, {-1, 1, false, false, false}, {-2, 1, false, false, true},
    };
    for (const Case& c : cases) {
        const BoundingSphere sphere({5, 5, c.z}, c.radius);
        EXPECT_EQ(sphere.intersects(plane), c.intersects) << c.z << " " << c.radius;
        EXPECT_EQ(sphere.inFront(plane), c.inFront) << c.z << " " << c.radius;
        EXPECT_EQ(sphere.behind(plane), c.behind) << c.z << " " << c.radius;
    }
}

// Comparisons with NaN are false, so no plane can rule the sphere out. It stays visible with all
// bits set, while the three strict tests each answer false.
TEST(BoundingSphereTest, NotANumberIsVisibleButNeverInFront)
{
    const BoundingSphere sphere({std::nanf(""), 0, 0}, 1);
    const Plane plane = {1, 0, 0, 0};
    EXPECT_TRUE(sphere.isVisible(viewFrustum()));
    EXPECT_FALSE(sphere.inFront(plane));
    EXPECT_FALSE(sphere.intersects(plane));
    EXPECT_FALSE(sphere.behind(plane));
    EXPECT_EQ(sphere.planeMask(viewFrustum()), 127);
}

// The mean is (4/4, 2/4, 6/4). The farthest vertex is (0, 0, 6), at squared distance 1 + 0.25 +
// 4.5 * 4.5.
TEST(BoundingSphereTest, FromVerticesTakesMeanAndFarthestVertex)
{
    const std::vector<float> x = {0, 4, 0, 0}, y = {0, 0, 2, 0}, z = {0, 0, 0, 6};
    const BoundingSphere sphere = BoundingSphere::fromVertices(x.data(), y.data(), z.data(), 4);
    EXPECT_EQ(sphere.centre, (Vector{1, 0.5f, 1.5f}));
    EXPECT_NEAR(sphere.radius, std::sqrt(1 + 0.25f + 20.25f), 1e-5f);

    const Store store = {4, x.data(), y.data(), z.data()};
    const BoundingSphere same = BoundingSphere::fromVertexBuffer(&store);
    // Compared exactly, since both ways run over the same arrays and must give identical floats.
    EXPECT_EQ(same.centre, sphere.centre);
    EXPECT_EQ(same.radius, sphere.radius);
}

TEST(BoundingSphereTest, SingleVertexGivesRadiusZero)
{
    const float x = 3, y = -2, z = 7;
    const BoundingSphere sphere = BoundingSphere::fromVertices(&x, &y, &z, 1);
    EXPECT_EQ(sphere.centre, (Vector{3, -2, 7}));
    EXPECT_EQ(sphere.radius, 0.0f);
}

// Absent input is reported by throwing an int. A vertex count of zero throws as well, so no mean
// over nothing is ever returned.
TEST(BoundingSphereTest, MissingVertexBufferThrowsZero)
{
    const Store* none = nullptr;
    try {
        BoundingSphere::fromVertexBuffer(none);
        FAIL() << "nothing thrown";
    } catch (int code) {
        EXPECT_EQ(code, 0);
    }
    EXPECT_THROW(BoundingSphere::fromVertices(nullptr, nullptr, nullptr, 0), int);
}
