// Synthetic scanline inputs: noise textures with mip chains, lightmaps, rows.
#include "tests/raster/ScanlineScene.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "raster/GammaTables.h"
#include "tests/raster/ScanlineReference.h"

// Prepares what a scanline routine reads and writes: repeatable noise surfaces, a pair of rows,
// and the shared variables describing one span. A test loads the gradients and colours and binds
// the surfaces, in either order, before it calls the routine. Binding stores plain pointers, so
// the rows and textures must outlive the call and the row vectors must not be resized in between.
std::uint32_t nextNoise(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    // The lowest bit of the state merely alternates, as multiplier and increment are both odd;
    // folding the upper half into the lower hides such short cycles.
    return state ^ (state >> 16);
}

ScanlineState withPassModes(ScanlineState state, const PassModes& modes)
{
    state.alphaTest = modes.alphaTest;
    state.blend = modes.blend;
    state.depthWrite = modes.depthWrite;
    state.depthTest = modes.depthTest;
    return state;
}

std::unique_ptr<Texture> makeNoiseTexture(int width, int height, std::uint32_t seed)
{
    initialiseGammaTables();  // the mip filter averages through them
    Bitmap bitmap(32, width, height);
    std::uint32_t state = seed;
    for (int i = 0; i < width * height; ++i)
        bitmap.pixels()[i] = nextNoise(state);
    auto texture = std::make_unique<Texture>(bitmap);
    texture->buildMipChain();
    return texture;
}

std::unique_ptr<Texture> makeNoiseLightmap(std::uint32_t seed) { return makeNoiseTexture(128, 128, seed); }

SpanRows::SpanRows(int width, std::uint32_t colourValue, std::uint16_t depthValue)
    : colour(width, colourValue), depth(width, depthValue)
{
}

void bindSpanSurfaces(ScanlineVariables& span, SpanRows& rows, const Texture& texture, const Texture& lightmap)
{
    span.scanlineAddress = rows.colour.data();
    span.zBufferAddress = rows.depth.data();
    span.texture = &texture;
    span.lightmapAddress = lightmap.pixels();
}

void storeColour(std::uint8_t (&variable)[16], float blue, float green, float red, float alpha)
{
    const float values[4] = {blue, green, red, alpha};
    // The variable is raw bytes, so the floats are copied in; four of them fill its 16 bytes
    // exactly.
    std::memcpy(variable, values, sizeof values);
}

void loadSpanGradients(ScanlineVariables& span, int lx, int rx, const SpanGradients& g)
{
    span.lx = lx;
    span.rx = rx;
    span.u = g.u;
    span.du_dx = g.du;
    span.v = g.v;
    span.dv_dx = g.dv;
    span.s = g.s;
    span.ds_dx = g.ds;
    span.t = g.t;
    span.dt_dx = g.dt;
    span.w = g.w;
    span.dw_dx = g.dw;
    span.m = g.m;
    span.dm_dx = g.dm;
    span.z = g.z;
    span.dz_dx = g.dz;
}

int channelDifference(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int k = 0; k < 4; ++k) {
        // Both bytes become int before the subtraction, so a negative difference cannot wrap. For
        // 0x00FF0010 and 0x00FD0013 the differences are 3, 0, 2 and 0, giving 3.
        int d = std::abs(static_cast<int>((a >> (8 * k)) & 0xFF) - static_cast<int>((b >> (8 * k)) & 0xFF));
        largest = std::max(largest, d);
    }
    return largest;
}

std::string scanlineStateTestName(int stateIndex)
{
    std::string name = scanlineStateName(scanlineStateAt(stateIndex));
    // GoogleTest accepts only letters, digits and underscores in parameter names, so the slashes
    // have to go.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}
