// A surface drawn as one pass per shader stage: the first with the material's texture (and the
// lightmap, as bound), then each layer over it with its blend, all over the same polygon.
#pragma once

#include <memory>
#include <vector>

#include "resources/Material.h"

class Model;
class Rasterizer;
class Texture;
struct ScreenVertex;

struct SurfacePass {
    // Where the texture coordinates come from: the surface's (moved by the first stage's
    // motion), the lightmap's, or the reflection of the view.
    enum Coordinates { SURFACE, LIGHTMAP_COORDINATES, REFLECTION };
    const Texture* texture = nullptr;          // none: the material's own
    const TextureMotionNow* motion = nullptr;  // where the stage's coordinates are now
    int coordinates = SURFACE;
    bool clamp = false;                        // drawn with CLAMP addressing, whatever the user chose
    bool first = true;                         // drawn with the triangle's shading as bound
    // A layer that comes before the shader's lightmap stage, which lights it as it lights the
    // first: drawn with the lightmap too when the first pass is.
    bool lit = false;
    int alphaTest = 0;
    int blend = 0;
    bool depthWrite = true;
    int depthTest = 0;
    bool coloured = false;  // drawn FLAT with colour (blue, green, red, alpha)
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Drawn GOURAUD with the corners' colours weighed by vertexWeight and offset by colour,
    // unless the surface is lightmapped and this is the first pass.
    bool fromVertices = false;
    float vertexWeight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Drawn only where its coordinates fall on its clamped image, beyond which it draws nothing.
    bool cutToImage = false;
};

struct SurfacePlan {
    static constexpr int MOST_PASSES = 1 + Material::MOST_LAYERS;
    SurfacePass passes[MOST_PASSES];
    int count = 0;
    int leftOut = 0;       // stages not drawn
    bool reduced = false;  // the first pass is drawn in a state other than its stage asks
    // The sides drawPolygon draws, and whether every pass hands it the polygon with its corners
    // where they are, neither cut to its image nor coloured (so never left out for its colour).
    int cull = 0;
    bool passesKeepCorners = true;
    // What the plan was made for.
    const Material* material = nullptr;
    int providedBits = 0;
    double seconds = 0.0;

    // The first pass blends: the surface is drawn after the opaque ones.
    bool blendsFirst() const { return count > 0 && passes[0].blend != 0; }
};

// The plans of a model's materials for a frame, in the order of the model's materials, made
// once a frame: the mesh driver binds each triangle's plan with its material, so that a surface
// is not planned again for every polygon. A plan stays where it is until the plans die.
class MaterialPlans {
public:
    void make(const Model& model, int providedBits, double seconds);
    // The plan of the model's material at index, or null when none was made for it.
    const SurfacePlan* of(const Model* model, int index) const;

private:
    const Model* model = nullptr;
    int count = 0;
    std::vector<std::unique_ptr<SurfacePlan>> plans;
};

// The passes of the material at the time. A state whose key bits the scanline source does not
// draw (providedBits) is drawn as its nearest base state on the first pass and left out on the
// others, so that an undrawable layer never covers the surface.
SurfacePlan planSurface(const Material& material, int providedBits, double seconds);

// The pass of a stage drawn over pixels an earlier pass left its depth in: the stage's look at
// the time, where the depth is equal, writing none. False when the source does not draw it.
bool overPass(const StageLook& look, double seconds, int providedBits, SurfacePass& pass);
// The rasterizer's pass modes for the pass (a pass other than the first drawn without shading,
// FLAT with its colour or GOURAUD with the vertices'), and back at their defaults with the bound
// shading.
void setPassModes(Rasterizer& rasterizer, const SurfacePass& pass, int boundShading);
void resetPassModes(Rasterizer& rasterizer, int boundShading);

// Draws the polygon with the rasterizer's material, lightmap and shading as bound, one pass per
// planned pass: a clampMap stage with CLAMP addressing, the others with the rasterizer's; a stage
// drawn with the reflection's coordinates takes the rasterizer's environment coordinates, or the
// surface's when it has none. The rasterizer's pass modes and addressing are back as they were
// afterwards. A surface whose first pass blends is kept for the end of the frame instead, unless
// now is set; distance is that of its mesh from the eye, for drawing far to near.
void drawSurface(Rasterizer& rasterizer, const ScreenVertex* polygon, int count, float distance, bool now = false);
// Most surfaces facing away are drawn by passes that each hand drawPolygon the polygon as it is,
// to be culled there. When drawSurface would do that with the surface as bound, a polygon of
// count corners and that area (polygonArea) is counted as those passes count it, the rasterizer
// left as they leave it, and true returned: the surface need not be drawn. Not for a surface
// kept for the end of the frame.
bool passOverCulledSurface(Rasterizer& rasterizer, float area, int count);
