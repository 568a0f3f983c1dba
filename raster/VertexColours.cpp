// Weighing the vertices' colours for a pass and laying them over a triangle.
#include "raster/VertexColours.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/ScanlineVariables.h"
#include "raster/ScreenVertex.h"

namespace {

// A corner's bytes are red, green, blue, alpha, as the level stores them; the routines take
// blue, green, red, alpha.
constexpr int BYTE_OF_CHANNEL[4] = {2, 1, 0, 3};

float heldInRange(float value) { return value == value ? std::clamp(value, 0.0f, 1.0f) : 1.0f; }

}  // namespace

void cornerColour(const ScreenVertex& corner, float bgra[4])
{
    for (int k = 0; k < 4; ++k)
        bgra[k] = float(corner.colour[BYTE_OF_CHANNEL[k]]) / 255.0f;
}

void weighCornerColours(const float offset[4], const float weight[4], const ScreenVertex* from, int count,
                        ScreenVertex* to)
{
    for (int i = 0; i < count; ++i) {
        float bgra[4];
        cornerColour(from[i], bgra);
        if (&to[i] != &from[i])
            to[i] = from[i];
        for (int k = 0; k < 4; ++k) {
            const float value = heldInRange(offset[k] + weight[k] * bgra[k]);
            to[i].colour[BYTE_OF_CHANNEL[k]] = static_cast<unsigned char>(value * 255.0f + 0.5f);
        }
    }
}

ColourPlanes colourPlanes(const ScreenVertex* const corners[3], const float x[3], const float y[3])
{
    float c[3][4];
    for (int i = 0; i < 3; ++i)
        cornerColour(*corners[i], c[i]);
    const double dx1 = double(x[1]) - x[0], dy1 = double(y[1]) - y[0];
    const double dx2 = double(x[2]) - x[0], dy2 = double(y[2]) - y[0];
    const double area = dx1 * dy2 - dx2 * dy1;
    ColourPlanes planes;
    for (int k = 0; k < 4; ++k) {
        double gx = 0.0, gy = 0.0;
        if (area != 0.0 && std::isfinite(area)) {
            const double q1 = double(c[1][k]) - c[0][k], q2 = double(c[2][k]) - c[0][k];
            gx = (dy2 * q1 - dy1 * q2) / area;
            gy = (dx1 * q2 - dx2 * q1) / area;
        }
        planes.dx[k] = float(gx);
        planes.dy[k] = float(gy);
        planes.origin[k] = float(c[0][k] - x[0] * gx - y[0] * gy);
    }
    return planes;
}

void storeSpanColour(const ColourPlanes& planes, int x, int y, ScanlineVariables& variables)
{
    float c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = planes.origin[k] + float(x) * planes.dx[k] + float(y) * planes.dy[k];
    std::memcpy(variables.c, c, sizeof c);
    std::memcpy(variables.dc_dx, planes.dx, sizeof planes.dx);
}
