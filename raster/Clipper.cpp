// Sutherland-Hodgman clipping against the masked clip-space planes.
#include "raster/Clipper.h"

namespace {

using Distance = float (*)(const ScreenVertex&);

struct ClipPlane {
    int bit;
    Distance distance;
};

const ClipPlane clipPlanes[6] = {
    {CLIP_NEAR, [](const ScreenVertex& p) { return p.z; }},
    {CLIP_FAR, [](const ScreenVertex& p) { return p.w - p.z; }},
    {CLIP_LEFT, [](const ScreenVertex& p) { return p.x; }},
    {CLIP_RIGHT, [](const ScreenVertex& p) { return p.w - p.x; }},
    {CLIP_TOP, [](const ScreenVertex& p) { return p.w - p.y; }},
    {CLIP_BOTTOM, [](const ScreenVertex& p) { return p.y; }},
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
        bool allInside = true;
        for (int i = 0; i < count; ++i) {
            d[i] = plane.distance(*in[i]);
            allInside = allInside && d[i] >= 0;
        }
        if (allInside)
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
