// Colours from the vertices: a stage's weighing of them into corner colours, held in range;
// their planes over a triangle, span by span; and a triangle blended by its vertices' alpha,
// drawn by the compiled routine, against the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "RasterTestRig.h"
#include "raster/ScanlineVariables.h"
#include "raster/TriangleSetup.h"
#include "raster/VertexColours.h"
#include "resources/ShaderParser.h"
#include "resources/StageLook.h"
#include "tests/raster/NoiseTextureFixture.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"

namespace {

StageLook lookOf(const std::string& lines)
{
    const std::string script = "s { { map a.tga\n" + lines + "\n} }";
    std::vector<ShaderDefinition> shaders = parseShaderScript(script.data(), script.size(), "t.shader");
    EXPECT_EQ(shaders.size(), 1u);
    std::vector<StageLook> looks = shaders.empty() ? std::vector<StageLook>{} : readStageLooks(shaders[0]);
    EXPECT_EQ(looks.size(), 1u);
    return looks.empty() ? StageLook{} : looks[0];
}

ScreenVertex coloured(float x, float y, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    ScreenVertex vertex = screenVertex(x, y);
    vertex.colour[0] = red;
    vertex.colour[1] = green;
    vertex.colour[2] = blue;
    vertex.colour[3] = alpha;
    return vertex;
}

// The corner colour bytes (red, green, blue, alpha) a stage draws a vertex of colour
// (200, 100, 50, 25) with, worked out by hand.
TEST(VertexColours, AStageWeighsTheVertexColourAsItsKeywordsSay)
{
    struct Case {
        const char* lines;
        bool fromVertices;
        std::uint8_t expected[4];
    };
    const Case cases[] = {
        {"rgbGen vertex", true, {200, 100, 50, 255}},
        {"rgbGen exactVertex", true, {200, 100, 50, 255}},
        {"alphaGen vertex", true, {255, 255, 255, 25}},
        {"rgbGen vertex\nalphaGen vertex", true, {200, 100, 50, 25}},
        {"rgbGen oneMinusVertex", true, {55, 155, 205, 255}},
        {"rgbGen vertex\nalphaGen oneMinusVertex", true, {200, 100, 50, 230}},
        // 0.5 * 255 = 127.5 and 0.25 * 255 = 63.75, rounded to the nearest byte.
        {"rgbGen const ( 0.5 0.25 1 )\nalphaGen vertex", true, {128, 64, 255, 25}},
        {"rgbGen vertex\nalphaGen const 0.5", true, {200, 100, 50, 128}},
        {"rgbGen identityLighting\nalphaGen vertex", true, {255, 255, 255, 25}},
        // sawtooth 0.2 + 0.6 * 0.5 at a quarter period plus a quarter of phase
        {"rgbGen wave sawtooth 0.2 0.6 0.25 1\nalphaGen vertex", true, {128, 128, 128, 25}},
        {"rgbGen identity", false, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const StageLook look = lookOf(c.lines);
        EXPECT_EQ(look.fromVertices(), c.fromVertices);
        float offset[4], weight[4];
        look.colourAt(0.25, offset);
        look.vertexWeights(weight);
        const ScreenVertex vertex = coloured(0, 0, 200, 100, 50, 25);
        ScreenVertex weighed;
        weighCornerColours(offset, weight, &vertex, 1, &weighed);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(weighed.colour[k]), int(c.expected[k])) << "byte " << k;
        EXPECT_EQ(weighed.x, vertex.x);
        EXPECT_EQ(weighed.u, vertex.u);
    }
}

// Offsets and weights far outside 0 .. 1, or not numbers, give colours in range; weighing in
// place gives what weighing into other corners gives.
TEST(VertexColours, ColoursOutOfRangeAreHeldInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float offset[4] = {nan, 5.0f, -3.0f, inf};
    const float weight[4] = {1.0f, 1.0f, 1e30f, -inf};
    ScreenVertex corners[2] = {coloured(0, 0, 10, 20, 30, 40), coloured(1, 1, 0, 0, 0, 0)};
    ScreenVertex copies[2];
    weighCornerColours(offset, weight, corners, 2, copies);
    weighCornerColours(offset, weight, corners, 2, corners);
    // blue: NaN + 30 / 255 counts as 1; green 5 + x: 1; red -3 + 1e30 x: 1, or 0 for x = 0;
    // alpha inf - inf x: not a number whatever x, so 1.
    const std::uint8_t expected[2][4] = {{255, 255, 255, 255}, {0, 255, 255, 255}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(int(corners[i].colour[k]), int(expected[i][k])) << "corner " << i << " byte " << k;
            EXPECT_EQ(corners[i].colour[k], copies[i].colour[k]);
        }
}

// The colour at a pixel centre, by barycentric weights of the three corners.
void colourAtPixel(const ScreenVertex* c[3], float x, float y, float bgra[4])
{
    const double area = (double(c[1]->x) - c[0]->x) * (double(c[2]->y) - c[0]->y) -
                        (double(c[2]->x) - c[0]->x) * (double(c[1]->y) - c[0]->y);
    const double b1 = ((double(x) - c[0]->x) * (double(c[2]->y) - c[0]->y) -
                       (double(c[2]->x) - c[0]->x) * (double(y) - c[0]->y)) /
                      area;
    const double b2 = ((double(c[1]->x) - c[0]->x) * (double(y) - c[0]->y) -
                       (double(x) - c[0]->x) * (double(c[1]->y) - c[0]->y)) /
                      area;
    float k0[4], k1[4], k2[4];
    cornerColour(*c[0], k0);
    cornerColour(*c[1], k1);
    cornerColour(*c[2], k2);
    for (int k = 0; k < 4; ++k)
        bgra[k] = float((1 - b1 - b2) * k0[k] + b1 * k1[k] + b2 * k2[k]);
}

// Corners on pixel centres plus half a pixel (the setup's pixel centres are whole numbers
// after its half-pixel shift), so that the snapped corners are the given ones.
const ScreenVertex triangleCorners[3] = {
    coloured(20.5f, 4.5f, 255, 0, 40, 255),
    coloured(150.5f, 30.5f, 0, 255, 120, 0),
    coloured(60.5f, 90.5f, 30, 60, 255, 180),
};

// Every span of a GOURAUD triangle starts with the colour its corners give that pixel, and
// changes by the triangle's gradient; a triangle of another shading leaves c alone.
TEST(VertexColours, SpansStartWithTheColourOfTheirFirstPixel)
{
    RasterTestRig rig;
    rig.rasterizer.shading = Rasterizer::GOURAUD;
    std::vector<ScanlineVariables> spans;
    static std::vector<ScanlineVariables>* into = nullptr;
    into = &spans;
    const SpanTarget target = spanTargetOf(rig.display, rig.depth);
    PreparedTriangle prepared;
    ASSERT_TRUE(prepareTriangle(rig.rasterizer, &triangleCorners[0], &triangleCorners[1], &triangleCorners[2], target,
                                scanlineVariables, prepared));
    walkTriangle(prepared, scanlineVariables, [] { into->push_back(scanlineVariables); }, target);
    ASSERT_GT(spans.size(), 60u);
    const ScreenVertex* corners[3] = {&triangleCorners[0], &triangleCorners[1], &triangleCorners[2]};
    for (const ScanlineVariables& span : spans) {
        const int row = int((span.scanlineAddress - target.pixels) / target.pitch);
        float c[4], dc[4], expected[4], next[4];
        std::memcpy(c, span.c, sizeof c);
        std::memcpy(dc, span.dc_dx, sizeof dc);
        colourAtPixel(corners, float(span.lx) + 0.5f, float(row) + 0.5f, expected);
        colourAtPixel(corners, float(span.lx) + 1.5f, float(row) + 0.5f, next);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(c[k], expected[k], 1e-4) << "row " << row << " channel " << k;
            EXPECT_NEAR(dc[k], next[k] - expected[k], 1e-6) << "row " << row << " channel " << k;
        }
    }

