// Surfaces drawn as passes: the modes and image of each pass, layers left out where the
// scanline source lacks their state, blended surfaces kept for the end of the frame and drawn
// in order, stage colours, and the frame's counts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RasterTestRig.h"
#include "raster/RenderStatistics.h"
#include "raster/ScanlineVariables.h"
#include "raster/SurfacePasses.h"
#include "resources/Model.h"
#include "resources/ShaderDefinition.h"
#include "resources/ShaderParser.h"
#include "resources/StageLook.h"

namespace {

// Each test turns a shader script into a material, sends triangles through drawSurface and
// compares what the rig recorded: state keys, textures, corners and spans. An opaque surface is
// recorded during the call, while a blended one stays in blendedSurfaces until finishFrame, so
// those tests read the records after it. The recorded triangles pile up within a test, which is
// why the expected sizes and indices grow from one draw to the next. The counts and the stage
// colour are read from the globals renderStatistics and scanlineVariables, which outlive a
// fixture.
constexpr int EVERY_STATE = Rasterizer::STATE_KEY_COUNT - 1;
// A state key packs its modes in bit fields: addressing from bit 2, shading from bit 4, the alpha
// test from bit 8, the blend from bit 10, then one bit each for depth writing off and the equal
// depth test. A zero in the last two means depth is written and tested as less.
constexpr int ADD_KEY = Rasterizer::ADD << 10;
constexpr int DEPTH_WRITE_OFF_KEY = 1 << 13;
constexpr int DEPTH_EQUAL_KEY = 1 << 14;
constexpr int LIGHTMAP_KEY = Rasterizer::LIGHTMAP << 4;
constexpr int FLAT_KEY = Rasterizer::FLAT << 4;

// The pass modes of a key, without filter, addressing, shading and precision.
int passBits(int key) { return key & ~0xFF; }
// Two bits wide, so the mask is 3: a key of 0x24 gives shading 2 and addressing 1.
int shadingOf(int key) { return (key >> 4) & 3; }
int addressingOf(int key) { return (key >> 2) & 3; }

// A counter-clockwise triangle of 800 pixels whose left corner is at x.
std::vector<ScreenVertex> triangleAt(float x)
{
    // The corners run down the left side and then to the upper right, with y growing downwards,
    // and enclose 40 * 40 / 2 = 800 pixels. Exchanging the last two reverses the winding, which is
    // how the tests below get a back side.
    return {screenVertex(x, 10), screenVertex(x, 50), screenVertex(x + 40, 10)};
}

class SurfacePassesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The counters are global, so without the reset a test would also see the passes and
        // pixels of the tests run before it.
        renderStatistics.reset();
        // With every state bit provided no layer or mode is dropped for want of a routine; a test
        // about missing routines narrows this itself.
        rig.rasterizer.providedStateBits = EVERY_STATE;
    }

    // The rig's material with the shader of the script, drawn with the texture of stage drawn;
    // the stages in layers get images of their own.
    void useShader(Material& material, const std::string& script, int drawn, std::vector<int> layers = {})
    {
        // A failed assertion here leaves the helper and not the calling test, which then goes on
        // with the material as it was.
        std::vector<ShaderDefinition> parsed = parseShaderScript(script.data(), script.size(), "t.shader");
        ASSERT_EQ(parsed.size(), 1u);
        material.shader = std::make_shared<ShaderDefinition>(parsed[0]);
        material.drawnStage = drawn;
        // The looks are read from the material's own copy of the shader, so the shader has to be
        // set first. Layers are appended and not replaced: a test that gives one material a second
        // script clears or trims the old layers before.
        material.looks = readStageLooks(*material.shader);
        for (int stage : layers)
            material.layers.push_back({stage, std::make_unique<Texture>(Bitmap(32, 8, 8)), {}});
    }

    // Draws with whatever material is bound to the rasterizer at the time. The polygon is gone
    // when this returns, so a surface kept for the end of the frame cannot lean on the caller's
    // vertices.
    void draw(float x, float distance)
    {
        const std::vector<ScreenVertex> polygon = triangleAt(x);
        drawSurface(rig.rasterizer, polygon.data(), 3, distance);
    }

    RasterTestRig rig;
};

