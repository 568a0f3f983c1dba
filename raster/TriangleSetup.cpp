// Scan conversion in 28.4 fixed point with a top-left fill rule.
#include "raster/TriangleSetup.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "app/Globals.h"
#include "devices/Display.h"
#include "raster/ColorBuffer.h"
#include "raster/HiddenSpanTests.h"
#include "raster/NearestDepths.h"
#include "raster/Rasterizer.h"
#include "raster/ScanlineVariables.h"
#include "raster/ScreenVertex.h"
#include "raster/SpanLowering.h"
#include "resources/Material.h"
#include "resources/Texture.h"

float lodBias = 0.0f;

namespace {

constexpr std::int32_t MARKER = INT32_MIN;

// Interpolated quantities, in the order their gradients are computed; M (the
// mip measure) comes last because it is derived from the U, V and W planes.
using Corner = PreparedTriangle::Corner;
constexpr int Z = PreparedTriangle::Z, U = PreparedTriangle::U, V = PreparedTriangle::V, S = PreparedTriangle::S,
              T = PreparedTriangle::T, W = PreparedTriangle::W, M = PreparedTriangle::M,
              QUANTITY_COUNT = PreparedTriangle::QUANTITY_COUNT;

// floor(n / d) and n - d * floor(n / d) for d > 0. A 64-bit division is a
// library call on this target, so quotients that fit 32 bits (all of them on
// a 640 x 480 screen) take the native division, whose remainder gives both.
struct FloorQuotient {
    std::int64_t quotient, remainder;
};

__attribute__((always_inline)) inline FloorQuotient floorDivide(std::int64_t n, std::int64_t d)
{
    if (n == static_cast<std::int32_t>(n) && d == static_cast<std::int32_t>(d)) {
        const std::int32_t n32 = static_cast<std::int32_t>(n), d32 = static_cast<std::int32_t>(d);
        std::int32_t q = n32 / d32, r = n32 % d32;
        if (r < 0) {
            --q;
            r += d32;
        }
        return {q, r};
    }
    std::int64_t q = n / d;
    if (q * d > n)
        --q;
    return {q, n - q * d};
}

// round((p - 0.5) * 16): the product is a float, then rounded to the nearest
// integer with ties to even (the SSE default rounding).
std::int32_t snap(float p) { return _mm_cvtss_si32(_mm_set_ss((p - 0.5f) * 16.0f)); }

// Approximate square root as the reciprocal of the reciprocal square root,
// each good to about 12 bits; 0 maps to 0 through infinity.
float root(float q) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_rsqrt_ss(_mm_set_ss(q)))); }

// Written where the corner lives: a corner made elsewhere and copied in is
// read back before its field by field stores can be forwarded.
inline void setCorner(Corner& c, const ScreenVertex& vertex)
{
    c.X = snap(vertex.x);
    c.Y = snap(vertex.y);
    c.x = c.X / 16.0f;
    c.y = c.Y / 16.0f;
    c.q[Z] = vertex.z;
    // u, v, s and t times w, as one vector: neighbours in the vertex and in the corner.
    static_assert(U + 1 == V && V + 1 == S && S + 1 == T, "quantities in a row");
    _mm_storeu_ps(&c.q[U], _mm_mul_ps(_mm_loadu_ps(&vertex.u), _mm_set1_ps(vertex.w)));
    c.q[W] = vertex.w;
    c.q[M] = 0.0f;
}

// An exact integer edge walker from an upper corner to a lower one: x advances
// by step per row plus one whenever the error term turns positive.
struct Edge {
    const Corner* top = nullptr;
    std::int32_t dx = 0, dy = 0;
    std::int32_t denominator = MARKER;
    std::int32_t step = MARKER;
    std::int32_t remainder = MARKER;
    std::int32_t x = MARKER;
    std::int32_t error = MARKER;
};

Edge makeEdge(const Corner& p, const Corner& q)
{
    Edge e;
    e.top = &p;
    e.dx = q.X - p.X;
    e.dy = q.Y - p.Y;
    if (e.dy == 0)
        return e;
    e.denominator = 16 * e.dy;
    // floor(16 dx / 16 dy) is floor(dx / dy), and the remainder 16 times dx's: all in 32 bits.
    const FloorQuotient step = floorDivide(e.dx, e.dy);
    e.step = static_cast<std::int32_t>(step.quotient);
    e.remainder = 16 * static_cast<std::int32_t>(step.remainder);
    return e;
}

// Places the edge at row r: x = the first pixel whose centre lies on or
// right of the edge, error between -D + 1 and 0.
void startEdge(Edge& e, int row)
{
    if (e.dy == 0) {
        e.x = MARKER;
        e.error = MARKER;
        return;
    }
    const std::int64_t D = e.denominator;
    // X dy + D + (16 row - Y) dx - 1, every product of two 32-bit factors (one multiplication
    // each on this target, where a 64-bit factor takes three).
    const std::int64_t n = static_cast<std::int64_t>(e.top->X) * e.dy - static_cast<std::int64_t>(e.top->Y) * e.dx +
                           16 * (static_cast<std::int64_t>(row) * e.dx) + D - 1;
    const FloorQuotient x = floorDivide(n, D);
    e.x = static_cast<std::int32_t>(x.quotient);
    e.error = static_cast<std::int32_t>(x.remainder - D + 1);
}

