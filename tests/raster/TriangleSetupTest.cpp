// Spans, fill rule, start values and mip measure of the triangle setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "RasterTestRig.h"
#include "raster/NearestDepths.h"
#include "raster/TriangleSetup.h"
#include "raster/ScanlineVariables.h"
#include "resources/Texture.h"

namespace {

TEST(TriangleSetup, RightTriangleSpansFollowTheFillRule)
{
    RasterTestRig rig;
    rig.drawTriangle(screenVertex(10, 10), screenVertex(20, 10), screenVertex(10, 20));
    ASSERT_EQ(rig.spans.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const RecordedSpan& span = rig.spans[i];
        const int y = 10 + i;
        EXPECT_EQ(span.row, y);
        EXPECT_EQ(span.depthRow, y);
        EXPECT_EQ(span.lx, 10);
        EXPECT_EQ(span.rx, 29 - y) << "row " << y;
    }
}

TEST(TriangleSetup, SixVertexOrdersGiveIdenticalSpans)
{
    const ScreenVertex corners[3] = {
        screenVertex(12.3f, 7.9f, 0.2f, 0.5f, 0.1f, 0.9f, 0.3f, 0.4f),
        screenVertex(61.7f, 30.2f, 0.6f, 0.25f, 0.8f, 0.2f, 0.7f, 0.1f),
        screenVertex(30.1f, 55.6f, 0.4f, 0.125f, 0.4f, 0.6f, 0.2f, 0.9f),
    };
    int order[3] = {0, 1, 2};
    std::vector<RecordedSpan> first;
    int orders = 0;
    do {
        RasterTestRig rig;
        rig.drawTriangle(corners[order[0]], corners[order[1]], corners[order[2]]);
        ASSERT_FALSE(rig.spans.empty());
        if (orders++ == 0) {
            first = rig.spans;
            continue;
        }
        ASSERT_EQ(rig.spans.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            const RecordedSpan& a = first[i];
            const RecordedSpan& b = rig.spans[i];
            EXPECT_EQ(a.row, b.row);
            EXPECT_EQ(a.lx, b.lx);
            EXPECT_EQ(a.rx, b.rx);
            const float fa[7] = {a.z, a.u, a.v, a.s, a.t, a.w, a.m};
            const float fb[7] = {b.z, b.u, b.v, b.s, b.t, b.w, b.m};
            for (int k = 0; k < 7; ++k)
                EXPECT_EQ(fa[k], fb[k]) << "row " << a.row << " quantity " << k;
        }
    } while (std::next_permutation(order, order + 3));
    EXPECT_EQ(orders, 6);
}

TEST(TriangleSetup, TriangleBetweenPixelCentreRowsDrawsNoRow)
{
    RasterTestRig rig;
    rig.drawTriangle(screenVertex(10, 20.6f), screenVertex(40, 20.9f), screenVertex(25, 21.4f));
    EXPECT_TRUE(rig.spans.empty());
}

TEST(TriangleSetup, NonFiniteTrianglesNeverReachTheRoutine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ScreenVertex bad[] = {
        screenVertex(nan, 10),  screenVertex(10, nan),     screenVertex(inf, 10),
        screenVertex(10, -inf), screenVertex(10, 10, nan), screenVertex(10, 10, 0.5f, inf),
    };
    for (const ScreenVertex& vertex : bad) {
        RasterTestRig rig;
        rig.drawTriangle(screenVertex(50, 50), vertex, screenVertex(10, 90));
        rig.drawTriangle(vertex, screenVertex(50, 50), screenVertex(10, 90));
        rig.drawTriangle(screenVertex(50, 50), screenVertex(10, 90), vertex);
        EXPECT_TRUE(rig.spans.empty());
    }
}

// Convex polygons with vertices on the 1/16-pixel grid, counter-clockwise on
// the screen, every fan triangle well above the culling area.
std::vector<ScreenVertex> randomConvexPolygon(std::mt19937& random)
{
    std::uniform_real_distribution<double> centre(40.0, 120.0), radius(8.0, 35.0), angle(0.0, 6.2831853);
    std::uniform_int_distribution<int> sides(3, 8);
    for (;;) {
        const double cx = centre(random), cy = centre(random) * 0.6, r = radius(random);
        std::vector<double> angles(sides(random));
        for (double& a : angles)
            a = angle(random);
        std::sort(angles.begin(), angles.end(), std::greater<double>());
        std::vector<std::int64_t> X, Y;
        for (double a : angles) {
            X.push_back(std::llround((cx + r * std::cos(a)) * 16));
            Y.push_back(std::llround((cy + r * std::sin(a)) * 16));
        }
        const std::size_t n = X.size();
        bool convex = true;
        for (std::size_t i = 0; i < n && convex; ++i) {
            const std::size_t j = (i + 1) % n, k = (i + 2) % n;
            // Counter-clockwise with y down: negative cross product in (x, y).
            const std::int64_t crossZ = (X[j] - X[i]) * (Y[k] - Y[j]) - (Y[j] - Y[i]) * (X[k] - X[j]);
            convex = crossZ < -16 * 16 * 8;
        }
        for (std::size_t i = 2; i < n && convex; ++i) {
            const std::int64_t doubled = (X[i - 1] - X[0]) * (Y[i] - Y[0]) - (Y[i - 1] - Y[0]) * (X[i] - X[0]);
            convex = -doubled > 2 * 256 * 2;  // fan triangle area above 2 pixels
        }
        if (!convex)
            continue;
        std::vector<ScreenVertex> polygon;
        for (std::size_t i = 0; i < n; ++i)
            polygon.push_back(screenVertex(X[i] / 16.0f + 0.5f, Y[i] / 16.0f + 0.5f));
        return polygon;
    }
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

// Independent coverage of a convex polygon: for the centre row Y = 16 j, the
// boundary edges crossing it (upper end included, lower excluded) give the
// exact left and right x; pixels with ceil(left) <= i < ceil(right) count.
std::vector<int> referenceCoverage(const std::vector<ScreenVertex>& polygon)
{
    std::vector<int> coverage(RasterTestRig::WIDTH * RasterTestRig::HEIGHT, 0);
    const std::size_t n = polygon.size();
    for (int j = 0; j < RasterTestRig::HEIGHT; ++j) {
        const std::int64_t y = 16 * j;
        std::vector<std::pair<std::int64_t, std::int64_t>> crossings;  // x = num / den
        for (std::size_t i = 0; i < n; ++i) {
            const ScreenVertex& a = polygon[i];
            const ScreenVertex& b = polygon[(i + 1) % n];
            std::int64_t ax = std::llround((a.x - 0.5) * 16), ay = std::llround((a.y - 0.5) * 16);
            std::int64_t bx = std::llround((b.x - 0.5) * 16), by = std::llround((b.y - 0.5) * 16);
            if (ay > by) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            if (ay <= y && y < by)
                crossings.push_back({ax * (by - ay) + (y - ay) * (bx - ax), by - ay});
        }
        if (crossings.empty())
            continue;
        EXPECT_EQ(crossings.size(), 2u);
        std::int64_t first = ceilDiv(crossings[0].first, 16 * crossings[0].second);
        std::int64_t second = ceilDiv(crossings[1].first, 16 * crossings[1].second);
        for (std::int64_t i = std::min(first, second); i < std::max(first, second); ++i)
            if (i >= 0 && i < RasterTestRig::WIDTH)  // the pixels inside the buffers' columns
                coverage[j * RasterTestRig::WIDTH + i] += 1;
    }
    return coverage;
}

std::vector<int> drawnCoverage(const std::vector<RecordedSpan>& spans)
{
    std::vector<int> coverage(RasterTestRig::WIDTH * RasterTestRig::HEIGHT, 0);
    for (const RecordedSpan& span : spans)
        for (int x = span.lx; x < span.rx; ++x)
            coverage[span.row * RasterTestRig::WIDTH + x] += 1;
    return coverage;
}

TEST(TriangleSetup, FanTrianglesCoverEveryPixelOfTheirPolygonOnce)
{
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 300; ++trial) {
        const std::vector<ScreenVertex> polygon = randomConvexPolygon(random);
        const std::vector<int> expected = referenceCoverage(polygon);
        // Every fan start gives other diagonals and the same pixels.
        for (std::size_t start = 0; start < polygon.size(); ++start) {
            std::vector<ScreenVertex> rotated(polygon.begin() + start, polygon.end());
            rotated.insert(rotated.end(), polygon.begin(), polygon.begin() + start);
            RasterTestRig rig;
            rig.rasterizer.drawPolygon(rotated.data(), static_cast<int>(rotated.size()));
            ASSERT_EQ(drawnCoverage(rig.spans), expected) << "trial " << trial << " start " << start;
        }
    }
}

TEST(TriangleSetup, VertexOnAPixelCentreRowBelongsToTheTriangleBelow)
{
    // Quadrilateral split along the horizontal diagonal at y = 30.5, the
    // centre row of pixel row 30.
    const ScreenVertex top = screenVertex(40.5f, 10.5f), left = screenVertex(20.5f, 30.5f);
    const ScreenVertex right = screenVertex(60.5f, 30.5f), bottom = screenVertex(40.5f, 50.5f);
    RasterTestRig upper;
    upper.drawTriangle(top, left, right);
    int upperLast = -1;
    for (const RecordedSpan& span : upper.spans)
        if (span.rx > span.lx)
            upperLast = std::max(upperLast, span.row);
    EXPECT_EQ(upperLast, 29);
    RasterTestRig lower;
    lower.drawTriangle(left, right, bottom);
    ASSERT_FALSE(lower.spans.empty());
    EXPECT_EQ(lower.spans.front().row, 30);
    EXPECT_EQ(lower.spans.front().lx, 20);
    EXPECT_EQ(lower.spans.front().rx, 60);
}

struct PlaneReference {
    double a, b, c;  // q = a + b * x + c * y in snapped, half-pixel-shifted pixels
    double at(double x, double y) const { return a + b * x + c * y; }
};

PlaneReference planeThrough(const double x[3], const double y[3], const double q[3])
{
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    const double b = ((q[1] - q[0]) * (y[2] - y[0]) - (q[2] - q[0]) * (y[1] - y[0])) / det;
    const double c = ((x[1] - x[0]) * (q[2] - q[0]) - (x[2] - x[0]) * (q[1] - q[0])) / det;
    return {q[0] - b * x[0] - c * y[0], b, c};
}

TEST(TriangleSetup, SpanStartValuesLieOnTheAttributePlanes)
{
    // Vertices on the grid, so the snapped positions are the given ones.
    const ScreenVertex v[3] = {
        screenVertex(20.5f, 5.5f, 0.1f, 0.9f, 0.0f, 0.0f, 0.5f, 0.25f),
        screenVertex(140.5f, 47.5f, 0.7f, 0.3f, 2.0f, 0.5f, 0.0f, 1.0f),
        screenVertex(53.5f, 111.5f, 0.4f, 0.6f, 0.5f, 3.0f, 1.0f, 0.5f),
    };
    double x[3], y[3], q[6][3];
    for (int i = 0; i < 3; ++i) {
        x[i] = v[i].x - 0.5;
        y[i] = v[i].y - 0.5;
        q[0][i] = v[i].z;
        q[1][i] = v[i].u * v[i].w;
        q[2][i] = v[i].v * v[i].w;
        q[3][i] = v[i].s * v[i].w;
        q[4][i] = v[i].t * v[i].w;
        q[5][i] = v[i].w;
    }
    RasterTestRig rig;
    rig.drawTriangle(v[0], v[1], v[2]);
    ASSERT_EQ(rig.spans.size(), 106u);
    const float* gradients[6] = {&scanlineVariables.dz_dx, &scanlineVariables.du_dx, &scanlineVariables.dv_dx,
                                 &scanlineVariables.ds_dx, &scanlineVariables.dt_dx, &scanlineVariables.dw_dx};
    PlaneReference planes[6];
    for (int k = 0; k < 6; ++k) {
        planes[k] = planeThrough(x, y, q[k]);
        EXPECT_NEAR(*gradients[k], planes[k].b, 1e-6) << "quantity " << k;
    }
    for (const RecordedSpan& span : rig.spans) {
        const float values[6] = {span.z, span.u, span.v, span.s, span.t, span.w};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(values[k], planes[k].at(span.lx, span.row), 5e-5) << "row " << span.row << " quantity " << k;
    }
}

// 65536 w^2 max(|d(u/w, v/w)/dx|, |d(u/w, v/w)/dy|) at one vertex, from the
// planes of u*w, v*w and w.
double mipMeasureAt(const PlaneReference& uw, const PlaneReference& vw, const PlaneReference& w, double x, double y)
{
    const double W = w.at(x, y), U = uw.at(x, y), V = vw.at(x, y);
    const double dudx = (uw.b * W - U * w.b) / (W * W), dvdx = (vw.b * W - V * w.b) / (W * W);
    const double dudy = (uw.c * W - U * w.c) / (W * W), dvdy = (vw.c * W - V * w.c) / (W * W);
    const double lenX = std::hypot(dudx, dvdx), lenY = std::hypot(dudy, dvdy);
    return 65536.0 * W * W * std::max(lenX, lenY);
}

TEST(TriangleSetup, MipMeasureInterpolatesTheVertexTextureDerivatives)
{
    struct Case {
        ScreenVertex v[3];
    };
    const Case cases[] = {
        // affine: u = x / 64 and v = y / 64 everywhere, so m = 1024
        {{screenVertex(10.5f, 10.5f, 0.5f, 1.0f, 10 / 64.0f, 10 / 64.0f),
          screenVertex(110.5f, 30.5f, 0.5f, 1.0f, 110 / 64.0f, 30 / 64.0f),
          screenVertex(40.5f, 100.5f, 0.5f, 1.0f, 40 / 64.0f, 100 / 64.0f)}},
        // perspective: w falls from 1 to 0.1
        {{screenVertex(10.5f, 10.5f, 0.5f, 1.0f, 0.0f, 0.0f), screenVertex(150.5f, 20.5f, 0.5f, 0.1f, 4.0f, 0.0f),
          screenVertex(30.5f, 110.5f, 0.5f, 0.4f, 0.0f, 2.0f)}},
    };
    for (const Case& c : cases) {
        double x[3], y[3], uw[3], vw[3], w[3];
        for (int i = 0; i < 3; ++i) {
            x[i] = c.v[i].x - 0.5;
            y[i] = c.v[i].y - 0.5;
            uw[i] = c.v[i].u * c.v[i].w;
            vw[i] = c.v[i].v * c.v[i].w;
            w[i] = c.v[i].w;
        }
        const PlaneReference uwPlane = planeThrough(x, y, uw), vwPlane = planeThrough(x, y, vw);
        const PlaneReference wPlane = planeThrough(x, y, w);
        double m[3];
        for (int i = 0; i < 3; ++i)
            m[i] = mipMeasureAt(uwPlane, vwPlane, wPlane, x[i], y[i]);
        const PlaneReference mPlane = planeThrough(x, y, m);

        RasterTestRig rig;
        rig.drawTriangle(c.v[0], c.v[1], c.v[2]);
        ASSERT_FALSE(rig.spans.empty());
        // RCPSS and RSQRTSS are good to about 12 bits each.
        EXPECT_NEAR(scanlineVariables.dm_dx, mPlane.b, std::fabs(mPlane.b) * 2e-3 + 1e-3);
        for (const RecordedSpan& span : rig.spans) {
            const double expected = mPlane.at(span.lx, span.row);
            EXPECT_NEAR(span.m, expected, expected * 2e-3) << "row " << span.row;
        }
    }
    EXPECT_NEAR(mipMeasureAt({0, 1 / 64.0, 0}, {0, 0, 1 / 64.0}, {1, 0, 0}, 3, 4), 1024.0, 1e-9);
}

TEST(TriangleSetup, BindsTheSurfaceOfTheRasterizer)
{
    RasterTestRig rig;
    Texture lightmap(Bitmap(32, 128, 128));
    const ScreenVertex a = screenVertex(10, 10), b = screenVertex(10, 30), c = screenVertex(30, 10);

    rig.rasterizer.lightmap = &lightmap;
    rig.drawTriangle(a, b, c);
    EXPECT_EQ(scanlineVariables.texture, rig.material.texture);
    EXPECT_EQ(scanlineVariables.lightmapAddress, lightmap.pixels());

    // Without a lightmap the previous address stays.
    Texture other(Bitmap(32, 64, 64));
    Texture* own = rig.material.texture;
    rig.material.texture = &other;
    rig.rasterizer.lightmap = nullptr;
    rig.drawTriangle(a, b, c);
    EXPECT_EQ(scanlineVariables.texture, &other);
    EXPECT_EQ(scanlineVariables.lightmapAddress, lightmap.pixels());
    rig.material.texture = own;
}

struct CutCase {
    float x[3], y[3];    // reaches past the rig's buffers
    int shiftX, shiftY;  // whole pixels that bring it inside
    bool shiftable;      // false: wider than the buffers
};

std::vector<ScreenVertex> cutCaseTriangle(const CutCase& c, int shiftX, int shiftY)
{
    std::vector<ScreenVertex> v;
    for (int i = 0; i < 3; ++i)
        v.push_back(screenVertex(c.x[i] + shiftX, c.y[i] + shiftY, 0.25f + 0.1f * i, 1.0f, 0.2f * i));
    return v;
}

// The pixels of a triangle that reaches past the buffers are those of the
// same triangle moved inside by whole pixels, moved back and cut to the
// buffers; each span's values start at its first pixel inside.
TEST(TriangleSetup, SpansNeverLeaveTheBuffers)
{
    const int W = RasterTestRig::WIDTH, H = RasterTestRig::HEIGHT;
    const CutCase cases[] = {
        {{-20.25f, 50.5f, 10.75f}, {-30.5f, 20.25f, 60.5f}, 30, 40, true},       // above and left
        {{130.25f, 185.5f, 150.75f}, {70.5f, 100.25f, 140.5f}, -40, -25, true},  // below and right
        {{80.5f, 90.25f, 85.75f}, {-60.5f, -10.25f, -40.5f}, 0, 70, true},       // wholly above
        {{-45.5f, 200.25f, 60.75f}, {50.5f, 55.25f, 58.5f}, 0, 0, false},        // wider
    };
    for (const CutCase& c : cases) {
        // u at every pixel of the moved triangle that lands inside once moved back.
        std::map<std::pair<int, int>, float> expected;
        if (c.shiftable) {
            RasterTestRig inside;
            const std::vector<ScreenVertex> v = cutCaseTriangle(c, c.shiftX, c.shiftY);
            inside.drawTriangle(v[0], v[1], v[2]);
            for (const RecordedSpan& span : inside.spans)
                for (int x = span.lx; x < span.rx; ++x) {
                    const int px = x - c.shiftX, py = span.row - c.shiftY;
                    if (px >= 0 && px < W && py >= 0 && py < H)
                        expected[{py, px}] = span.u + (x - span.lx) * scanlineVariables.du_dx;
                }
        }
        RasterTestRig rig;
        const std::vector<ScreenVertex> v = cutCaseTriangle(c, 0, 0);
        rig.drawTriangle(v[0], v[1], v[2]);
        std::set<std::pair<int, int>> drawn;
        for (const RecordedSpan& span : rig.spans) {
            ASSERT_GE(span.row, 0);
            ASSERT_LT(span.row, H);
            ASSERT_EQ(span.depthRow, span.row);
            if (span.lx >= span.rx)
                continue;
            ASSERT_GE(span.lx, 0) << "row " << span.row;
            ASSERT_LE(span.rx, W) << "row " << span.row;
            if (c.shiftable) {
                EXPECT_NEAR(span.u, (expected[{span.row, span.lx}]), 1e-4f) << "row " << span.row;
            }
            for (int x = span.lx; x < span.rx; ++x)
                drawn.insert({span.row, x});
        }
        if (!c.shiftable) {
            EXPECT_FALSE(drawn.empty());
            continue;
        }
        std::set<std::pair<int, int>> wanted;
        for (const auto& pixel : expected)
            wanted.insert(pixel.first);
        EXPECT_EQ(drawn, wanted);
    }
}

// Triangles with an edge or a corner on either side of the first and the
// last pixel centre of the rows: spans reaching past a side are cut there,
// those just inside are drawn whole.
TEST(TriangleSetup, TrianglesAtTheSidesOfTheBuffersCoverTheirPixelsInside)
{
    const int W = RasterTestRig::WIDTH;
    // In 28.4, a pixel centre at 16 x: the edges and corners at -17 .. 0 and 16 W - 1 .. 16 W + 16.
    const std::int32_t sides[] = {-17, -16, -15, -1, 0, 16 * W - 1, 16 * W, 16 * W + 1, 16 * W + 16};
    for (const std::int32_t X : sides) {
        const std::int32_t inside = X < 0 ? 16 * W / 2 : 16 * W / 3;
        const std::int32_t corners[][3][2] = {
            {{X, 16 * 10}, {X, 16 * 100}, {inside, 16 * 55 + 3}},      // an upright edge at X
            {{inside, 16 * 5}, {X, 16 * 40}, {inside + 7, 16 * 90}},  // a corner at X, on a centre row
        };
        for (const auto& triangle : corners) {
            std::vector<ScreenVertex> v;
            for (const auto& corner : triangle)
                v.push_back(screenVertex(corner[0] / 16.0f + 0.5f, corner[1] / 16.0f + 0.5f));
            RasterTestRig rig;
            rig.drawTriangle(v[0], v[1], v[2]);
            for (const RecordedSpan& span : rig.spans)
                if (span.lx < span.rx) {
                    ASSERT_GE(span.lx, 0) << "X " << X << ", row " << span.row;
                    ASSERT_LE(span.rx, W) << "X " << X << ", row " << span.row;
                }
            EXPECT_EQ(drawnCoverage(rig.spans), referenceCoverage(v)) << "X " << X;
        }
    }
}

std::vector<ScanlineVariables>* walkedSpans = nullptr;
void keepWalkedSpan() { walkedSpans->push_back(scanlineVariables); }

// What a walk hands the routine for one row, for comparing bit for bit.
std::vector<float> spanValues(const ScanlineVariables& span)
{
    return {span.z, span.u, span.v, span.s, span.t, span.w, span.m, float(span.lx), float(span.rx)};
}

// For each row of pieces starting at starts (the last the end of the target's rows), the
// start of the next piece below it.
std::vector<std::int32_t> nextStartsOf(const std::vector<int>& starts)
{
    std::vector<std::int32_t> nextStart(std::size_t(starts.back()));
    for (std::size_t j = 0; j + 1 < starts.size(); ++j)
        for (int y = starts[j]; y < starts[j + 1]; ++y)
            nextStart[std::size_t(y)] = starts[j + 1];
    return nextStart;
}

// The rows of a triangle drawn in pieces from the points of a planned walk,
// the pieces in any order, get exactly the spans one walk over the whole
// triangle gives them, wherever the pieces start: at every row, at B's row,
// above or below the triangle, inside either half.
TEST(TriangleSetup, PiecesOfAPlannedWalkGetTheSpansOfOneWalk)
{
    const int H = RasterTestRig::HEIGHT;
    const std::vector<std::vector<ScreenVertex>> triangles = {
        {screenVertex(12.3f, 7.9f, 0.2f, 0.5f, 0.1f, 0.9f, 0.3f, 0.4f),  // B right of AC
         screenVertex(150.7f, 40.2f, 0.6f, 0.25f, 0.8f, 0.2f, 0.7f, 0.1f),
         screenVertex(30.1f, 115.6f, 0.4f, 0.125f, 0.4f, 0.6f, 0.2f, 0.9f)},
        {screenVertex(100.3f, 3.1f, 0.3f, 0.9f, 0.5f, 0.5f, 0.2f, 0.6f),  // B left of AC, B on row 60
         screenVertex(4.6f, 59.8f, 0.7f, 0.2f, 0.1f, 0.8f, 0.9f, 0.3f),
         screenVertex(140.2f, 118.4f, 0.1f, 0.6f, 0.9f, 0.1f, 0.4f, 0.8f)},
        {screenVertex(60.5f, -45.25f, 0.5f, 0.4f, 0.2f, 0.3f, 0.6f, 0.2f),  // from above to below the target
         screenVertex(155.25f, 20.75f, 0.2f, 0.7f, 0.7f, 0.9f, 0.1f, 0.5f),
         screenVertex(-20.75f, 170.5f, 0.9f, 0.3f, 0.4f, 0.1f, 0.8f, 0.7f)},
        {screenVertex(70.2f, 30.1f), screenVertex(71.9f, 88.7f), screenVertex(70.6f, 118.9f)},  // thin
        {screenVertex(20.5f, 50.2f), screenVertex(90.5f, 50.2f), screenVertex(40.5f, 51.4f)},   // one row
    };
    const std::vector<std::vector<int>> cuts = {
        {0},                                   // one piece
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112},
        {0, 3, 4, 17, 40, 51, 60, 61, 90, 119},  // 51 and 60: the rows after B's of two triangles
        {},                                    // every row
    };
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            std::vector<int> starts = cuts[c];
            if (starts.empty())
                for (int y = 0; y < H; ++y)
                    starts.push_back(y);
            starts.push_back(H);
            const std::vector<std::int32_t> nextStart = nextStartsOf(starts);