TEST_F(SurfacePassesTest, ALightmappedSurfaceWithAGlowDrawsTwoPassesOverTheSameTriangle)
{
    // Three stages become two passes: stage 1 is the drawn one and takes the lightmap stage before
    // it into its own pass, and stage 2 follows as a layer.
    useShader(rig.material,
              "s { { map $lightmap } { map base.tga\nblendfunc filter } { map glow.tga\nblendfunc add } }", 1, {2});
    rig.rasterizer.shading = Rasterizer::LIGHTMAP;
    draw(10, 100);

    ASSERT_EQ(rig.triangles.size(), 2u);
    EXPECT_EQ(passBits(rig.triangles[0].key), 0) << "the lightmap and the filter stage are one opaque pass";
    EXPECT_EQ(shadingOf(rig.triangles[0].key), Rasterizer::LIGHTMAP);
    EXPECT_EQ(rig.triangles[0].texture, rig.material.texture);
    // The first pass has already written the depth of these pixels, so the layer tests for equal
    // depth and writes none. With the less test it would fail against its own surface.
    EXPECT_EQ(passBits(rig.triangles[1].key), ADD_KEY | DEPTH_WRITE_OFF_KEY | DEPTH_EQUAL_KEY);
    EXPECT_EQ(shadingOf(rig.triangles[1].key), Rasterizer::NONE);
    EXPECT_EQ(rig.triangles[1].texture, rig.material.layers[0].texture.get());
    EXPECT_EQ(renderStatistics.passCount, 2);
    // The opaque pass is not part of this count: one layer over the 800 pixel triangle gives 800,
    // where counting both passes would give 1600.
    EXPECT_FLOAT_EQ(renderStatistics.blendedPixels, 800.0f);
    EXPECT_EQ(renderStatistics.stateCount, 2);

    // Back to the base state for whatever is drawn next.
    const Rasterizer& r = rig.rasterizer;
    // Drawing the layer changed the blend, both depth modes, the texture and the shading. Any of
    // them left over would show in the next surface, which sets out from the state it finds.
    EXPECT_EQ(r.blend, Rasterizer::OPAQUE);
    EXPECT_TRUE(r.depthWrite);
    EXPECT_EQ(r.depthTest, Rasterizer::DEPTH_LESS);
    EXPECT_EQ(r.passTexture, nullptr);
    EXPECT_EQ(r.shading, Rasterizer::LIGHTMAP);
}

TEST_F(SurfacePassesTest, WithoutRoutinesForTheirStateLayersAreLeftOutAndTheFirstPassIsDrawnAsBefore)
{
    // Just the base state is on offer, so the alpha test of the first stage vanishes from its key
    // while the stage is still drawn. The count of stages left out covers the dropped glow layer
    // alone.
    rig.rasterizer.providedStateBits = Rasterizer::BASE_STATE_BITS;
    useShader(rig.material, "s { { map base.tga\nalphaFunc GE128\ndepthWrite } { map glow.tga\nblendfunc add } }", 0,
              {1});
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 1u);
    EXPECT_EQ(passBits(rig.triangles[0].key), 0);
    EXPECT_EQ(renderStatistics.stagesLeftOut, 1);

    // A surface whose only stage blends is drawn at once, opaque and from its front only, as
    // it was.
    Material flame;
    flame.texture = new Texture(Bitmap(32, 8, 8));
    useShader(flame, "f { cull none\n{ map flame.tga\nblendfunc add } }", 0);
    rig.rasterizer.material = &flame;
    draw(60, 100);
    ASSERT_EQ(rig.triangles.size(), 2u);
    EXPECT_EQ(passBits(rig.triangles[1].key), 0);
    // Nothing may wait for the end of the frame here: without a blend routine the surface counts
    // as opaque and takes its place among the others at once.
    EXPECT_EQ(rig.rasterizer.blendedSurfaces.keptCount(), 0);
    const std::vector<ScreenVertex> front = triangleAt(60);
    // The shader says cull none, yet with the base state this reversed triangle adds no record, so
    // the size stays at 2.
    const ScreenVertex back[3] = {front[0], front[2], front[1]};
    drawSurface(rig.rasterizer, back, 3, 100);
    EXPECT_EQ(rig.triangles.size(), 2u) << "its back side is not drawn";
}

