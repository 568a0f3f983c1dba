// The per-pixel reference of the scanline routines: interpolation, perspective,
// mip slot, filter, addressing, shading and depth, each written out plainly.
#include "tests/raster/ScanlineReference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "resources/Texture.h"

namespace {

enum { NEAREST = 0, AVERAGE = 1, BILINEAR = 2 };
enum { WRAP = 0, MIRROR = 1, CLAMP = 2 };
enum { NONE = 0, FLAT = 1, GOURAUD = 2, LIGHTMAP = 3 };
enum { HIGH = 0, LOW = 1 };
enum { ALPHA_ALL = 0, ALPHA_GT0 = 1, ALPHA_LT128 = 2, ALPHA_GE128 = 3 };
enum { OPAQUE = 0, ADD = 1, MULTIPLY = 2, ALPHA_BLEND = 3, PREMULTIPLIED = 4 };
enum { DEPTH_LESS = 0, DEPTH_EQUAL = 1 };

constexpr int LIGHTMAP_LOG2_SIZE = 7;  // 128 x 128

struct Level {
    const std::uint32_t* pixels;
    int log2Width;
    int log2Height;
};

struct Colour4 {
    double c[4];
};

// The quantity q at pixel lx + i: one single-precision product and one sum.
float interpolate(float q, float dq, int i)
{
    float fi = static_cast<float>(i);
    return q + fi * dq;
}

int highestBit(std::uint32_t value) { return value == 0 ? 0 : 31 - __builtin_clz(value); }

// m / w^2 read as an integer; the position of its highest set bit is the slot.
int slotOfMeasure(float measure)
{
    std::int32_t fixed = INT32_MIN;  // what a truncating conversion gives out of range
    if (measure > -2147483648.0f && measure < 2147483648.0f)
        fixed = static_cast<std::int32_t>(measure);
    return std::min(highestBit(static_cast<std::uint32_t>(fixed)), 15);
}

struct Slot {
    int slot;
    bool ambiguous;
};

Slot mipSlot(const ScanlineState& state, const ScanlineVariables& span, int i)
{
    if (state.precision == LOW)
        i = (span.rx - span.lx - 1) / 2;
    float w = interpolate(span.w, span.dw_dx, i);
    float m = interpolate(span.m, span.dm_dx, i);
    float measure = m / (w * w);
    int slot = slotOfMeasure(measure);
    bool ambiguous = slotOfMeasure(measure * 1.00001f) != slot || slotOfMeasure(measure * 0.99999f) != slot;
    return {slot, ambiguous};
}

int address(int index, int log2Size, int border)
{
    int size = 1 << log2Size;
    if (border == WRAP)
        return index & (size - 1);
    if (border == MIRROR) {
        int inPeriod = index & (2 * size - 1);
        return inPeriod < size ? inPeriod : 2 * size - 1 - inPeriod;
    }
    return std::clamp(index, 0, size - 1);
}

Colour4 texel(const Level& level, int x, int y, int border)
{
    int column = address(x, level.log2Width, border);
    int row = address(y, level.log2Height, border);
    std::uint32_t pixel = level.pixels[(row << level.log2Width) + column];
    Colour4 result;
    for (int k = 0; k < 4; ++k)
        result.c[k] = (pixel >> (8 * k)) & 0xFF;
    return result;
}

Colour4 blend(const Colour4& a, const Colour4& b, double f)
{
    Colour4 result;
    for (int k = 0; k < 4; ++k)
        result.c[k] = a.c[k] + (b.c[k] - a.c[k]) * f;
    return result;
}

// True when the coordinate, in 16.16 units of the whole texture, lies within
// one unit of an edge between texels of 2^shift units: the routine truncates
// the coordinate to those units, so either side is right.
bool nearTexelEdge(double fixedCoordinate, int shift)
{
    double texelUnits = std::ldexp(1.0, shift);
    double offset = fixedCoordinate - std::floor(fixedCoordinate / texelUnits) * texelUnits;
    return offset < 1.0 || texelUnits - offset < 1.0 || std::fabs(fixedCoordinate) > 1073741824.0;
}

struct Sample {
    Colour4 colour;
    bool ambiguous;
};

// The filtered colour at the normalised coordinate (cu, cv) of a level.
Sample sample(const Level& level, int filter, int border, float cu, float cv)
{
    double fu = static_cast<double>(cu) * 65536.0;
    double fv = static_cast<double>(cv) * 65536.0;
    int ku = 16 - level.log2Width;
    int kv = 16 - level.log2Height;
    if (filter == NEAREST) {
        int x = static_cast<int>(std::floor(std::ldexp(fu, -ku)));
        int y = static_cast<int>(std::floor(std::ldexp(fv, -kv)));
        return {texel(level, x, y, border), nearTexelEdge(fu, ku) || nearTexelEdge(fv, kv)};
    }
    // Texel centres lie at half-texel positions; the four around the coordinate.
    double tx = std::ldexp(fu, -ku) - 0.5;
    double ty = std::ldexp(fv, -kv) - 0.5;
    int x0 = static_cast<int>(std::floor(tx));
    int y0 = static_cast<int>(std::floor(ty));
    Colour4 a = texel(level, x0, y0, border);
    Colour4 b = texel(level, x0 + 1, y0, border);
    Colour4 c = texel(level, x0, y0 + 1, border);
    Colour4 d = texel(level, x0 + 1, y0 + 1, border);
    if (filter == AVERAGE) {
        Colour4 mean;
        for (int k = 0; k < 4; ++k)
            mean.c[k] = (a.c[k] + b.c[k] + c.c[k] + d.c[k]) / 4.0;
        bool ambiguous = nearTexelEdge(fu - std::ldexp(1.0, ku - 1), ku) ||
                         nearTexelEdge(fv - std::ldexp(1.0, kv - 1), kv);
        return {mean, ambiguous};
    }
    double fx = tx - x0;
    double fy = ty - y0;
    return {blend(blend(a, b, fx), blend(c, d, fx), fy), std::fabs(fu) > 1073741824.0 || std::fabs(fv) > 1073741824.0};
}

std::uint16_t depthAt(const ScanlineVariables& span, int i)
{
    float z = interpolate(span.z, span.dz_dx, i);
    float nearest = z > 0.0f ? z : 0.0f;
    float scaled = nearest * 65536.0f;
    float limited = scaled < 65534.0f ? scaled : 65534.0f;
    return static_cast<std::uint16_t>(static_cast<int>(limited));
}

float colourFactor(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Whether the alpha passes, and whether its rounding could turn the verdict
// (an alpha within the margin of the threshold).
struct AlphaVerdict {
    bool passes;
    bool ambiguous;
};

AlphaVerdict alphaTest(int test, double alpha, double margin)
{
    if (test == ALPHA_ALL)
        return {true, false};
    double threshold = test == ALPHA_GT0 ? 0.5 : 127.5;
    bool above = alpha > threshold;
    bool passes = test == ALPHA_LT128 ? !above : above;
    return {passes, std::fabs(alpha - threshold) < margin};
}

int channelOf(std::uint32_t pixel, int k) { return static_cast<int>((pixel >> (8 * k)) & 0xFF); }

// One channel of source s over destination d with source alpha a, all 0 .. 255:
// add and multiply exact (multiply rounds s * d / 255 to the nearest), the
// alpha blends as real numbers.
double blendChannel(int blend, int s, int d, int a)
{
    switch (blend) {
    case ADD:
        return std::min(255, s + d);
    case MULTIPLY:
        return std::floor(s * d / 255.0 + 0.5);
    case ALPHA_BLEND:
        return (s * a + d * (255.0 - a)) / 255.0;
    case PREMULTIPLIED:
        return std::min(255.0, s + d * (255.0 - a) / 255.0);
    default:
        return s;
    }
}

// The routine's own source colour may differ from the reference's by this much.
int sourceTolerance(const ScanlineState& state) { return state.filter == NEAREST && state.shading == NONE ? 0 : 2; }

int outcomeTolerance(const ScanlineState& state)
{
    int source = sourceTolerance(state);
    // The alpha blends scale by the source's alpha as well, and round once.
    if (state.blend == ALPHA_BLEND || state.blend == PREMULTIPLIED)
        return 1 + 2 * source;
    return source;
}

}  // namespace

ScanlineState scanlineStateAt(int index) { return {index / 24, index / 8 % 3, index / 2 % 4, index % 2}; }

const char* scanlineStateName(const ScanlineState& state)
{
    static const char* filters[] = {"NEAREST", "AVERAGE", "BILINEAR"};
    static const char* borders[] = {"WRAP", "MIRROR", "CLAMP"};
    static const char* shadings[] = {"NONE", "FLAT", "GOURAUD", "LIGHTMAP"};
    static const char* precisions[] = {"HIGH", "LOW"};
    static const char* alphaTests[] = {"", "/GT0", "/LT128", "/GE128"};
    static const char* blends[] = {"", "/ADD", "/MULTIPLY", "/BLEND", "/PREMULTIPLIED"};
    static std::map<std::string, std::string> names;
    char name[80];
    std::snprintf(name, sizeof name, "%s/%s/%s/%s%s%s%s%s", filters[state.filter], borders[state.border],
                  shadings[state.shading], precisions[state.precision], blends[state.blend],
                  state.depthWrite ? "" : "/KEEPDEPTH", state.depthTest == DEPTH_EQUAL ? "/EQUAL" : "",
                  alphaTests[state.alphaTest]);
    return names.emplace(name, name).first->second.c_str();
}

std::uint32_t ReferencePixel::colour() const
{
    std::uint32_t pixel = 0;
    for (int k = 0; k < 4; ++k) {
        double rounded = std::floor(std::clamp(channel[k], 0.0, 255.0) + 0.5);
        pixel |= static_cast<std::uint32_t>(rounded) << (8 * k);
    }
    return pixel;
}

ReferencePixel referencePixel(const ScanlineState& state, const ScanlineVariables& span, int x)
{
    int i = x - span.lx;
    float w = interpolate(span.w, span.dw_dx, i);
    float cu = interpolate(span.u, span.du_dx, i) / w;
    float cv = interpolate(span.v, span.dv_dx, i) / w;

    Slot slot = mipSlot(state, span, i);
    const Texture& texture = *span.texture;
    Level level{texture.slotPixels[slot.slot], static_cast<int>(texture.slotLog2Width[slot.slot]),
                static_cast<int>(texture.slotLog2Height[slot.slot])};
    Sample textureSample = sample(level, state.filter, state.border, cu, cv);

    ReferencePixel result{};
    result.depth = depthAt(span, i);
    result.ambiguous = slot.ambiguous || textureSample.ambiguous;
    const Colour4& t = textureSample.colour;
    result.textureAlpha = t.c[3];

    if (state.shading == LIGHTMAP) {
        float cs = interpolate(span.s, span.ds_dx, i) / w;
        float ct = interpolate(span.t, span.dt_dx, i) / w;
        Level lightmap{span.lightmapAddress, LIGHTMAP_LOG2_SIZE, LIGHTMAP_LOG2_SIZE};
        Sample light = sample(lightmap, BILINEAR, CLAMP, cs, ct);
        result.ambiguous = result.ambiguous || light.ambiguous;
        for (int k = 0; k < 4; ++k)
            result.channel[k] = std::min(255.0, t.c[k] * light.colour.c[k] / 128.0);
        // With an alpha test the light leaves the texture's alpha as it is.
        if (state.alphaTest != ALPHA_ALL)
            result.channel[3] = t.c[3];
    } else if (state.shading == FLAT || state.shading == GOURAUD) {
        float c[4], dc[4];
        std::memcpy(c, span.c, sizeof c);
        std::memcpy(dc, span.dc_dx, sizeof dc);
        for (int k = 0; k < 4; ++k) {
            float factor = state.shading == FLAT ? c[k] : interpolate(c[k], dc[k], i);
            result.channel[k] = t.c[k] * colourFactor(factor);
        }
    } else {
        for (int k = 0; k < 4; ++k)
            result.channel[k] = t.c[k];
    }
    return result;
}

ReferenceOutcome referenceOutcome(const ScanlineState& state, const ScanlineVariables& span, int x,
                                  std::uint32_t colourBefore, std::uint16_t depthBefore)
{
    ReferencePixel pixel = referencePixel(state, span, x);
    // The test reads the alpha drawn: the texture's, times the colour's in FLAT and GOURAUD.
    bool coloured = state.shading == FLAT || state.shading == GOURAUD;
    // A colour is taken to 1/256 and multiplied with truncation: within 2 of the threshold the
    // verdict is rounding's.
    const double margin = coloured ? 2.0 : state.filter == NEAREST ? 0.0 : 1.0;
    AlphaVerdict alpha = alphaTest(state.alphaTest, coloured ? pixel.channel[3] : pixel.textureAlpha, margin);
    bool depthPasses = state.depthTest == DEPTH_EQUAL ? pixel.depth == depthBefore : pixel.depth < depthBefore;
    ReferenceOutcome outcome{depthPasses && alpha.passes, colourBefore, depthBefore,
                             pixel.ambiguous || (depthPasses && alpha.ambiguous), outcomeTolerance(state)};
    if (!outcome.drawn)
        return outcome;
    if (state.depthWrite)
        outcome.depth = pixel.depth;
    std::uint32_t source = pixel.colour();
    int sourceAlpha = channelOf(source, 3);
    outcome.colour = 0;
    for (int k = 0; k < 4; ++k) {
        double value = blendChannel(state.blend, channelOf(source, k), channelOf(colourBefore, k), sourceAlpha);
        outcome.colour |= static_cast<std::uint32_t>(std::floor(value + 0.5)) << (8 * k);
    }
    return outcome;
}

void drawReferenceSpan(const ScanlineState& state, const ScanlineVariables& span)
{
    for (int x = span.lx; x < span.rx; ++x) {
        ReferenceOutcome outcome = referenceOutcome(state, span, x, span.scanlineAddress[x], span.zBufferAddress[x]);
        span.scanlineAddress[x] = outcome.colour;
        span.zBufferAddress[x] = outcome.depth;
    }
}