// The differences of the quantities from corner A, in double.
struct CornerSpans {
    double dx1, dy1, dx2, dy2;  // B - A and C - A on the screen (float differences)
    double invD;                // 1 / the doubled signed area
};

void computeGradient(PreparedTriangle& p, int k, const CornerSpans& e)
{
    const Corner &a = p.A, &b = p.B, &c = p.C;
    const double q1 = static_cast<double>(b.q[k]) - a.q[k];
    const double q2 = static_cast<double>(c.q[k]) - a.q[k];
    p.dx[k] = static_cast<float>((e.dy1 * q2 - e.dy2 * q1) * e.invD);
    p.dy[k] = static_cast<float>((e.dx2 * q1 - e.dx1 * q2) * e.invD);
}

// Two neighbouring floats widened to double.
inline __m128d widenPair(const float* two)
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(two))));
}

inline __m128d pairAt(const Corner& c, int k) { return widenPair(&c.q[k]); }

inline void storePair(float* to, __m128d pair) { _mm_storel_pi(reinterpret_cast<__m64*>(to), _mm_cvtpd_ps(pair)); }

// computeGradient for k and k + 1 at once: each lane takes the same steps.
__attribute__((always_inline)) inline void computeGradientPair(PreparedTriangle& p, int k, const CornerSpans& e)
{
    const __m128d a = pairAt(p.A, k);
    const __m128d q1 = _mm_sub_pd(pairAt(p.B, k), a);
    const __m128d q2 = _mm_sub_pd(pairAt(p.C, k), a);
    const __m128d invD = _mm_set1_pd(e.invD);
    const __m128d gx = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(e.dy1), q2), _mm_mul_pd(_mm_set1_pd(e.dy2), q1));
    const __m128d gy = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(e.dx2), q1), _mm_mul_pd(_mm_set1_pd(e.dx1), q2));
    storePair(&p.dx[k], _mm_mul_pd(gx, invD));
    storePair(&p.dy[k], _mm_mul_pd(gy, invD));
}

// L = 2^lodBias * 65536, made again when the bias changes.
double mipScale()
{
    static float scaledBias = 0.0f;
    static double L = 65536.0;
    if (lodBias != scaledBias) {
        static const double ln2 = std::log(2.0);
        scaledBias = lodBias;
        L = std::exp(ln2 * lodBias) * 65536.0;
    }
    return L;
}

// The mip measure at each corner: L * w^2 times the larger screen-space
// derivative length of the texture coordinate (u/w, v/w). u and v are the
// two lanes of each vector.
void computeMipMeasure(PreparedTriangle& p)
{
    const __m128d L = _mm_set1_pd(mipScale());
    const Corner& a = p.A;
    const __m128d dxUV = widenPair(&p.dx[U]), dyUV = widenPair(&p.dy[U]);
    const double dxW = p.dx[W], dyW = p.dy[W];
    const __m128d ax = _mm_set1_pd(a.x), ay = _mm_set1_pd(a.y);
    const __m128d uvo = _mm_sub_pd(_mm_sub_pd(pairAt(a, U), _mm_mul_pd(ax, dxUV)), _mm_mul_pd(ay, dyUV));
    const double wo = a.q[W] - a.x * dxW - a.y * dyW;
    const __m128d vdxW = _mm_set1_pd(dxW), vdyW = _mm_set1_pd(dyW), vwo = _mm_set1_pd(wo);
    const __m128d p12 = _mm_mul_pd(L, _mm_sub_pd(_mm_mul_pd(vdyW, dxUV), _mm_mul_pd(vdxW, dyUV)));
    const __m128d p34 = _mm_mul_pd(L, _mm_sub_pd(_mm_mul_pd(vwo, dxUV), _mm_mul_pd(uvo, vdxW)));
    const __m128d p56 = _mm_mul_pd(L, _mm_sub_pd(_mm_mul_pd(vwo, dyUV), _mm_mul_pd(uvo, vdyW)));
    for (Corner* corner : {&p.A, &p.B, &p.C}) {
        Corner& c = *corner;
        const __m128d gx = _mm_add_pd(_mm_mul_pd(p12, _mm_set1_pd(c.y)), p34);
        const __m128d gy = _mm_sub_pd(p56, _mm_mul_pd(p12, _mm_set1_pd(c.x)));
        const __m128d sx = _mm_mul_pd(gx, gx), sy = _mm_mul_pd(gy, gy);
        // (|g_x|^2, |g_y|^2): the u square plus the v square of each.
        const __m128 lengths = _mm_cvtpd_ps(_mm_add_pd(_mm_unpacklo_pd(sx, sy), _mm_unpackhi_pd(sx, sy)));
        const float lenX = root(_mm_cvtss_f32(lengths));
        const float lenY = root(_mm_cvtss_f32(_mm_shuffle_ps(lengths, lengths, 1)));
        c.q[M] = lenX > lenY ? lenX : lenY;
    }
}