TEST_F(SurfacePassesTest, AnAlphaTestedLayerOverAnAlphaTestedPassKeepsBothTests)
{
    // Where the first test rejects a pixel no depth is written, so the layer's equal depth test
    // fails there too. That carries the first stage's holes over to the layer, and the layer's own
    // GT0 test in its key cuts out further ones.
    useShader(rig.material,
              "s { { map a.tga\nalphaFunc GE128\ndepthWrite } { map b.tga\nalphaFunc GT0\nblendFunc blend } }", 0, {1});
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 2u);
    EXPECT_EQ(passBits(rig.triangles[0].key), Rasterizer::ALPHA_GE128 << 8) << "in the opaque order, writing depth";
    EXPECT_EQ(passBits(rig.triangles[1].key),
              (Rasterizer::ALPHA_GT0 << 8) | (Rasterizer::ALPHA_BLEND << 10) | DEPTH_WRITE_OFF_KEY | DEPTH_EQUAL_KEY);
}

TEST_F(SurfacePassesTest, ALayerMovesByItsOwnMotionNotByTheFirstStages)
{
    useShader(rig.material, "s { { map a.tga } { map b.tga\nblendfunc add } }", 0, {1});
    // The first stage scrolls u by 0.5 and halves v; the layer doubles u.
    rig.material.motion = {true, {1, 0, 0.5f, 0, 0.5f, 0}, 0, 0};
    rig.material.layers[0].motion = {true, {2, 0, 0, 0, 1, 0}, 0, 0};
    std::vector<ScreenVertex> polygon = triangleAt(10);
    const float original[3] = {0.0f, 1.0f, 0.25f};
    for (int i = 0; i < 3; ++i) {
        polygon[std::size_t(i)].u = original[i] + 0.5f;
        polygon[std::size_t(i)].v = 0.5f * original[i];
    }
    // For the corner with u = 1 the polygon holds 1.5. The first pass keeps 1.5, while the layer
    // goes back to 1 and doubles it to 2; doubling the moved value would give 3.
    drawSurface(rig.rasterizer, polygon.data(), 3, 1);
    ASSERT_EQ(rig.triangles.size(), 2u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(rig.triangles[0].cornerU[i], original[i] + 0.5f) << i;
        EXPECT_FLOAT_EQ(rig.triangles[1].cornerU[i], 2.0f * original[i]) << i;
    }

    // A layer that does not move keeps the coordinates the stage had before the first moved them.
    rig.material.layers[0].motion = {};
    drawSurface(rig.rasterizer, polygon.data(), 3, 1);
    ASSERT_EQ(rig.triangles.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(rig.triangles[3].cornerU[i], original[i]) << i;
}

class PlannedModel : public Model {
public:
    // Nothing is loaded, so a test can fill the list of materials by hand.
    void load(const char*) override {}
};

// A model's materials are planned once for the frame; a bound plan is drawn only while it is
// the plan of the material drawn, at the time and state it was made for.
TEST_F(SurfacePassesTest, ABoundPlanServesOnlyItsMaterialAtItsTime)
{
    PlannedModel model;
    for (const char* script : {"c { { map a.tga\nrgbGen wave square 0.25 0.5 0 1 } }", "s { { map a.tga } }"}) {
        Material* material = new Material;
        material->texture = new Texture(Bitmap(32, 8, 8));
        useShader(*material, script, 0);
        model.materials.append(material);
    }
    Rasterizer& r = rig.rasterizer;
    // The wave has base 0.25, amplitude 0.5 and one cycle a second. At 0.6 seconds it is in its
    // low half, where 0.25 - 0.5 is held at 0, and this plan is made with that colour.
    r.surfaceSeconds = 0.6;
    r.materialPlans.make(model, r.providedStateBits, r.surfaceSeconds);
    // The model has materials 0 and 1, so index 2 lies past its end. A model no plans were made
    // for gets null as well, even for an index that is valid in the planned one.
    EXPECT_EQ(r.materialPlans.of(&model, 2), nullptr);
    const PlannedModel other;
    EXPECT_EQ(r.materialPlans.of(&other, 0), nullptr);
    const SurfacePlan* coloured = r.materialPlans.of(&model, 0);
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(coloured->material, model.materials[0]);
    EXPECT_EQ(coloured->passes[0].colour[1], 0.0f) << "the square wave's low half";

    struct Case {
        int material;
        double seconds;
        int shading;
        float green;
    };
    // The first case fits the bound plan. The second has the same material at 0.1 seconds, where
    // using the plan would give green 0 instead of 0.25 + 0.5 = 0.75. The third draws the plain
    // material, and flat shading would show that the other material's plan was used.
    const Case cases[] = {{0, 0.6, Rasterizer::FLAT, 0.0f}, {0, 0.1, Rasterizer::FLAT, 0.75f}, {1, 0.6, 0, 0}};
    for (const Case& c : cases) {
        r.material = model.materials[c.material];
        // The plan of material 0 stays bound in every case, also where it no longer fits;
        // drawSurface has to notice the mismatch and work from the material itself.
        r.boundPlan = coloured;
        r.surfaceSeconds = c.seconds;
        const std::size_t before = rig.triangles.size();
        draw(10, 100);
        ASSERT_EQ(rig.triangles.size(), before + 1) << c.material << " at " << c.seconds;
        EXPECT_EQ(shadingOf(rig.triangles.back().key), c.shading) << c.material << " at " << c.seconds;
        float colour[4];
        std::memcpy(colour, scanlineVariables.c, sizeof colour);
        // The plain material has no stage colour, so the values in c say nothing about its pass
        // and are not compared.
        if (c.shading == Rasterizer::FLAT) {
            EXPECT_FLOAT_EQ(colour[1], c.green) << c.seconds;
        }
    }
}

TEST_F(SurfacePassesTest, AClampMapStagesPassIsDrawnWithClampAddressingAndTheOthersWithTheChosenOne)
{
    useShader(rig.material,
              "s { { clampMap a.tga } { map b.tga\nblendfunc add } { clampmap c.tga\nblendfunc add } }", 0, {1, 2});
    for (int chosen : {Rasterizer::WRAP, Rasterizer::MIRROR, Rasterizer::CLAMP}) {
        // Clearing the records makes the three passes of each round start again at index 0.
        rig.triangles.clear();
        rig.rasterizer.addressing = chosen;
        draw(10, 100);
        ASSERT_EQ(rig.triangles.size(), 3u);
        // A clamped stage overrides the chosen addressing for its own pass alone. With MIRROR
        // chosen the passes must read CLAMP, MIRROR, CLAMP, so the middle one also shows that the
        // override of the first is undone before it.
        const int expected[3] = {Rasterizer::CLAMP, chosen, Rasterizer::CLAMP};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(addressingOf(rig.triangles[std::size_t(i)].key), expected[i]) << "pass " << i << ", chosen " << chosen;
        EXPECT_EQ(rig.rasterizer.addressing, chosen) << "the user's choice stays for what is drawn next";
    }
}

TEST_F(SurfacePassesTest, BlendedSurfacesComeAfterTheOpaqueOnesBySortThenFarToNear)
{
    Material near, far, sorted;
    for (Material* m : {&near, &far, &sorted})
        m->texture = new Texture(Bitmap(32, 8, 8));
    useShader(near, "n { { map a.tga\nblendfunc add } }", 0);
    useShader(far, "f { { map a.tga\nblendfunc gl_one gl_one_minus_src_alpha } { map b.tga\nblendfunc add } }", 0, {1});
    // Sort outweighs distance: this surface is the nearest at 5 and would come last by distance
    // alone, but its sort of 8 puts it ahead of the two that name none.
    useShader(sorted, "s { sort 8\n{ map a.tga\nblendfunc blend } }", 0);

    Rasterizer& r = rig.rasterizer;
    r.material = &near;
    draw(10, 10);
    r.material = &far;
    draw(60, 50);
    r.material = &sorted;
    draw(110, 5);
    EXPECT_TRUE(rig.triangles.empty());
    EXPECT_EQ(r.blendedSurfaces.keptCount(), 3);
    r.material = &rig.material;
    // Although it is submitted last and is the farthest, the opaque surface is recorded first, at
    // index 0. The blended ones therefore start at index 1.
    draw(0, 1000);
    ASSERT_EQ(rig.triangles.size(), 1u) << "the opaque surface at once";

    r.finishFrame();
    ASSERT_EQ(rig.triangles.size(), 5u);
    // The left corners identify the surfaces: 110 is the sorted one, 60 appears twice for the two
    // passes of the far one, which stay together, and 10 is the near one.
    const int order[] = {110, 60, 60, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.triangles[std::size_t(i) + 1].cornerX[0], order[i]) << i;
    EXPECT_EQ(passBits(rig.triangles[2].key), (Rasterizer::PREMULTIPLIED << 10) | DEPTH_WRITE_OFF_KEY);
    // Over a first pass that wrote no depth the layer is tested as that pass was.
    EXPECT_EQ(passBits(rig.triangles[3].key), ADD_KEY | DEPTH_WRITE_OFF_KEY);
    EXPECT_EQ(r.blendedSurfaces.keptCount(), 0);
}

TEST_F(SurfacePassesTest, VertexColoursDrawGouraudWithTheCornersWeighedByTheStage)
{
    useShader(rig.material,
              "t { { map rock.tga\nrgbGen vertex } { map grass.tga\nblendFunc blend\nalphaGen vertex } }", 0, {1});
    std::vector<ScreenVertex> polygon = triangleAt(10);
    // Each corner has its own alpha, so a mix-up between corners or channels shows. Corner 0 must
    // give 200, 100, 50, 255 in the first pass, which takes the colour alone, and 255, 255, 255, 0
    // in the layer, which takes the alpha alone.
    const std::uint8_t colours[3][4] = {{200, 100, 50, 0}, {10, 20, 30, 255}, {1, 2, 3, 128}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(polygon[std::size_t(i)].colour, colours[i], 4);
    drawSurface(rig.rasterizer, polygon.data(), 3, 100);
    ASSERT_EQ(rig.triangles.size(), 2u);
    EXPECT_EQ(shadingOf(rig.triangles[0].key), Rasterizer::GOURAUD) << "no lightmap: the vertices light it";
    EXPECT_EQ(shadingOf(rig.triangles[1].key), Rasterizer::GOURAUD);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::uint8_t* first = rig.triangles[0].cornerColour[i];
        const std::uint8_t* layer = rig.triangles[1].cornerColour[i];
        EXPECT_EQ(std::vector<int>(first, first + 4),
                  (std::vector<int>{colours[i][0], colours[i][1], colours[i][2], 255}));
        EXPECT_EQ(std::vector<int>(layer, layer + 4), (std::vector<int>{255, 255, 255, colours[i][3]}));
    }
    EXPECT_EQ(rig.rasterizer.shading, Rasterizer::NONE) << "the bound shading is back";

    // With the lightmap bound the first pass stays lit; the layer still takes the vertices.
    rig.rasterizer.shading = Rasterizer::LIGHTMAP;
    drawSurface(rig.rasterizer, polygon.data(), 3, 100);
    ASSERT_EQ(rig.triangles.size(), 4u);
    EXPECT_EQ(shadingOf(rig.triangles[2].key), Rasterizer::LIGHTMAP);
    EXPECT_EQ(shadingOf(rig.triangles[3].key), Rasterizer::GOURAUD);
}

TEST_F(SurfacePassesTest, LayersBeforeTheLightmapStageAreLitAsTheFirstIs)
{
    useShader(rig.material,
              "s { { map a.tga } { map glass.tga\nblendFunc blend } { map up.tga\nalphaFunc GE128 }"
              " { map clouds.tga\nblendFunc filter } { map $lightmap\nblendFunc filter }"
              " { map glow.tga\nblendFunc add } }",
              0, {1, 2, 3});
    // A fourth layer, one more than a surface draws. As the last in the list it is the one
    // dropped, until the three before it are erased below.
    rig.material.layers.push_back({5, std::make_unique<Texture>(Bitmap(32, 8, 8)), {}});
    rig.rasterizer.shading = Rasterizer::LIGHTMAP;
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 4u) << "three layers at most";
    EXPECT_EQ(shadingOf(rig.triangles[0].key), Rasterizer::LIGHTMAP);
    EXPECT_EQ(shadingOf(rig.triangles[1].key), Rasterizer::LIGHTMAP) << "a blend before the lightmap";
    EXPECT_EQ(shadingOf(rig.triangles[2].key), Rasterizer::LIGHTMAP) << "an opaque layer before the lightmap";
    // The filter stage multiplies what is already in the picture, and that has been lit by the
    // earlier passes. Lighting it as well would apply the lightmap twice.
    EXPECT_EQ(shadingOf(rig.triangles[3].key), Rasterizer::NONE) << "a product is lit once, under it";

    // What remains is the glow layer of stage 5, behind the lightmap stage. This draw adds two
    // triangles, and the layer's is at index 5.
    rig.material.layers.erase(rig.material.layers.begin(), rig.material.layers.begin() + 3);
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 6u);
    EXPECT_EQ(shadingOf(rig.triangles[5].key), Rasterizer::NONE) << "after the lightmap stage: unlit";

    // Without a lightmap bound nothing is lit.
    rig.material.layers.clear();
    useShader(rig.material, "s { { map a.tga } { map glass.tga\nblendFunc blend } { map $lightmap } }", 0, {1});
    rig.rasterizer.shading = Rasterizer::NONE;
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 8u);
    EXPECT_EQ(shadingOf(rig.triangles[7].key), Rasterizer::NONE);
}

