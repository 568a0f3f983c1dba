// Triangle setup: snapping, gradients, the mip measure and the exact edge
// walk that hands each covered row to a scanline routine.
#pragma once

#include "raster/ScanlineRoutine.h"

class Rasterizer;
struct ScreenVertex;

// Level-of-detail bias of the mip measure (a power of two); 0.
extern float lodBias;

// Draws one screen-space triangle (any order, any winding) with the
// rasterizer's material, lightmap, display and the depth buffer: stores each
// covered row's span in the shared scanline variables and calls entry.
// Triangles with a non-finite coordinate are dropped.
void setUpTriangle(const Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b,
                   const ScreenVertex* c, ScanlineEntry entry);
