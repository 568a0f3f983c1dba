// Polygon drawing: fan split, area cull, filter and precision per triangle.
#include <cmath>

#include "raster/FrameBands.h"
#include "raster/PolygonArea.h"
#include "raster/Rasterizer.h"
#include "raster/RenderStatistics.h"
#include "raster/ScreenVertex.h"
#include "resources/Material.h"
#include "resources/Texture.h"

void Rasterizer::drawPolygon(const ScreenVertex* v, int n)
{
    ++renderStatistics.polygonCount;
    if (!currentRoutine)
        currentRoutine = appendRoutine();

    // The facing is decided by the polygon as a whole: clipping leaves
    // repeated and nearly repeated vertices, whose fan triangles have no
    // area of their own and say nothing about the polygon's winding.
    const float whole = polygonArea(v, n);
    if (cullsPolygon(whole, n, cull)) {
        renderStatistics.areaSum += whole;
        return;
    }
    // The side seen from behind is drawn as a polygon of reversed winding,
    // each corner keeping its coordinates.
    ScreenVertex reversed[MOST_POLYGON_CORNERS];
    const bool fromBehind = whole <= -MINIMUM_AREA;
    if (fromBehind) {
        for (int i = 0; i < n; ++i)
            reversed[i] = v[n - 1 - i];
        v = reversed;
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
