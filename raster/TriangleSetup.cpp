// Scan conversion in 28.4 fixed point with a top-left fill rule.
#include "raster/TriangleSetup.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

#include "app/Globals.h"
#include "devices/Display.h"
#include "raster/ColorBuffer.h"
#include "raster/Rasterizer.h"
#include "raster/ScanlineVariables.h"
#include "raster/ScreenVertex.h"
#include "resources/Material.h"
#include "resources/Texture.h"

float lodBias = 0.0f;

namespace {

constexpr std::int32_t MARKER = INT32_MIN;

// Interpolated quantities, in the order their gradients are computed; M (the
// mip measure) comes last because it is derived from the U, V and W planes.
enum Quantity { Z, U, V, S, T, W, M, QUANTITY_COUNT };

// floor(n / d) for d > 0. A 64-bit division is a library call on this target,
// so quotients that fit 32 bits (all of them on a 640 x 480 screen) take the
// native division.
std::int64_t floorDiv(std::int64_t n, std::int64_t d)
{
    std::int64_t q;
    if (n == static_cast<std::int32_t>(n) && d == static_cast<std::int32_t>(d))
        q = static_cast<std::int32_t>(n) / static_cast<std::int32_t>(d);
    else
        q = n / d;
    if (q * d > n)
        --q;
    return q;
}

// round((p - 0.5) * 16): the product is a float, then rounded to the nearest
// integer with ties to even (the SSE default rounding).
std::int32_t snap(float p) { return _mm_cvtss_si32(_mm_set_ss((p - 0.5f) * 16.0f)); }

// Approximate square root as the reciprocal of the reciprocal square root,
// each good to about 12 bits; 0 maps to 0 through infinity.
float root(float q) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_rsqrt_ss(_mm_set_ss(q)))); }

struct Corner {
    std::int32_t X, Y;  // 28.4, shifted by half a pixel
    float x, y;         // the same in pixels
    float q[QUANTITY_COUNT];
};

Corner makeCorner(const ScreenVertex& vertex)
{
    Corner c;
    c.X = snap(vertex.x);
    c.Y = snap(vertex.y);
    c.x = c.X / 16.0f;
    c.y = c.Y / 16.0f;
    c.q[Z] = vertex.z;
    c.q[U] = vertex.u * vertex.w;
    c.q[V] = vertex.v * vertex.w;
    c.q[S] = vertex.s * vertex.w;
    c.q[T] = vertex.t * vertex.w;
    c.q[W] = vertex.w;
    c.q[M] = 0.0f;
    return c;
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
    const std::int64_t numerator = 16 * static_cast<std::int64_t>(e.dx);
    const std::int64_t step = floorDiv(numerator, e.denominator);
    e.step = static_cast<std::int32_t>(step);
    e.remainder = static_cast<std::int32_t>(numerator - step * e.denominator);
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
    const std::int64_t n = static_cast<std::int64_t>(e.top->X) * e.dy + D +
                           (16 * static_cast<std::int64_t>(row) - e.top->Y) * e.dx - 1;
    const std::int64_t x = floorDiv(n, D);
    e.x = static_cast<std::int32_t>(x);
    e.error = static_cast<std::int32_t>(n - D * x - D + 1);
}

struct Gradients {
    float dx[QUANTITY_COUNT];
    float dy[QUANTITY_COUNT];
};

void computeGradient(Gradients& g, int k, const Corner& a, const Corner& b, const Corner& c,
                     double invD)
{
    const double dx1 = b.x - a.x, dy1 = b.y - a.y;
    const double dx2 = c.x - a.x, dy2 = c.y - a.y;
    const double q1 = static_cast<double>(b.q[k]) - a.q[k];
    const double q2 = static_cast<double>(c.q[k]) - a.q[k];
    g.dx[k] = static_cast<float>((dy1 * q2 - dy2 * q1) * invD);
    g.dy[k] = static_cast<float>((dx2 * q1 - dx1 * q2) * invD);
}

