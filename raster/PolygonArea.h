// The signed screen area of a polygon as polygon drawing finds it, over the triangles of its fan.
#pragma once

#include "raster/ScreenVertex.h"

// Fan triangles below this area are degenerate and draw nothing; a whole
// polygon below it faces away or has no area.
constexpr float MINIMUM_AREA = 0.01f;

// A triangle clipped by six planes has at most nine corners.
constexpr int MOST_POLYGON_CORNERS = 16;

// Positive for counter-clockwise on the screen (y down).
inline float signedArea(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    return 0.5f * ((c.y - a.y) * (a.x - b.x) - (a.y - b.y) * (c.x - a.x));
}

// The areas of the fan triangles (v[0], v[i - 1], v[i]) summed in order.
inline float polygonArea(const ScreenVertex* v, int n)
{
    float area = 0.0f;
    for (int i = 2; i < n; ++i)
        area += signedArea(v[0], v[i - 1], v[i]);
    return area;
}