            RasterTestRig rig;
            const SpanTarget target = spanTargetOf(rig.display, rig.depth);
            const ScreenVertex* v = triangles[t].data();
            std::vector<ScanlineVariables> whole, pieces;
            PreparedTriangle prepared;
            ASSERT_TRUE(prepareTriangle(rig.rasterizer, &v[0], &v[1], &v[2], target, scanlineVariables, prepared));
            walkedSpans = &whole;
            walkTriangle(prepared, scanlineVariables, &keepWalkedSpan, target);

            WalkPlan plan;
            std::vector<WalkPoint> points(starts.size());
            const int kept = planWalk(prepared, target, nextStart.data(), plan, points.data());
            const TriangleRows rows = plan.rows;
            std::vector<std::pair<int, int>> ranges;  // the pieces inside the triangle, top to bottom
            for (std::size_t j = 0; j + 1 < starts.size(); ++j)
                if (starts[j + 1] > rows.top && starts[j] < rows.bottom)
                    ranges.push_back({std::max(starts[j], rows.top), std::min(starts[j + 1], rows.bottom)});
            ASSERT_EQ(kept, int(ranges.size())) << "triangle " << t << ", cut " << c;
            walkedSpans = &pieces;
            for (int j = kept - 1; j >= 0; --j)
                walkPiece(prepared, plan, points[j], ranges[j].first, ranges[j].second, scanlineVariables,
                          &keepWalkedSpan, target);
            ASSERT_EQ(pieces.size(), whole.size()) << "triangle " << t << ", cut " << c;
            std::sort(pieces.begin(), pieces.end(), [](const ScanlineVariables& a, const ScanlineVariables& b) {
                return a.scanlineAddress < b.scanlineAddress;
            });
            for (std::size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(pieces[i].scanlineAddress, whole[i].scanlineAddress);
                EXPECT_EQ(pieces[i].zBufferAddress, whole[i].zBufferAddress);
                EXPECT_EQ(spanValues(pieces[i]), spanValues(whole[i]))
                    << "triangle " << t << ", cut " << c << ", span " << i;
            }
        }
}

