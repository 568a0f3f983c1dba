// Planning and drawing the passes of a surface.
#include "raster/SurfacePasses.h"

#include <algorithm>
#include <cstring>

#include "raster/Rasterizer.h"
#include "raster/RenderStatistics.h"
#include "raster/ScanlineVariables.h"
#include "resources/ShaderDefinition.h"

static_assert(int(StageLook::ALPHA_GE128) == int(Rasterizer::ALPHA_GE128), "alpha tests agree");
static_assert(int(StageLook::PREMULTIPLIED) == int(Rasterizer::PREMULTIPLIED), "blends agree");

namespace {

constexpr int ALPHA_TEST_BITS = 3 << 8;
constexpr int BLEND_BITS = 7 << 10;
constexpr int DEPTH_WRITE_BIT = 1 << 13;
constexpr int DEPTH_TEST_BIT = 1 << 14;

// The key bits a pass needs beyond the base state.
int bitsOf(const SurfacePass& pass)
{
    return (pass.alphaTest ? ALPHA_TEST_BITS : 0) | (pass.blend ? BLEND_BITS : 0) |
           (pass.depthWrite ? 0 : DEPTH_WRITE_BIT) | (pass.depthTest ? DEPTH_TEST_BIT : 0);
}

// The first pass reduced to what the source draws: each missing mode at its default.
void reduceToProvided(SurfacePass& pass, int providedBits)
{
    if (!(providedBits & ALPHA_TEST_BITS))
        pass.alphaTest = Rasterizer::ALPHA_ALL;
    if ((providedBits & BLEND_BITS) != BLEND_BITS)
        pass.blend = Rasterizer::OPAQUE;
    if (!(providedBits & DEPTH_WRITE_BIT))
        pass.depthWrite = true;
    if (!(providedBits & DEPTH_TEST_BIT))
        pass.depthTest = Rasterizer::DEPTH_LESS;
}

void takeLook(SurfacePass& pass, const StageLook& look, double seconds)
{
    pass.alphaTest = look.alphaTest;
    pass.blend = look.blend;
    pass.depthWrite = look.depthWrite;
    pass.coloured = look.coloured();
    if (pass.coloured)
        look.colourAt(seconds, pass.colour);
}

// The drawn stage alone, or after the lightmap (combined with it as now): its own blend only
// when nothing is drawn before it.
SurfacePass firstPass(const Material& material, double seconds)
{
    SurfacePass pass;
    const int drawn = material.drawnStage;
    if (drawn < 0 || std::size_t(drawn) >= material.looks.size())
        return pass;
    takeLook(pass, material.looks[std::size_t(drawn)], seconds);
    if (drawn > 0) {
        pass.blend = Rasterizer::OPAQUE;
        pass.depthWrite = true;
    }
    return pass;
}

// A layer is drawn where the first pass left its depth, or, when that wrote none, wherever
// the first pass could be drawn; it never writes depth of its own then.
SurfacePass layerPass(const Material::Layer& layer, const StageLook& look, const SurfacePass& first,
                      double seconds)
{
    SurfacePass pass;
    pass.first = false;
    pass.texture = layer.texture.get();
    takeLook(pass, look, seconds);
    pass.depthTest = first.depthWrite ? Rasterizer::DEPTH_EQUAL : Rasterizer::DEPTH_LESS;
    pass.depthWrite = first.depthWrite ? false : look.depthWrite && look.blend == Rasterizer::OPAQUE;
    return pass;
}

void setPassModes(Rasterizer& r, const SurfacePass& pass, int boundShading)
{
    r.passTexture = pass.texture;
    r.alphaTest = pass.alphaTest;
    r.blend = pass.blend;
    r.depthWrite = pass.depthWrite;
    r.depthTest = pass.depthTest;
    const int shading = pass.first ? boundShading : Rasterizer::NONE;
    r.shading = pass.coloured && shading == Rasterizer::NONE ? Rasterizer::FLAT : shading;
    if (r.shading == Rasterizer::FLAT)
        std::memcpy(scanlineVariables.c, pass.colour, sizeof pass.colour);
}

void resetPassModes(Rasterizer& r, int boundShading)
{
    r.passTexture = nullptr;
    r.alphaTest = Rasterizer::ALPHA_ALL;
    r.blend = Rasterizer::OPAQUE;
    r.depthWrite = true;
    r.depthTest = Rasterizer::DEPTH_LESS;
    r.shading = boundShading;
    r.cull = Rasterizer::DRAW_FRONT;
}

int cullOf(const Material& material)
{
    if (!material.shader)
        return Rasterizer::DRAW_FRONT;
    switch (material.shader->cull) {
    case ShaderDefinition::CULL_BACK:
        return Rasterizer::DRAW_BACK;
    case ShaderDefinition::CULL_NONE:
        return Rasterizer::DRAW_BOTH;
    default:
        return Rasterizer::DRAW_FRONT;
    }
}

}  // namespace

SurfacePlan planSurface(const Material& material, int providedBits, double seconds)
{
    SurfacePlan plan;
    plan.leftOut = material.stagesLeftOut;
    SurfacePass first = firstPass(material, seconds);
    reduceToProvided(first, providedBits);
    plan.passes[plan.count++] = first;
    for (const Material::Layer& layer : material.layers) {
        const SurfacePass pass = layerPass(layer, material.looks[std::size_t(layer.stage)], first, seconds);
        if ((bitsOf(pass) & ~providedBits) != 0 || plan.count == SurfacePlan::MOST_PASSES)
            ++plan.leftOut;
        else
            plan.passes[plan.count++] = pass;
    }
    return plan;
}

void drawSurface(Rasterizer& r, const ScreenVertex* polygon, int count, float distance, bool now)
{
    const SurfacePlan plan = planSurface(*r.material, r.providedStateBits, r.surfaceSeconds);
    if (plan.blendsFirst() && !now) {
        r.blendedSurfaces.keep(r, polygon, count, distance);
        return;
    }
    renderStatistics.stagesLeftOut += plan.leftOut;
    const int boundShading = r.shading;
    r.cull = cullOf(*r.material);
    for (int i = 0; i < plan.count; ++i) {
        setPassModes(r, plan.passes[i], boundShading);
        r.currentRoutine = r.selectRoutine();
        ++renderStatistics.passCount;
        r.drawPolygon(polygon, count);
    }
    resetPassModes(r, boundShading);
}
