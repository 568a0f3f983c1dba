// Colours that come from the vertices: a pass's weighing of them into corner colours, and their
// planes over a triangle for GOURAUD shading.
#pragma once

struct ScanlineVariables;
struct ScreenVertex;

// The corners' colours as a pass draws them: in each of blue, green, red and alpha,
// offset + weight * the vertex's channel, held in 0 .. 1 (a result that is not a number
// counts as 1). From and to may be the same corners.
void weighCornerColours(const float offset[4], const float weight[4], const ScreenVertex* from, int count,
                        ScreenVertex* to);

// Blue, green, red and alpha of a corner, 0 .. 1.
void cornerColour(const ScreenVertex& corner, float bgra[4]);

// The colour of a triangle as planes over the screen: at the centre of pixel (x, y) it is
// origin + x * dx + y * dy, in blue, green, red, alpha.
struct ColourPlanes {
    float origin[4];
    float dx[4];
    float dy[4];
};

// The planes through three corners at (x, y) on the screen, the pixel centres at whole numbers;
// flat at the first corner's colour when the corners lie on one line.
ColourPlanes colourPlanes(const ScreenVertex* const corners[3], const float x[3], const float y[3]);

// The colour of the span of row y starting at pixel x, and its change per pixel, into the
// variables' c and dc_dx.
void storeSpanColour(const ColourPlanes& planes, int x, int y, ScanlineVariables& variables);
