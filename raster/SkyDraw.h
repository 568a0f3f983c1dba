// Drawing the faces of a sky shader: its far box and its cloud layers, at infinite distance.
#pragma once

#include "raster/ScreenVertex.h"

class Material;
class Rasterizer;
struct Viewport;

// corners: a polygon clipped to the frustum, in clip space, whose u, v, s hold each corner's
// world-space position minus the eye. Draws each of its pixels once, at the polygon's own depth.
void drawSkyPolygon(Rasterizer& rasterizer, const Viewport& viewport, const Material& material,
                    const ScreenVertex* corners, int count);
