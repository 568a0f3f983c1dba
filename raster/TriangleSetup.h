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
    bool gouraud;              // each span gets its colour from the planes
    SpanDepthTest depthTest;   // spans failing it at every pixel are not entered
    ColourPlanes colour;
};

// Sets the triangle up; writes the per-triangle shared variables (texture,
// lightmap, x gradients) into perTriangle. False when the triangle has a
// non-finite coordinate or covers no row of the target, and so draws nothing.
bool prepareTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                     const SpanTarget& target, ScanlineVariables& perTriangle, PreparedTriangle& prepared);

// The rows of the target that one walk draws: row y when owned[y] is not 0;
// next[y] is the first owned row at or below y (height when there is none),
// previous[y] the last one at or above y (-1 when there is none).
struct RowSet {
    const std::uint8_t* owned;
    const std::int32_t* next;
    const std::int32_t* previous;
};

// Calls entry for every covered row of the target (only those of rows, when
// given), after storing the row's span in spans, which holds the triangle's
// per-triangle values. Rows left out are stepped over exactly as they are
// when drawn, so the rows of any cut into sets get the spans of one walk.
void walkTriangle(const PreparedTriangle& triangle, ScanlineVariables& spans, ScanlineEntry entry,
                  const SpanTarget& target, const RowSet* rows = nullptr);

// Draws one screen-space triangle (any order, any winding) with the
// rasterizer's material, lightmap, display and the depth buffer: stores each
// covered row's span in the shared scanline variables and calls entry.
// Triangles with a non-finite coordinate are dropped.
void setUpTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                   ScanlineEntry entry);