// Blended surfaces of one sort at one distance are drawn in the order they came, however many.
TEST_F(SurfacePassesTest, BlendedSurfacesAtTheSameDistanceKeepTheirOrder)
{
    Material glass, flame;
    for (Material* m : {&glass, &flame}) {
        m->texture = new Texture(Bitmap(32, 8, 8));
        useShader(*m, "g { { map a.tga\nblendfunc add } }", 0);
    }
    Rasterizer& r = rig.rasterizer;
    // Four surfaces lie at 20, those at indices 2, 5, 10 and 18, and the other sixteen at 50. A
    // short list could come out in order even from an unstable sort, since common ones switch to
    // insertion for small ranges.
    const float distances[] = {50, 50, 20, 50, 50, 20, 50, 50, 50, 50, 20, 50, 50, 50, 50, 50, 50, 50, 20, 50};
    for (int i = 0; i < 20; ++i) {
        // The two materials alternate, so grouping the surfaces by material would break the
        // expected order as well.
        r.material = i % 3 ? &glass : &flame;
        // The left corner is twice the index, and halving the recorded corner gives back the order
        // of submission.
        draw(float(2 * i), distances[i]);
    }
    r.finishFrame();
    ASSERT_EQ(rig.triangles.size(), 20u);
    std::vector<int> lefts;
    for (const RecordedTriangle& t : rig.triangles)
        lefts.push_back(t.cornerX[0] / 2);
    EXPECT_EQ(lefts, (std::vector<int>{0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 19, 2, 5, 10, 18}));
}

