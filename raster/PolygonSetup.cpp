// Polygon drawing: fan split, area cull, filter and precision per triangle.
#include <cmath>

#include "raster/FrameBands.h"
#include "raster/Rasterizer.h"
#include "raster/RenderStatistics.h"
#include "raster/ScreenVertex.h"
#include "resources/Material.h"
#include "resources/Texture.h"

namespace {

// Positive for counter-clockwise on the screen (y down).
float signedArea(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    return 0.5f * ((c.y - a.y) * (a.x - b.x) - (a.y - b.y) * (c.x - a.x));
}

// Fan triangles below this area are degenerate and draw nothing; a whole
// polygon below it faces away or has no area.
constexpr float MINIMUM_AREA = 0.01f;

// A triangle clipped by six planes has at most nine corners.
constexpr int MOST_POLYGON_CORNERS = 16;

}  // namespace

void Rasterizer::drawPolygon(const ScreenVertex* v, int n)
{
    ++renderStatistics.polygonCount;
    if (!currentRoutine)
        currentRoutine = appendRoutine();

    // The facing is decided by the polygon as a whole: clipping leaves
    // repeated and nearly repeated vertices, whose fan triangles have no
    // area of their own and say nothing about the polygon's winding.
    float polygonArea = 0.0f;
    for (int i = 2; i < n; ++i)
        polygonArea += signedArea(v[0], v[i - 1], v[i]);
    // The side seen from behind is drawn as a polygon of reversed winding,
    // each corner keeping its coordinates.
    const bool fromBehind = polygonArea <= -MINIMUM_AREA;
    ScreenVertex reversed[MOST_POLYGON_CORNERS];
    if (fromBehind && cull != DRAW_FRONT && n <= MOST_POLYGON_CORNERS) {
        for (int i = 0; i < n; ++i)
            reversed[i] = v[n - 1 - i];
        v = reversed;
        polygonArea = -polygonArea;
    } else if (polygonArea < MINIMUM_AREA || cull == DRAW_BACK) {
        renderStatistics.areaSum += polygonArea;
        return;
    }

    for (int i = 2; i < n; ++i) {
        const ScreenVertex& a = v[0];
        const ScreenVertex& b = v[i - 1];
        const ScreenVertex& c = v[i];
        const float area = signedArea(a, b, c);
        renderStatistics.areaSum += area;
        if (area < MINIMUM_AREA)
            continue;

        filter = area < 10.0f ? NEAREST : area < 100.0f ? AVERAGE : BILINEAR;
        const float uvArea = 0.5f * ((a.u - b.u) * (c.v - a.v) - (a.v - b.v) * (c.u - a.u));
        const Texture* texture = surfaceTexture();
        const int texels = texture->width() * texture->height();
        if (static_cast<float>(texels) * std::fabs(uvArea) > area) {
            precision = LOW;
            filter = AVERAGE;
        } else {
            precision = HIGH;
        }

        currentRoutine = selectRoutine();
        renderStatistics.noteState(currentRoutine->key);
        if (blend != OPAQUE)
            renderStatistics.blendedPixels += area;
        if (bands)
            bands->record(*this, &a, &b, &c);
        else
            currentRoutine->drawTriangle(&a, &b, &c);
    }
}
