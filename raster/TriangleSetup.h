// Triangle setup: snapping, gradients, the mip measure and the exact edge
// walk that hands each covered row to a scanline routine.
#pragma once

#include <cstdint>

#include "raster/HiddenSpans.h"
#include "raster/ScanlineRoutine.h"
#include "raster/VertexColours.h"

class Display;
class Rasterizer;
struct ColorBuffer;
struct ScanlineVariables;
struct ScreenVertex;

// Level-of-detail bias of the mip measure (a power of two); 0.
extern float lodBias;

// The colour and depth rows a triangle is drawn into, and their bounds: no
// span reaches outside 0 <= x < width, 0 <= row < height.
struct SpanTarget {
    std::uint32_t* pixels;  // row 0 of the colour buffer
    int pitch;              // colour pixels from one row to the next
    std::uint16_t* depth;   // row 0 of the depth buffer, rows of depthPitch entries
    int depthPitch;
    int width;
    int height;
};

// The locked display's rows and the depth buffer addressed by the display's
// width; the bounds are those both buffers can hold.
SpanTarget spanTargetOf(Display& display, const ColorBuffer& depthBuffer);

// A triangle snapped to 28.4 and sorted top to bottom, with the gradients of
// its interpolated quantities: everything its rows need, computed once and
// walked band by band (walkTriangle).
struct PreparedTriangle {
    enum Quantity { Z, U, V, S, T, W, M, QUANTITY_COUNT };
    struct Corner {
        std::int32_t X, Y;  // 28.4, shifted by half a pixel
        float x, y;         // the same in pixels
        float q[QUANTITY_COUNT];
    };
    Corner A, B, C;
    float dx[QUANTITY_COUNT];  // gradients per pixel to the right
    float dy[QUANTITY_COUNT];  // and per row downwards
    int yStart, yMid, yEnd;    // rows yStart <= y < yEnd, B's half from yMid
    bool bOnLeft;              // B lies left of the long edge AC
    // Every span lies inside the columns 0 <= x < width of the target the
    // triangle was set up for, and is walked in: none needs cutting.
    bool insideColumns;
    bool gouraud;              // each span gets its colour from the planes
    SpanDepthTest depthTest;   // spans failing it at every pixel are not entered
    ColourPlanes colour;
};

// Sets the triangle up; writes the per-triangle shared variables (texture,
// lightmap, x gradients) into perTriangle. False when the triangle has a
// non-finite coordinate or covers no row of the target, and so draws nothing.
bool prepareTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                     const SpanTarget& target, ScanlineVariables& perTriangle, PreparedTriangle& prepared);

// Calls entry for every covered row of the target, after storing the row's
// span in spans, which holds the triangle's per-triangle values.
void walkTriangle(const PreparedTriangle& triangle, ScanlineVariables& spans, ScanlineEntry entry,
                  const SpanTarget& target);

// The rows of the target a triangle covers: top <= y < bottom, the lower
// half from middle.
struct TriangleRows {
    int top, middle, bottom;
};
// Rows above the target are never stepped through: the walk starts at the
// target's first row. Inline: read for every triangle kept and planned.
inline TriangleRows rowsOf(const PreparedTriangle& triangle, const SpanTarget& target)
{
    const int top = triangle.yStart > 0 ? triangle.yStart : 0;
    return {top, triangle.yMid > top ? triangle.yMid : top,
            triangle.yEnd < target.height ? triangle.yEnd : target.height};
}

// Where the walk of a triangle stands at a row: the span's values and the
// edges' error terms, exactly as walking every row above gives them.
struct WalkPoint {
    float u, v, s, t, z, w, m;
    std::int32_t lx, rx, leftError, rightError;
};

// What the pieces of a walked triangle share: its rows of the target, the
// edge and row steps of either half and where the lower half starts.
struct WalkPlan {
    struct EdgeSteps {
        std::int32_t step, remainder, denominator;
    };
    TriangleRows rows;
    EdgeSteps left[2], right[2];
    float steps[2][PreparedTriangle::QUANTITY_COUNT];
    // At middle, when middle < bottom. With B right of the long edge, whose
    // walk goes on into the lower half, its values and left end are kept only
    // when a piece starts in the lower half: a piece crossing into it goes on
    // from its own walk.
    WalkPoint lower;
};

// Walks the triangle's rows of the target once without drawing them, as
// walkTriangle steps them, and keeps where the walk stands at its top
// (points[0]) and at each later row where a piece of the target's rows
// starts, in order (nextStart[y]: the first start below row y, or the
// target's height). Gives the number of points kept, at most one more than
// the starts below the top.
int planWalk(const PreparedTriangle& triangle, const SpanTarget& target, const std::int32_t* nextStart, WalkPlan& plan,
             WalkPoint* points);

// Rows from .. to - 1 of the planned triangle, from the point kept for row
// from: the spans of walkTriangle's walk, without stepping the rows above.
void walkPiece(const PreparedTriangle& triangle, const WalkPlan& plan, const WalkPoint& point, int from, int to,
               ScanlineVariables& spans, ScanlineEntry entry, const SpanTarget& target);

// The same rows' spans, none left out, lowering the nearest-depth rows
// (rows laid out as the target's depth rows, row 0 at nearest) to their
// depths (lowerToSpanDepths) instead of being drawn.
void lowerPiece(const PreparedTriangle& triangle, const WalkPlan& plan, const WalkPoint& point, int from, int to,
                std::uint16_t* nearest, const SpanTarget& target);

// Draws one screen-space triangle (any order, any winding) with the
// rasterizer's material, lightmap, display and the depth buffer: stores each
// covered row's span in the shared scanline variables and calls entry.
// Triangles with a non-finite coordinate are dropped.
void setUpTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                   ScanlineEntry entry);