TEST_F(SurfacePassesTest, AStageColourDrawsFlatWithTheColourOfTheFrame)
{
    useShader(rig.material, "c { { map a.tga\nrgbGen wave square 0.25 0.5 0 1\nalphaGen const 0.75 } }", 0);
    rig.rasterizer.surfaceSeconds = 0.6;  // the square wave's low half: 0.25 - 0.5, held at 0
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 1u);
    EXPECT_EQ(rig.triangles[0].key & 0x30, FLAT_KEY);
    float c[4];
    std::memcpy(c, scanlineVariables.c, sizeof c);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.75f);

    // In the wave's high half the colour is 0.25 + 0.5 = 0.75, so the stage colour has to be
    // worked out again for each time and not kept from the draw before.
    rig.rasterizer.surfaceSeconds = 0.1;
    draw(10, 100);
    std::memcpy(c, scanlineVariables.c, sizeof c);
    EXPECT_FLOAT_EQ(c[1], 0.75f);
    EXPECT_EQ(rig.rasterizer.shading, Rasterizer::NONE);

    // With the lightmap bound the first pass stays lit.
    rig.rasterizer.shading = Rasterizer::LIGHTMAP;
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 3u);
    // A pass has one shading mode, and the bound lightmap wins over the stage colour: the key says
    // LIGHTMAP where the same stage was FLAT a moment ago.
    EXPECT_EQ(rig.triangles[2].key & 0x30, LIGHTMAP_KEY);
}

