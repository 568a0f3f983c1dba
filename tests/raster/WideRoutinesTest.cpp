// The routines assembled for the 256-bit registers against the SSE2 routines of the same state:
// the same colours and depths, bit for bit, over spans of every partial-pass length, destinations
// of every colour and depth rows nearer, farther and equal.
#include <gtest/gtest.h>

#include <string>

#include "raster/ProcessorFeatures.h"
#include "tests/raster/NoiseTextureFixture.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

namespace {

constexpr int ROW_WIDTH = 320;

// Opaque, alpha tested, added, multiplied at an equal depth, alpha blended, premultiplied.
const PassModes passModes[] = {{0, 0, true, 0}, {1, 0, true, 0}, {3, 0, true, 0}, {0, 1, false, 0},
                               {0, 2, false, 1}, {3, 3, false, 0}, {0, 4, false, 0}, {0, 3, true, 0}};
constexpr int MODE_COUNT = sizeof passModes / sizeof passModes[0];

ScanlineState stateAt(int index)
{
    return withPassModes(scanlineStateAt(index / MODE_COUNT), passModes[index % MODE_COUNT]);
}

struct Span {
    int lx, rx;
    SpanGradients gradients;
};

const SpanGradients perspective = {0.31f, 0.0071f, -0.45f, 0.0043f, 0.2f,   0.0013f, 0.7f,
                                   -0.0007f, 0.9f, -0.0011f, 700.0f, 3.0f, 0.35f, 0.0007f};
// Far outside the texture and the lightmap, minified through several levels.
const SpanGradients outside = {-1.3f, 0.0523f, 2.7f, -0.0391f, -0.05f, 0.0131f, 1.05f,
                               -0.0137f, 1.0f, -0.0014f, 1500.0f, 150.0f, 0.2f, 0.0005f};

// A long span, one of each length 1 .. 9 (every partial last pass), and a long one outside.
const Span spans[] = {{3, 290, perspective}, {10, 11, perspective},  {20, 22, perspective}, {30, 33, perspective},
                      {40, 44, perspective}, {50, 55, perspective},  {60, 66, perspective}, {70, 77, perspective},
                      {80, 88, perspective}, {90, 99, perspective},  {5, 300, outside}};

// The routine of STATE with the 256-bit registers or without.
ScanlineEntry routineOf(const ScanlineState& state, bool wide)
{
    const RoutinesSetting setting(wide ? nullptr : "narrow");
    return compiledScanlineRoutine(state);
}

// The rows SPAN leaves when ROUTINE draws it over the destination that SEED makes.
SpanRows drawn(ScanlineEntry routine, const Span& s, const Texture& texture, const Texture& lightmap,
               std::uint32_t seed)
{
    SpanRows rows(ROW_WIDTH, 0, 0xFFFF);
    for (int x = 0; x < ROW_WIDTH; ++x) {
        rows.colour[x] = nextNoise(seed);
        const std::uint16_t depths[] = {0, 0xFFFF, 30000, 0xFFFE, 12000, 40000};
        rows.depth[x] = depths[nextNoise(seed) % 6];
    }
    ScanlineVariables& span = scanlineVariables;
    loadSpanGradients(span, s.lx, s.rx, s.gradients);
    storeColour(span.c, 0.9f, 0.6f, 0.4f, 0.95f);
    storeColour(span.dc_dx, -0.001f, 0.0013f, 0.0021f, -0.0005f);
    bindSpanSurfaces(span, rows, texture, lightmap);
    routine();
    return rows;
}

class WideRoutinesTest : public NoiseTextureFixture<64, 32, 23, 29> {};

TEST_P(WideRoutinesTest, DrawWhatTheSse2RoutinesDraw)
{
    detectProcessorFeatures();
    if (!avx2Available)
        GTEST_SKIP() << "the processor has no AVX2";
    const ScanlineState state = stateAt(GetParam());
    const ScanlineEntry narrow = routineOf(state, false);
    const ScanlineEntry wide = routineOf(state, true);
    ASSERT_NE(narrow, wide);
    std::uint32_t seed = 11u + std::uint32_t(GetParam());
    for (const Span& s : spans) {
        SCOPED_TRACE(testing::Message() << "lx " << s.lx << ", rx " << s.rx);
        const SpanRows expected = drawn(narrow, s, *texture, *lightmap, seed);
        const SpanRows rows = drawn(wide, s, *texture, *lightmap, seed);
        for (int x = 0; x < ROW_WIDTH; ++x) {
            ASSERT_EQ(rows.colour[x], expected.colour[x]) << std::hex << "colour at pixel " << std::dec << x;
            ASSERT_EQ(rows.depth[x], expected.depth[x]) << "depth at pixel " << x;
        }
        seed = nextNoise(seed);
    }
}

INSTANTIATE_TEST_SUITE_P(States, WideRoutinesTest, testing::Range(0, SCANLINE_STATE_COUNT * MODE_COUNT),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = scanlineStateName(stateAt(info.param));
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name + "_" + std::to_string(info.param % MODE_COUNT);
                         });

}  // namespace
