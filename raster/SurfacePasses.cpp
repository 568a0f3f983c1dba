// Planning and drawing the passes of a surface.
#include "raster/SurfacePasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/EmptyPasses.h"
#include "raster/ImageWindow.h"
#include "raster/Rasterizer.h"
#include "raster/RenderStatistics.h"
#include "raster/ScanlineVariables.h"
#include "raster/VertexColours.h"
#include "resources/Model.h"
#include "resources/ShaderDefinition.h"

static_assert(int(StageLook::ALPHA_GE128) == int(Rasterizer::ALPHA_GE128), "alpha tests agree");
static_assert(int(StageLook::PREMULTIPLIED) == int(Rasterizer::PREMULTIPLIED), "blends agree");

namespace {

// The key bits a pass needs beyond the base state.
int bitsOf(const SurfacePass& pass)
{
    return (pass.alphaTest ? Rasterizer::ALPHA_TEST_BITS : 0) | (pass.blend ? Rasterizer::BLEND_BITS : 0) |
           (pass.depthWrite ? 0 : Rasterizer::DEPTH_WRITE_OFF_BIT) | (pass.depthTest ? Rasterizer::DEPTH_TEST_BIT : 0);
}

// The first pass reduced to what the source draws: each missing mode at its
// default. True when that changed it.
bool reduceToProvided(SurfacePass& pass, int providedBits)
{
    const SurfacePass asked = pass;
    if (!(providedBits & Rasterizer::ALPHA_TEST_BITS))
        pass.alphaTest = Rasterizer::ALPHA_ALL;
    if ((providedBits & Rasterizer::BLEND_BITS) != Rasterizer::BLEND_BITS)
        pass.blend = Rasterizer::OPAQUE;
    if (!(providedBits & Rasterizer::DEPTH_WRITE_OFF_BIT))
        pass.depthWrite = true;
    if (!(providedBits & Rasterizer::DEPTH_TEST_BIT))
        pass.depthTest = Rasterizer::DEPTH_LESS;
    return bitsOf(pass) != bitsOf(asked);
}

void takeLook(SurfacePass& pass, const StageLook& look, double seconds)
{
    pass.alphaTest = look.alphaTest;
    pass.blend = look.blend;
    pass.coordinates = look.environment           ? SurfacePass::REFLECTION
                       : look.lightmapCoordinates ? SurfacePass::LIGHTMAP_COORDINATES
                                                  : SurfacePass::SURFACE;
    pass.depthWrite = look.depthWrite;
    pass.clamp = look.clamp;
    pass.coloured = look.coloured();
    pass.fromVertices = look.fromVertices();
    pass.cutToImage = look.emptyBeyondImage;
    if (pass.coloured || pass.fromVertices)
        look.colourAt(seconds, pass.colour);
    if (pass.fromVertices)
        look.vertexWeights(pass.vertexWeight);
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
    pass.motion = &material.motion;
    if (drawn > 0) {
        pass.blend = Rasterizer::OPAQUE;
        pass.depthWrite = true;
    }
    return pass;
}

// A layer is drawn where the first pass left its depth, or, when that wrote none, wherever
// the first pass could be drawn; it never writes depth of its own then.
SurfacePass layerPass(const Material::Layer& layer, const StageLook& look, const SurfacePass& first, int lightmapStage,
                      double seconds)
{
    SurfacePass pass;
    pass.first = false;
    pass.texture = layer.texture.get();
    pass.motion = &layer.motion;
    takeLook(pass, look, seconds);
    pass.depthTest = first.depthWrite ? Rasterizer::DEPTH_EQUAL : Rasterizer::DEPTH_LESS;
    pass.depthWrite = first.depthWrite ? false : look.depthWrite && look.blend == Rasterizer::OPAQUE;
    // The light multiplies what lies under a product once already, and the routines light no
    // colour that is not the texture's own.
    pass.lit = layer.stage < lightmapStage && look.blend != Rasterizer::MULTIPLY && !pass.coloured &&
               !pass.fromVertices;
    return pass;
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

// The affine map from the first stage's coordinates to the layer's: the
// layer's motion after undoing the first's (its wobble is kept). The
// polygon's coordinates are affine in the triangle's, so mapping its corners
// maps every pixel. False when the first stage's motion cannot be undone.
bool layerMap(const TextureMotionNow& first, const TextureMotionNow& layer, float map[6])
{
    const float* f = first.matrix;
    const double det = double(f[0]) * f[4] - double(f[1]) * f[3];
    if (!first.moving) {
        std::copy(layer.matrix, layer.matrix + 6, map);
        return true;
    }
    if (std::fabs(det) < 1e-9)
        return false;
    // The inverse of [f0 f1 f2; f3 f4 f5], then the layer's matrix after it.
    const double i0 = f[4] / det, i1 = -f[1] / det, i3 = -f[3] / det, i4 = f[0] / det;
    const double i2 = -(i0 * f[2] + i1 * f[5]), i5 = -(i3 * f[2] + i4 * f[5]);
    const float* l = layer.matrix;
    map[0] = float(l[0] * i0 + l[1] * i3);
    map[1] = float(l[0] * i1 + l[1] * i4);
    map[2] = float(l[0] * i2 + l[1] * i5 + l[2]);
    map[3] = float(l[3] * i0 + l[4] * i3);
    map[4] = float(l[3] * i1 + l[4] * i4);
    map[5] = float(l[3] * i2 + l[4] * i5 + l[5]);
    return true;
}

// The polygon with the layer's texture coordinates, in corners (room for
// count); the polygon itself when the coordinates are the first stage's.
const ScreenVertex* layerPolygon(const Material& material, const SurfacePass& pass, const ScreenVertex* polygon,
                                 int count, ScreenVertex* corners)
{
    float map[6];
    if (!pass.motion || (!pass.motion->moving && !material.motion.moving) ||
        !layerMap(material.motion, *pass.motion, map))
        return polygon;
    for (int i = 0; i < count; ++i) {
        corners[i] = polygon[i];
        corners[i].u = map[0] * polygon[i].u + map[1] * polygon[i].v + map[2];
        corners[i].v = map[3] * polygon[i].u + map[4] * polygon[i].v + map[5];
    }
    return corners;
}

// A clipped triangle has at most nine corners.
constexpr int MOST_CORNERS = 16;

// Corners whose u, v the stage makes (the lightmap's coordinates, or the reflection's), moved
// by the stage's motion; false, leaving corners alone, when there are none to take.
bool generateCoordinates(const float* reflection, const SurfacePass& pass, const ScreenVertex* polygon, int count,
                         ScreenVertex* corners)
{
    if (pass.coordinates == SurfacePass::REFLECTION && !reflection)
        return false;
    const float* m = pass.motion && pass.motion->moving ? pass.motion->matrix : nullptr;
    for (int i = 0; i < count; ++i) {
        corners[i] = polygon[i];
        const bool reflected = pass.coordinates == SurfacePass::REFLECTION;
        const float u = reflected ? reflection[2 * i] : polygon[i].s;
        const float v = reflected ? reflection[2 * i + 1] : polygon[i].t;
        corners[i].u = m ? m[0] * u + m[1] * v + m[2] : u;
        corners[i].v = m ? m[3] * u + m[4] * v + m[5] : v;
    }
    return true;
}

// The corners a pass draws: the polygon's, or copies in corners with the pass's own texture
// coordinates and, for GOURAUD, its weighing of the vertices' colours.
const ScreenVertex* passPolygon(const Rasterizer& r, const SurfacePass& pass, const ScreenVertex* polygon, int count,
                                ScreenVertex* corners)
{
    if (count > MOST_CORNERS)
        return polygon;
    const ScreenVertex* drawn = polygon;
    if (pass.coordinates != SurfacePass::SURFACE &&
        generateCoordinates(r.environmentCoordinates, pass, polygon, count, corners))
        drawn = corners;
    else if (!pass.first)
        drawn = layerPolygon(*r.material, pass, polygon, count, corners);
    if (r.shading == Rasterizer::GOURAUD) {
        weighCornerColours(pass.colour, pass.vertexWeight, drawn, count, corners);
        drawn = corners;
    }
    return drawn;
}

// The pass's colour, as bound for its shading, leaves every pixel as it was.
bool drawsNothing(const Rasterizer& r, const SurfacePass& pass, const ScreenVertex* corners, int count)
{
    float most[4];
    if (r.shading == Rasterizer::GOURAUD)
        largestCornerColour(corners, count, most);
    else if (r.shading == Rasterizer::FLAT)
        std::copy(pass.colour, pass.colour + 4, most);
    else
        return false;
    return changesNothing(r.blend, r.alphaTest, r.depthWrite, most);
}

}  // namespace

void setPassModes(Rasterizer& r, const SurfacePass& pass, int boundShading)
{
    r.passTexture = pass.texture;
    r.alphaTest = pass.alphaTest;
    r.blend = pass.blend;
    r.depthWrite = pass.depthWrite;
    r.depthTest = pass.depthTest;
    const bool lit = pass.first || (pass.lit && boundShading == Rasterizer::LIGHTMAP);
    r.shading = lit ? boundShading : Rasterizer::NONE;
    if (r.shading == Rasterizer::NONE && pass.fromVertices)
        r.shading = Rasterizer::GOURAUD;
    else if (r.shading == Rasterizer::NONE && pass.coloured)
        r.shading = Rasterizer::FLAT;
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

bool overPass(const StageLook& look, double seconds, int providedBits, SurfacePass& pass)
{
    pass = SurfacePass();
    pass.first = false;
    takeLook(pass, look, seconds);
    pass.depthTest = Rasterizer::DEPTH_EQUAL;
    pass.depthWrite = false;
    return (bitsOf(pass) & ~providedBits) == 0;
}

SurfacePlan planSurface(const Material& material, int providedBits, double seconds)
{
    SurfacePlan plan;
    plan.material = &material;
    plan.providedBits = providedBits;
    plan.seconds = seconds;
    plan.leftOut = material.stagesLeftOut;
    SurfacePass first = firstPass(material, seconds);
    plan.reduced = reduceToProvided(first, providedBits);
    plan.passes[plan.count++] = first;
    const int lightmapStage = material.shader ? material.shader->lightmapStage() : -1;
    for (const Material::Layer& layer : material.layers) {
        const SurfacePass pass = layerPass(layer, material.looks[std::size_t(layer.stage)], first, lightmapStage,
                                           seconds);
        if ((bitsOf(pass) & ~providedBits) != 0 || plan.count == SurfacePlan::MOST_PASSES)
            ++plan.leftOut;
        else
            plan.passes[plan.count++] = pass;
    }
    // A surface drawn in a state it does not ask for (opaque for blended, say)
    // is shown from one side only, as before it could be drawn as asked.
    plan.cull = plan.reduced ? Rasterizer::DRAW_FRONT : cullOf(material);
    for (int i = 0; i < plan.count; ++i) {
        const SurfacePass& pass = plan.passes[i];
        if (pass.cutToImage || pass.coloured || pass.fromVertices)
            plan.passesKeepCorners = false;
    }
    return plan;
}

void MaterialPlans::make(const Model& planned, int providedBits, double seconds)
{
    model = &planned;
    count = planned.materials.size();
    while (plans.size() < std::size_t(count))
        plans.push_back(std::make_unique<SurfacePlan>());
    for (int i = 0; i < count; ++i)
        *plans[std::size_t(i)] = planSurface(*planned.materials[i], providedBits, seconds);
}

const SurfacePlan* MaterialPlans::of(const Model* owner, int index) const
{
    return owner == model && index >= 0 && index < count ? plans[std::size_t(index)].get() : nullptr;
}

namespace {

void drawPlanned(Rasterizer& r, const SurfacePlan& plan, const ScreenVertex* polygon, int count, float distance,
                 bool now)
{
    if (plan.blendsFirst() && !now) {
        r.blendedSurfaces.keep(r, polygon, count, distance);
        return;
    }
    renderStatistics.stagesLeftOut += plan.leftOut;
    const int boundShading = r.shading;
    const int chosenAddressing = r.addressing;
    r.cull = plan.cull;
    ScreenVertex corners[MOST_CORNERS], window[MOST_CORNERS + 4];
    for (int i = 0; i < plan.count; ++i) {
        const SurfacePass& pass = plan.passes[i];
        setPassModes(r, pass, boundShading);
        r.addressing = pass.clamp ? Rasterizer::CLAMP : chosenAddressing;
        const ScreenVertex* drawn = passPolygon(r, pass, polygon, count, corners);
        int drawnCount = count;
        if (pass.cutToImage && count <= MOST_CORNERS) {
            drawnCount = cutToWindow(drawn, count, CLAMPED_IMAGE_LOW, CLAMPED_IMAGE_HIGH, window);
            drawn = window;
        }
        if (drawnCount < 3 || drawsNothing(r, pass, drawn, drawnCount))
            continue;
        // drawPolygon selects the routine of each fan triangle, with its filter and precision.
        ++renderStatistics.passCount;
        r.drawPolygon(drawn, drawnCount);
    }
    resetPassModes(r, boundShading);
    r.addressing = chosenAddressing;
}

}  // namespace

namespace {

// The bound plan serves while it is that of the material at this time and state.
const SurfacePlan* servingPlan(const Rasterizer& r)
{
    const SurfacePlan* bound = r.boundPlan;
    if (bound && bound->material == r.material && bound->providedBits == r.providedStateBits &&
        bound->seconds == r.surfaceSeconds)
        return bound;
    return nullptr;
}

}  // namespace

void drawSurface(Rasterizer& r, const ScreenVertex* polygon, int count, float distance, bool now)
{
    if (const SurfacePlan* bound = servingPlan(r)) {
        drawPlanned(r, *bound, polygon, count, distance, now);
        return;
    }
    drawPlanned(r, planSurface(*r.material, r.providedStateBits, r.surfaceSeconds), polygon, count, distance, now);
}

bool passOverCulledSurface(Rasterizer& r, float area, int count)
{
    const SurfacePlan* plan = servingPlan(r);
    if (!plan || !Rasterizer::cullsPolygon(area, count, plan->cull))
        return false;
    // A bound shading of colours could leave a pass out for its colour before drawPolygon.
    if (!plan->passesKeepCorners || plan->blendsFirst() || count < 3 ||
        (r.shading != Rasterizer::NONE && r.shading != Rasterizer::LIGHTMAP))
        return false;
    renderStatistics.stagesLeftOut += plan->leftOut;
    for (int i = 0; i < plan->count; ++i) {
        ++renderStatistics.passCount;
        ++renderStatistics.polygonCount;
        renderStatistics.areaSum += area;
    }
    resetPassModes(r, r.shading);
    return true;
}
