// Frames drawn by several threads against the same frame drawn by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "corvid/Assembler.h"
#include "corvid/InstructionSet.h"
#include "corvid/Scrambling.h"
#include "corvid/SymbolTable.h"
#include "devices/HeadlessDisplay.h"
#include "raster/ColorBuffer.h"
#include "raster/FrameBands.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/ScreenVertex.h"
#include "resources/Material.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineScene.h"

namespace {

constexpr int WIDTH = 256;
constexpr int HEIGHT = 200;

// How a polygon is drawn, beyond the defaults (opaque, depth written where nearer).
enum class Look { OPAQUE, LAYERED, ALPHA_TESTED, BLENDED, BLENDED_WRITING_DEPTH };

struct Polygon {
    std::vector<ScreenVertex> vertices;
    int material;
    bool lit;
    Look look = Look::OPAQUE;
};

// Overlapping triangles and quadrilaterals of every size at many depths,
// some reaching past the screen, some facing away; more triangles than one
// block of kept triangles holds.
std::vector<Polygon> makeScene()
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Polygon> scene;
    for (int i = 0; i < 1500; ++i) {
        const float size = i % 7 == 0 ? 150.0f : i % 3 == 0 ? 4.0f : 40.0f;
        const float x = unit(random) * (WIDTH + 40) - 20, y = unit(random) * (HEIGHT + 40) - 20;
        const float corners[4][2] = {
            {x, y}, {x + size * 0.1f, y + size}, {x + size, y + size * 0.9f}, {x + size * 0.8f, y - size * 0.2f}};
        Polygon polygon;
        const int count = i % 2 ? 4 : 3;
        for (int k = 0; k < count; ++k) {
            const float w = 0.05f + unit(random);
            polygon.vertices.push_back({corners[k][0],
                                        corners[k][1],
                                        0.01f + 0.9f * unit(random),
                                        w,
                                        {0, 0, 0, 0},
                                        unit(random) * 2 * w,
                                        unit(random) * 2 * w,
                                        unit(random) * w,
                                        unit(random) * w});
        }
        polygon.material = i % 2;
        polygon.lit = i % 5 != 0;
        scene.push_back(polygon);
    }
    return scene;
}

// The same scene, its polygons drawn in every look: layers over equal
// depths, alpha-tested, blended, and depths few enough that many pixels of
// different polygons tie.
std::vector<Polygon> makeSceneOfLooks(bool withBlendedDepthWriters)
{
    std::vector<Polygon> scene = makeScene();
    const Look looks[] = {Look::OPAQUE, Look::LAYERED, Look::ALPHA_TESTED, Look::BLENDED, Look::OPAQUE};
    for (std::size_t i = 0; i < scene.size(); ++i) {
        Polygon& polygon = scene[i];
        polygon.look = looks[i % 5];
        if (withBlendedDepthWriters && i % 11 == 0)
            polygon.look = Look::BLENDED_WRITING_DEPTH;
        if (i % 3 == 0)
            for (ScreenVertex& v : polygon.vertices)
                v.z = i % 2 ? 0.25f : 0.5f;
    }
    return scene;
}

class FrameBandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The routines are assembled from the run directory's "Microcode.dat".
        const std::string source = scanlineSourcePath();
        const std::string directory = source.substr(0, source.rfind('/'));
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        detectProcessorFeatures();
        Corvid::initialiseInstructionSet();
        Corvid::defineBuiltinSymbols();
        // The materials own their textures.
        materials[0].texture = makeNoiseTexture(64, 64, 7).release();
        materials[1].texture = makeNoiseTexture(32, 128, 8).release();
        lightmap = makeNoiseLightmap(9);
        app::display = &display;
        app::depthBuffer = &depth;
    }

    void TearDown() override
    {
        app::display = nullptr;
        app::depthBuffer = nullptr;
        EXPECT_EQ(chdir(previous), 0);
    }

    struct Frame {
        std::vector<std::uint32_t> colour;
        std::vector<std::uint16_t> depth;
    };

    // The scene drawn into a cleared frame, with the rasterizer's bands or
    // none; every given number of polygons the frame so far is finished, as
    // when the kept triangles fill the bands' tables, and the rest drawn over
    // it. The depth buffer is cleared at once, or by the rasterizer as the
    // frame starts.
    enum class DepthClear { AT_ONCE, WITH_FRAME };
    Frame draw(Rasterizer& rasterizer, const std::vector<Polygon>& scene, std::size_t finishedEvery = 0,
               DepthClear clear = DepthClear::AT_ONCE)
    {
        display.clear(0x00000000);
        if (clear == DepthClear::AT_ONCE) {
            fill(depth, 0xFFFF);
        } else {
            // Depths every pixel would fail against, were they left.
            fill(depth, 0);
            rasterizer.clearDepth(depth);
        }
        display.lock();
        for (std::size_t i = 0; i < scene.size(); ++i) {
            const Polygon& polygon = scene[i];
            rasterizer.material = &materials[polygon.material];
            rasterizer.lightmap = polygon.lit ? lightmap.get() : nullptr;
            rasterizer.shading = polygon.lit ? Rasterizer::LIGHTMAP : Rasterizer::NONE;
            drawLooking(rasterizer, polygon);
            if (finishedEvery > 0 && (i + 1) % finishedEvery == 0)
                rasterizer.finishFrame();
        }
        rasterizer.finishFrame();
        display.unlock();
        const auto* entries = static_cast<const std::uint16_t*>(depth.pixels);
        return {display.memory(), std::vector<std::uint16_t>(entries, entries + WIDTH * HEIGHT)};
    }

    void expectEveryWayDraws(const Frame& expected, const std::vector<Polygon>& scene, std::size_t finishedEvery,
                             const std::string& what)
    {
        for (FrameBands::Way way : {FrameBands::AS_THEY_COME, FrameBands::NEAREST_DEPTHS_FIRST})
            for (int threads : {1, 3, 8, 9}) {
                Rasterizer rasterizer(&display);
                FrameBands bands(threads);
                bands.drawFramesBy(way);
                rasterizer.bands = &bands;
                // Each frame starts over the depths the one before left.
                for (int frame = 0; frame < 3; ++frame) {
                    const Frame banded = draw(rasterizer, scene, finishedEvery, DepthClear::WITH_FRAME);
                    const std::string context = "way " + std::to_string(way) + ", " + std::to_string(threads) +
                                                " threads, frame " + std::to_string(frame) + ", finished every " +
                                                std::to_string(finishedEvery) + what;
                    EXPECT_TRUE(banded.colour == expected.colour) << context;
                    EXPECT_TRUE(banded.depth == expected.depth) << context;
                }
            }
    }

    void drawOnce(Rasterizer& rasterizer, const Polygon& polygon)
    {
        rasterizer.currentRoutine = rasterizer.selectRoutine();
        rasterizer.drawPolygon(polygon.vertices.data(), static_cast<int>(polygon.vertices.size()));
    }

    void drawLooking(Rasterizer& r, const Polygon& polygon)
    {
        switch (polygon.look) {
        case Look::OPAQUE:
            drawOnce(r, polygon);
            break;
        case Look::LAYERED:
            drawOnce(r, polygon);
            r.depthTest = Rasterizer::DEPTH_EQUAL;
            r.depthWrite = false;
            r.blend = Rasterizer::ADD;
            drawOnce(r, polygon);
            break;
        case Look::ALPHA_TESTED:
            r.alphaTest = Rasterizer::ALPHA_GE128;
            drawOnce(r, polygon);
            break;
        case Look::BLENDED:
            r.blend = Rasterizer::ALPHA_BLEND;
            r.depthWrite = false;
            drawOnce(r, polygon);
            break;
        case Look::BLENDED_WRITING_DEPTH:
            r.blend = Rasterizer::MULTIPLY;
            drawOnce(r, polygon);
            break;
        }
        r.depthTest = Rasterizer::DEPTH_LESS;
        r.depthWrite = true;
        r.blend = Rasterizer::OPAQUE;
        r.alphaTest = Rasterizer::ALPHA_ALL;
    }

    char previous[4096] = {};
    HeadlessDisplay display{WIDTH, HEIGHT};
    ColorBuffer depth{WIDTH, HEIGHT, 16};
    std::unique_ptr<Texture> lightmap;
    Material materials[2];
};

TEST_F(FrameBandsTest, EveryThreadCountDrawsTheImageOfOneThread)
{
    const std::vector<Polygon> scene = makeScene();
    Rasterizer single(&display);
    const Frame expected = draw(single, scene);
    int drawn = 0;
    for (std::uint16_t entry : expected.depth)
        drawn += entry != 0xFFFF;
    ASSERT_GT(drawn, WIDTH * HEIGHT * 3 / 4);

    for (int threads : {1, 2, 3, 8, 9}) {
        Rasterizer rasterizer(&display);
        FrameBands bands(threads);
        rasterizer.bands = &bands;
        for (int frame = 0; frame < 2; ++frame) {
            const Frame banded = draw(rasterizer, scene);
            EXPECT_EQ(bands.keptTriangles(), 0);
            EXPECT_TRUE(banded.colour == expected.colour) << threads << " threads, frame " << frame;
            EXPECT_TRUE(banded.depth == expected.depth) << threads << " threads, frame " << frame;
        }
    }
}

