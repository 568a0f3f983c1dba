// Spans left out before their routine: only those whose every pixel fails the
// depth test as the routine computes depth, and the picture the same with and
// without leaving them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "app/Globals.h"
#include "devices/HeadlessDisplay.h"
#include "raster/ColorBuffer.h"
#include "raster/HiddenSpans.h"
#include "raster/Rasterizer.h"
#include "raster/ScanlineVariables.h"
#include "raster/ScreenVertex.h"
#include "raster/TriangleSetup.h"
#include "resources/Material.h"
#include "resources/Texture.h"
#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineScene.h"

namespace {

// The depth a routine stores at counter i of a span: single precision, in the
// routine's order (z and dz_dx scaled, i times the gradient added to z).
int routineDepth(float z, float dz, int i)
{
    // i counts from the span's left pixel, not from the row's start. Each operation rounds to
    // float, so regrouping this expression could move a depth across a whole number and change the
    // stored entry.
    const float scaled = z * 65536.0f + float(i) * (dz * 65536.0f);
    // The upper limit keeps a computed depth below 0xFFFF, the value of an empty entry: z = 1.5
    // scales to 98304 and is held at 65534. The cast then drops the fraction.
    return int(std::min(std::max(scaled, 0.0f), 65534.0f));
}

constexpr int ROW_WIDTH = 64;
// Counters start at 0, so -1 matches no pixel of a span.
constexpr int NONE = -1;

// One span, the depth row it is tested against and the answer expected. The row is described
// relative to the span's own depths, so a case states how far each entry lies from the pixel over
// it.
struct HiddenSpanCase {
    const char* name;
    SpanDepthTest test;
    float z, dz;
    int lx, rx;
    int entryOffset;  // every entry of the span: its pixel's depth plus this
    int exceptAt;     // a counter whose entry is its depth plus exceptOffset, or NONE
    // Takes the place of entryOffset at that one counter and is not added to it: offsets 1 and 0
    // give an entry equal to the depth there and entries one farther elsewhere.
    int exceptOffset;
    bool hidden;
};

constexpr SpanDepthTest LESS = SpanDepthTest::LESS, EQUAL = SpanDepthTest::EQUAL;
// A span whose depth at counter 14 is 50677 in single precision, 50676.9994 exactly.
constexpr float ROUNDED_Z = 0x1.8bf24ep-1f, ROUNDED_DZ = -0x1.2fc136p-18f;

// Under LESS a span is hidden when no entry exceeds its pixel's depth, under EQUAL when no entry
// matches it. rx is exclusive: 5 .. 42 has 37 pixels, so counter 36 is the last, as 4 is for 3 ..
// 8 and 7 for 10 .. 18.
const HiddenSpanCase cases[] = {
    {"entries equal to the depths fail LESS", LESS, 0.3f, 0.0007f, 5, 42, 0, NONE, 0, true},
    {"entries nearer than the depths", LESS, 0.3f, 0.0007f, 5, 42, -3, NONE, 0, true},
    {"one farther entry at the start", LESS, 0.3f, 0.0007f, 5, 42, 0, 0, 1, false},
    {"one farther entry at the end", LESS, 0.3f, 0.0007f, 5, 42, 0, 36, 1, false},
    {"one farther entry in the middle", LESS, 0.3f, 0.0007f, 5, 42, 0, 20, 1, false},
    {"a short span hidden", LESS, 0.6f, -0.002f, 3, 8, 0, NONE, 0, true},
    {"a short span's last pixel farther", LESS, 0.6f, -0.002f, 3, 8, 0, 4, 1, false},
    {"eight pixels hidden", LESS, 0.6f, -0.002f, 10, 18, 0, NONE, 0, true},
    {"eight pixels, the last farther", LESS, 0.6f, -0.002f, 10, 18, 0, 7, 1, false},
    {"entries one farther pass no EQUAL", EQUAL, 0.3f, 0.0007f, 5, 42, 1, NONE, 0, true},
    {"entries equal to the depths pass EQUAL", EQUAL, 0.3f, 0.0007f, 5, 42, 0, NONE, 0, false},
    {"one equal entry at the start", EQUAL, 0.3f, 0.0007f, 5, 42, 1, 0, 0, false},
    {"one equal entry at the end", EQUAL, 0.3f, 0.0007f, 5, 42, -1, 36, 0, false},
    {"one equal entry in the middle", EQUAL, 0.3f, 0.0007f, 5, 42, 1, 20, 0, false},
    {"a short span with one equal entry", EQUAL, 0.6f, -0.002f, 3, 8, 1, 2, 0, false},
    {"a short span with no equal entry", EQUAL, 0.6f, -0.002f, 3, 8, 1, NONE, 0, true},
    {"a short span at the row's start hidden", LESS, 0.6f, -0.002f, 0, 5, 0, NONE, 0, true},
    {"a short span at the row's start, its first pixel farther", LESS, 0.6f, -0.002f, 0, 5, 0, 0, 1, false},
    {"depth below 0 held at 0, entries 0", LESS, -0.25f, 0.001f, 5, 42, 0, NONE, 0, true},
    {"depth below 0 held at 0, one entry 1", LESS, -0.25f, 0.001f, 5, 42, 0, 30, 1, false},
    {"depth below 0 held at 0 equals entries 0", EQUAL, -0.25f, 0.001f, 5, 42, 0, NONE, 0, false},
    {"depth past the limit held at 65534, entries 65534", LESS, 1.5f, -0.001f, 5, 42, 0, NONE, 0, true},
    {"depth past the limit drawn over empty entries", LESS, 1.5f, -0.001f, 5, 42, 1, NONE, 0, false},
    {"depth past the limit never equals an empty entry", EQUAL, 1.5f, -0.001f, 5, 42, 1, NONE, 0, true},
    {"depth past the limit equals entries 65534", EQUAL, 1.5f, -0.001f, 5, 42, 0, 9, 0, false},
    {"single-precision depth equal to its entry fails LESS", LESS, ROUNDED_Z, ROUNDED_DZ, 2, 30, 0, NONE, 0, true},
    {"single-precision depth equal to its entry passes EQUAL", EQUAL, ROUNDED_Z, ROUNDED_DZ, 2, 30, 1, 14, 0, false},
};

TEST(HiddenSpans, ATableOfSpansOverPreparedDepthRows)
{
    // The rounding cases mean something only while single precision and the
    // exact value truncate apart at counter 14.
    const double exact = double(ROUNDED_Z * 65536.0f) + 14.0 * double(ROUNDED_DZ * 65536.0f);
    ASSERT_EQ(routineDepth(ROUNDED_Z, ROUNDED_DZ, 14), int(std::floor(exact)) + 1);

    for (const HiddenSpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> row(ROW_WIDTH);
        for (int x = 0; x < ROW_WIDTH; ++x) {
            // Negative to the left of the span, where the EQUAL cases carry the same depth line
            // on. A read outside lx .. rx would meet an entry that passes and turn an expected
            // true into false.
            const int i = x - c.lx;
            int entry;
            if (x < c.lx || x >= c.rx)  // entries the span's pixels would pass, were they read
                entry = c.test == LESS ? 0xFFFF : routineDepth(c.z, c.dz, i);
            else
                entry = routineDepth(c.z, c.dz, i) + (i == c.exceptAt ? c.exceptOffset : c.entryOffset);
            row[std::size_t(x)] = std::uint16_t(std::clamp(entry, 0, 0xFFFF));
        }
        ScanlineVariables span{};
        span.z = c.z;
        span.dz_dx = c.dz;
        span.lx = c.lx;
        span.rx = c.rx;
        // The address is that of the row's entry for x = 0, not of the span's first pixel.
        span.zBufferAddress = row.data();
        EXPECT_EQ(spanHidden(span, c.test), c.hidden);
        // For a test that is not known the span must be kept, whatever the row holds.
        EXPECT_FALSE(spanHidden(span, SpanDepthTest::UNKNOWN));
    }
}

// Random overlapping triangles drawn by the compiled routines in several
// passes each, over the whole frame and past its sides.
class HiddenSpansDrawTest : public testing::Test {
protected:
    static constexpr int WIDTH = 160, HEIGHT = 120, TRIANGLES = 80;