    rig.rasterizer.shading = Rasterizer::NONE;
    std::memset(scanlineVariables.c, 0x5A, sizeof scanlineVariables.c);
    spans.clear();
    ASSERT_TRUE(prepareTriangle(rig.rasterizer, &triangleCorners[0], &triangleCorners[1], &triangleCorners[2], target,
                                scanlineVariables, prepared));
    walkTriangle(prepared, scanlineVariables, [] { into->push_back(scanlineVariables); }, target);
    ASSERT_FALSE(spans.empty());
    for (std::uint8_t byte : spans.back().c)
        ASSERT_EQ(byte, 0x5A);
}

// A triangle whose layer is blended by its vertices' alpha (and alpha-tested, as the terrain
// layers are), drawn into a noise background by the compiled routine, every pixel against the
// reference's outcome for the span the setup handed over.
class VertexAlphaTriangleTest : public NoiseTextureFixture<64, 64, 17, 19> {};

struct ExpectedPixel {
    bool covered = false;
    ReferenceOutcome outcome{};
};

std::vector<std::uint32_t> pixels;
std::vector<std::uint16_t> depths;
std::vector<ExpectedPixel> expected;
ScanlineEntry routineUnderTest = nullptr;
ScanlineState stateUnderTest;
int spansDrawn = 0;

