// Spans whose mip measure m / w^2 peaks inside them (m and w growing together):
// the peak reaches a mip level that neither end pixel reaches, and every pixel
// must still sample the level its own measure chooses, as the reference does.
#include <gtest/gtest.h>

#include "tests/raster/NoiseTextureFixture.h"
#include "tests/raster/ReferencePixelCheck.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

namespace {

constexpr int ROW_WIDTH = 256;

struct PeakedSpan {
    const char* name;
    float dm;  // with m = 1 and w = 1 + 0.05 i over 200 pixels, m / w^2 peaks near i = 20 at 5 dm
};

// The ends on level 0 (slots up to 8) and the peak on level 1; the ends in
// slots 0 and 11 and the peak in slot 12, beyond the ends' group of four.
const PeakedSpan peakedSpans[] = {{"peakOnTheNextLevel", 200.0f}, {"peakInTheNextSlotGroup", 1500.0f}};

class ScanlineMipPeakTest : public NoiseTextureFixture<256, 256, 41, 43> {};

TEST_P(ScanlineMipPeakTest, EveryPixelSamplesItsOwnLevel)
{
    // Precision LOW keeps one level for the whole span by design.
    const ScanlineState state = scanlineStateAt(GetParam());
    ScanlineEntry routine = compiledScanlineRoutine(state);
    const int tolerance = state.filter == 0 && state.shading == 0 ? 0 : 2;
    for (const PeakedSpan& peaked : peakedSpans) {
        SCOPED_TRACE(peaked.name);
        const SpanGradients gradients = {
            0.1f, 0.003f,    0.2f, 0.001f,  // u, v
            0.3f, 0.002f,    0.4f, 0.001f,  // s, t
            1.0f, 0.05f,                    // w
            1.0f, peaked.dm,                // m
            0.3f, 0.0001f,                  // z
        };
        SpanRows rows(ROW_WIDTH, 0, 0xFFFF);
        ScanlineVariables& span = scanlineVariables;
        loadSpanGradients(span, 20, 220, gradients);
        bindSpanSurfaces(span, rows, *texture, *lightmap);
        routine();

        int compared = 0;
        for (int x = span.lx; x < span.rx; ++x) {
            const ReferencePixel expected = referencePixel(state, span, x);
            ASSERT_NO_FATAL_FAILURE(checkDrawnAsReference(rows, expected, x, tolerance, compared));
        }
        EXPECT_GT(compared, 100);
    }
}

std::vector<int> highPrecisionStates()
{
    std::vector<int> states;
    for (int i = 0; i < SCANLINE_STATE_COUNT; ++i)
        if (scanlineStateAt(i).precision == 0)
            states.push_back(i);
    return states;
}

INSTANTIATE_TEST_SUITE_P(HighPrecisionStates, ScanlineMipPeakTest, testing::ValuesIn(highPrecisionStates()),
                         [](const testing::TestParamInfo<int>& info) { return scanlineStateTestName(info.param); });

}  // namespace