TEST_F(SurfacePassesTest, FacesDrawnFromTheSidesTheirShaderAsksFor)
{
    struct Case {
        const char* cull;
        bool front, back;
    };
    // In these scripts the word after cull names the side that is drawn: front behaves like no
    // cull line at all, and back shows the reversed triangle alone.
    const Case cases[] = {
        {"", true, false},         {"cull front", true, false},  {"cull back", false, true},
        {"cull none", true, true}, {"cull disable", true, true}, {"cull twosided", true, true},
    };
    const std::vector<ScreenVertex> front = triangleAt(10);
    const ScreenVertex back[3] = {front[0], front[2], front[1]};
    for (const Case& c : cases) {
        // A rig of its own for each case keeps the spans and the cull mode of one shader out of
        // the next.
        RasterTestRig local;
        local.rasterizer.providedStateBits = EVERY_STATE;
        useShader(local.material, std::string("s { ") + c.cull + "\n{ map a.tga } }", 0);
        drawSurface(local.rasterizer, front.data(), 3, 1);
        // A copy, because the recorded spans are cleared before the back side is drawn and both
        // sets are compared afterwards.
        const std::vector<RecordedSpan> frontSpans = local.spans;
        EXPECT_EQ(!frontSpans.empty(), c.front) << c.cull;
        local.spans.clear();
        drawSurface(local.rasterizer, back, 3, 1);
        EXPECT_EQ(!local.spans.empty(), c.back) << c.cull;
        if (c.front && c.back) {
            // The reversed back side covers exactly the pixels of the front side.
            ASSERT_EQ(local.spans.size(), frontSpans.size()) << c.cull;
            for (std::size_t i = 0; i < frontSpans.size(); ++i) {
                EXPECT_EQ(local.spans[i].row, frontSpans[i].row);
                EXPECT_EQ(local.spans[i].lx, frontSpans[i].lx);
                EXPECT_EQ(local.spans[i].rx, frontSpans[i].rx);
            }
        }
        EXPECT_EQ(local.rasterizer.cull, Rasterizer::DRAW_FRONT) << "the next surface starts from the default";
    }
}

}  // namespace

