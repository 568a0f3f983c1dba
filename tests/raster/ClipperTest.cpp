// Sutherland-Hodgman clipping against the masked clip-space planes.
#include <gtest/gtest.h>

#include <vector>

#include "raster/Clipper.h"

namespace {

// Clips single triangles with a chosen plane mask and compares the polygon that comes out, corner
// by corner, with points worked out by hand. The mask is set on the ClipState first. clip then
// leaves its result in the state's own storage and its length in count, which clipped copies out
// as plain positions for expectPoints to compare. Other tests read the state directly, to see
// which storage group holds the result and how colours are cut.
ScreenVertex clipVertex(float x, float y, float z, float w, std::uint8_t colour = 0, float u = 0)
{
    return ScreenVertex{x, y, z, w, {colour, colour, colour, colour}, u, 0, 0, 0};
}

struct Point {
    float x, y, z, w;
};

// Copies the corners out, since clip returns a pointer into the state's storage that the next clip
// on the same state may overwrite.
std::vector<Point> clipped(ClipState& state, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    const ScreenVertex* result = state.clip(a, b, c);
    std::vector<Point> points;
    for (int i = 0; i < state.count; ++i)
        points.push_back({result[i].x, result[i].y, result[i].z, result[i].w});
    return points;
}

void expectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected)
{
    // Stops here on a size mismatch, so that the loop never indexes past the end of the shorter
    // list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << "vertex " << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << "vertex " << i;
        EXPECT_FLOAT_EQ(actual[i].z, expected[i].z) << "vertex " << i;
        EXPECT_FLOAT_EQ(actual[i].w, expected[i].w) << "vertex " << i;
    }
}

TEST(Clipper, VisibleMaskReturnsTheTriangleCopiedIntoGroupZero)
{
    ClipState state;
    state.planeMask = 0x01;
    // Corner a has x = -5 and z = -1, which the left and near planes would cut, yet it comes back
    // unchanged: the mask decides what is clipped, not the positions.
    const ScreenVertex a = clipVertex(-5, 0, -1, 1, 10, 0.25f), b = clipVertex(2, 3, 4, 5, 20),
                       c = clipVertex(7, 8, 9, 1);
    const ScreenVertex* result = state.clip(a, b, c);
    EXPECT_EQ(result, &state.storage[0][0]);
    EXPECT_EQ(state.count, 3);
    EXPECT_EQ(state.currentList, 0);
    // This clips again on the same state. result stays valid for the checks below because the same
    // corners land in the same group.
    expectPoints(clipped(state, a, b, c), {{-5, 0, -1, 1}, {2, 3, 4, 5}, {7, 8, 9, 1}});
    EXPECT_EQ(result[0].colour[0], 10);
    EXPECT_EQ(result[0].u, 0.25f);
}

TEST(Clipper, NearPlaneCrossingsKeepTheVertexOrder)
{
    ClipState state;
    state.planeMask = CLIP_NEAR;
    // From z = 1 to z = -1 the plane is met halfway, at x = 2. From b (z = -1) to c (z = 3) it is
    // met a quarter of the way along, at (3, 1).
    const ScreenVertex inA = clipVertex(0, 0, 1, 2), outB = clipVertex(4, 0, -1, 2), inC = clipVertex(0, 4, 3, 2);
    // b behind: a, a-b crossing, b-c crossing, c
    expectPoints(clipped(state, inA, outB, inC), {{0, 0, 1, 2}, {2, 0, 0, 2}, {3, 1, 0, 2}, {0, 4, 3, 2}});
    // a behind: a-b crossing, b, c, c-a crossing
    const ScreenVertex outA = clipVertex(0, 0, -1, 2), inB = clipVertex(4, 0, 1, 2);
    expectPoints(clipped(state, outA, inB, inC), {{2, 0, 0, 2}, {4, 0, 1, 2}, {0, 4, 3, 2}, {0, 1, 0, 2}});
}

