// Short spans and odd starting pixels through every compiled scanline routine:
// the routines draw four pixels per pass, so lengths around multiples of four
// take the last, partial pass; each must draw what the reference draws and
// leave every pixel outside the span alone.
#include <gtest/gtest.h>

#include "tests/raster/NoiseTextureFixture.h"
#include "tests/raster/ReferencePixelCheck.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

namespace {

constexpr int ROW_WIDTH = 64;
constexpr std::uint32_t UNTOUCHED_COLOUR = 0x5A5A5A5A;

struct ShortSpan {
    int lx, length;
};

// Every length from one to nine pixels, and thirteen, at odd and even starts.
const ShortSpan shortSpans[] = {
    {0, 1}, {7, 1},  {3, 2},  {10, 2}, {5, 3},  {0, 3},  {1, 4},   {8, 4},  {9, 5},
    {2, 5}, {11, 6}, {13, 7}, {4, 7},  {15, 8}, {21, 9}, {17, 13}, {0, 13},
};

// Depth entries nearer and farther than the spans, so that the last pass
// meets both drawn and kept pixels.
std::uint16_t hidingDepth(int x) { return x % 3 == 1 ? 100 : 0xFFFF; }

// The mip slot changes within the row.
const SpanGradients shortSpanGradients = {
    0.31f,  0.0171f,  -0.45f, 0.0093f,   // u, v
    0.2f,   0.0113f,  0.7f,   -0.0057f,  // s, t
    0.9f,   -0.0031f,                    // w
    700.0f, 61.0f,                       // m
    0.35f,  0.0007f,                     // z
};

void loadSpan(ScanlineVariables& span, const ShortSpan& s)
{
    loadSpanGradients(span, s.lx, s.lx + s.length, shortSpanGradients);
    storeColour(span.c, 0.8f, 0.4f, 0.3f, 0.9f);
    storeColour(span.dc_dx, -0.004f, 0.006f, 0.011f, -0.002f);
}

class ScanlineShortSpanTest : public NoiseTextureFixture<64, 32, 23, 31> {};

TEST_P(ScanlineShortSpanTest, DrawsOnlyTheSpanAsTheReferenceDoes)
{
    ScanlineState state = scanlineStateAt(GetParam());
    ScanlineEntry routine = compiledScanlineRoutine(state);
    int tolerance = state.filter == 0 && state.shading == 0 ? 0 : 2;
    int compared = 0;

    for (const ShortSpan& s : shortSpans) {
        SCOPED_TRACE(testing::Message() << "lx " << s.lx << ", " << s.length << " pixels");
        SpanRows rows(ROW_WIDTH, UNTOUCHED_COLOUR, 0xFFFF);
        for (int x = 0; x < ROW_WIDTH; ++x)
            rows.depth[x] = hidingDepth(x);
        SpanRows before = rows;

        ScanlineVariables& span = scanlineVariables;
        loadSpan(span, s);
        bindSpanSurfaces(span, rows, *texture, *lightmap);
        routine();

        for (int x = 0; x < ROW_WIDTH; ++x) {
            bool inside = x >= span.lx && x < span.rx;
            ReferencePixel expected = inside ? referencePixel(state, span, x) : ReferencePixel{};
            if (!inside || expected.depth >= before.depth[x]) {
                ASSERT_EQ(rows.colour[x], before.colour[x]) << "pixel " << x << " written";
                ASSERT_EQ(rows.depth[x], before.depth[x]) << "depth " << x << " written";
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(checkDrawnAsReference(rows, expected, x, tolerance, compared));
        }
    }
    EXPECT_GT(compared, 40) << "too few pixels compared exactly";
}

INSTANTIATE_TEST_SUITE_P(AllStates, ScanlineShortSpanTest, testing::Range(0, SCANLINE_STATE_COUNT),
                         [](const testing::TestParamInfo<int>& info) { return scanlineStateTestName(info.param); });

}  // namespace
