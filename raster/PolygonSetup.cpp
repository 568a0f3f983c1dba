// Polygon drawing: fan split, area cull, filter and precision per triangle.
#include <cmath>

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

    for (int i = 2; i < n; ++i) {
        const ScreenVertex& a = v[0];
        const ScreenVertex& b = v[i - 1];
        const ScreenVertex& c = v[i];
        // Positive for counter-clockwise on the screen (y down); every fan
        // triangle of a convex polygon shares the sign of the first, so the
        // first small one ends the polygon.
        const float area = 0.5f * ((c.y - a.y) * (a.x - b.x) - (a.y - b.y) * (c.x - a.x));
        renderStatistics.areaSum += area;
        if (area < 0.01f)
            return;

        filter = area < 10.0f ? NEAREST : area < 100.0f ? AVERAGE : BILINEAR;
        const float uvArea = 0.5f * ((a.u - b.u) * (c.v - a.v) - (a.v - b.v) * (c.u - a.u));
        const Texture* texture = material->texture;
        const int texels = texture->width() * texture->height();
        if (static_cast<float>(texels) * std::fabs(uvArea) > area) {
            precision = LOW;
            filter = AVERAGE;
        } else {
            precision = HIGH;
        }

        currentRoutine = selectRoutine();
        currentRoutine->drawTriangle(&a, &b, &c);
    }
}
