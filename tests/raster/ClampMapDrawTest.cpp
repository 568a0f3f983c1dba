// A clampMap stage drawn by the compiled routines: coordinates past the image's edges read the
// edge texels, where a map stage's repeat.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "devices/HeadlessDisplay.h"
#include "raster/ColorBuffer.h"
#include "raster/Rasterizer.h"
#include "raster/SurfacePasses.h"
#include "resources/Bitmap.h"
#include "resources/Material.h"
#include "resources/ShaderParser.h"
#include "resources/StageLook.h"
#include "resources/Texture.h"
#include "tests/raster/ScanlineCompiler.h"

namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 60;
constexpr std::uint32_t RED = 0xFFFF0000u;
constexpr std::uint32_t BLUE = 0xFF0000FFu;

// A 4 by 4 image whose left half is red and whose right half is blue.
Texture* halvesTexture()
{
    Bitmap image(32, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.pixels()[y * image.pitch() + x] = x < 2 ? RED : BLUE;
    auto* texture = new Texture(image);
    texture->buildMipChain();
    return texture;
}

class ClampMapDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inSourceDirectory.entered());
        app::display = &display;
        app::depthBuffer = &depth;
        material.texture = halvesTexture();
    }

    void TearDown() override
    {
        app::display = nullptr;
        app::depthBuffer = nullptr;
    }

    // Row 30 of a quad across the frame whose u runs from -1 at x = 0 to 2 at x = WIDTH, drawn
    // with the one stage of the script while the user's addressing is WRAP.
    std::vector<std::uint32_t> drawnRow(const std::string& script)
    {
        std::vector<ShaderDefinition> parsed = parseShaderScript(script.data(), script.size(), "t.shader");
        material.shader = std::make_shared<ShaderDefinition>(parsed.at(0));
        material.drawnStage = 0;
        material.looks = readStageLooks(*material.shader);
        Rasterizer rasterizer(&display);
        rasterizer.material = &material;
        display.clear(0);
        fill(depth, 0xFFFF);
        display.lock();
        const float right = float(WIDTH);
        const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, {}, -1, 0, 0, 0},
                                      {0, float(HEIGHT), 0.5f, 1, {}, -1, 1, 0, 0},
                                      {right, float(HEIGHT), 0.5f, 1, {}, 2, 1, 0, 0},
                                      {right, 0, 0.5f, 1, {}, 2, 0, 0, 0}};
        drawSurface(rasterizer, quad, 4, 100);
        rasterizer.finishFrame();
        display.unlock();
        EXPECT_EQ(rasterizer.addressing, Rasterizer::WRAP);
        const std::vector<std::uint32_t> frame = display.memory();
        return std::vector<std::uint32_t>(frame.begin() + 30 * WIDTH, frame.begin() + 31 * WIDTH);
    }

    static float uAt(int x) { return -1.0f + 3.0f * (float(x) + 0.5f) / float(WIDTH); }

    InScanlineSourceDirectory inSourceDirectory;
    HeadlessDisplay display{WIDTH, HEIGHT};
    ColorBuffer depth{WIDTH, HEIGHT, 16};
    Material material;
};

TEST_F(ClampMapDrawTest, CoordinatesPastTheEdgesReadTheEdgeTexels)
{
    const std::vector<std::uint32_t> row = drawnRow("s { cull none\n{ clampMap halves.tga } }");
    // Away from the middle, where the filter mixes the halves, every pixel is its side's.
    for (int x = 0; x < WIDTH; ++x) {
        const float u = uAt(x);
        if (u < 0.3f || u > 0.7f) {
            EXPECT_EQ(row[std::size_t(x)] & 0xFFFFFFu, (u < 0.5f ? RED : BLUE) & 0xFFFFFFu) << "x " << x << ", u " << u;
        }
    }
}

TEST_F(ClampMapDrawTest, AMapStageRepeatsTheImagePastTheEdges)
{
    const std::vector<std::uint32_t> row = drawnRow("s { cull none\n{ map halves.tga } }");
    // u in -0.3 .. -0.15 repeats u in 0.7 .. 0.85, in the right half.
    int checked = 0;
    for (int x = 0; x < WIDTH; ++x) {
        const float u = uAt(x);
        if (u > -0.3f && u < -0.15f) {
            EXPECT_EQ(row[std::size_t(x)] & 0xFFFFFFu, BLUE & 0xFFFFFFu) << "x " << x << ", u " << u;
            ++checked;
        }
    }
    EXPECT_GE(checked, 7);
}

}  // namespace