    // A pass: the routine's state; EQUAL passes repeat the triangle before.
    static std::vector<ScanlineState> passStates()
    {
        ScanlineState opaque{0, 0, 0, 0};
        ScanlineState alphaTested{2, 1, 3, 0};
        alphaTested.alphaTest = Rasterizer::ALPHA_GE128;
        ScanlineState equalPass{2, 0, 2, 1};
        equalPass.blend = Rasterizer::MULTIPLY;
        equalPass.depthWrite = false;
        equalPass.depthTest = Rasterizer::DEPTH_EQUAL;
        ScanlineState blended{1, 2, 0, 1};
        blended.blend = Rasterizer::ALPHA_BLEND;
        blended.depthWrite = false;
        // The order matters: the EQUAL pass comes third, so it repeats the alpha-tested triangle
        // and never runs before the corners have been filled.
        return {opaque, alphaTested, equalPass, blended};
    }

    struct Drawing {
        std::vector<std::uint32_t> colour;
        std::vector<std::uint16_t> depth;
        int entered;
    };

    Drawing drawScene(bool leaveOutHiddenSpans)
    {
        // A fixed seed, with draws that do not depend on the flag, gives both runs the same
        // triangles.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(-30.0f, WIDTH + 30.0f), y(-10.0f, HEIGHT + 10.0f);
        // z reaches beyond 0 and 1 so that some depths are held at the limits.
        std::uniform_real_distribution<float> z(-0.2f, 1.2f), w(0.5f, 2.0f), uv(-2.0f, 2.0f);
        std::uniform_int_distribution<int> byte(0, 255);
        Rasterizer rasterizer(&display);
        rasterizer.material = &material;
        rasterizer.lightmap = lightmap.get();
        rasterizer.leaveOutHiddenSpans = leaveOutHiddenSpans;
        // pixels() is null while the display is unlocked, so the frame is filled and drawn before
        // the unlock below.
        display.lock();
        std::uint32_t seed = 5;
        for (int row = 0; row < HEIGHT; ++row)
            for (int column = 0; column < WIDTH; ++column) {
                // A noise background, the same in both runs, lets a pixel wrongly left undrawn
                // show up as a difference. The unsigned arithmetic wraps.
                seed = seed * 1664525u + 1013904223u;
                display.pixels()[row * display.pitch() + column] = seed ^ (seed >> 15);
            }
        fill(depth, 0xFFFF);
        const SpanTarget target = spanTargetOf(display, depth);
        const std::vector<ScanlineState> states = passStates();
        // The count is static and would otherwise carry over from the run before.
        entered = 0;
        ScreenVertex corners[3];
        for (int k = 0; k < TRIANGLES; ++k) {
            const ScanlineState& state = states[std::size_t(k) % states.size()];
            if (state.depthTest != Rasterizer::DEPTH_EQUAL)
                for (ScreenVertex& c : corners)
                    c = {x(random),
                         y(random),
                         z(random),
                         w(random),
                         {std::uint8_t(byte(random)), std::uint8_t(byte(random)), std::uint8_t(byte(random)),
                          std::uint8_t(byte(random))},
                         uv(random),
                         uv(random),
                         uv(random) * 0.25f + 0.5f,
                         uv(random) * 0.25f + 0.5f};
            rasterizer.shading = state.shading;
            rasterizer.depthTest = state.depthTest;
            // Must be set before the triangle is walked, because enterCounted calls whatever
            // routine is held here.
            drawingRoutine = compiledScanlineRoutine(state);
            PreparedTriangle prepared;
            if (prepareTriangle(rasterizer, &corners[0], &corners[1], &corners[2], target, scanlineVariables, prepared))
                walkTriangle(prepared, scanlineVariables, &enterCounted, target);
        }
        display.unlock();
        const auto* entries = static_cast<const std::uint16_t*>(depth.pixels);
        // The drawing keeps its own copies, since the next run overwrites the same display and
        // depth buffer.
        return {display.memory(), std::vector<std::uint16_t>(entries, entries + WIDTH * HEIGHT), entered};
    }

