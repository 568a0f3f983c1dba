// Sutherland-Hodgman cutting of a screen polygon against four lines of its texture coordinates.
#include "raster/ImageWindow.h"

#include <xmmintrin.h>

#include "raster/Clipper.h"
#include "raster/ScreenVertex.h"

namespace {

constexpr int MOST_CORNERS = 32;

// Signed distance of a corner inside one of the window's lines, times w: linear on the screen.
float distanceInside(const ScreenVertex& p, int line, float low, float high)
{
    const float c = line < 2 ? p.u : p.v;
    return (line % 2 == 0 ? c - low : high - c) * p.w;
}

// The corner at t from p to q on the screen: the clipper's interpolation, with the
// coordinates taken in perspective as the triangle setup takes them.
ScreenVertex between(const ScreenVertex& p, const ScreenVertex& q, float t)
{
    ScreenVertex n = interpolate(p, q, t);
    const float r = n.w != 0.0f ? 1.0f / n.w : 0.0f;
    // u, v, s and t as one vector, each lane (pc pw + (qc qw - pc pw) t) r.
    const __m128 from = _mm_mul_ps(_mm_loadu_ps(&p.u), _mm_set1_ps(p.w));
    const __m128 to = _mm_mul_ps(_mm_loadu_ps(&q.u), _mm_set1_ps(q.w));
    const __m128 along = _mm_add_ps(from, _mm_mul_ps(_mm_sub_ps(to, from), _mm_set1_ps(t)));
    _mm_storeu_ps(&n.u, _mm_mul_ps(along, _mm_set1_ps(r)));
    return n;
}

}  // namespace

int cutToWindow(const ScreenVertex* polygon, int count, float low, float high, ScreenVertex* out)
{
    if (count < 3 || count + 4 > MOST_CORNERS)
        return 0;
    ScreenVertex buffers[2][MOST_CORNERS];
    const ScreenVertex* in = polygon;
    int n = count;
    for (int line = 0; line < 4 && n >= 3; ++line) {
        ScreenVertex* next = line == 3 ? out : buffers[line % 2];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ScreenVertex& p = in[i];
            const ScreenVertex& q = in[(i + 1) % n];
            const float dp = distanceInside(p, line, low, high);
            const float dq = distanceInside(q, line, low, high);
            if (dp >= 0)
                next[m++] = p;
            if ((dp >= 0) != (dq >= 0))
                next[m++] = between(p, q, dp / (dp - dq));
        }
        in = next;
        n = m;
    }
    if (in != out)
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    return n;
}
