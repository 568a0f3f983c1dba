// The render state, the cache of scanline routines compiled per state, and
// polygon drawing.
#pragma once

#include <memory>
#include <vector>

#include "raster/BlendedSurfaces.h"
#include "raster/PolygonArea.h"
#include "raster/ScanlineRoutine.h"
#include "raster/SurfacePasses.h"

class Display;
class FrameBands;
class Material;
class Texture;
struct ScreenVertex;
struct ColorBuffer;

class Rasterizer {
public:
    enum Filter { NEAREST = 0, AVERAGE = 1, BILINEAR = 2 };
    enum Addressing { WRAP = 0, MIRROR = 1, CLAMP = 2 };
    enum Shading { NONE = 0, FLAT = 1, GOURAUD = 2, LIGHTMAP = 3 };
    enum Precision { HIGH = 0, LOW = 1 };
    // A pixel whose texel alpha fails the test writes neither colour nor depth.
    enum AlphaTest { ALPHA_ALL = 0, ALPHA_GT0 = 1, ALPHA_LT128 = 2, ALPHA_GE128 = 3 };
    // How the pixel combines with the colour buffer (source s, destination d,
    // source alpha a): s; s + d; s * d; s * a + d * (1 - a); s + d * (1 - a).
    enum Blend { OPAQUE = 0, ADD = 1, MULTIPLY = 2, ALPHA_BLEND = 3, PREMULTIPLIED = 4 };
    // The depth test: nearer than the stored entry, or exactly at it.
    enum DepthTest { DEPTH_LESS = 0, DEPTH_EQUAL = 1 };
    // Which side of a polygon, as wound on the screen, is drawn.
    enum Cull { DRAW_FRONT = 0, DRAW_BACK = 1, DRAW_BOTH = 2 };

    // Bits 0 to 7 of the key: the modes of the first routines. Bits 8 and up:
    // alpha test, blend, depth write off, depth test.
    static constexpr int BASE_STATE_BITS = 0xFF;
    static constexpr int ALPHA_TEST_BITS = 3 << 8;
    static constexpr int BLEND_BITS = 7 << 10;
    static constexpr int DEPTH_WRITE_OFF_BIT = 1 << 13;
    static constexpr int DEPTH_TEST_BIT = 1 << 14;
    static constexpr int STATE_KEY_COUNT = 1 << 15;

    explicit Rasterizer(Display* display);
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Two low bits of each mode: filter, addressing << 2, shading << 4,
    // precision << 6; then alphaTest << 8, blend << 10 (three bits),
    // (depth write off) << 13, depthTest << 14. The modes at their defaults
    // give the keys of the base states.
    int stateKey() const
    {
        return (filter & 3) | ((addressing & 3) << 2) | ((shading & 3) << 4) | ((precision & 3) << 6) |
               ((alphaTest << 8) & ALPHA_TEST_BITS) | ((blend << 10) & BLEND_BITS) |
               (depthWrite ? 0 : DEPTH_WRITE_OFF_BIT) | ((depthTest << 14) & DEPTH_TEST_BIT);
    }

    // The cached routine for the current state, compiled and appended on
    // first use. Does not change the current routine.
    ScanlineRoutine* selectRoutine()
    {
        ScanlineRoutine* routine = routineOfKey[std::size_t(stateKey())];
        return routine ? routine : appendRoutine();
    }

    // Draws a convex screen-space polygon as a fan, choosing filter and
    // precision per fan triangle; with bands, its triangles are set up and
    // kept for finishFrame.
    void drawPolygon(const ScreenVertex* vertices, int n);
    // Whether drawPolygon with the cull draws nothing of a polygon of n corners whose fan has
    // that area (polygonArea): it faces away from the sides drawn, or has next to no area.
    static bool cullsPolygon(float area, int n, int cull)
    {
        // The side seen from behind is drawn reversed where the back is drawn.
        if (area <= -MINIMUM_AREA && cull != DRAW_FRONT && n <= MOST_POLYGON_CORNERS)
            return false;
        return area < MINIMUM_AREA || cull == DRAW_BACK;
    }

    // The depth buffer at 0xFFFF for the frame about to be drawn: at once,
    // or with bands, by their drawing threads as the frame starts.
    void clearDepth(ColorBuffer& depth);

    // Draws the blended surfaces kept during the frame, then what the bands
    // have kept of it.
    void finishFrame();

    // The texture the current pass samples.
    const Texture* surfaceTexture() const { return passTexture ? passTexture : material->texture; }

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
    int alphaTest = ALPHA_ALL;
    int blend = OPAQUE;
    bool depthWrite = true;
    int depthTest = DEPTH_LESS;
    int cull = DRAW_FRONT;
    // The routines apply the depth test, so a span that fails it at every
    // pixel is not entered (HiddenSpans.h); off for routines that record or
    // count spans instead of drawing them.
    bool leaveOutHiddenSpans = true;
    // The image the current pass samples instead of the material's own, or none.
    const Texture* passTexture = nullptr;
    // The key bits the scanline source draws (all of them); the others would
    // be left at their defaults when a pass is planned, so that a state it
    // does not draw is drawn as its nearest base state, or left out.
    int providedStateBits = STATE_KEY_COUNT - 1;
    // The reflection coordinates (u, v pairs) of the corners of the polygon being drawn, for
    // its environment-mapped stages; null when it has none.
    const float* environmentCoordinates = nullptr;
    // The time stage colours are evaluated at, in seconds; set once a frame.
    double surfaceSeconds = 0.0;
    BlendedSurfaces blendedSurfaces;
    // The plans of the level's materials for the frame, and the one bound
    // with the material (not owned; null: the surface is planned as drawn).
    MaterialPlans materialPlans;
    const SurfacePlan* boundPlan = nullptr;
    // When set (not owned), frames are drawn by several threads.
    FrameBands* bands = nullptr;

    // How a missing routine is made; tests substitute their own.
    ScanlineRoutine* (*makeRoutine)(Rasterizer&) = &compileRoutine;

private:
    ScanlineRoutine* appendRoutine();

    // The first routine of the cache made for each key, or null: selecting
    // is one look-up per fan triangle however many routines there are.
    std::vector<ScanlineRoutine*> routineOfKey = std::vector<ScanlineRoutine*>(STATE_KEY_COUNT, nullptr);
};
