// Synthetic textures, lightmaps and row buffers on which scanline routines are run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/ScanlineVariables.h"
#include "resources/Texture.h"
#include "tests/raster/ScanlineReference.h"

// The next of a pseudo-random sequence of words, from STATE (which it advances).
std::uint32_t nextNoise(std::uint32_t& state);

// A state's pass modes, and the state with them in place of its own.
struct PassModes {
    int alphaTest, blend;
    bool depthWrite;
    int depthTest;
};
ScanlineState withPassModes(ScanlineState state, const PassModes& modes);

// Texels of pseudo-random colour (every channel, alpha included), with the
// mip chain built; neighbouring texels differ, so a wrong texel shows.
std::unique_ptr<Texture> makeNoiseTexture(int width, int height, std::uint32_t seed);

// A 128 x 128 lightmap texture of pseudo-random texels.
std::unique_ptr<Texture> makeNoiseLightmap(std::uint32_t seed);

// One colour row and one depth row, filled with the given values.
struct SpanRows {
    SpanRows(int width, std::uint32_t colour, std::uint16_t depth);
    std::vector<std::uint32_t> colour;
    std::vector<std::uint16_t> depth;
};

// Points the shared variables at the rows, the texture and the lightmap.
void bindSpanSurfaces(ScanlineVariables& span, SpanRows& rows, const Texture& texture, const Texture& lightmap);

// Stores four floats (blue, green, red, alpha) in a 16-byte colour variable.
void storeColour(std::uint8_t (&variable)[16], float blue, float green, float red, float alpha);

// Texture and lightmap coordinates (times w), w, the mip measure m (65536 w^2
// texture units per pixel) and depth z, each with its change per pixel.
struct SpanGradients {
    float u, du, v, dv;
    float s, ds, t, dt;
    float w, dw;
    float m, dm;
    float z, dz;
};

// Sets the span lx <= x < rx and its gradients in the shared variables.
void loadSpanGradients(ScanlineVariables& span, int lx, int rx, const SpanGradients& g);

// The largest difference between the four byte channels of two colours.
int channelDifference(std::uint32_t a, std::uint32_t b);

// The state's name as a test name part: "BILINEAR_WRAP_LIGHTMAP_HIGH".
std::string scanlineStateTestName(int stateIndex);
