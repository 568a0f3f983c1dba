// The nearest depth a frame's surfaces that cover their pixels whole give each
// pixel, found before anything is drawn. A pixel behind it is overdrawn later
// in the frame whatever it draws (or fails its test), so the depth buffer can
// start at one above it: such pixels then fail their depth test, spans made of
// them are left out whole, and the picture and the final depth stay exactly
// those of drawing everything.
#pragma once

#include <algorithm>
#include <cstdint>

struct ScanlineVariables;

// nearestRow[x] = min(nearestRow[x], d) for the span's pixels lx <= x < rx,
// with d each pixel's depth as its routine computes it; nearestRow is the row
// of the span (entry x = 0). Spans of fewer than eight pixels ending at
// rx >= 8 read and write back the eight entries before rx.
void lowerToSpanDepths(const ScanlineVariables& span, std::uint16_t* nearestRow);

// The first width entries of the rows: depthRow[x] = min(depthRow[x],
// nearestRow[x] + 1) (0xFFFF stays), and nearestRow[x] back to 0xFFFF.
void settleDepthRow(std::uint16_t* depthRow, std::uint16_t* nearestRow, int width);

// The same where a triangle that blends while it writes depth comes no nearer
// than the nearest depth (blendingRow[x] > nearestRow[x]); elsewhere what lies
// behind may show through it and depthRow[x] stays. blendingRow back to 0xFFFF.
void settleDepthRowUnderBlends(std::uint16_t* depthRow, std::uint16_t* nearestRow, std::uint16_t* blendingRow,
                               int width);

// settleDepthRow and settleDepthRowUnderBlends of a depth row the frame has
// not written yet, as though cleared to 0xFFFF: it is written, not read.
// startDepthRow also gives the row's tile maxima, as depthTileMaxima does
// (see below).
void startDepthRow(std::uint16_t* depthRow, std::uint16_t* nearestRow, int width, std::uint16_t* maxima);
void startDepthRowUnderBlends(std::uint16_t* depthRow, std::uint16_t* nearestRow, std::uint16_t* blendingRow,
                              int width);

// Rows are cut into tiles of this many entries, each with the largest depth
// it holds: a triangle whose least depth is behind every tile its rows cross
// fails its depth test at every pixel.
constexpr int DEPTH_TILE = 16;

// maxima[t] = the largest of depthRow[t * DEPTH_TILE ..] (the last tile may
// be shorter), for the tiles of the row's first width entries.
void depthTileMaxima(const std::uint16_t* depthRow, int width, std::uint16_t* maxima);

// A depth no pixel of the triangle with these corner depths (z, the routines'
// 0 .. 1) comes nearer than, allowing for the rounding of stepping along its
// rows; 0 when the corners say nothing. Inline: asked for every strip of a
// triangle drawn.
inline int leastDepthOfCorners(float zA, float zB, float zC)
{
    // Inside the triangle a pixel's z lies between its corners'. Stepping it
    // down a few hundred rows in single precision strays by well under two
    // units of the 16-bit depth; eight more are kept in hand.
    constexpr float margin = 8.0f;
    const float least = std::min(std::min(zA, zB), zC) * 65536.0f - margin;
    if (!(least > 0.0f))
        return 0;
    return least >= 65534.0f ? 65534 : static_cast<int>(least);
}