// The mip measure at each corner: L * w^2 times the larger screen-space
// derivative length of the texture coordinate (u/w, v/w).
void computeMipMeasure(Corner* corners[3], const Gradients& g)
{
    static const double ln2 = std::log(2.0);
    static float scaledBias = 0.0f;
    static double L = std::exp(ln2 * scaledBias) * 65536.0;
    if (lodBias != scaledBias) {
        scaledBias = lodBias;
        L = std::exp(ln2 * lodBias) * 65536.0;
    }
    const Corner& a = *corners[0];
    const double uo = a.q[U] - a.x * static_cast<double>(g.dx[U]) - a.y * static_cast<double>(g.dy[U]);
    const double vo = a.q[V] - a.x * static_cast<double>(g.dx[V]) - a.y * static_cast<double>(g.dy[V]);
    const double wo = a.q[W] - a.x * static_cast<double>(g.dx[W]) - a.y * static_cast<double>(g.dy[W]);
    const double p1 = L * (static_cast<double>(g.dy[W]) * g.dx[U] - static_cast<double>(g.dx[W]) * g.dy[U]);
    const double p2 = L * (static_cast<double>(g.dy[W]) * g.dx[V] - static_cast<double>(g.dx[W]) * g.dy[V]);
    const double p3 = L * (wo * g.dx[U] - uo * g.dx[W]);
    const double p4 = L * (wo * g.dx[V] - vo * g.dx[W]);
    const double p5 = L * (wo * g.dy[U] - uo * g.dy[W]);
    const double p6 = L * (wo * g.dy[V] - vo * g.dy[W]);
    for (int i = 0; i < 3; ++i) {
        Corner& c = *corners[i];
        const double gxu = p1 * c.y + p3, gxv = p2 * c.y + p4;
        const double gyu = p5 - p1 * c.x, gyv = p6 - p2 * c.x;
        const float lenX = root(static_cast<float>(gxu * gxu + gxv * gxv));
        const float lenY = root(static_cast<float>(gyu * gyu + gyv * gyv));
        c.q[M] = lenX > lenY ? lenX : lenY;
    }
}

// The shared variables that are stepped per row, in Quantity order.
float* const spanValues[QUANTITY_COUNT] = {
    &scanlineVariables.z, &scanlineVariables.u, &scanlineVariables.v, &scanlineVariables.s,
    &scanlineVariables.t, &scanlineVariables.w, &scanlineVariables.m,
};

struct SpanStart {
    float rowStep[QUANTITY_COUNT];
};

// Start values at the centre of pixel (lx, row), measured from the left
// edge's upper corner, and the per-row steps along that edge.
SpanStart startSpan(const Edge& left, int row, const Gradients& g)
{
    const Corner& p = *left.top;
    const double fx = (16 * static_cast<double>(left.x) - p.X) / 16.0;
    const double fy = (16 * static_cast<double>(row) - p.Y) / 16.0;
    const double stepF = static_cast<float>(left.step);
    SpanStart start;
    for (int k = 0; k < QUANTITY_COUNT; ++k) {
        *spanValues[k] = static_cast<float>(p.q[k] + fx * g.dx[k] + fy * g.dy[k]);
        start.rowStep[k] = static_cast<float>(stepF * g.dx[k] + g.dy[k]);
    }
    scanlineVariables.lx = left.x;
    return start;
}

template <typename T>
T* advance(T* address, int elements)
{
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(address) +
                                static_cast<std::uintptr_t>(elements) * sizeof(T));
}

void walkRows(int from, int to, Edge& left, Edge& right, const SpanStart& start,
              const Gradients& g, Display& display, ScanlineEntry entry)
{
    ScanlineVariables& sv = scanlineVariables;
    for (int y = from; y < to; ++y) {
        entry();
        sv.scanlineAddress = advance(sv.scanlineAddress, display.pitch());
        sv.zBufferAddress = advance(sv.zBufferAddress, display.width());
        for (int k = 0; k < QUANTITY_COUNT; ++k)
            *spanValues[k] += start.rowStep[k];
        sv.lx += left.step;
        left.error += left.remainder;
        if (left.error > 0) {
            sv.lx += 1;
            left.error -= left.denominator;
            for (int k = 0; k < QUANTITY_COUNT; ++k)
                *spanValues[k] += g.dx[k];
        }
        sv.rx += right.step;
        right.error += right.remainder;
        if (right.error > 0) {
            right.error -= right.denominator;
            sv.rx += 1;
        }
    }
}