// The shared variables that are stepped per row, in Quantity order.
float ScanlineVariables::*const spanFields[QUANTITY_COUNT] = {
    &ScanlineVariables::z, &ScanlineVariables::u, &ScanlineVariables::v, &ScanlineVariables::s,
    &ScanlineVariables::t, &ScanlineVariables::w, &ScanlineVariables::m,
};

struct RowSteps {
    float q[QUANTITY_COUNT];
};

// Start values at the centre of pixel (lx, row), measured from the left
// edge's upper corner, and the per-row steps along that edge.
RowSteps startSpan(ScanlineVariables& sv, const Edge& left, int row, const PreparedTriangle& p)
{
    const Corner& top = *left.top;
    const double fx = (16 * static_cast<double>(left.x) - top.X) / 16.0;
    const double fy = (16 * static_cast<double>(row) - top.Y) / 16.0;
    const double stepF = static_cast<float>(left.step);
    RowSteps steps;
    // (top + fx * dx) + fy * dy and stepF * dx + dy in double, two
    // quantities a time: Z alone, then U and V, S and T, W and M, the pairs
    // neighbours both in the corner and in the shared variables.
    const __m128d vfx = _mm_set1_pd(fx), vfy = _mm_set1_pd(fy), vstep = _mm_set1_pd(stepF);
    const auto startPair = [&](int k, float* value) {
        const __m128d dx = widenPair(&p.dx[k]), dy = widenPair(&p.dy[k]);
        storePair(value, _mm_add_pd(_mm_add_pd(pairAt(top, k), _mm_mul_pd(vfx, dx)), _mm_mul_pd(vfy, dy)));
        storePair(&steps.q[k], _mm_add_pd(_mm_mul_pd(vstep, dx), dy));
    };
    static_assert(U + 1 == V && S + 1 == T && W + 1 == M, "quantities in pairs");
    startPair(U, &sv.u);
    startPair(S, &sv.s);
    startPair(W, &sv.w);
    sv.z = static_cast<float>(top.q[Z] + fx * p.dx[Z] + fy * p.dy[Z]);
    steps.q[Z] = static_cast<float>(stepF * p.dx[Z] + p.dy[Z]);
    sv.lx = left.x;
    return steps;
}

template <typename T>
T* advance(T* address, int elements)
{
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(address) +
                                static_cast<std::uintptr_t>(elements) * sizeof(T));
}

// A span reaching past the left or right side of the target (only rounding
// of coordinates far outside the view gets here) cut to the target, its
// start values moved to the new first pixel.
void cutToColumns(ScanlineVariables& sv, const PreparedTriangle& p, int width)
{
    if (sv.lx < 0) {
        const double skipped = -static_cast<double>(sv.lx);
        for (int k = 0; k < QUANTITY_COUNT; ++k)
            sv.*spanFields[k] = static_cast<float>(sv.*spanFields[k] + skipped * p.dx[k]);
        sv.lx = 0;
    }
    if (sv.rx > width)
        sv.rx = width;
}

// The cut span for the call, its values put back after.
__attribute__((noinline)) void callCut(ScanlineVariables& sv, ScanlineEntry entry, const PreparedTriangle& p, int width)
{
    const ScanlineVariables kept = sv;
    cutToColumns(sv, p, width);
    if (sv.lx < sv.rx && !spanHidden(sv, p.depthTest))
        entry();
    sv = kept;
}

// Both edges a row down: x by its step and one more whenever the error
// term turns positive. Whether the left edge took the one more.
__attribute__((always_inline)) inline bool stepEdges(Edge& left, Edge& right, std::int32_t& lx, std::int32_t& rx)
{
    rx += right.step;
    right.error += right.remainder;
    if (right.error > 0) {
        right.error -= right.denominator;
        rx += 1;
    }
    lx += left.step;
    left.error += left.remainder;
    if (left.error <= 0)
        return false;
    lx += 1;
    left.error -= left.denominator;
    return true;
}

// A half's row steps and x gradients as vectors: of u, v, s and t, and of
// z, w and m in the lanes of z, dz_dx, w and m of the shared variables. The
// lane of dz_dx adds -0, which gives every value back as it was.
struct StepVectors {
    __m128 stepUVST, dxUVST, stepZWM, dxZWM;
};

__attribute__((always_inline)) inline StepVectors stepVectorsOf(const RowSteps& steps, const PreparedTriangle& p)
{
    return {_mm_setr_ps(steps.q[U], steps.q[V], steps.q[S], steps.q[T]), _mm_loadu_ps(&p.dx[U]),
            _mm_setr_ps(steps.q[Z], -0.0f, steps.q[W], steps.q[M]), _mm_setr_ps(p.dx[Z], -0.0f, p.dx[W], p.dx[M])};
}

