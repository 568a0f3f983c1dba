// Environment-mapped stages: the reflection coordinates of a point (a table worked out by
// hand), their carrying through the clipper, and the passes that draw with them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RasterTestRig.h"
#include "raster/EnvironmentMapping.h"
#include "raster/RenderContext.h"
#include "raster/SurfacePasses.h"
#include "raster/VertexBuffer.h"
#include "resources/MeshTriangle.h"
#include "resources/ShaderDefinition.h"
#include "resources/ShaderParser.h"

namespace {

// Follows reflection coordinates from their calculation to the triangles drawn with them. A table
// checks the formula for single points. ReflectedCornersTest then clips a triangle and checks that
// each remaining corner gets coordinates blended from those of the three original corners.
// GeneratedCoordinatesTest hands such coordinates to the rasterizer and checks which stages use
// them, including a pass that is held back until the frame is finished.
TEST(EnvironmentMapping, ReflectionCoordinatesOfAPoint)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float half = 0.5f, root = 0.70710678f;
    struct Case {
        const char* what;
        Vector position, normal, eye;
        float u, v;
    };
    // The view direction d is mirrored about the unit normal n as r = 2(n.d)n - d, and u = 0.5 +
    // 0.5 r.y, v = 0.5 + 0.5 r.z. For the second case d = (0.707, 0.707, 0) gives r = (0.707,
    // -0.707, 0), so u = 0.5 - 0.354 = 0.146 and v = 0.5. Where no direction can be formed, the
    // answer is the middle of the image.
    const Case cases[] = {
        {"seen along the normal", {0, 0, 0}, {1, 0, 0}, {10, 0, 0}, half, half},
        {"from 45 degrees across", {0, 0, 0}, {1, 0, 0}, {10, 10, 0}, half - half * root, half},
        {"a floor from above", {0, 0, 0}, {0, 0, 1}, {0, 0, 10}, half, 1.0f},
        {"a floor from 45 degrees", {0, 0, 0}, {0, 0, 1}, {10, 0, 10}, half, half + half * root},
        {"a grazing view", {0, 0, 0}, {1, 0, 0}, {0, 10, 0}, 0.0f, half},
        {"away from the origin, a normal of length 5", {3, 4, 5}, {0, 0, 5}, {3, 4, 15}, half, 1.0f},
        {"a normal of no length", {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, half, half},
        {"the eye on the point", {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, half, half},
        {"a normal that is not a number", {0, 0, 0}, {nan, 0, 1}, {1, 2, 3}, half, half},
    };
    for (const Case& c : cases) {
        float uv[2];
        reflectionCoordinates(c.position, c.normal, c.eye, uv);
        EXPECT_NEAR(uv[0], c.u, 1e-5) << c.what;
        EXPECT_NEAR(uv[1], c.v, 1e-5) << c.what;
    }
}

// A triangle of the level store, facing +x, whose clip-space corners (w = 1) have its
// corner 0 beyond the left plane.
class ReflectedCornersTest : public testing::Test {
protected:
    void SetUp() override
    {
        const float positions[3][3] = {{0, -50, -40}, {0, 60, -10}, {0, 0, 70}};
        for (int i = 0; i < 3; ++i) {
            level.x[i] = positions[i][0];
            level.y[i] = positions[i][1];
            level.z[i] = positions[i][2];
            level.nx[i] = 1.0f;
            // The normals tilt by a different amount at each corner, so the corners' reflections
            // differ by more than their positions do.
            level.ny[i] = 0.1f * float(i);
            level.nz[i] = 0.0f;
            triangle.vertexIndices[i] = i;
        }
        // The clip-space corners are not projected from the positions above; the two sets are tied
        // together by corner index alone. x = -0.5 puts a outside the left plane, x >= 0.
        a = screenVertex(-0.5f, 0.2f, 0.5f, 1.0f);
        b = screenVertex(0.6f, 0.3f, 0.5f, 1.0f);
        c = screenVertex(0.4f, 0.9f, 0.5f, 1.0f);
        material.environmentMapped = true;
    }

    VertexBuffer level{3, VertexBuffer::LEVEL};
    MeshTriangle triangle;
    ScreenVertex a{}, b{}, c{};
    Material material;
    RenderContext context;
    const Vector eye{100, 20, 5};
};

TEST_F(ReflectedCornersTest, EveryClippedCornerGetsTheCoordinatesOfItsPlaceOnTheTriangle)
{
    context.clipState.planeMask = CLIP_LEFT;
    // Clipping comes first: coordinatesFor gets the context with the clipped polygon in it, and
    // the unclipped a, b and c to place its corners on the triangle.
    const ScreenVertex* polygon = context.clipState.clip(a, b, c);
    const int count = context.clipState.count;
    ASSERT_EQ(count, 4) << "the corner beyond the left plane is cut off";
    const float* uv = context.reflected.coordinatesFor(context, &material, level, triangle, eye, a, b, c);
    ASSERT_NE(uv, nullptr);

    // The reflections at the three original corners, which the expected values are blended from.
    float corner[3][2];
    for (int k = 0; k < 3; ++k)
        reflectionCoordinates({level.x[k], level.y[k], level.z[k]}, {level.nx[k], level.ny[k], level.nz[k]}, eye,
                              corner[k]);
    // With w = 1 the corners' places are barycentric in clip-space x and y.
    const double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
    for (int i = 0; i < count; ++i) {
        const ScreenVertex& p = polygon[i];
        // Each weight is a signed area divided by the whole triangle's. The cut on edge a-b lies
        // at x = 0, which is 0.5 / 1.1 = 0.455 of the way, so its weights are 0.545, 0.455 and 0.
        const double wb = ((double(p.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(p.y) - a.y)) / area;
        const double wc = ((double(b.x) - a.x) * (double(p.y) - a.y) - (double(p.x) - a.x) * (double(b.y) - a.y)) / area;
        const double weights[3] = {1 - wb - wc, wb, wc};
        for (int j = 0; j < 2; ++j) {
            double expected = 0;
            for (int k = 0; k < 3; ++k)
                expected += weights[k] * corner[k][j];
            // A cut corner gets a linear blend of the corners' coordinates, not a reflection
            // calculated anew at the cut.
            EXPECT_NEAR(uv[2 * i + j], expected, 1e-5) << "corner " << i << " coordinate " << j;
        }
    }
    EXPECT_EQ(polygon[0].u, 0.0f) << "the drawn polygon keeps its own coordinates";
}

TEST_F(ReflectedCornersTest, NoneForAMaterialWithoutReflectionsOrAStoreWithoutNormals)
{
    context.clipState.clip(a, b, c);
    material.environmentMapped = false;
    EXPECT_EQ(context.reflected.coordinatesFor(context, &material, level, triangle, eye, a, b, c), nullptr);
    EXPECT_EQ(context.reflected.coordinatesFor(context, nullptr, level, triangle, eye, a, b, c), nullptr);
    // Switched back on, so that the store's kind is the only reason left for the null result.
    material.environmentMapped = true;
    VertexBuffer clipShaped(3, VertexBuffer::CLIP_SPACE);
    EXPECT_EQ(context.reflected.coordinatesFor(context, &material, clipShaped, triangle, eye, a, b, c), nullptr);
}

// Passes of stages whose coordinates are made: the reflection's from the rasterizer's
// coordinates (moved by the stage's motion), the lightmap's from the corners' s, t.
class GeneratedCoordinatesTest : public testing::Test {
protected:
    void SetUp() override { rig.rasterizer.providedStateBits = Rasterizer::STATE_KEY_COUNT - 1; }

    // Parses the script and makes stage 0 the drawn stage. layers names the further stages by
    // index, each of which gets a texture of its own, so a test must list every stage it wants
    // drawn after the first.
    void useShader(const std::string& script, std::vector<int> layers)
    {
        std::vector<ShaderDefinition> parsed = parseShaderScript(script.data(), script.size(), "t.shader");
        ASSERT_EQ(parsed.size(), 1u);
        rig.material.shader = std::make_shared<ShaderDefinition>(parsed[0]);
        rig.material.drawnStage = 0;
        rig.material.looks = readStageLooks(*rig.material.shader);
        for (int stage : layers)
            rig.material.layers.push_back({stage, std::make_unique<Texture>(Bitmap(32, 8, 8)), {}});
    }

    void draw(const float* reflection)
    {
        // Two floats for each corner of the polygon, or null for none. The pointer is set only for
        // the length of the draw, so nothing carries over into the next one.
        rig.rasterizer.environmentCoordinates = reflection;
        drawSurface(rig.rasterizer, polygon, 3, 100);
        rig.rasterizer.environmentCoordinates = nullptr;
    }

    RasterTestRig rig;
    // u, v, s and t differ at each corner, so a stage that takes the wrong pair shows up in
    // cornerU.
    const ScreenVertex polygon[3] = {screenVertex(10, 10, 0.5f, 1, 0.1f, 0.2f, 0.7f, 0.8f),
                                     screenVertex(10, 50, 0.5f, 1, 0.3f, 0.4f, 0.6f, 0.5f),
                                     screenVertex(50, 10, 0.5f, 1, 0.9f, 0.6f, 0.2f, 0.1f)};
    const float reflection[6] = {0.25f, 0.5f, 0.75f, 0.125f, 0.5f, 1.0f};
};

TEST_F(GeneratedCoordinatesTest, LayersTakeTheReflectionsOrTheLightmapsCoordinates)
{
    useShader("s { { map a.tga } { map env.tga\ntcGen environment\nblendFunc add\ntcMod scale 2 1 }"
              " { map b.tga\ntcGen lightmap\nblendFunc filter } }",
              {1, 2});
    // The motion is set by hand to match the script's scale of 2 in u; the reflection's u of 0.25,
    // 0.75 and 0.5 should arrive as 0.5, 1.5 and 1.
    rig.material.layers[0].motion.moving = true;
    rig.material.layers[0].motion.matrix[0] = 2.0f;
    draw(reflection);
    ASSERT_EQ(rig.triangles.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(rig.triangles[0].cornerU[k], polygon[k].u) << "the first stage's own coordinates";
        EXPECT_FLOAT_EQ(rig.triangles[1].cornerU[k], 2.0f * reflection[2 * k]) << "the reflection's, scaled";
        EXPECT_FLOAT_EQ(rig.triangles[2].cornerU[k], polygon[k].s) << "the lightmap's";
    }

    // Without reflection coordinates the stage is drawn with the surface's, moved as a layer's.
    draw(nullptr);
    // The second draw adds three triangles after the first three, so index 4 is the environment
    // stage again. Its first corner now gets 2 * 0.1 = 0.2.
    ASSERT_EQ(rig.triangles.size(), 6u);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(rig.triangles[4].cornerU[k], 2.0f * polygon[k].u);
}

TEST_F(GeneratedCoordinatesTest, ABlendedReflectionKeptForTheEndOfTheFrameKeepsItsCoordinates)
{
    useShader("s { { map env.tga\ntcGen environment\nblendFunc add } }", {});
    draw(reflection);
    EXPECT_TRUE(rig.triangles.empty()) << "kept until the opaque surfaces are drawn";
    float other[6] = {9, 9, 9, 9, 9, 9};
    rig.rasterizer.environmentCoordinates = other;
    rig.rasterizer.finishFrame();
    ASSERT_EQ(rig.triangles.size(), 1u);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(rig.triangles[0].cornerU[k], reflection[2 * k]);
    // Finishing the frame leaves the pointer null and does not restore the one set before, so a
    // caller has to set it again for later draws.
    EXPECT_EQ(rig.rasterizer.environmentCoordinates, nullptr);
}

}  // namespace
