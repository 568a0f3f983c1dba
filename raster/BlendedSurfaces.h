// The surfaces whose first stage blends, kept during the frame and drawn after every opaque one:
// by the shader's sort value, then far to near, then in the order they came.
#pragma once

#include <vector>

#include "raster/ScreenVertex.h"

class Material;
struct SurfacePlan;
class Rasterizer;
class Texture;

class BlendedSurfaces {
public:
    // Keeps the polygon with the rasterizer's material, lightmap, shading and environment
    // coordinates.
    void keep(const Rasterizer& rasterizer, const ScreenVertex* polygon, int count, float distance);

    // Draws the kept surfaces in order and forgets them.
    void drawAll(Rasterizer& rasterizer);

    int keptCount() const { return static_cast<int>(kept.size()); }

private:
    struct Kept {
        const Material* material;
        const SurfacePlan* plan;  // bound with the material
        const Texture* lightmap;
        int shading;
        int first, count;  // corners in vertices
        int reflection;    // their u, v pairs in reflections, or -1
        float sort;
        float distance;
        int order;  // kept before every later one
    };
    std::vector<Kept> kept;
    std::vector<ScreenVertex> vertices;
    std::vector<float> reflections;
};