// One row down: the values by their row steps, and by their x gradients as
// well when the left edge takes one more pixel; u, v, s and t as one vector
// and z, w and m as another (the same additions as one at a time). Values is
// the shared variables while drawing, where the routine reads them (kept in
// registers they would be put away and back around every call), or a copy
// of them while only stepping.
template <typename Values>
__attribute__((always_inline)) inline void stepRow(Values& v, Edge& left, Edge& right, const StepVectors& steps)
{
    static_assert(offsetof(Values, w) == offsetof(Values, z) + 8 && offsetof(Values, m) == offsetof(Values, z) + 12,
                  "z, dz_dx, w and m in a row");
    __m128 uvst = _mm_add_ps(_mm_load_ps(&v.u), steps.stepUVST);
    __m128 zwm = _mm_add_ps(_mm_loadu_ps(&v.z), steps.stepZWM);
    if (stepEdges(left, right, v.lx, v.rx)) {
        uvst = _mm_add_ps(uvst, steps.dxUVST);
        zwm = _mm_add_ps(zwm, steps.dxZWM);
    }
    _mm_store_ps(&v.u, uvst);
    _mm_storeu_ps(&v.z, zwm);
}

void pointAtRow(ScanlineVariables& sv, const SpanTarget& target, int row)
{
    sv.scanlineAddress = advance(target.pixels, row * target.pitch);
    sv.zBufferAddress = advance(target.depth, row * target.depthPitch);
}

// The values of the span in the variables stepped from row from to row to,
// where the variables are left pointing.
void stepRows(ScanlineVariables& sv, int from, int to, Edge& left, Edge& right, const RowSteps& steps,
              const PreparedTriangle& p, const SpanTarget& target)
{
    struct alignas(16) Values {
        float u, v, s, t, z, dz_dx, w, m;
        std::int32_t lx, rx;
    } values = {sv.u, sv.v, sv.s, sv.t, sv.z, 0.0f, sv.w, sv.m, sv.lx, sv.rx};
    const StepVectors vectors = stepVectorsOf(steps, p);
    for (int y = from; y < to; ++y)
        stepRow(values, left, right, vectors);
    _mm_store_ps(&sv.u, _mm_load_ps(&values.u));
    sv.z = values.z;
    sv.w = values.w;
    sv.m = values.m;
    sv.lx = values.lx;
    sv.rx = values.rx;
    pointAtRow(sv, target, to);
}

// What a row may need besides its test and call: under Gouraud shading its
// colour, and a span reaching past the target's sides is cut and drawn
// (callCut). Whether the span was drawn so.
__attribute__((noinline)) bool drawnApart(ScanlineVariables& sv, ScanlineEntry entry, const PreparedTriangle& p, int y,
                                          int width)
{
    if (p.gouraud)
        storeSpanColour(p.colour, sv.lx > 0 ? sv.lx : 0, y, sv);
    if (sv.lx >= 0 && sv.rx <= width)
        return false;
    callCut(sv, entry, p, width);
    return true;
}

// Rows from..to - 1 of one half; the routine is called for each of them but
// those whose every pixel certainly fails the test (an empty span too), the
// values stepped in the variables, which are left at row to.
template <SpanDepthTest test>
void walkTestedRows(ScanlineVariables& sv, int from, int to, Edge& left, Edge& right, const RowSteps& steps,
                    const PreparedTriangle& p, ScanlineEntry entry, const SpanTarget& target)
{
    const StepVectors vectors = stepVectorsOf(steps, p);
    const DepthGradient gradient = depthGradientOf(sv.dz_dx);  // which no routine changes
    // Most triangles' rows need no more than their test and call.
    const bool plain = !p.gouraud && p.insideColumns;
    // The rows' addresses step together: neighbours of 32 bits in the variables.
    static_assert(offsetof(ScanlineVariables, zBufferAddress) == offsetof(ScanlineVariables, scanlineAddress) + 4 &&
                      sizeof(void*) == 4,
                  "the row addresses in a row");
    const __m128i strides = _mm_setr_epi32(target.pitch * static_cast<int>(sizeof(std::uint32_t)),
                                           target.depthPitch * static_cast<int>(sizeof(std::uint16_t)), 0, 0);
    pointAtRow(sv, target, from);
    for (int y = from; y < to; ++y) {
        if (plain || !drawnApart(sv, entry, p, y, target.width))
            if (test == SpanDepthTest::UNKNOWN ||
                (sv.lx < sv.rx && !hiddenSpans::everyPixelFails<test>(sv, gradient)))
                entry();
        stepRow(sv, left, right, vectors);
        __m128i* addresses = reinterpret_cast<__m128i*>(&sv.scanlineAddress);
        _mm_storel_epi64(addresses, _mm_add_epi32(_mm_loadl_epi64(addresses), strides));
    }
}

