// Sutherland-Hodgman clipping against the masked clip-space planes.
#include "raster/Clipper.h"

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

float lerp(float p, float q, float t) { return p + (q - p) * t; }

}  // namespace

ScreenVertex interpolate(const ScreenVertex& p, const ScreenVertex& q, float t)
{
    ScreenVertex n;
    n.x = lerp(p.x, q.x, t);
    n.y = lerp(p.y, q.y, t);
    n.z = lerp(p.z, q.z, t);
    n.w = lerp(p.w, q.w, t);
    for (int i = 0; i < 4; ++i) {
        int difference = static_cast<int>(q.colour[i]) - static_cast<int>(p.colour[i]);
        n.colour[i] = static_cast<std::uint8_t>(p.colour[i] + static_cast<int>(t * difference));
    }
    n.u = lerp(p.u, q.u, t);
    n.v = lerp(p.v, q.v, t);
    n.s = lerp(p.s, q.s, t);
    n.t = lerp(p.t, q.t, t);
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