// Lowering the nearest-depth rows piece by piece from a planned walk takes
// exactly the depths of the spans one walk over the whole triangle draws,
// cut to the target where the triangle reaches past its sides.
TEST(TriangleSetup, PiecesLowerTheNearestDepthsOfTheSpansOfOneWalk)
{
    const int W = RasterTestRig::WIDTH, H = RasterTestRig::HEIGHT;
    const std::vector<std::vector<ScreenVertex>> triangles = {
        {screenVertex(12.3f, 7.9f, 0.2f), screenVertex(150.7f, 40.2f, 0.9f), screenVertex(30.1f, 115.6f, 0.4f)},
        {screenVertex(100.3f, 3.1f, 0.7f), screenVertex(4.6f, 59.8f, 0.1f), screenVertex(140.2f, 118.4f, 0.5f)},
        // past the left, right, top and bottom, its depth beyond 0 and 1 at corners
        {screenVertex(-40.5f, -20.25f, -0.3f), screenVertex(190.25f, 30.75f, 0.6f), screenVertex(60.5f, 150.5f, 1.2f)},
        // a top row on pixel centres from corner to corner, as wide as the triangle: 13 and 32 pixels
        {screenVertex(10.5f, 10.5f, 0.3f), screenVertex(23.5f, 10.5f, 0.8f), screenVertex(10.5f, 40.5f, 0.5f)},
        {screenVertex(100.5f, 20.5f, 0.7f), screenVertex(132.5f, 20.5f, 0.2f), screenVertex(120.5f, 70.5f, 0.4f)},
    };
    // One piece crosses from the upper half into the lower one; the cut pieces start in either.
    const std::vector<std::vector<int>> cuts = {{0, H}, {0, 17, 51, 60, 90, H}};
    for (const std::vector<int>& starts : cuts) {
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            const std::vector<std::int32_t> nextStart = nextStartsOf(starts);
            RasterTestRig rig;
            const SpanTarget target = spanTargetOf(rig.display, rig.depth);
            const ScreenVertex* v = triangles[t].data();
            PreparedTriangle prepared;
            ASSERT_TRUE(prepareTriangle(rig.rasterizer, &v[0], &v[1], &v[2], target, scanlineVariables, prepared));
            std::vector<ScanlineVariables> whole;
            walkedSpans = &whole;
            walkTriangle(prepared, scanlineVariables, &keepWalkedSpan, target);
            std::vector<std::uint16_t> expected(std::size_t(W) * H, 0xFFFF), lowered = expected;
            for (const ScanlineVariables& span : whole)
                lowerToSpanDepths(span, &expected[std::size_t(span.zBufferAddress - target.depth)]);

            WalkPlan plan;
            std::vector<WalkPoint> points(starts.size());
            planWalk(prepared, target, nextStart.data(), plan, points.data());
            int point = 0;
            for (std::size_t j = 0; j + 1 < starts.size(); ++j)
                if (starts[j + 1] > plan.rows.top && starts[j] < plan.rows.bottom)
                    lowerPiece(prepared, plan, points[point++], std::max(starts[j], plan.rows.top),
                               std::min(starts[j + 1], plan.rows.bottom), lowered.data(), target);
            EXPECT_GT(std::count(expected.begin(), expected.end(), 0xFFFF), 0) << "triangle " << t;
            EXPECT_LT(std::count(expected.begin(), expected.end(), 0xFFFF), W * H) << "triangle " << t;
            EXPECT_EQ(lowered, expected) << "triangle " << t << ", " << starts.size() - 1 << " pieces";
        }
    }
}

}  // namespace