void walkRows(ScanlineVariables& sv, int from, int to, Edge& left, Edge& right, const RowSteps& steps,
              const PreparedTriangle& p, ScanlineEntry entry, const SpanTarget& target)
{
    switch (p.depthTest) {
    case SpanDepthTest::LESS:
        walkTestedRows<SpanDepthTest::LESS>(sv, from, to, left, right, steps, p, entry, target);
        break;
    case SpanDepthTest::EQUAL:
        walkTestedRows<SpanDepthTest::EQUAL>(sv, from, to, left, right, steps, p, entry, target);
        break;
    default:
        walkTestedRows<SpanDepthTest::UNKNOWN>(sv, from, to, left, right, steps, p, entry, target);
    }
}

// A span reaching past the target's sides lowers the nearest depths of its
// pixels inside, as callCut draws them.
__attribute__((noinline)) void lowerCut(float z, std::int32_t lx, std::int32_t rx, const PreparedTriangle& p, int width,
                                        std::uint16_t* nearestRow)
{
    ScanlineVariables cut{};
    cut.z = z;
    cut.dz_dx = p.dx[Z];
    cut.lx = lx;
    cut.rx = rx;
    cutToColumns(cut, p, width);
    lowerToSpanDepths(cut, nearestRow);
}

// Where lowering a half's rows leaves the walk: the next row's depth and ends.
struct DepthWalk {
    float z;
    std::int32_t lx, rx;
};

// Rows from..to - 1 of one half lowered into the nearest-depth rows (row 0
// at nearest, rows as the depth buffer's): the depths of walkRows' spans,
// whose depth is all that is stepped here, as walkRows steps it, from the
// first span's z, lx and rx; gives them at row to, the products of the
// depth gradient from products. With inside, every span lies inside the
// target's columns and none is cut.
template <bool inside, typename Products>
DepthWalk lowerRows(DepthWalk walk, int from, int to, Edge& left, Edge& right, float zStep, const PreparedTriangle& p,
                    const Products& products, std::uint16_t* nearest, const SpanTarget& target)
{
    float z = walk.z;
    std::int32_t lx = walk.lx, rx = walk.rx;
    const __m128 dz = scaledInEveryLane(p.dx[Z]);
    const int width = target.width, pitch = target.depthPitch;
    std::uint16_t* row = advance(nearest, from * pitch);
    for (int rowsLeft = to - from; rowsLeft > 0; --rowsLeft) {
        if (inside || (lx >= 0 && rx <= width)) {
            nearestDepths::lowerSpan({scaledInEveryLane(z), dz}, products, lx, rx, row);
        } else {
            lowerCut(z, lx, rx, p, width, row);
        }
        row = advance(row, pitch);
        z += zStep;
        if (stepEdges(left, right, lx, rx))
            z += p.dx[Z];
    }
    return {z, lx, rx};
}

// x, y, z and w of the three corners finite: no exponent of the twelve all ones.
bool allFinite(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    static_assert(offsetof(ScreenVertex, w) == offsetof(ScreenVertex, x) + 12, "x, y, z, w in a row");
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const auto notFinite = [&](const ScreenVertex& v) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v.x));
        return _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
    };
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(notFinite(a), notFinite(b)), notFinite(c))) == 0;
}

// The triangle's material and lightmap in the shared variables; without a
// lightmap the last one bound stays.
void bindTriangleSurface(const Rasterizer& r, ScanlineVariables& sv)
{
    sv.texture = r.surfaceTexture();
    if (r.lightmap)
        sv.lightmapAddress = r.lightmap->pixels();
}

// The gradients in x and y of every quantity over the snapped triangle, the
// mip measure derived from them; the x gradients go to the shared variables.
void computeGradients(PreparedTriangle& p, ScanlineVariables& sv)
{
    const Corner &A = p.A, &B = p.B, &C = p.C;
    CornerSpans e;
    e.invD = 1.0 / ((static_cast<double>(A.x) - B.x) * (static_cast<double>(C.y) - A.y) -
                    (static_cast<double>(A.y) - B.y) * (static_cast<double>(C.x) - A.x));
    e.dx1 = B.x - A.x;
    e.dy1 = B.y - A.y;
    e.dx2 = C.x - A.x;
    e.dy2 = C.y - A.y;
    static_assert(Z + 1 == U && U + 1 == V && V + 1 == S && S + 1 == T && T + 1 == W, "quantities in pairs");
    computeGradientPair(p, Z, e);
    computeGradientPair(p, V, e);
    computeGradientPair(p, T, e);
    computeMipMeasure(p);
    computeGradient(p, M, e);

    sv.dz_dx = p.dx[Z];
    _mm_storeu_ps(&sv.du_dx, _mm_loadu_ps(&p.dx[U]));
    sv.dw_dx = p.dx[W];
    sv.dm_dx = p.dx[M];
}

}  // namespace

