// Passes that change no pixel are not drawn: a table of blends, alpha tests and colour bounds,
// and a terrain-like layer over corners whose alpha fails its test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RasterTestRig.h"
#include "raster/EmptyPasses.h"
#include "raster/SurfacePasses.h"
#include "resources/ShaderDefinition.h"
#include "resources/ShaderParser.h"

namespace {

// Checks that a pass which cannot change any pixel is recognised and left out. The decision is
// tested first on its own, from the blend, the alpha test, the depth write and an upper bound of
// the colour. Next comes the bound itself, taken over a polygon's corners, and last a two-stage
// shader drawn through drawSurface, where the triangles recorded by the rig show which stages were
// drawn.
TEST(EmptyPasses, WhichBlendsOfWhichColoursChangeNothing)
{
    struct Case {
        const char* what;
        int blend, alphaTest;
        bool depthWrite;
        // The largest value each channel can reach, from 0 to 1, in the order blue, green, red,
        // alpha.
        float most[4];
        bool nothing;
    };
    // The two neighbours of the GE128 threshold, about 0.498 and 0.502.
    const float third = 127.0f / 255.0f, half = 128.0f / 255.0f;
    // A blend that leaves the colour alone still counts as a change when it writes depth, whereas
    // a failed alpha test stops the depth write as well. An upper bound cannot rule out LT128,
    // since low alphas are the ones that pass it.
    const Case cases[] = {
        {"add of black", Rasterizer::ADD, 0, false, {0, 0, 0, 1}, true},
        {"add of a little blue", Rasterizer::ADD, 0, false, {0.01f, 0, 0, 1}, false},
        {"blend of no alpha", Rasterizer::ALPHA_BLEND, 0, false, {1, 1, 1, 0}, true},
        {"blend of some alpha", Rasterizer::ALPHA_BLEND, 0, false, {1, 1, 1, 0.01f}, false},
        {"blend of no alpha writing depth", Rasterizer::ALPHA_BLEND, 0, true, {1, 1, 1, 0}, false},
        {"premultiplied black and clear", Rasterizer::PREMULTIPLIED, 0, false, {0, 0, 0, 0}, true},
        {"premultiplied black, opaque", Rasterizer::PREMULTIPLIED, 0, false, {0, 0, 0, 1}, false},
        {"multiply by black", Rasterizer::MULTIPLY, 0, false, {0, 0, 0, 0}, false},
        {"opaque black", Rasterizer::OPAQUE, 0, true, {0, 0, 0, 0}, false},
        {"GE128 under 128", Rasterizer::ALPHA_BLEND, Rasterizer::ALPHA_GE128, false, {1, 1, 1, third}, true},
        {"GE128 at 128", Rasterizer::ALPHA_BLEND, Rasterizer::ALPHA_GE128, false, {1, 1, 1, half}, false},
        {"GE128 under 128, opaque, writing depth", Rasterizer::OPAQUE, Rasterizer::ALPHA_GE128, true,
         {1, 1, 1, third}, true},
        {"GT0 at 0", Rasterizer::OPAQUE, Rasterizer::ALPHA_GT0, true, {1, 1, 1, 0}, true},
        {"GT0 above 0", Rasterizer::OPAQUE, Rasterizer::ALPHA_GT0, true, {1, 1, 1, 0.004f}, false},
        {"LT128 of no alpha", Rasterizer::OPAQUE, Rasterizer::ALPHA_LT128, true, {1, 1, 1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(changesNothing(c.blend, c.alphaTest, c.depthWrite, c.most), c.nothing) << c.what;
}

TEST(EmptyPasses, TheLargestCornerColourIsTakenPerChannel)
{
    ScreenVertex corners[3] = {screenVertex(0, 0), screenVertex(1, 0), screenVertex(0, 1)};
    // Each channel has its maximum in a different place, so no single corner gives the answer:
    // blue 102 / 255 = 0.4, green 51 / 255 = 0.2.
    const std::uint8_t colours[3][4] = {{255, 0, 0, 10}, {0, 51, 0, 0}, {0, 0, 102, 20}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(corners[i].colour, colours[i], 4);
    float most[4];
    largestCornerColour(corners, 3, most);
    EXPECT_FLOAT_EQ(most[0], 0.4f) << "blue";
    EXPECT_FLOAT_EQ(most[1], 0.2f) << "green";
    EXPECT_FLOAT_EQ(most[2], 1.0f) << "red";
    EXPECT_FLOAT_EQ(most[3], 20.0f / 255.0f);
}

TEST(EmptyPasses, AVertexAlphaLayerOverCornersBelowItsTestIsNotDrawn)
{
    RasterTestRig rig;
    rig.rasterizer.providedStateBits = Rasterizer::STATE_KEY_COUNT - 1;
    const std::string script =
        "t { { map rock.tga } { map grass.tga\nblendFunc blend\nalphaFunc GE128\nalphaGen vertex } }";
    std::vector<ShaderDefinition> parsed = parseShaderScript(script.data(), script.size(), "t.shader");
    ASSERT_EQ(parsed.size(), 1u);
    rig.material.shader = std::make_shared<ShaderDefinition>(parsed[0]);
    rig.material.drawnStage = 0;
    rig.material.looks = readStageLooks(*rig.material.shader);
    // Stage 0 is drawn by the material itself; the grass, stage 1, needs a layer with its own
    // texture.
    rig.material.layers.push_back({1, std::make_unique<Texture>(Bitmap(32, 8, 8)), {}});
    ScreenVertex polygon[3] = {screenVertex(10, 10), screenVertex(10, 50), screenVertex(50, 10)};
    // With corner alphas 40, 40 and 127 no pixel can reach 128, so only the rock is drawn. At 128
    // one corner passes, and the grass must be drawn too.
    for (std::uint8_t lastCorner : {127, 128}) {
        polygon[0].colour[3] = polygon[1].colour[3] = 40;
        polygon[2].colour[3] = lastCorner;
        drawSurface(rig.rasterizer, polygon, 3, 100);
    }
    ASSERT_EQ(rig.triangles.size(), 3u) << "the rock twice, the grass only where a corner reaches 128";
    // The order is rock, rock, grass, so the last triangle belongs to the second draw's layer.
    EXPECT_EQ(rig.triangles[2].texture, rig.material.layers[0].texture.get());
}

}  // namespace
