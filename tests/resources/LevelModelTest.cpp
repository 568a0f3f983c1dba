// The pointer list's growth and bounds, and the defaults of meshes and materials.
#include <gtest/gtest.h>

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/RenderContext.h"
#include "resources/Level.h"
#include "resources/PointerArray.h"

namespace {

// Counts its own live instances in a counter that belongs to the test: construction adds one and
// destruction takes one away. The counter is held by reference, so it has to outlive every
// instance.
struct Counted {
    explicit Counted(int& live) : live(live) { ++live; }
    ~Counted() { --live; }
    int& live;
};

TEST(LevelModelTest, PointerArrayGrowsByOneAndKeepsItsElements)
{
    // Declared outside the inner block so that it is still there when the list's destructor runs
    // at the closing brace and destroys the elements.
    int live = 0;
    {
        PointerArray<Counted> list;
        Counted* first = new Counted(live);
        list.append(first);
        list.append(new Counted(live));
        EXPECT_EQ(list.size(), 2);
        // Comparing pointers shows that the second append left the first element as the same
        // object, not a copy of it.
        EXPECT_EQ(list[0], first);
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0) << "the list owns its elements";
}

TEST(LevelModelTest, PointerArrayRejectsIndicesOutsideItsElements)
{
    int live = 0;
    PointerArray<Counted> list;
    // With no elements even 0 is past the end, so both indices have to throw.
    for (int index : {0, -1}) {
        try {
            list[index];
            FAIL() << "index " << index << " of an empty list";
        } catch (const char* message) {
            EXPECT_STREQ(message, "Array index out of bound");
        }
    }
    list.append(new Counted(live));
    // Access through a const reference uses the const operator[], while the loop above went
    // through the non-const list. Both have to check the index.
    const PointerArray<Counted>& constant = list;
    // With one element, 1 is the first index past the end, and 1 << 30 lies far beyond any storage
    // the list has.
    for (int index : {1, -1, 1 << 30}) {
        try {
            constant[index];
            FAIL() << "index " << index;
        } catch (const char* message) {
            EXPECT_STREQ(message, "Array index out of bound");
        }
    }
    EXPECT_NO_THROW(constant[0]);
}

TEST(LevelModelTest, NewLevelIsEmptyAndAddedMeshesBelongToIt)
{
    Level level;
    EXPECT_EQ(level.meshes.size(), 0);
    EXPECT_EQ(level.boundingVolume, nullptr);
    EXPECT_EQ(level.position, (Vector{0, 0, 0}));
    Mesh* mesh = level.addMesh();
    // An assertion that ends the test, because the next line indexes element 0 and would throw on
    // an empty list.
    ASSERT_EQ(level.meshes.size(), 1);
    EXPECT_EQ(level.meshes[0], mesh);
    EXPECT_EQ(mesh->owner, &level);
    EXPECT_EQ(mesh->name.length(), 0);
    EXPECT_EQ(mesh->triangleCount, 0);
    EXPECT_EQ(mesh->triangles, nullptr);
    EXPECT_EQ(mesh->vertexBuffer, nullptr);
    EXPECT_EQ(mesh->boundingSphere, nullptr);
    // With the position at the origin and no turn set, the world matrix has to be the identity.
    Matrix world = level.worldMatrix();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(world.at(row, column), row == column ? 1.0f : 0.0f);
}

TEST(LevelModelTest, MaterialStartsWithItsLightingDefaults)
{
    Material material;
    EXPECT_EQ(material.texture, nullptr);
    EXPECT_EQ(material.name.length(), 0);
    const Colour* colours[] = {&material.ambient, &material.diffuse, &material.specular, &material.emissive};
    // In the order of the colours above: only diffuse starts at 1. Alpha is 1 for all four and is
    // checked apart from this table.
    const float expected[] = {0.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(colours[i]->blue, expected[i]) << "colour " << i;
        EXPECT_EQ(colours[i]->green, expected[i]) << "colour " << i;
        EXPECT_EQ(colours[i]->red, expected[i]) << "colour " << i;
        EXPECT_EQ(colours[i]->alpha, 1.0f) << "colour " << i;
    }
    EXPECT_EQ(material.shininess, 0.0f);
}

// Gives load an empty body, so a test can build a model by hand without a file.
struct PlainModel : Model {
    void load(const char*) override {}
};

TEST(LevelModelTest, ModelDrawNeedsACurrentViewport)
{
    // The viewport is a global shared by all tests in the process, so this test depends on the
    // others leaving it null.
    ASSERT_EQ(app::currentViewport, nullptr);
    PlainModel model;
    model.addMesh();
    try {
        model.draw();
        FAIL() << "drew without a viewport";
    } catch (int code) {
        EXPECT_EQ(code, 0);
    }
}

// Placement of the model and the camera decides whether the sphere's mask reaches the
// render context; the mask left there by an invisible model is the previous one.
struct CullCase {
    const char* what;
    Vector cameraPosition, cameraAngles, modelPosition, modelAngles;
    int mask;  // -2: not visible, nothing stored
};

constexpr float halfTurn = 3.14159265f;

// The sphere has radius 5 and its centre at (0, 50, 0), the near plane is 10 ahead and the camera
// looks along +y until turned. Moving the model by -38 puts the centre at y = 12, so the sphere
// spans 7 to 17 and crosses the near plane. In the third case the turn comes before the move: 50
// becomes -50, then +100 brings it back to 50.
const CullCase cullCases[] = {
    {"in front of the camera", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, PlaneMaskVisible},
    {"turned round behind the camera", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, halfTurn}, -2},
    {"turned round, then moved in front", {0, 0, 0}, {0, 0, 0}, {0, 100, 0}, {0, 0, halfTurn}, PlaneMaskVisible},
    {"moved across the near plane", {0, 0, 0}, {0, 0, 0}, {0, -38, 0}, {0, 0, 0}, PlaneMaskVisible | PlaneMaskNear},
    {"camera moved past it", {0, 100, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, -2},
    {"camera turned away to the right", {0, 0, 0}, {0, 0, halfTurn / 2}, {0, 0, 0}, {0, 0, 0}, -2},
    {"camera turned towards it", {0, 0, 0}, {0, 0, halfTurn / 2}, {50, -50, 0}, {0, 0, 0}, PlaneMaskVisible},
};

TEST(LevelModelTest, ModelDrawStoresTheMaskOfItsVolumeSeenFromTheCamera)
{
    Camera camera;
    camera.frustum.planes[Frustum::Near].d = -10.0f;
    camera.frustum.planes[Frustum::Far].d = 5000.0f;
    camera.setFieldOfView(halfTurn / 2);
    Viewport viewport{nullptr, &camera, 0.0f, 0.0f, 640.0f, 480.0f};
    RenderContext context;
    // Its destructor clears the globals however the test ends, by return or exception. They would
    // otherwise point at dead locals, and the test that expects no viewport would fail if it ran
    // later.
    struct Restore {
        ~Restore()
        {
            app::currentViewport = nullptr;
            app::renderContext = nullptr;
        }
    } restore;
    app::currentViewport = &viewport;
    app::renderContext = &context;

    for (const CullCase& c : cullCases) {
        PlainModel model;
        model.addMesh();  // empty: the pipeline draws nothing of it
        model.boundingVolume = new BoundingSphere({0, 50, 0}, 5);
        model.position = c.modelPosition;
        model.angles = c.modelAngles;
        camera.position = c.cameraPosition;
        camera.angles = c.cameraAngles;
        // The context is shared by all cases. Without this reset an invisible model would show the
        // mask of the case before it.
        context.clipState.planeMask = -2;
        model.draw();
        EXPECT_EQ(context.clipState.planeMask, c.mask) << c.what;
    }
}

}  // namespace
