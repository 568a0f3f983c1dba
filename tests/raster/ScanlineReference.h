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
    // The pass modes, the rasterizer's values; their defaults give the base states.
    int alphaTest = 0;  // 0 all, 1 GT0, 2 LT128, 3 GE128: on the texture's alpha
    int blend = 0;      // 0 opaque, 1 add, 2 multiply, 3 alpha blend, 4 premultiplied
    bool depthWrite = true;
    int depthTest = 0;  // 0 nearer than the entry, 1 equal to it
};

// The 72 states in the order filter, border, shading, precision (precision fastest).
ScanlineState scanlineStateAt(int index);
constexpr int SCANLINE_STATE_COUNT = 72;
// For messages: "BILINEAR/WRAP/LIGHTMAP/HIGH", then the pass modes that differ from
// their defaults ("/ADD/KEEPDEPTH/EQUAL/GE128").
const char* scanlineStateName(const ScanlineState& state);

struct ReferencePixel {
    double channel[4];    // blue, green, red, alpha, 0 .. 255, unrounded
    std::uint16_t depth;  // the value stored when the pixel passes the depth test
    // The sample falls so close to a texel edge (NEAREST, AVERAGE) or a mip
    // boundary that rounding decides it: no exact colour can be required.
    bool ambiguous;
    double textureAlpha;  // of the filtered texture, before shading: what the alpha test reads

    std::uint32_t colour() const;  // channels rounded to the nearest integer
};

// What the pixel and its depth entry hold after the routine of the state has drawn it.
struct ReferenceOutcome {
    bool drawn;            // passed the depth and alpha tests
    std::uint32_t colour;  // the pixel afterwards
    std::uint16_t depth;   // the entry afterwards
    // Rounding decides the colour or the alpha test's verdict: no exact result can be asked.
    bool ambiguous;
    int tolerance;  // per channel, where not ambiguous
};

ReferenceOutcome referenceOutcome(const ScanlineState& state, const ScanlineVariables& span, int x,
                                  std::uint32_t colourBefore, std::uint16_t depthBefore);

// The pixel x (lx <= x < rx) of the span currently in the variables.
ReferencePixel referencePixel(const ScanlineState& state, const ScanlineVariables& span, int x);

// Draws the span into the buffers the variables point at, with the depth and
// alpha tests and the blend, as the routine must.
void drawReferenceSpan(const ScanlineState& state, const ScanlineVariables& span);