SpanTarget spanTargetOf(Display& display, const ColorBuffer& depthBuffer)
{
    SpanTarget target;
    target.pixels = display.pixels();
    target.pitch = display.pitch();
    target.depth = static_cast<std::uint16_t*>(depthBuffer.pixels);
    target.depthPitch = display.width();
    target.width = display.width();
    target.height = display.height();
    // The depth rows are addressed by the display's width; never more rows
    // than the depth buffer holds.
    const std::int64_t depthEntries = static_cast<std::int64_t>(depthBuffer.pitch) * depthBuffer.height *
                                      (depthBuffer.bitsPerPixel / 8) / 2;
    // Compared by a product: a 64-bit division is a library call on this target, and this is
    // made for every triangle drawn by one thread.
    if (target.depthPitch > 0 && depthEntries < static_cast<std::int64_t>(target.height) * target.depthPitch)
        target.height = static_cast<int>(depthEntries / target.depthPitch);
    return target;
}

namespace {

bool setUp(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
           const SpanTarget& target, ScanlineVariables& perTriangle, PreparedTriangle& p)
{
    // A non-finite position would make the edge walk produce spans far
    // outside the buffers, and the routine does no clipping of its own.
    if (!allFinite(*a, *b, *c))
        return false;

    // Equal y values are never swapped, so every order of three distinct
    // heights yields the same A, B, C.
    if (a->y > c->y)
        std::swap(a, c);
    if (b->y > c->y)
        std::swap(b, c);
    if (a->y > b->y)
        std::swap(a, b);
    setCorner(p.A, *a);
    setCorner(p.B, *b);
    setCorner(p.C, *c);
    bindTriangleSurface(rasterizer, perTriangle);
    p.gouraud = rasterizer.shading == Rasterizer::GOURAUD;
    p.depthTest = !rasterizer.leaveOutHiddenSpans                   ? SpanDepthTest::UNKNOWN
                  : rasterizer.depthTest == Rasterizer::DEPTH_EQUAL ? SpanDepthTest::EQUAL
                                                                    : SpanDepthTest::LESS;
    if (p.gouraud) {
        const ScreenVertex* const corners[3] = {a, b, c};
        const float x[3] = {p.A.x, p.B.x, p.C.x}, y[3] = {p.A.y, p.B.y, p.C.y};
        p.colour = colourPlanes(corners, x, y);
    }

    p.yStart = (p.A.Y + 15) >> 4;
    p.yMid = (p.B.Y + 15) >> 4;
    p.yEnd = (p.C.Y + 15) >> 4;
    if (p.yStart >= p.yEnd || p.yEnd <= 0 || p.yStart >= target.height)
        return false;
    // An edge's x at a row it covers lies between its corners', and the span's end there is
    // the first pixel whose centre (X = 16 x) is on or right of it: lx >= 0 when every corner
    // lies right of X = -16, rx <= width when none lies right of X = 16 width. Both at once:
    // -15 <= X <= 16 width as X + 15 taken unsigned (far below 2^31 for any display).
    const std::uint32_t columns = 16u * static_cast<std::uint32_t>(target.width) + 15u;
    const auto inside = [columns](std::int32_t X) { return static_cast<std::uint32_t>(X) + 15u <= columns; };
    p.insideColumns = inside(p.A.X) & inside(p.B.X) & inside(p.C.X);

    computeGradients(p, perTriangle);
    // x of the long edge at B's height, rounded up, in 1/16 pixel.
    std::int64_t xAC = MARKER;
    if (p.C.Y != p.A.Y)
        xAC = floorDivide(static_cast<std::int64_t>(p.B.Y - p.A.Y) * (p.C.X - p.A.X) +
                              static_cast<std::int64_t>(p.A.X + 1) * (p.C.Y - p.A.Y) - 1,
                          p.C.Y - p.A.Y)
                  .quotient;
    p.bOnLeft = p.B.X < xAC;
    return true;
}

}  // namespace

bool prepareTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                     const SpanTarget& target, ScanlineVariables& perTriangle, PreparedTriangle& prepared)
{
    // Set up on the stack, where reading back what was just stored is cheap, and stored in one
    // go: a kept triangle's lines were last read by the drawing threads, and a read of a field
    // whose store still waits for its line would wait as long. The lines are asked for, to be
    // written, first thing (on processors without the hint, the instruction does nothing).
    for (std::size_t line = 0; line < sizeof prepared; line += 64)
        asm volatile("prefetchw %0" : : "m"(*(reinterpret_cast<const char*>(&prepared) + line)));
    PreparedTriangle p;
    if (!setUp(rasterizer, a, b, c, target, perTriangle, p))
        return false;
    prepared = p;
    return true;
}