    // Stands in for the compiled routine so that each span entered is counted. It receives no
    // arguments and no object, which is why the routine and the count are static members.
    static void enterCounted()
    {
        ++entered;
        drawingRoutine();
    }

    void SetUp() override
    {
        app::depthBuffer = &depth;
        material.texture = makeNoiseTexture(64, 32, 3).release();
    }
    // The buffer is a member of the fixture, so the global pointer must not outlive it.
    void TearDown() override { app::depthBuffer = nullptr; }

    static inline ScanlineEntry drawingRoutine = nullptr;
    static inline int entered = 0;
    HeadlessDisplay display{WIDTH, HEIGHT};
    ColorBuffer depth{WIDTH, HEIGHT, 16};
    Material material;
    std::unique_ptr<Texture> lightmap = makeNoiseLightmap(9);
};

TEST_F(HiddenSpansDrawTest, LeavingOutHiddenSpansChangesNoColourAndNoDepth)
{
    const Drawing every = drawScene(false);
    const Drawing leftOut = drawScene(true);
    // Without this the comparison could pass with nothing left out: of 1000 spans entered in the
    // full run, fewer than 900 may be entered here.
    EXPECT_LT(leftOut.entered, every.entered * 9 / 10) << "too few spans left out to show anything";
    EXPECT_GT(std::count_if(every.depth.begin(), every.depth.end(), [](std::uint16_t d) { return d != 0xFFFF; }),
              WIDTH * HEIGHT / 2)
        << "the scene covers too little of the frame";
    // Both vectors hold the frame row by row, so i gives column i % WIDTH and row i / WIDTH.
    // ASSERT stops at the first difference instead of reporting thousands.
    for (std::size_t i = 0; i < every.colour.size(); ++i) {
        ASSERT_EQ(leftOut.colour[i], every.colour[i]) << "pixel " << i % WIDTH << ", " << i / WIDTH;
        ASSERT_EQ(leftOut.depth[i], every.depth[i]) << "depth " << i % WIDTH << ", " << i / WIDTH;
    }
}

}  // namespace