namespace {

// Passed over as culled, a surface counts and leaves the rasterizer as drawing it would, drawing
// nothing; a face turned away whose passes all reach polygon drawing unchanged is passed over,
// any other is left to be drawn.
TEST_F(SurfacePassesTest, ASurfacePassedOverAsCulledCountsAsDrawingItWould)
{
    struct Case {
        const char* script;
        std::vector<int> layers;
        bool back;
        bool passedOver;
    };
    // The refused cases differ in their reason: a front that is visible, a shader showing both
    // sides, a blended surface that would have to wait for the end of the frame, and a layer whose
    // corner colours must be worked out first. Cull back turns the rule round, so there the front
    // face is passed over.
    const Case cases[] = {
        {"s { { map a.tga } }", {}, true, true},
        {"s { { map a.tga } }", {}, false, false},
        {"s { cull none\n{ map a.tga } }", {}, true, false},
        {"s { cull back\n{ map a.tga } }", {}, false, true},
        {"s { { map a.tga } { map b.tga\nblendfunc add } }", {1}, true, true},
        {"s { { map a.tga\nblendfunc add } }", {}, true, false},
        {"s { { map a.tga } { map b.tga\nblendfunc filter\nrgbGen vertex } }", {1}, true, false},
    };
    const std::vector<ScreenVertex> front = triangleAt(10);
    const ScreenVertex back[3] = {front[0], front[2], front[1]};
    for (const Case& c : cases) {
        const ScreenVertex* polygon = c.back ? back : front.data();
        RenderStatistics counted[2];
        RasterTestRig rigs[2];
        PlannedModel models[2];
        // Round 0 tries to pass the surface over and round 1 draws it, each with a rig and model
        // of its own. The counters are global, so they are reset before each round and copied out
        // after it.
        for (int drawn = 0; drawn < 2; ++drawn) {
            Rasterizer& r = rigs[drawn].rasterizer;
            r.providedStateBits = EVERY_STATE;
            Material* material = new Material;
            material->texture = new Texture(Bitmap(32, 8, 8));
            useShader(*material, c.script, 0, c.layers);
            models[drawn].materials.append(material);
            r.materialPlans.make(models[drawn], r.providedStateBits, r.surfaceSeconds);
            r.material = material;
            r.boundPlan = r.materialPlans.of(&models[drawn], 0);
            r.shading = Rasterizer::LIGHTMAP;
            // A mode that neither way may leave behind when the surface is dealt with. It also
            // shows whether a refusal touched the rasterizer, since DRAW_BOTH must then still be
            // there.
            r.cull = Rasterizer::DRAW_BOTH;
            renderStatistics.reset();
            if (drawn)
                drawSurface(r, polygon, 3, 1);
            else
                EXPECT_EQ(passOverCulledSurface(r, polygonArea(polygon, 3), 3), c.passedOver) << c.script << c.back;
            counted[drawn] = renderStatistics;
        }
        renderStatistics.reset();
        // After a refusal the caller still has to draw the surface, so nothing may have been
        // counted or changed yet; otherwise it would be counted twice.
        if (!c.passedOver) {
            EXPECT_EQ(counted[0].polygonCount + counted[0].passCount + counted[0].stagesLeftOut, 0) << c.script;
            EXPECT_EQ(rigs[0].rasterizer.cull, Rasterizer::DRAW_BOTH) << c.script;
            continue;
        }
        EXPECT_TRUE(rigs[1].triangles.empty()) << c.script;
        // A culled polygon still counts although no triangle is recorded. Without this check two
        // zero counts would agree and prove nothing.
        EXPECT_GT(counted[1].polygonCount, 0) << c.script;
        EXPECT_EQ(counted[0].polygonCount, counted[1].polygonCount) << c.script;
        EXPECT_EQ(counted[0].passCount, counted[1].passCount) << c.script;
        EXPECT_EQ(counted[0].stagesLeftOut, counted[1].stagesLeftOut) << c.script;
        EXPECT_EQ(counted[0].areaSum, counted[1].areaSum) << c.script;
        const Rasterizer &passed = rigs[0].rasterizer, &drew = rigs[1].rasterizer;
        EXPECT_EQ(passed.cull, drew.cull) << c.script;
        EXPECT_EQ(passed.shading, drew.shading) << c.script;
        EXPECT_EQ(passed.blend, drew.blend) << c.script;
        EXPECT_EQ(passed.depthTest, drew.depthTest) << c.script;
        EXPECT_EQ(passed.depthWrite, drew.depthWrite) << c.script;
        EXPECT_EQ(passed.passTexture, drew.passTexture) << c.script;
    }
}

}  // namespace