namespace {

// The two halves above and below B. The long edge AC is on one side
// throughout; AB and then BC on the other.
struct TriangleEdges {
    Edge ab, ac, bc;
};

TriangleEdges edgesOf(const PreparedTriangle& p)
{
    return {makeEdge(p.A, p.B), makeEdge(p.A, p.C), makeEdge(p.B, p.C)};
}

// The edges and values of the upper half at row top.
RowSteps startUpperHalf(const PreparedTriangle& p, const TriangleEdges& edges, int top, ScanlineVariables& sv,
                        Edge& left, Edge& right)
{
    left = p.bOnLeft ? edges.ab : edges.ac;
    right = p.bOnLeft ? edges.ac : edges.ab;
    startEdge(left, top);
    startEdge(right, top);
    const RowSteps steps = startSpan(sv, left, top, p);
    sv.rx = right.x;
    return steps;
}

// From the upper half, walked down to row middle, to the lower one: BC
// takes the place of AB.
void startLowerHalf(const PreparedTriangle& p, const TriangleEdges& edges, int middle, ScanlineVariables& sv,
                    Edge& left, Edge& right, RowSteps& steps)
{
    if (p.bOnLeft) {
        left = edges.bc;
        startEdge(left, middle);
        steps = startSpan(sv, left, middle, p);
        // Restarting AC gives exactly the values its stepping reached.
        right = edges.ac;
    } else {
        right = edges.bc;
    }
    startEdge(right, middle);
    sv.rx = right.x;
}

WalkPoint pointOf(const ScanlineVariables& sv, const Edge& left, const Edge& right)
{
    return {sv.u, sv.v, sv.s, sv.t, sv.z, sv.w, sv.m, sv.lx, sv.rx, left.error, right.error};
}

void keepHalf(WalkPlan& plan, int half, const Edge& left, const Edge& right, const RowSteps& steps)
{
    plan.left[half] = {left.step, left.remainder, left.denominator};
    plan.right[half] = {right.step, right.remainder, right.denominator};
    for (int k = 0; k < QUANTITY_COUNT; ++k)
        plan.steps[half][k] = steps.q[k];
}

// Steps the walk from row y through every start before row end, keeping
// the points there; the row the walk stands at afterwards.
__attribute__((always_inline)) inline int stepThroughStarts(ScanlineVariables& sv, int y, int end,
                                                            const std::int32_t* nextStart, Edge& left, Edge& right,
                                                            const RowSteps& steps, const PreparedTriangle& p,
                                                            const SpanTarget& target, WalkPoint* points, int& kept)
{
    for (int start = nextStart[y]; start < end; start = nextStart[start]) {
        stepRows(sv, y, start, left, right, steps, p, target);
        points[kept++] = pointOf(sv, left, right);
        y = start;
    }
    return y;
}

Edge edgeFrom(const WalkPlan::EdgeSteps& steps, std::int32_t error)
{
    Edge e;
    e.step = steps.step;
    e.remainder = steps.remainder;
    e.denominator = steps.denominator;
    e.error = error;
    return e;
}

}  // namespace

void walkTriangle(const PreparedTriangle& p, ScanlineVariables& sv, ScanlineEntry entry, const SpanTarget& target)
{
    const auto [top, middle, bottom] = rowsOf(p, target);
    if (top >= bottom)
        return;
    const TriangleEdges edges = edgesOf(p);
    Edge left, right;
    RowSteps steps = startUpperHalf(p, edges, top, sv, left, right);
    pointAtRow(sv, target, top);
    const int firstEnd = middle < bottom ? middle : bottom;
    walkRows(sv, top, firstEnd, left, right, steps, p, entry, target);
    if (middle >= bottom)
        return;
    startLowerHalf(p, edges, middle, sv, left, right, steps);
    walkRows(sv, middle, bottom, left, right, steps, p, entry, target);
}

int planWalk(const PreparedTriangle& p, const SpanTarget& target, const std::int32_t* nextStart, WalkPlan& plan,
             WalkPoint* points)
{
    plan.rows = rowsOf(p, target);
    const auto [top, middle, bottom] = plan.rows;
    if (top >= bottom)
        return 0;
    const TriangleEdges edges = edgesOf(p);
    ScanlineVariables sv;
    Edge left, right;
    RowSteps steps = startUpperHalf(p, edges, top, sv, left, right);
    keepHalf(plan, 0, left, right, steps);
    int kept = 0;
    points[kept++] = pointOf(sv, left, right);
    const int firstEnd = middle < bottom ? middle : bottom;
    int y = stepThroughStarts(sv, top, firstEnd, nextStart, left, right, steps, p, target, points, kept);
    if (middle >= bottom)
        return kept;
    // With B on the left the lower half starts both its edges and its values
    // anew; only a left edge that goes on (AC) needs the walk down to B, and
    // only for pieces that start in the lower half: one that crosses into it
    // goes on from its own walk. Otherwise the lower point's values and left
    // end are those of row y, never read.
    if (!p.bOnLeft && nextStart[y] < bottom)
        stepRows(sv, y, middle, left, right, steps, p, target);
    startLowerHalf(p, edges, middle, sv, left, right, steps);
    keepHalf(plan, 1, left, right, steps);
    plan.lower = pointOf(sv, left, right);
    // A piece starting at middle starts from plan.lower; its point keeps the
    // count of points in step with the starts.
    if (middle > top && nextStart[middle - 1] == middle)
        points[kept++] = plan.lower;
    stepThroughStarts(sv, middle, bottom, nextStart, left, right, steps, p, target, points, kept);
    return kept;
}

