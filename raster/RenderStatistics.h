// Per-frame counters of the rasterizer, reset by the frame loop.
#pragma once

#include <bitset>

struct RenderStatistics {
    static constexpr int STATE_KEYS = 1 << 15;  // the rasterizer's state keys

    int polygonCount = 0;  // drawPolygon calls
    float areaSum = 0.0f;  // signed screen area of every examined fan triangle
    int vertexCount = 0;   // vertices of every transformed mesh
    int passCount = 0;     // surface passes drawn (one polygon each)
    // Screen area of the fan triangles drawn with a blend, before the depth
    // test: the pixels blended, nearly.
    float blendedPixels = 0.0f;
    // Shader stages not drawn: beyond the passes of a surface, of a kind not
    // drawn, or in a state the scanline source does not draw.
    int stagesLeftOut = 0;
    int stateCount = 0;  // distinct state keys drawn with
    std::bitset<STATE_KEYS> statesUsed;

    void noteState(int key)
    {
        if (key >= 0 && key < STATE_KEYS && !statesUsed[key]) {
            statesUsed[key] = true;
            ++stateCount;
        }
    }
    void reset() { *this = RenderStatistics(); }
};

extern RenderStatistics renderStatistics;
