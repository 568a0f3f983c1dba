// Nearest depths of spans against the depth arithmetic done one pixel at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "raster/NearestDepths.h"
#include "raster/ScanlineVariables.h"

namespace {

constexpr int ROW = 64;

// The routines' depth of pixel i of the span, one operation at a time in
// single precision: z and dz_dx scaled by 65536, dz times the counter plus z,
// held in 0 .. 65534, truncated.
int routineDepth(const ScanlineVariables& span, int i)
{
    const volatile float z = span.z * 65536.0f;
    const volatile float dz = span.dz_dx * 65536.0f;
    const volatile float product = dz * static_cast<float>(i);
    float d = product + z;
    d = d > 0.0f ? d : 0.0f;  // a NaN becomes 0, as maxps with 0 second gives
    d = d < 65534.0f ? d : 65534.0f;
    return static_cast<int>(d);
}

struct SpanCase {
    int lx, rx;
    float z, dz;
};

TEST(NearestDepths, SpansLowerExactlyTheirOwnEntries)
{
    const SpanCase cases[] = {
        {0, 1, 0.5f, 0.0f},          // one pixel at the row's start: one at a time
        {3, 7, 0.25f, 0.001f},       // short, ending before eight entries
        {9, 12, 0.75f, -0.002f},     // short, as one group ending at its last pixel
        {10, 18, 0.3f, 0.0003f},     // one whole group
        {5, 30, 0.6f, -0.0004f},     // groups and an overlapping last one
        {0, ROW, 0.999f, 0.00001f},  // the whole row
        {20, 40, -0.1f, 0.02f},      // held at 0 first
        {20, 40, 0.99f, 0.002f},     // held at 65534 last
        {33, 34, 0.123456f, 0.5f},   // one pixel inside the row
    };
    std::mt19937 random(5);
    for (const SpanCase& c : cases) {
        std::vector<std::uint16_t> row(ROW);
        for (std::uint16_t& entry : row)
            entry = static_cast<std::uint16_t>(random() % 65536);
        const std::vector<std::uint16_t> before = row;
        ScanlineVariables span{};
        span.lx = c.lx;
        span.rx = c.rx;
        span.z = c.z;
        span.dz_dx = c.dz;
        lowerToSpanDepths(span, row.data());
        for (int x = 0; x < ROW; ++x) {
            const bool inside = x >= c.lx && x < c.rx;
            const int expected = inside ? std::min<int>(before[x], routineDepth(span, x - c.lx)) : before[x];
            EXPECT_EQ(row[x], expected) << "span " << c.lx << ".." << c.rx << ", x " << x;
        }
    }
}

// Spans of a group and more whose depths reach 0 or 65534, or come close,
// from inside and from outside: where both ends lie inside the limits the
// clamps are left out, and the words must be those of clamping all the same.
TEST(NearestDepths, LongSpansAtAndAcrossTheLimitsTakeTheClampedDepths)
{
    const float below = std::nextafter(0.0f, -1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    const SpanCase cases[] = {
        {4, 20, 0.0f, 0.0001f},                               // from exactly 0 up
        {4, 20, 0.0001f, -0.0001f / 15},                      // down to about 0 at the last pixel
        {4, 20, -0.0f, 0.0001f},                              // from -0
        {4, 20, below, 0.0001f},                              // from the least amount below 0
        {4, 20, 0.00001f, -0.00001f},                         // below 0 from the second pixel on
        {0, 17, 32766.0f / 65536, 1.0f / 32},                 // up to exactly 65534 at the last pixel
        {0, 17, 32766.0f / 65536, 1.0f / 32 + 1.0f / 65536},  // past 65534 at the last pixels
        {8, 40, 65534.0f / 65536, -0.00002f},                 // from exactly 65534 down
        {8, 40, 65535.0f / 65536, -0.00002f},                 // from above 65534 down
        {10, 18, 1.0f, -1.0f / 8},                            // eight pixels from 65536 down
        {10, 19, -0.1f, 1.2f / 8},                            // nine pixels across both limits
        {3, 30, 0.5f, nan},                                   // no gradient
        {3, 30, 0.5f, infinity},                              // an infinite one
        {3, 30, nan, 0.001f},                                 // no depth
    };
    for (const SpanCase& c : cases) {
        std::vector<std::uint16_t> row(ROW, 0xFFFF);
        std::vector<std::uint16_t> expected = row;
        ScanlineVariables span{};
        span.lx = c.lx;
        span.rx = c.rx;
        span.z = c.z;
        span.dz_dx = c.dz;
        for (int x = c.lx; x < c.rx; ++x)
            expected[x] = static_cast<std::uint16_t>(routineDepth(span, x - c.lx));
        lowerToSpanDepths(span, row.data());
        EXPECT_EQ(row, expected) << "span " << c.lx << ".." << c.rx << ", z " << c.z << ", dz " << c.dz;
    }
}

TEST(NearestDepths, SettlingStartsEachEntryOneAboveTheNearestAndEmptiesIt)
{
    // Entries: stored depth, nearest depth, the stored depth after.
    const std::uint16_t table[][3] = {
        {0xFFFF, 0xFFFF, 0xFFFF},  // nothing covers the pixel
        {0xFFFF, 100, 101},        {0xFFFF, 65534, 0xFFFF}, {0xFFFF, 0, 1},
        {50, 100, 50},             // already nearer: kept
        {101, 100, 101},           {102, 100, 101},
    };
    const int width = 19;  // two groups and a tail
    std::vector<std::uint16_t> depth(width), nearest(width);
    for (int x = 0; x < width; ++x) {
        depth[x] = table[x % 7][0];
        nearest[x] = table[x % 7][1];
    }
    settleDepthRow(depth.data(), nearest.data(), width);
    for (int x = 0; x < width; ++x) {
        EXPECT_EQ(depth[x], table[x % 7][2]) << "x " << x;
        EXPECT_EQ(nearest[x], 0xFFFF) << "x " << x;
    }
}

TEST(NearestDepths, UnderABlendThatWritesDepthNoNearerTheEntrySettles)
{
    // Entries: stored depth, nearest depth, nearest depth of blends writing depth, the stored depth after.
    const std::uint16_t table[][4] = {
        {0xFFFF, 100, 0xFFFF, 101},    // no blend there
        {0xFFFF, 100, 101, 101},       // the blend lies behind
        {0xFFFF, 100, 100, 0xFFFF},    // as near: what lies behind may show through it
        {0xFFFF, 100, 40, 0xFFFF},     // nearer
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {50, 100, 200, 50}, {30000, 40000, 50000, 30000},
        {0x9000, 0x8000, 0x8001, 0x8001},  // around the bias of the signed comparison
        {0x9000, 0x7FFF, 0x8000, 0x8000},
    };
    const int rows = sizeof table / sizeof table[0];
    const int width = 21;  // two groups and a tail
    std::vector<std::uint16_t> depth(width), nearest(width), blending(width);
    for (int x = 0; x < width; ++x) {
        depth[x] = table[x % rows][0];
        nearest[x] = table[x % rows][1];
        blending[x] = table[x % rows][2];
    }
    settleDepthRowUnderBlends(depth.data(), nearest.data(), blending.data(), width);
    for (int x = 0; x < width; ++x) {
        EXPECT_EQ(depth[x], table[x % rows][3]) << "x " << x;
        EXPECT_EQ(nearest[x], 0xFFFF) << "x " << x;
        EXPECT_EQ(blending[x], 0xFFFF) << "x " << x;
    }
}

// A depth row the frame has not written is started as settling it from
// 0xFFFF would leave it, whatever it held before, with and without blends;
// without, its tile maxima come with it.
TEST(NearestDepths, StartingARowSettlesItAsThoughCleared)
{
    std::mt19937 random(13);
    const std::uint16_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
    const int width = 2 * 8 * DEPTH_TILE + 45;  // twice eight tiles, two more, a group and a tail
    const auto depthOrEdge = [&] {
        return random() % 3 == 0 ? edges[random() % 6] : static_cast<std::uint16_t>(random() % 65536);
    };
    std::vector<std::uint16_t> nearest(width), blending(width), before(width);
    for (int x = 0; x < width; ++x) {
        nearest[x] = depthOrEdge();
        blending[x] = x % 4 == 0 ? nearest[x] : depthOrEdge();  // as near as the nearest, too
        before[x] = depthOrEdge();
    }
    for (const bool underBlends : {false, true}) {
        std::vector<std::uint16_t> settled(width, 0xFFFF), started = before;
        std::vector<std::uint16_t> settledNearest = nearest, startedNearest = nearest;
        std::vector<std::uint16_t> settledBlending = blending, startedBlending = blending;
        if (underBlends) {
            settleDepthRowUnderBlends(settled.data(), settledNearest.data(), settledBlending.data(), width);
            startDepthRowUnderBlends(started.data(), startedNearest.data(), startedBlending.data(), width);
            EXPECT_EQ(startedBlending, std::vector<std::uint16_t>(width, 0xFFFF));
        } else {
            settleDepthRow(settled.data(), settledNearest.data(), width);
            const int tiles = (width + DEPTH_TILE - 1) / DEPTH_TILE;
            std::vector<std::uint16_t> maxima(tiles), expected(tiles);
            startDepthRow(started.data(), startedNearest.data(), width, maxima.data());
            depthTileMaxima(settled.data(), width, expected.data());
            EXPECT_EQ(maxima, expected);
        }
        EXPECT_EQ(started, settled) << (underBlends ? "under blends" : "");
        EXPECT_EQ(startedNearest, std::vector<std::uint16_t>(width, 0xFFFF));
    }
}

TEST(NearestDepths, TileMaximaHoldTheLargestEntryOfEachTile)
{
    std::mt19937 random(9);
    // Tiles one at a time, eight at a time (a row of the screen: 40), and both.
    for (int width : {DEPTH_TILE, 3 * DEPTH_TILE, 3 * DEPTH_TILE + 5, 8 * DEPTH_TILE, 40 * DEPTH_TILE,
                      19 * DEPTH_TILE + 9}) {
        std::vector<std::uint16_t> row(width);
        for (std::uint16_t& entry : row)
            entry = static_cast<std::uint16_t>(random() % 40000);
        row[width - 1] = 0xFFFF;  // in the last tile, short or whole
        row[1] = 0x8000;          // around the bias of the signed comparison
        std::vector<std::uint16_t> maxima((width + DEPTH_TILE - 1) / DEPTH_TILE);
        depthTileMaxima(row.data(), width, maxima.data());
        for (std::size_t t = 0; t < maxima.size(); ++t) {
            const auto first = row.begin() + static_cast<int>(t) * DEPTH_TILE;
            const auto last = std::min(first + DEPTH_TILE, row.end());
            EXPECT_EQ(maxima[t], *std::max_element(first, last)) << "width " << width << ", tile " << t;
        }
    }
}

}  // namespace
