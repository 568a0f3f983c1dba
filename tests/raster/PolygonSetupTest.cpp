// Polygon drawing: fan split, culling, filter and precision per triangle.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "RasterTestRig.h"
#include "app/Viewport.h"
#include "raster/Clipper.h"
#include "raster/RenderContext.h"
#include "raster/VertexPipeline.h"
#include "raster/RenderStatistics.h"

namespace {

// Counter-clockwise on the screen with area exactly width * height / 2.
std::vector<ScreenVertex> rightTriangle(float width, float height, float uvExtent = 0.0f)
{
    return {screenVertex(0, 0, 0.5f, 1, 0, 0), screenVertex(0, height, 0.5f, 1, 0, uvExtent),
            screenVertex(width, 0, 0.5f, 1, uvExtent, 0)};
}

TEST(PolygonSetup, FilterAndPrecisionFollowAreaAndMinification)
{
    struct Case {
        float width, height, uvExtent;
        int filter, precision;
    };
    const Case cases[] = {
        {9.99f, 2, 0, Rasterizer::NEAREST, Rasterizer::HIGH},
        {10, 2, 0, Rasterizer::AVERAGE, Rasterizer::HIGH},
        {99.9f, 2, 0, Rasterizer::AVERAGE, Rasterizer::HIGH},
        {100, 2, 0, Rasterizer::BILINEAR, Rasterizer::HIGH},
        // 64 x 64 texels over half the texture: 2048 > 1000 pixels
        {100, 20, 1.0f, Rasterizer::AVERAGE, Rasterizer::LOW},
        // a sixteenth of that: 128 texels on 1000 pixels
        {100, 20, 0.25f, Rasterizer::BILINEAR, Rasterizer::HIGH},
        // minified small triangle: 4096 * 0.5 > 5
        {5, 2, 1.0f, Rasterizer::AVERAGE, Rasterizer::LOW},
    };
    for (const Case& c : cases) {
        RasterTestRig rig;
        const std::vector<ScreenVertex> polygon = rightTriangle(c.width, c.height, c.uvExtent);
        rig.rasterizer.drawPolygon(polygon.data(), 3);
        ASSERT_EQ(rig.triangles.size(), 1u) << c.width;
        EXPECT_EQ(rig.triangles[0].filter, c.filter) << c.width << " x " << c.height;
        EXPECT_EQ(rig.triangles[0].precision, c.precision) << c.width << " x " << c.height;
        EXPECT_TRUE(rig.triangles[0].current);
        // Filter sits in bits 0 and 1 and precision in bits 6 and 7, so AVERAGE with LOW gives 1 |
        // 64 = 65; addressing and shading stay at zero here.
        EXPECT_EQ(rig.triangles[0].key, c.filter | (c.precision << 6));
        EXPECT_EQ(rig.rasterizer.filter, c.filter);
        EXPECT_EQ(rig.rasterizer.precision, c.precision);
    }
}

TEST(PolygonSetup, EachFanTriangleSelectsItsOwnRoutine)
{
    RasterTestRig rig;
    // A fan whose first triangle is large and second small.
    const ScreenVertex polygon[4] = {screenVertex(0, 0), screenVertex(0, 40), screenVertex(40, 40),
                                     screenVertex(41, 38)};
    // The fan splits into corners 0, 1, 2 with 800 pixels and 0, 2, 3 with 60, so the modes have
    // to be chosen per triangle: the polygon's total of 860 would give BILINEAR for both.
    rig.rasterizer.drawPolygon(polygon, 4);
    ASSERT_EQ(rig.triangles.size(), 2u);
    EXPECT_EQ(rig.triangles[0].filter, Rasterizer::BILINEAR);
    EXPECT_EQ(rig.triangles[1].filter, Rasterizer::AVERAGE);
    EXPECT_EQ(rig.rasterizer.routineCount(), 2);
    EXPECT_EQ(rig.rasterizer.currentRoutine->key, Rasterizer::AVERAGE);
}

TEST(PolygonSetup, BackFacingAndDegeneratePolygonsDrawNothing)
{
    RasterTestRig rig;
    renderStatistics.reset();
    const std::vector<ScreenVertex> ccw = rightTriangle(40, 20);
    const ScreenVertex clockwise[3] = {ccw[0], ccw[2], ccw[1]};
    rig.rasterizer.drawPolygon(clockwise, 3);
    // The statistics count a culled polygon too and sum signed area: 40 * 20 / 2 with the corners
    // reversed is -400.
    EXPECT_EQ(renderStatistics.polygonCount, 1);
    EXPECT_FLOAT_EQ(renderStatistics.areaSum, -400.0f);

    // Clockwise with a repeated first vertex: its first fan triangle has no
    // area, the polygon as a whole still faces away.
    const ScreenVertex repeatedClockwise[4] = {ccw[0], ccw[0], ccw[2], ccw[1]};
    rig.rasterizer.drawPolygon(repeatedClockwise, 4);
    // Every vertex on one line.
    const ScreenVertex line[4] = {screenVertex(0, 0), screenVertex(0, 10), screenVertex(0, 20), screenVertex(0, 30)};
    rig.rasterizer.drawPolygon(line, 4);
    // The repeated-vertex polygon adds another -400 and the line adds 0, yet both count as
    // polygons.
    EXPECT_EQ(renderStatistics.polygonCount, 3);
    EXPECT_FLOAT_EQ(renderStatistics.areaSum, -800.0f);
    EXPECT_TRUE(rig.triangles.empty());
    EXPECT_TRUE(rig.spans.empty());
    renderStatistics.reset();
}

// Expands the half-open spans, lx included and rx left out, into a set of pixels. Inserting a
// pixel twice fails the test, so fan triangles that share an edge must not both draw the pixels
// along it.
std::set<std::pair<int, int>> coveredPixels(const std::vector<RecordedSpan>& spans)
{
    std::set<std::pair<int, int>> pixels;
    for (const RecordedSpan& span : spans)
        for (int x = span.lx; x < span.rx; ++x)
            EXPECT_TRUE(pixels.insert({span.row, x}).second) << "pixel drawn twice";
    return pixels;
}

// Draws on a rig of its own and returns a set that no longer depends on it; the next rig clears
// the recorded spans.
std::set<std::pair<int, int>> pixelsOfPolygon(const std::vector<ScreenVertex>& polygon)
{
    RasterTestRig rig;
    rig.rasterizer.drawPolygon(polygon.data(), static_cast<int>(polygon.size()));
    return coveredPixels(rig.spans);
}

TEST(PolygonSetup, RepeatedVerticesAreSkippedNotTheRestOfThePolygon)
{
    const std::vector<ScreenVertex> quad = {screenVertex(10, 10), screenVertex(12, 50), screenVertex(70, 55),
                                            screenVertex(60, 8)};
    const std::set<std::pair<int, int>> expected = pixelsOfPolygon(quad);
    // The quad has an area of 2340 pixels. Without this floor two empty sets would compare equal
    // and the variants would prove nothing.
    ASSERT_GT(expected.size(), 1000u);
    // Differs from quad[1] by a ten-thousandth of a pixel, so an exact comparison of coordinates
    // would not find the repeat.
    ScreenVertex nearCopy = quad[1];
    nearCopy.x += 1e-4f;
    nearCopy.y -= 1e-4f;
    // The first variant fans into (0, 0, 1), (0, 1, 2), (0, 2, 3) by quad index: the leading
    // triangle has no area, and giving up there would lose the whole quad.
    const std::vector<std::vector<ScreenVertex>> variants = {
        {quad[0], quad[0], quad[1], quad[2], quad[3]},          {quad[0], quad[1], quad[1], quad[2], quad[3]},
        {quad[0], quad[1], nearCopy, quad[2], quad[3]},         {quad[0], quad[1], quad[2], quad[3], quad[3]},
        {quad[0], quad[1], quad[2], quad[2], quad[3], quad[3]},
    };
    for (std::size_t i = 0; i < variants.size(); ++i)
        EXPECT_EQ(pixelsOfPolygon(variants[i]), expected) << "variant " << i;
}

TEST(PolygonSetup, VertexOnAClipPlaneKeepsItsPolygon)
{
    // a lies on the left plane and is followed by b outside it: the clipper
    // repeats a (the crossing at t = 0) ahead of the crossing on b-c.
    ClipState clip;
    clip.planeMask = CLIP_LEFT;
    const ScreenVertex a{0.0f, 0.8f, 0.5f, 1.0f, {0, 0, 0, 0}, 0, 0, 0, 0};
    const ScreenVertex b{-0.5f, 0.2f, 0.5f, 1.0f, {0, 0, 0, 0}, 0, 0, 0, 0};
    const ScreenVertex c{0.8f, 0.1f, 0.5f, 1.0f, {0, 0, 0, 0}, 0, 0, 0, 0};
    const ScreenVertex* clipped = clip.clip(a, b, c);
    ASSERT_EQ(clip.count, 4);
    Viewport viewport;
    viewport.width = RasterTestRig::WIDTH;
    viewport.height = RasterTestRig::HEIGHT;
    std::vector<ScreenVertex> polygon(clipped, clipped + clip.count);
    for (ScreenVertex& vertex : polygon)
        mapToScreen(vertex, viewport);
    // Index 1 is the repeat of a; the rest are a, the crossing on b-c, and c.
    const std::vector<ScreenVertex> withoutRepeat = {polygon[0], polygon[2], polygon[3]};
    const std::set<std::pair<int, int>> expected = pixelsOfPolygon(withoutRepeat);
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(pixelsOfPolygon(polygon), expected);
}

TEST(PolygonSetup, MissingCurrentRoutineIsCompiledForTheCurrentState)
{
    RasterTestRig rig;
    rig.rasterizer.filter = Rasterizer::NEAREST;
    rig.rasterizer.addressing = Rasterizer::MIRROR;
    const std::vector<ScreenVertex> ccw = rightTriangle(40, 20);
    const ScreenVertex clockwise[3] = {ccw[0], ccw[2], ccw[1]};
    // The culled polygon draws no triangle, so the one routine counted below can only come from
    // filling the empty current routine, with key 0 | (1 << 2) = 4.
    rig.rasterizer.drawPolygon(clockwise, 3);
    ASSERT_EQ(rig.rasterizer.routineCount(), 1);
    EXPECT_EQ(rig.rasterizer.currentRoutine, rig.rasterizer.routines[0].get());
    EXPECT_EQ(rig.rasterizer.currentRoutine->key, Rasterizer::NEAREST | (Rasterizer::MIRROR << 2));

    // With a current routine nothing is compiled ahead of the selection.
    rig.rasterizer.drawPolygon(ccw.data(), 3);
    // One routine for the missing current one and one for the 400-pixel triangle, whose selection
    // changes the filter to BILINEAR but leaves addressing alone: 2 | 4 = 6.
    EXPECT_EQ(recordingRoutinesMade, 2);
    EXPECT_EQ(rig.rasterizer.currentRoutine->key, Rasterizer::BILINEAR | (Rasterizer::MIRROR << 2));
}

}  // namespace
