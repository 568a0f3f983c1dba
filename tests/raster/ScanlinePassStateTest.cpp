// The compiled routines of the pass modes against the reference: alpha-test coverage exact,
// add and multiply exact per channel, the alpha blends within one (plus what the filter may
// differ), depth written only where the state writes it and tested for equality where asked.
#include <gtest/gtest.h>

#include <vector>

#include "tests/raster/NoiseTextureFixture.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

namespace {

// Draws spans with the compiled routine of each chosen pass state and compares every pixel of the
// row with the reference. A test index becomes a state through passStateAt; each span is then
// loaded into the shared variables, the rows are filled with noise and chosen depths, and a copy
// is kept before the routine runs. Pixels outside the span must be unchanged, and those inside
// must match referenceOutcome computed from the copy. Pixels the reference calls ambiguous are
// passed over, so counters make sure that enough were drawn, kept and compared.
constexpr int ROW_WIDTH = 320;

struct PassModes {
    int alphaTest, blend;
    bool depthWrite;
    int depthTest;
};

// Each row gives alphaTest, blend, depthWrite and depthTest in the reference's numbering: {3, 3,
// false, 0} is alpha of at least 128, alpha blend, depth kept, less-than test.
const PassModes passModes[] = {
    {1, 0, true, 0},  {2, 0, true, 0},  {3, 0, true, 0},  {0, 1, false, 0}, {0, 2, false, 0}, {0, 3, false, 0},
    {0, 4, false, 0}, {0, 1, false, 1}, {0, 0, false, 0}, {3, 3, false, 0}, {0, 0, true, 1},  {1, 2, false, 1},
};
constexpr int MODE_COUNT = sizeof passModes / sizeof passModes[0];
const int filters[] = {0, 1, 2};
// Gouraud shading (2) would also need span.dc_dx, which this test does not fill.
const int shadings[] = {0, 1, 3};
constexpr int STATE_COUNT = 3 * 3 * MODE_COUNT;

ScanlineState passStateAt(int index)
{
    // The mode changes fastest, then the shading, then the filter, so each combination of these
    // three comes once in 3 * 3 * 12 = 108 states; border and precision merely cycle along. Index
    // 50 gives mode 2, shading 1, filter 1, border 2 and precision 1.
    const PassModes& modes = passModes[index % MODE_COUNT];
    ScanlineState state{filters[index / MODE_COUNT / 3], index % 3, shadings[index / MODE_COUNT % 3], index / 7 % 2};
    state.alphaTest = modes.alphaTest;
    state.blend = modes.blend;
    state.depthWrite = modes.depthWrite;
    state.depthTest = modes.depthTest;
    return state;
}

struct Span {
    int lx, rx;
};

// A long span, and short ones that end in a partial pass.
const Span spans[] = {{3, 290}, {10, 11}, {20, 22}, {40, 43}, {60, 65}, {80, 87}};

// Along the long span m / w^2 rises from 700 / 0.81, about 864 (slot 9), to about 4546 (slot 12),
// so one call passes through several mip levels.
const SpanGradients gradients = {
    0.31f,  0.0071f,  -0.45f, 0.0043f,   // u, v
    0.2f,   0.0013f,  0.7f,   -0.0007f,  // s, t
    0.9f,   -0.0011f,                    // w
    700.0f, 3.0f,                        // m
    0.35f,  0.0007f,                     // z
};

std::uint32_t noise(std::uint32_t& state)
{
    // A linear congruential step modulo 2^32. Its low bits repeat after short periods, so the high
    // bits are folded in before a caller takes the value modulo 4.
    state = state * 1664525u + 1013904223u;
    return state ^ (state >> 15);
}

class ScanlinePassStateTest : public NoiseTextureFixture<64, 32, 41, 43> {};

TEST_P(ScanlinePassStateTest, DrawsWhatTheReferenceDraws)
{
    const ScanlineState state = passStateAt(GetParam());
    const ScanlineEntry routine = compiledScanlineRoutine(state);
    int drawn = 0, kept = 0, compared = 0;
    std::uint32_t seed = 7u + std::uint32_t(GetParam());

    for (const Span& s : spans) {
        SCOPED_TRACE(testing::Message() << "lx " << s.lx << ", rx " << s.rx);
        SpanRows rows(ROW_WIDTH, 0, 0xFFFF);
        ScanlineVariables& span = scanlineVariables;
        loadSpanGradients(span, s.lx, s.rx, gradients);
        storeColour(span.c, 0.9f, 0.6f, 0.4f, 0.95f);
        bindSpanSurfaces(span, rows, *texture, *lightmap);
        // Destinations of every colour; depths nearer, farther and (every third pixel) equal.
        for (int x = 0; x < ROW_WIDTH; ++x) {
            rows.colour[x] = noise(seed);
            const bool inside = x >= s.lx && x < s.rx;
            const std::uint16_t own = inside ? referencePixel(state, span, x).depth : 0;
            // The spans' own depths run from 22937 to about 36057. So 0 is nearer than each of
            // them, 0xFFFF and 0xFFFE are farther, and 30000 is farther at the start of the long
            // span but nearer at its end.
            const std::uint16_t others[] = {0, 0xFFFF, 30000, 0xFFFE};
            rows.depth[x] = inside && x % 3 == 0 ? own : others[noise(seed) % 4];
        }
        // Taken after the fill and before the call: blending and the depth test depend on the old
        // values, which the routine overwrites.
        const SpanRows before = rows;
        routine();

        for (int x = 0; x < ROW_WIDTH; ++x) {
            const bool inside = x >= s.lx && x < s.rx;
            if (!inside) {
                ASSERT_EQ(rows.colour[x], before.colour[x]) << "pixel " << x << " written";
                ASSERT_EQ(rows.depth[x], before.depth[x]) << "depth " << x << " written";
                continue;
            }
            const ReferenceOutcome expected = referenceOutcome(state, span, x, before.colour[x], before.depth[x]);
            // Near a texel edge, a mip boundary or an alpha threshold, rounding decides, and
            // either result is right.
            if (expected.ambiguous)
                continue;
            ++compared;
            // Checked for kept pixels too, as the reference then gives back the old depth.
            ASSERT_EQ(rows.depth[x], expected.depth) << "depth at pixel " << x;
            if (!expected.drawn) {
                ++kept;
                ASSERT_EQ(rows.colour[x], before.colour[x]) << "pixel " << x << " drawn";
                continue;
            }
            ++drawn;
            // The tolerance is 0 for nearest filtering without shading and 2 otherwise; the two
            // alpha blends raise these to 1 and 5.
            ASSERT_LE(channelDifference(rows.colour[x], expected.colour), expected.tolerance)
                << "pixel " << x << std::hex << ": drew 0x" << rows.colour[x] << ", expected 0x" << expected.colour
                << " over 0x" << before.colour[x];
        }
    }
    EXPECT_GT(drawn, 10);
    EXPECT_GT(kept, 10);
    // The six spans have 287 + 1 + 2 + 3 + 5 + 7 = 305 pixels in all, so about a third may be
    // ambiguous before this fails.
    EXPECT_GT(compared, 200) << "too few pixels compared exactly";
}

INSTANTIATE_TEST_SUITE_P(PassStates, ScanlinePassStateTest, testing::Range(0, STATE_COUNT),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = scanlineStateName(passStateAt(info.param));
                             // Test names may hold only letters, digits and underscores, while the
                             // state name separates its parts with slashes.
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

}  // namespace