void drawSpanAndKeepTheReference()
{
    const ScanlineVariables& span = scanlineVariables;
    const std::ptrdiff_t rowStart = span.scanlineAddress - pixels.data();
    for (int x = span.lx; x < span.rx; ++x) {
        ExpectedPixel& pixel = expected[std::size_t(rowStart + x)];
        pixel.covered = true;
        pixel.outcome = referenceOutcome(stateUnderTest, span, x, span.scanlineAddress[x], span.zBufferAddress[x]);
    }
    routineUnderTest();
    ++spansDrawn;
}

std::vector<std::uint32_t> noiseBackground(std::size_t count)
{
    std::vector<std::uint32_t> background(count);
    std::uint32_t seed = 99;
    for (std::uint32_t& pixel : background) {
        seed = seed * 1664525u + 1013904223u;
        pixel = seed ^ (seed >> 13);
    }
    return background;
}

TEST_P(VertexAlphaTriangleTest, DrawsWhatTheReferenceDraws)
{
    ScanlineState state{2, 0, 2, 0};  // BILINEAR, WRAP, GOURAUD, HIGH
    state.blend = 3;                  // alpha blend
    state.depthWrite = false;
    state.alphaTest = GetParam() == 0 ? 0 : 3;  // none, or GE128
    stateUnderTest = state;
    routineUnderTest = compiledScanlineRoutine(state);

    RasterTestRig rig;
    rig.rasterizer.shading = Rasterizer::GOURAUD;
    rig.rasterizer.passTexture = texture;
    const int width = RasterTestRig::WIDTH, height = RasterTestRig::HEIGHT;
    const std::vector<std::uint32_t> background = noiseBackground(std::size_t(width * height));
    pixels = background;
    depths.assign(background.size(), 0xFFFF);
    expected.assign(background.size(), ExpectedPixel());
    SpanTarget target{pixels.data(), width, depths.data(), width, width, height};

    ScreenVertex corners[3];
    for (int i = 0; i < 3; ++i) {
        corners[i] = triangleCorners[i];
        corners[i].z = 0.3f + 0.1f * float(i);
        corners[i].w = 1.0f / (1.0f + float(i));
        corners[i].u = 0.2f + 1.3f * float(i == 1);
        corners[i].v = -0.4f + 0.9f * float(i == 2);
    }
    PreparedTriangle prepared;
    ASSERT_TRUE(
        prepareTriangle(rig.rasterizer, &corners[0], &corners[1], &corners[2], target, scanlineVariables, prepared));
    spansDrawn = 0;
    walkTriangle(prepared, scanlineVariables, &drawSpanAndKeepTheReference, target);
    ASSERT_GT(spansDrawn, 60);

    int blended = 0, kept = 0, compared = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(depths[i], 0xFFFF) << "a blended pass writes no depth";
        const ExpectedPixel& e = expected[i];
        if (!e.covered) {
            ASSERT_EQ(pixels[i], background[i]) << "pixel " << i << " outside the triangle drawn";
            continue;
        }
        if (e.outcome.ambiguous)
            continue;
        ++compared;
        if (!e.outcome.drawn) {
            ++kept;
            ASSERT_EQ(pixels[i], background[i]) << "pixel " << i << " drawn where the alpha test fails";
            continue;
        }
        ++blended;
        ASSERT_LE(channelDifference(pixels[i], e.outcome.colour), e.outcome.tolerance)
            << "pixel " << i << std::hex << ": drew 0x" << pixels[i] << ", expected 0x" << e.outcome.colour;
    }
    EXPECT_GT(compared, 3000);
    EXPECT_GT(blended, 300);
    if (state.alphaTest != 0) {
        EXPECT_GT(kept, 500) << "where the vertices' alpha is low the test keeps the background";
    }
}

INSTANTIATE_TEST_SUITE_P(Tests, VertexAlphaTriangleTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "Blended" : "BlendedAndTestedGE128");
                         });

}  // namespace
