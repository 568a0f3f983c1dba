// Every compiled scanline routine against the C++ reference: coverage, depth
// and single-texel colours exact, filtered or modulated colours within 2.
#include <gtest/gtest.h>

#include "tests/raster/NoiseTextureFixture.h"
#include "tests/raster/ReferencePixelCheck.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

namespace {

// Runs the routine compiled for one render state over seven spans, then compares the whole row
// with the reference pixel by pixel. The routine takes no arguments, so gradients, colours and
// buffer pointers must be in the shared scanlineVariables before the call; the reference reads the
// same variables afterwards. A copy of the rows taken beforehand decides which pixels pass the
// depth test and what the others must still hold.
constexpr int ROW_WIDTH = 480;
constexpr std::uint32_t UNTOUCHED_COLOUR = 0xDEADBEEF;

struct SpanCase {
    const char* name;
    int lx, rx;
    // The table below writes these fourteen values flat, without inner braces, so they fill
    // SpanGradients in its declared order: u, v, s, t, w, m, z, each followed by its step.
    // Reordering those fields would silently shift the values.
    SpanGradients gradients;
    bool partlyHidden;  // depth row holds nearer entries at some pixels
};

// Texture 64 x 32: level 0 fills slots 0 to 11, slots 12 to 15 the levels
// 32 x 16 down to 4 x 2.
const SpanCase spanCases[] = {
    {"affine on level 0", 3, 403, 0.1f, 0.0057f, 0.2f, 0.013f, 0.3f, 0.0041f, 0.6f, -0.0013f, 1.0f, 0.0f, 300.0f, 0.0f,
     0.25f, 0.0004f, false},
    {"perspective beyond the texture edges", 0, 420, -1.3f, 0.0123f, 2.7f, -0.0091f, -0.05f, 0.0031f, 1.05f, -0.0037f,
     1.0f, -0.0014f, 500.0f, -0.6f, 0.2f, 0.0005f, false},
    {"minified, slot changing along the span", 17, 467, 0.35f, 0.051f, -0.4f, 0.037f, 0.5f, 0.0007f, 0.5f, 0.0006f,
     1.0f, 0.0f, 1500.0f, 150.0f, 0.6f, -0.0009f, false},
    {"perspective under nearer pixels", 40, 300, 0.7f, -0.0046f, 0.1f, 0.0029f, 0.9f, -0.002f, 0.1f, 0.0021f, 0.5f,
     0.0012f, 100.0f, 2.0f, 0.5f, 0.0003f, true},
    {"mip slot rising inside the span above both ends", 5, 53, 0.1f, 0.004f, 0.2f, 0.003f, 0.3f, 0.002f, 0.6f, -0.001f,
     1.0f, -0.020212766f, 1500.0f, -31.893617f, 0.3f, 0.001f, false},
    {"mip measure turning negative", 30, 90, 0.2f, 0.006f, 0.1f, 0.005f, 0.4f, 0.003f, 0.2f, 0.004f, 1.0f, 0.0f, 600.0f,
     -20.0f, 0.4f, 0.0002f, false},
    {"single pixel", 250, 251, 0.33f, 0.01f, 0.66f, 0.01f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 800.0f, 0.0f, 0.1f, 0.0f,
     false},
};

// Depth entries a partly hidden span meets: some nearer than the span, some
// farther, some equal-ish, some empty.
std::uint16_t hidingDepth(int x)
{
    // A zero entry lets nothing pass, since no unsigned depth is less than it, while 0xFFFF stops
    // only 0xFFFF itself. The pattern repeats every seven pixels: x = 40 meets pattern[5], which
    // is 1.
    static const std::uint16_t pattern[] = {0, 0xFFFF, 30000, 33000, 32768, 1, 0xFFFE};
    return pattern[x % 7];
}

void loadSpan(ScanlineVariables& span, const SpanCase& c)
{
    loadSpanGradients(span, c.lx, c.rx, c.gradients);
    storeColour(span.c, 0.9f, 0.5f, 0.25f, 1.0f);
    storeColour(span.dc_dx, -0.001f, 0.0013f, 0.0021f, -0.0005f);
}

class ScanlineRoutineTest : public NoiseTextureFixture<64, 32, 17, 99> {};

TEST_P(ScanlineRoutineTest, DrawsWhatTheReferenceDraws)
{
    ScanlineState state = scanlineStateAt(GetParam());
    ScanlineEntry routine = compiledScanlineRoutine(state);
    // A colour that is one texel (NEAREST, unshaded) must be that texel.
    int tolerance = state.filter == 0 && state.shading == 0 ? 0 : 2;

    for (const SpanCase& c : spanCases) {
        SCOPED_TRACE(c.name);
        SpanRows rows(ROW_WIDTH, UNTOUCHED_COLOUR, 0xFFFF);
        if (c.partlyHidden)
            for (int x = 0; x < ROW_WIDTH; ++x)
                rows.depth[x] = hidingDepth(x);
        SpanRows before = rows;

        ScanlineVariables& span = scanlineVariables;
        loadSpan(span, c);
        bindSpanSurfaces(span, rows, *texture, *lightmap);
        routine();

        int drawn = 0, compared = 0;
        // Going over the whole row, not just the span, also catches writes left of lx or from rx
        // on.
        for (int x = 0; x < ROW_WIDTH; ++x) {
            bool inside = x >= c.lx && x < c.rx;
            ReferencePixel expected = inside ? referencePixel(state, span, x) : ReferencePixel{};
            // Strictly less, so a pixel at exactly the stored depth must stay unwritten.
            bool passes = inside && expected.depth < before.depth[x];
            if (!passes) {
                ASSERT_EQ(rows.colour[x], before.colour[x]) << "pixel " << x << " written";
                ASSERT_EQ(rows.depth[x], before.depth[x]) << "depth " << x << " written";
                continue;
            }
            ++drawn;
            // A fatal failure inside the helper only leaves the helper; the macro ends the test as
            // well.
            ASSERT_NO_FATAL_FAILURE(checkDrawnAsReference(rows, expected, x, tolerance, compared));
        }
        const int ambiguous = drawn - compared;
        EXPECT_GT(drawn, 0);
        // At most a tenth of the drawn pixels may go uncompared: 40 of 400, but none in the single
        // pixel span.
        EXPECT_LE(ambiguous * 10, drawn) << "too few pixels compared exactly";
    }
}

INSTANTIATE_TEST_SUITE_P(AllStates, ScanlineRoutineTest, testing::Range(0, SCANLINE_STATE_COUNT),
                         [](const testing::TestParamInfo<int>& info) { return scanlineStateTestName(info.param); });

}  // namespace
