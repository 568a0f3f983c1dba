// Weighing the vertices' colours for a pass and laying them over a triangle.
#include "raster/VertexColours.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "raster/ColourLanes.h"
#include "raster/ScanlineVariables.h"
#include "raster/ScreenVertex.h"

namespace {

// A corner's bytes are red, green, blue, alpha, as the level stores them; the routines take
// blue, green, red, alpha.
constexpr int BYTE_OF_CHANNEL[4] = {2, 1, 0, 3};

}  // namespace

void cornerColour(const ScreenVertex& corner, float bgra[4])
{
    // Blue, green, red, alpha: bytes 2, 1, 0 and 3, each divided by 255.
    static_assert(BYTE_OF_CHANNEL[0] == 2 && BYTE_OF_CHANNEL[1] == 1 && BYTE_OF_CHANNEL[2] == 0 &&
                      BYTE_OF_CHANNEL[3] == 3,
                  "channels swap red and blue");
    const __m128 inBytes = _mm_cvtepi32_ps(colourInLanes(corner.colour));
    _mm_storeu_ps(bgra, _mm_div_ps(_mm_shuffle_ps(inBytes, inBytes, _MM_SHUFFLE(3, 0, 1, 2)), _mm_set1_ps(255.0f)));
}

void weighCornerColours(const float offset[4], const float weight[4], const ScreenVertex* from, int count,
                        ScreenVertex* to)
{
    // The four channels at once, in the corners' byte order (lane j is byte j), each with the
    // same steps as one at a time: value = offset + weight * (byte / 255), held in 0 .. 1 (a NaN
    // held at 1: the lesser of it and 1 is 1), then value * 255 + 0.5 cut to its integer.
    const auto inByteOrder = [](const float* channels) {
        const __m128 c = _mm_loadu_ps(channels);
        return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
    };
    const __m128 offsets = inByteOrder(offset), weights = inByteOrder(weight);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128i noBytes = _mm_setzero_si128();
    for (int i = 0; i < count; ++i) {
        const __m128 channels = _mm_div_ps(_mm_cvtepi32_ps(colourInLanes(from[i].colour)), full);
        if (&to[i] != &from[i])
            to[i] = from[i];
        const __m128 value = _mm_add_ps(offsets, _mm_mul_ps(weights, channels));
        const __m128 held = _mm_max_ps(_mm_min_ps(value, one), zero);
        const __m128i weighed = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(held, full), half));
        const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(weighed, weighed), noBytes));
        std::memcpy(to[i].colour, &bytes, sizeof bytes);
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
    // origin + x dx + y dy, the four channels at once.
    const __m128 dx = _mm_loadu_ps(planes.dx);
    const __m128 atX = _mm_add_ps(_mm_loadu_ps(planes.origin), _mm_mul_ps(_mm_set1_ps(float(x)), dx));
    const __m128 c = _mm_add_ps(atX, _mm_mul_ps(_mm_set1_ps(float(y)), _mm_loadu_ps(planes.dy)));
    _mm_storeu_ps(reinterpret_cast<float*>(variables.c), c);
    _mm_storeu_ps(reinterpret_cast<float*>(variables.dc_dx), dx);
}
