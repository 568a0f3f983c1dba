// A display, depth buffer, material and rasterizer whose routines record the
// spans handed to them instead of drawing.
#pragma once

#include <vector>

#include "devices/HeadlessDisplay.h"
#include "raster/ColorBuffer.h"
#include "raster/Rasterizer.h"
#include "raster/ScreenVertex.h"
#include "resources/Material.h"
#include "resources/Texture.h"

struct RecordedSpan {
    int row;       // from scanlineAddress
    int depthRow;  // from zBufferAddress
    int lx, rx;
    float z, u, v, s, t, w, m;
    int filter, precision, key;  // rasterizer state at the call
    int addressing;
    const void* texture;  // the texture record bound for the span
};

struct RecordedTriangle {
    int filter, precision;
    int key;                 // of the routine called
    bool current;            // the routine called is the rasterizer's current one
    const Texture* texture;  // the one sampled
    int cornerX[3];          // the corners' x, in the order given
    float cornerU[3];        // and their texture coordinate u
    std::uint8_t cornerColour[3][4];
};

class RecordingRoutine : public ScanlineRoutine {
public:
    RecordingRoutine(Rasterizer* rasterizer, int key) : ScanlineRoutine(rasterizer, key) {}
    void drawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) override;
};

// Routines made through this factory record; it counts the routines made.
ScanlineRoutine* makeRecordingRoutine(Rasterizer& rasterizer);
extern int recordingRoutinesMade;

class RasterTestRig {
public:
    static constexpr int WIDTH = 160;
    static constexpr int HEIGHT = 120;

    RasterTestRig(int textureWidth = 64, int textureHeight = 64);
    ~RasterTestRig();

    // Calls the triangle setup directly with the recording entry.
    void drawTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);

    HeadlessDisplay display{WIDTH, HEIGHT};
    ColorBuffer depth{WIDTH, HEIGHT, 16};
    Material material;
    Rasterizer rasterizer{&display};
    std::vector<RecordedSpan>& spans;
    std::vector<RecordedTriangle>& triangles;
};

ScreenVertex screenVertex(float x, float y, float z = 0.5f, float w = 1.0f, float u = 0.0f, float v = 0.0f,
                          float s = 0.0f, float t = 0.0f);