namespace {

// The halves a piece of rows from .. to - 1 crosses, each walked by
// walkHalf(from, end, left, right, steps) from the values enter(point, whole)
// puts in place: the plan's at the piece's first row, and where the piece
// goes on into the lower half, the lower half's as walkTriangle starts it.
// BC takes AB's place there; with B on the left the values and both edges
// start anew (whole), otherwise the values and AC go on from the walk of the
// upper half, and only the right end is taken from the plan.
template <typename Enter, typename WalkHalf>
void forEachHalfOfPiece(const PreparedTriangle& p, const WalkPlan& plan, const WalkPoint& point, int from, int to,
                        Enter enter, WalkHalf walkHalf)
{
    const int middle = plan.rows.middle;
    const WalkPoint* start = from == middle ? &plan.lower : &point;
    int half = from < middle ? 0 : 1;
    bool whole = true;
    Edge left = edgeFrom(plan.left[half], start->leftError);
    Edge right = edgeFrom(plan.right[half], start->rightError);
    for (;;) {
        enter(*start, whole);
        const int end = half == 0 && to > middle ? middle : to;
        walkHalf(from, end, left, right, plan.steps[half]);
        if (end == to)
            return;
        from = end;
        half = 1;
        start = &plan.lower;
        whole = p.bOnLeft;
        if (whole)
            left = edgeFrom(plan.left[1], plan.lower.leftError);
        right = edgeFrom(plan.right[1], plan.lower.rightError);
    }
}

void takeValuesAndLeftEnd(ScanlineVariables& sv, const WalkPoint& point)
{
    sv.u = point.u;
    sv.v = point.v;
    sv.s = point.s;
    sv.t = point.t;
    sv.z = point.z;
    sv.w = point.w;
    sv.m = point.m;
    sv.lx = point.lx;
}

}  // namespace

void walkPiece(const PreparedTriangle& p, const WalkPlan& plan, const WalkPoint& point, int from, int to,
               ScanlineVariables& sv, ScanlineEntry entry, const SpanTarget& target)
{
    forEachHalfOfPiece(
        p, plan, point, from, to,
        [&](const WalkPoint& start, bool whole) {
            if (whole)
                takeValuesAndLeftEnd(sv, start);
            sv.rx = start.rx;
        },
        [&](int first, int end, Edge& left, Edge& right, const float* q) {
            RowSteps steps;
            for (int k = 0; k < QUANTITY_COUNT; ++k)
                steps.q[k] = q[k];
            walkRows(sv, first, end, left, right, steps, p, entry, target);
        });
}

namespace {

template <bool inside, typename Products>
void lowerHalvesOfPiece(const PreparedTriangle& p, const WalkPlan& plan, const WalkPoint& point, int from, int to,
                        const Products& products, std::uint16_t* nearest, const SpanTarget& target)
{
    DepthWalk walk{};
    forEachHalfOfPiece(
        p, plan, point, from, to,
        [&](const WalkPoint& start, bool whole) {
            if (whole) {
                walk.z = start.z;
                walk.lx = start.lx;
            }
            walk.rx = start.rx;
        },
        [&](int first, int end, Edge& left, Edge& right, const float* q) {
            walk = lowerRows<inside>(walk, first, end, left, right, q[Z], p, products, nearest, target);
        });
}

}  // namespace

void lowerPiece(const PreparedTriangle& p, const WalkPlan& plan, const WalkPoint& point, int from, int to,
                std::uint16_t* nearest, const SpanTarget& target)
{
    const __m128 dz = scaledInEveryLane(p.dx[Z]);
    if (p.insideColumns) {
        // No span is longer than from the first column on or right of the leftmost corner to
        // that of the rightmost, all inside the target's columns.
        const auto firstColumnFrom = [](std::int32_t X) { return (X + 15) >> 4; };
        const int longest = firstColumnFrom(std::max(std::max(p.A.X, p.B.X), p.C.X)) -
                            firstColumnFrom(std::min(std::min(p.A.X, p.B.X), p.C.X));
        if (longest <= nearestDepths::DepthProducts::MOST) {
            const nearestDepths::DepthProducts table(dz, longest);
            lowerHalvesOfPiece<true>(p, plan, point, from, to, table.products(), nearest, target);
            return;
        }
    }
    lowerHalvesOfPiece<false>(p, plan, point, from, to, nearestDepths::MultipliedProducts{dz}, nearest, target);
}

void setUpTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                   ScanlineEntry entry)
{
    const SpanTarget target = spanTargetOf(*rasterizer.display, *app::depthBuffer);
    PreparedTriangle prepared;  // on the stack already
    if (setUp(rasterizer, a, b, c, target, scanlineVariables, prepared))
        walkTriangle(prepared, scanlineVariables, entry, target);
}
