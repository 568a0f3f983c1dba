// Keeping blended surfaces for the end of the frame and drawing them in order.
#include "raster/BlendedSurfaces.h"

#include <algorithm>

#include "raster/Rasterizer.h"
#include "raster/SurfacePasses.h"
#include "resources/Material.h"
#include "resources/ShaderDefinition.h"

namespace {

// The order class of shaders whose first stage blends and that give no sort value.
constexpr float ADDITIVE_SORT = 9.0f;

float sortOf(const Material& material)
{
    return material.shader && material.shader->sort != 0.0f ? material.shader->sort : ADDITIVE_SORT;
}

}  // namespace

void BlendedSurfaces::keep(const Rasterizer& r, const ScreenVertex* polygon, int count, float distance)
{
    const int reflection = r.environmentCoordinates ? static_cast<int>(reflections.size()) : -1;
    Kept surface{r.material, r.boundPlan, r.lightmap, r.shading, static_cast<int>(vertices.size()), count, reflection,
                 sortOf(*r.material), distance, static_cast<int>(kept.size())};
    vertices.insert(vertices.end(), polygon, polygon + count);
    if (r.environmentCoordinates)
        reflections.insert(reflections.end(), r.environmentCoordinates, r.environmentCoordinates + 2 * count);
    kept.push_back(surface);
}

void BlendedSurfaces::drawAll(Rasterizer& r)
{
    // Ties in the order they came; sorted in place, with no buffer of its own to allocate.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.sort != b.sort)
            return a.sort < b.sort;
        if (a.distance > b.distance || b.distance > a.distance)
            return a.distance > b.distance;
        return a.order < b.order;
    });
    for (const Kept& surface : kept) {
        r.material = surface.material;
        r.boundPlan = surface.plan;
        r.lightmap = surface.lightmap;
        r.shading = surface.shading;
        r.environmentCoordinates = surface.reflection < 0 ? nullptr : &reflections[std::size_t(surface.reflection)];
        drawSurface(r, &vertices[std::size_t(surface.first)], surface.count, surface.distance, true);
    }
    r.environmentCoordinates = nullptr;
    kept.clear();
    vertices.clear();
    reflections.clear();
}