bool isFinite(const ScreenVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void bindSurface(const Rasterizer& r, int yStart)
{
    ScanlineVariables& sv = scanlineVariables;
    sv.texture = r.material->texture;
    if (r.lightmap)
        sv.lightmapAddress = r.lightmap->pixels();
    sv.scanlineAddress = advance(r.display->pixels(), yStart * r.display->pitch());
    sv.zBufferAddress =
        advance(reinterpret_cast<std::uint16_t*>(app::depthBuffer->pixels), yStart * r.display->width());
}

// The gradients in x and y of every quantity over the snapped triangle, the
// mip measure derived from them; the x gradients go to the shared variables.
Gradients computeGradients(Corner& A, Corner& B, Corner& C)
{
    Gradients g;
    const double invD = 1.0 / ((static_cast<double>(A.x) - B.x) * (static_cast<double>(C.y) - A.y) -
                               (static_cast<double>(A.y) - B.y) * (static_cast<double>(C.x) - A.x));
    for (int k = Z; k <= W; ++k)
        computeGradient(g, k, A, B, C, invD);
    Corner* corners[3] = {&A, &B, &C};
    computeMipMeasure(corners, g);
    computeGradient(g, M, A, B, C, invD);

    ScanlineVariables& sv = scanlineVariables;
    sv.dz_dx = g.dx[Z];
    sv.du_dx = g.dx[U];
    sv.dv_dx = g.dx[V];
    sv.ds_dx = g.dx[S];
    sv.dt_dx = g.dx[T];
    sv.dw_dx = g.dx[W];
    sv.dm_dx = g.dx[M];
    return g;
}

// The two halves above and below B. The long edge AC is on one side
// throughout; AB and then BC on the other.
void walkTriangle(const Corner& A, const Corner& B, const Corner& C, const Gradients& g,
                  Display& display, ScanlineEntry entry)
{
    // x of the long edge at B's height, rounded up, in 1/16 pixel.
    std::int64_t xAC = MARKER;
    if (C.Y != A.Y)
        xAC = floorDiv(static_cast<std::int64_t>(B.Y - A.Y) * (C.X - A.X) +
                           static_cast<std::int64_t>(A.X + 1) * (C.Y - A.Y) - 1,
                       C.Y - A.Y);
    const int yStart = (A.Y + 15) >> 4;
    const int yMid = (B.Y + 15) >> 4;
    const int yEnd = (C.Y + 15) >> 4;

    ScanlineVariables& sv = scanlineVariables;
    const Edge ab = makeEdge(A, B), ac = makeEdge(A, C), bc = makeEdge(B, C);
    const bool bOnLeft = B.X < xAC;
    Edge left = bOnLeft ? ab : ac;
    Edge right = bOnLeft ? ac : ab;
    startEdge(left, yStart);
    startEdge(right, yStart);
    SpanStart start = startSpan(left, yStart, g);
    sv.rx = right.x;
    walkRows(yStart, yMid, left, right, start, g, display, entry);

    if (bOnLeft) {
        left = bc;
        startEdge(left, yMid);
        start = startSpan(left, yMid, g);
        // Restarting AC gives exactly the values its stepping reached.
        right = ac;
    } else {
        right = bc;
    }
    startEdge(right, yMid);
    sv.rx = right.x;
    walkRows(yMid, yEnd, left, right, start, g, display, entry);
}

}  // namespace

void setUpTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b,
                   const ScreenVertex* c, ScanlineEntry entry)
{
    // A non-finite position would make the edge walk produce spans far
    // outside the buffers, and the routine does no clipping of its own.
    if (!isFinite(*a) || !isFinite(*b) || !isFinite(*c))
        return;

    // Equal y values are never swapped, so every order of three distinct
    // heights yields the same A, B, C.
    if (a->y > c->y)
        std::swap(a, c);
    if (b->y > c->y)
        std::swap(b, c);
    if (a->y > b->y)
        std::swap(a, b);
    Corner A = makeCorner(*a), B = makeCorner(*b), C = makeCorner(*c);

    bindSurface(rasterizer, (A.Y + 15) >> 4);
    const Gradients g = computeGradients(A, B, C);
    walkTriangle(A, B, C, g, *rasterizer.display, entry);
}
