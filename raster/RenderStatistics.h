// Per-frame counters of the rasterizer, reset by the frame loop.
#pragma once

struct RenderStatistics {
    int polygonCount = 0;  // drawPolygon calls
    float areaSum = 0.0f;  // signed screen area of every examined fan triangle
    int vertexCount = 0;   // vertices of every transformed mesh

    void reset() { *this = RenderStatistics(); }
};

extern RenderStatistics renderStatistics;