TEST(Clipper, RightPlaneCutsTheCorner)
{
    ClipState state;
    // The inside is x <= w, so with w = 1 the corner at x = 2 goes, and both its edges are cut
    // halfway, at (1, 0) and (1, 1).
    state.planeMask = CLIP_RIGHT;
    expectPoints(clipped(state, clipVertex(0, 0, 1, 1), clipVertex(2, 0, 1, 1), clipVertex(0, 2, 1, 1)),
                 {{0, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {0, 2, 1, 1}});
    // One plane clipped moves the result on by one list; with none it stays in list 0.
    EXPECT_EQ(state.currentList, 1);
}

TEST(Clipper, EveryPlaneClipsOnItsOwnSide)
{
    // A large triangle poking out of the unit cube w = 1 on one side only.
    struct Case {
        int bit;
        ScreenVertex outside;
    };
    const Case cases[] = {
        {CLIP_NEAR, clipVertex(0.5f, 0.5f, -1, 1)}, {CLIP_FAR, clipVertex(0.5f, 0.5f, 2, 1)},
        {CLIP_LEFT, clipVertex(-1, 0.5f, 0.5f, 1)}, {CLIP_RIGHT, clipVertex(2, 0.5f, 0.5f, 1)},
        {CLIP_TOP, clipVertex(0.5f, 2, 0.5f, 1)},   {CLIP_BOTTOM, clipVertex(0.5f, -1, 0.5f, 1)},
    };
    const ScreenVertex p = clipVertex(0.4f, 0.4f, 0.4f, 1), q = clipVertex(0.6f, 0.5f, 0.6f, 1);
    for (const Case& c : cases) {
        ClipState state;
        // Every plane but the one under test is switched on, which proves that the third corner is
        // outside that one alone.
        state.planeMask = 0x7F & ~c.bit;
        EXPECT_EQ(clipped(state, p, q, c.outside).size(), 3u) << "other planes leave it alone";
        state.planeMask = c.bit;
        const std::vector<Point> points = clipped(state, p, q, c.outside);
        // The corner outside is replaced by two crossings: 3 - 1 + 2 = 4.
        ASSERT_EQ(points.size(), 4u) << "bit " << c.bit;
        for (const Point& point : points) {
            // The small tolerance allows for rounding in the computed crossings.
            EXPECT_GE(point.z, -1e-6f);
            EXPECT_GE(point.w - point.z, -1e-6f);
            EXPECT_GE(point.x, -1e-6f);
            EXPECT_GE(point.w - point.x, -1e-6f);
            EXPECT_GE(point.w - point.y, -1e-6f);
            EXPECT_GE(point.y, -1e-6f);
        }
    }
}

TEST(Clipper, VertexOnThePlane)
{
    ClipState state;
    state.planeMask = CLIP_NEAR;
    // A corner at distance 0 counts as inside and is kept in both orders; only the number of
    // copies depends on which neighbour follows it.
    const ScreenVertex on = clipVertex(0, 0, 0, 1), out = clipVertex(1, 0, -1, 1), in = clipVertex(0, 1, 1, 1);
    // on, then outside: a crossing at t = 0, a second copy of the on-plane vertex
    expectPoints(clipped(state, on, out, in), {{0, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0.5f, 0, 1}, {0, 1, 1, 1}});
    // outside, then on: no extra point
    expectPoints(clipped(state, out, on, in), {{0, 0, 0, 1}, {0, 1, 1, 1}, {0.5f, 0.5f, 0, 1}});
}

TEST(Clipper, TriangleOutsideOnePlaneIsGoneWhateverFollows)
{
    ClipState state;
    // -1 sets every bit. All three corners have z below 0, so nothing is left for the remaining
    // planes, although the third is also past y = w.
    state.planeMask = -1;
    EXPECT_TRUE(clipped(state, clipVertex(0.2f, 0.2f, -1, 1), clipVertex(0.8f, 0.2f, -2, 1), clipVertex(0.5f, 3, -1, 1))
                    .empty());
    EXPECT_EQ(state.count, 0);
}

TEST(Clipper, PassesUseTheirOwnStorageGroups)
{
    // Crosses near and left: new vertices of the first pass live in group 0,
    // of the second in group 1, and the result is copied to group 2.
    ClipState state;
    state.planeMask = CLIP_NEAR | CLIP_LEFT;
    const ScreenVertex* result = state.clip(clipVertex(-1, 0.5f, 0.5f, 1), clipVertex(0.5f, 0.5f, -1, 1),
                                            clipVertex(0.5f, 0.6f, 0.5f, 1));
    EXPECT_EQ(state.currentList, 2);
    EXPECT_EQ(result, &state.storage[2][0]);
    for (int i = 0; i < state.count; ++i) {
        EXPECT_GE(result[i].z, 0.0f);
        EXPECT_GE(result[i].x, 0.0f);
    }
}

TEST(Clipper, ColourBytesTruncateTowardsTheInsideVertex)
{
    // The change of 127.5 is cut to 127 before it is applied, so the start matters: 0 + 127 = 127,
    // but 255 - 127 = 128.
    const ScreenVertex zero = clipVertex(0, 0, 0, 1, 0), full = clipVertex(0, 0, 0, 1, 255);
    EXPECT_EQ(interpolate(zero, full, 0.5f).colour[0], 127);
    EXPECT_EQ(interpolate(full, zero, 0.5f).colour[0], 128);

    ClipState state;
    state.planeMask = CLIP_NEAR;
    const ScreenVertex* result = state.clip(clipVertex(0, 0, 1, 1, 0), clipVertex(1, 0, -1, 1, 255),
                                            clipVertex(0, 1, 1, 1, 0));
    ASSERT_EQ(state.count, 4);
    // The crossing is worked out from the inside corner, whose colour is 0; starting from the
    // outside one would give 128.
    EXPECT_EQ(result[1].colour[0], 127);
}

}  // namespace
