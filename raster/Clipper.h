// Sutherland-Hodgman clipping of clip-space triangles against the frustum
// planes named by a plane mask.
#pragma once

#include "raster/ScreenVertex.h"

// Plane mask bits, in clipping order; bit 0 is the visibility bit of the
// frustum test and is ignored here.
enum ClipPlaneBit {
    CLIP_NEAR = 0x02,    // z >= 0
    CLIP_FAR = 0x04,     // w - z >= 0
    CLIP_LEFT = 0x08,    // x >= 0
    CLIP_RIGHT = 0x10,   // w - x >= 0
    CLIP_TOP = 0x20,     // w - y >= 0
    CLIP_BOTTOM = 0x40,  // y >= 0
    ALL_CLIP_PLANES = 0x7E,
};

struct ClipState {
    int planeMask = -1;
    // Pass k writes its new vertices into group k and refers to them from
    // list k + 1, so nothing is overwritten while still referred to.
    ScreenVertex storage[16][16];
    const ScreenVertex* lists[16][16];
    int count = 0;
    int currentList = 0;

    // Clips the triangle (a, b, c), which is only read. Returns the first of
    // count consecutive vertices of the clipped polygon (storage group
    // currentList), valid until the next call.
    ScreenVertex* clip(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
};

// P + (Q - P) * t for every float; colour bytes P + truncate(t * (Q - P)).
ScreenVertex interpolate(const ScreenVertex& p, const ScreenVertex& q, float t);
