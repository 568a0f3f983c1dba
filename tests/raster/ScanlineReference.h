// What a compiled scanline routine must draw at a pixel, for every render state,
// computed in plain C++ from the shared scanline variables.
#pragma once

#include <cstdint>

#include "raster/ScanlineVariables.h"

struct ScanlineState {
    int filter;     // 0 NEAREST, 1 AVERAGE, 2 BILINEAR
    int border;     // 0 WRAP, 1 MIRROR, 2 CLAMP
    int shading;    // 0 NONE, 1 FLAT, 2 GOURAUD, 3 LIGHTMAP
    int precision;  // 0 HIGH, 1 LOW
};

// The 72 states in the order filter, border, shading, precision (precision fastest).
ScanlineState scanlineStateAt(int index);
constexpr int SCANLINE_STATE_COUNT = 72;
// For messages: "BILINEAR/WRAP/LIGHTMAP/HIGH".
const char* scanlineStateName(const ScanlineState& state);

struct ReferencePixel {
    double channel[4];     // blue, green, red, alpha, 0 .. 255, unrounded
    std::uint16_t depth;   // the value stored when the pixel passes the depth test
    // The sample falls so close to a texel edge (NEAREST, AVERAGE) or a mip
    // boundary that rounding decides it: no exact colour can be required.
    bool ambiguous;

    std::uint32_t colour() const;  // channels rounded to the nearest integer
};

// The pixel x (lx <= x < rx) of the span currently in the variables.
ReferencePixel referencePixel(const ScanlineState& state, const ScanlineVariables& span, int x);

// Draws the span into the buffers the variables point at, with the depth test,
// as the routine must.
void drawReferenceSpan(const ScanlineState& state, const ScanlineVariables& span);
