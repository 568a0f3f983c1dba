// Sutherland-Hodgman clipping against the masked clip-space planes.
#include "raster/Clipper.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/ColourLanes.h"

namespace {

// Fills d with the signed distances of the polygon's vertices to one plane
// and tells whether all of them are inside; one call per pass, the distance
// itself inlined.
using Distances = bool (*)(const ScreenVertex* const* polygon, int count, float* d);

template <float (*distance)(const ScreenVertex&)>
bool distancesTo(const ScreenVertex* const* polygon, int count, float* d)
{
    bool allInside = true;
    for (int i = 0; i < count; ++i) {
        d[i] = distance(*polygon[i]);
        allInside = allInside && d[i] >= 0;
    }
    return allInside;
}

inline float nearDistance(const ScreenVertex& p) { return p.z; }
inline float farDistance(const ScreenVertex& p) { return p.w - p.z; }
inline float leftDistance(const ScreenVertex& p) { return p.x; }
inline float rightDistance(const ScreenVertex& p) { return p.w - p.x; }
inline float topDistance(const ScreenVertex& p) { return p.w - p.y; }
inline float bottomDistance(const ScreenVertex& p) { return p.y; }

struct ClipPlane {
    int bit;
    Distances distances;
};

const ClipPlane clipPlanes[6] = {
    {CLIP_NEAR, distancesTo<nearDistance>}, {CLIP_FAR, distancesTo<farDistance>},
    {CLIP_LEFT, distancesTo<leftDistance>}, {CLIP_RIGHT, distancesTo<rightDistance>},
    {CLIP_TOP, distancesTo<topDistance>},   {CLIP_BOTTOM, distancesTo<bottomDistance>},
};

}  // namespace

// x, y, z, w and u, v, s, t four at a time, each lane p + (q - p) t as one at a time. A colour
// byte is p + (int)(t (q - p)), its low byte kept: the lanes' words, cut to their low bytes,
// packed without saturating anything.
ScreenVertex interpolate(const ScreenVertex& p, const ScreenVertex& q, float t)
{
    static_assert(offsetof(ScreenVertex, w) == offsetof(ScreenVertex, x) + 12 &&
                      offsetof(ScreenVertex, t) == offsetof(ScreenVertex, u) + 12,
                  "positions and coordinates in fours");
    const __m128 vt = _mm_set1_ps(t);
    const auto between = [&](const float* from, const float* to) {
        const __m128 a = _mm_loadu_ps(from);
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(to), a), vt));
    };
    ScreenVertex n;
    _mm_storeu_ps(&n.x, between(&p.x, &q.x));
    _mm_storeu_ps(&n.u, between(&p.u, &q.u));
    const __m128i from = colourInLanes(p.colour);
    const __m128i difference = _mm_sub_epi32(colourInLanes(q.colour), from);
    const __m128i sum = _mm_add_epi32(from, _mm_cvttps_epi32(_mm_mul_ps(vt, _mm_cvtepi32_ps(difference))));
    const __m128i low = _mm_and_si128(sum, _mm_set1_epi32(0xFF));
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(low, low), low));
    std::memcpy(n.colour, &bytes, sizeof bytes);
    return n;
}

ScreenVertex* ClipState::clip(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    lists[0][0] = &a;
    lists[0][1] = &b;
    lists[0][2] = &c;
    count = 3;
    currentList = 0;

    for (const ClipPlane& plane : clipPlanes) {
        if (!(planeMask & plane.bit) || count == 0)
            continue;
        const int k = currentList;
        const ScreenVertex* const* in = lists[k];
        // A polygon wholly inside the plane would come out of the pass as
        // it went in: the pass is left out.
        float d[16];
        if (plane.distances(in, count, d))
            continue;
        const ScreenVertex** out = lists[k + 1];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const int j = i + 1 < count ? i + 1 : 0;
            const ScreenVertex* p = in[i];
            const ScreenVertex* q = in[j];
            const float dP = d[i];
            const float dQ = d[j];
            if (dP >= 0) {
                out[n++] = p;
                if (dQ < 0) {
                    storage[k][n] = interpolate(*p, *q, dP / (dP - dQ));
                    out[n] = &storage[k][n];
                    ++n;
                }
            } else if (dQ > 0) {
                storage[k][n] = interpolate(*q, *p, dQ / (dQ - dP));
                out[n] = &storage[k][n];
                ++n;
            }
        }
        count = n;
        currentList = k + 1;
    }

    ScreenVertex* result = storage[currentList];
    for (int i = 0; i < count; ++i)
        result[i] = *lists[currentList][i];
    return result;
}
