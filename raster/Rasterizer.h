// The render state, the cache of scanline routines compiled per state, and
// polygon drawing.
#pragma once

#include <memory>
#include <vector>

#include "raster/ScanlineRoutine.h"

class Display;
class FrameBands;
class Material;
class Texture;
struct ScreenVertex;

class Rasterizer {
public:
    enum Filter { NEAREST = 0, AVERAGE = 1, BILINEAR = 2 };
    enum Addressing { WRAP = 0, MIRROR = 1, CLAMP = 2 };
    enum Shading { NONE = 0, FLAT = 1, GOURAUD = 2, LIGHTMAP = 3 };
    enum Precision { HIGH = 0, LOW = 1 };

    explicit Rasterizer(Display* display);
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Two low bits of each mode: filter, addressing << 2, shading << 4,
    // precision << 6.
    int stateKey() const;

    // The cached routine for the current state, compiled and appended on
    // first use. Does not change the current routine.
    ScanlineRoutine* selectRoutine();

    // Draws a convex screen-space polygon as a fan, choosing filter and
    // precision per fan triangle; with bands, its triangles are set up and
    // kept for finishFrame.
    void drawPolygon(const ScreenVertex* vertices, int n);

    // Draws what the bands have kept of the frame; nothing without bands.
    void finishFrame();

    int routineCount() const { return static_cast<int>(routines.size()); }

    std::vector<std::unique_ptr<ScanlineRoutine>> routines;  // in order of creation
    ScanlineRoutine* currentRoutine = nullptr;
    Display* display;
    const Material* material = nullptr;
    const Texture* lightmap = nullptr;
    int filter = BILINEAR;
    int addressing = WRAP;
    int shading = NONE;
    int precision = HIGH;
    // When set (not owned), frames are drawn by several threads.
    FrameBands* bands = nullptr;

    // How a missing routine is made; tests substitute their own.
    ScanlineRoutine* (*makeRoutine)(Rasterizer&) = &compileRoutine;

private:
    ScanlineRoutine* appendRoutine();
};