// Nearest depths first, the picture and the final depths are those of
// drawing every triangle as it comes, through layers, alpha tests, blends and
// ties; also where a blend writes depth, which leaves the depths as they come,
// and where the frame is finished in parts, each over what the others drew.
TEST_F(FrameBandsTest, EveryWayOfDrawingAFrameDrawsTheImageOfOneThread)
{
    for (bool blendedDepthWriters : {false, true})
        for (std::size_t finishedEvery : {0, 400}) {
            const std::vector<Polygon> scene = makeSceneOfLooks(blendedDepthWriters);
            Rasterizer single(&display);
            const Frame expected = draw(single, scene, finishedEvery);
            expectEveryWayDraws(expected, scene, finishedEvery, blendedDepthWriters ? ", blends writing depth" : "");
        }
}

// A frame that keeps no triangle still starts the next one from a cleared depth buffer.
TEST_F(FrameBandsTest, AFrameWithoutTrianglesClearsTheDepthBufferToo)
{
    for (int threads : {1, 8}) {
        Rasterizer rasterizer(&display);
        FrameBands bands(threads);
        rasterizer.bands = &bands;
        fill(depth, 0x1234);
        rasterizer.clearDepth(depth);
        display.lock();
        rasterizer.finishFrame();
        display.unlock();
        const auto* entries = static_cast<const std::uint16_t*>(depth.pixels);
        EXPECT_EQ(std::vector<std::uint16_t>(WIDTH * HEIGHT, 0xFFFF),
                  std::vector<std::uint16_t>(entries, entries + WIDTH * HEIGHT))
            << threads << " threads";
    }
}

int extraVariable = 0;

// A drawing thread links its routine of a state against the shared variables
// alone; a source that reads anything else links for the cache, then fails on
// every drawing thread, and the frame's end reports it instead of hanging.
TEST(FrameBandsFailure, ADrawingThreadsLinkErrorReachesTheEndOfTheFrame)
{
    char directory[] = "/tmp/frame-bands-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    std::string source = "main:\n  mov eax, [extraVariable]\n  ret\n";
    Corvid::storeSource(&source[0], source.size());
    std::ofstream("Microcode.dat", std::ios::binary) << source;
    detectProcessorFeatures();
    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
    Corvid::Assembler::bindExternal("extraVariable", &extraVariable);

    HeadlessDisplay display{WIDTH, HEIGHT};
    ColorBuffer depth{WIDTH, HEIGHT, 16};
    app::display = &display;
    app::depthBuffer = &depth;
    Material material;
    material.texture = makeNoiseTexture(64, 64, 7).release();
    Rasterizer rasterizer(&display);
    rasterizer.material = &material;
    FrameBands bands(8);
    rasterizer.bands = &bands;
    const ScreenVertex corners[3] = {{0, 0, 0.5f, 1, {0, 0, 0, 0}, 0, 0, 0, 0},
                                     {0, HEIGHT, 0.5f, 1, {0, 0, 0, 0}, 0, 1, 0, 0},
                                     {WIDTH, 0, 0.5f, 1, {0, 0, 0, 0}, 1, 0, 0, 0}};
    for (int frame = 0; frame < 2; ++frame) {
        display.lock();
        rasterizer.currentRoutine = rasterizer.selectRoutine();
        rasterizer.drawPolygon(corners, 3);
        try {
            rasterizer.finishFrame();
            ADD_FAILURE() << "no error in frame " << frame;
        } catch (const Corvid::Error& error) {
            EXPECT_STREQ(error.getMessage(), "Unresolved identifier 'extraVariable'");
        }
        display.unlock();
        EXPECT_EQ(bands.keptTriangles(), 0);
    }
    EXPECT_EQ(rasterizer.routineCount(), 1);

    rasterizer.bands = nullptr;
    app::display = nullptr;
    app::depthBuffer = nullptr;
    std::remove("Microcode.dat");
    std::remove("ShaderLog.txt");
    EXPECT_EQ(chdir(previous), 0);
    rmdir(directory);
}

}  // namespace