namespace {

// A pass is drawn with the routines its fan triangles select: none is made for the filter and
// precision left from the triangle before.
TEST_F(SurfacePassesTest, APassMakesOnlyTheRoutinesItsTrianglesDrawWith)
{
    useShader(rig.material, "s { { map a.tga } { map b.tga\nblendfunc add } }", 0, {1});
    Rasterizer& r = rig.rasterizer;
    // Stands for the triangle before: it makes the first routine, for the state as it is now. The
    // filter and precision set next are leftovers that the coming triangles replace with their own
    // choice.
    r.currentRoutine = r.selectRoutine();
    r.filter = Rasterizer::NEAREST;
    r.precision = Rasterizer::LOW;
    draw(10, 100);
    ASSERT_EQ(rig.triangles.size(), 2u);
    // The first pass ends up with the same key as the routine selected at the start and so reuses
    // it. Just the added layer needs a new one, giving two keys; selecting a routine before the
    // triangle's filter and precision are chosen would leave a third.
    ASSERT_EQ(rig.triangles[0].key, r.routines[0]->key) << "the state selected first";
    std::vector<int> keys;
    for (const auto& routine : r.routines)
        keys.push_back(routine->key);
    EXPECT_EQ(keys, (std::vector<int>{rig.triangles[0].key, rig.triangles[1].key}));
}

}  // namespace
