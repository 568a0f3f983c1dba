// Row-by-row transform of a structure-of-arrays vertex store, four vertices
// per step.
#include "raster/VertexPipeline.h"

#include <xmmintrin.h>

#include <cstdint>

#include "raster/ProcessorFeatures.h"
#include "raster/VertexBuffer.h"

void transformRowVector(const VertexBuffer& source, const float row[4], float* destination)
{
    const __m128 rx = _mm_set1_ps(row[0]);
    const __m128 ry = _mm_set1_ps(row[1]);
    const __m128 rz = _mm_set1_ps(row[2]);
    const __m128 rw = _mm_set1_ps(row[3]);
    const int n = VertexBuffer::paddedCount(source.count);
    for (int i = 0; i < n; i += 4) {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_load_ps(source.x + i), rx),
                                     _mm_mul_ps(_mm_load_ps(source.y + i), ry));
        const __m128 zw = _mm_add_ps(_mm_mul_ps(_mm_load_ps(source.z + i), rz), rw);
        _mm_store_ps(destination + i, _mm_add_ps(xy, zw));
    }
}

void transformRowScalar(const VertexBuffer& source, const float row[4], float* destination)
{
    const int n = VertexBuffer::paddedCount(source.count);
    for (int i = 0; i < n; i += 4) {
        for (int j = i; j < i + 4; ++j)
            destination[j] = ((source.z[j] * row[2] + source.y[j] * row[1]) + source.x[j] * row[0]) + row[3];
    }
}

void transformRow(const VertexBuffer& source, const float row[4], float* destination)
{
    if (sseAvailable)
        transformRowVector(source, row, destination);
    else
        transformRowScalar(source, row, destination);
}

void copyArray(float* destination, const float* source, int count)
{
    const int n = VertexBuffer::paddedCount(count);
    if (sseAvailable) {
        for (int i = 0; i < n; i += 4)
            _mm_store_ps(destination + i, _mm_load_ps(source + i));
        return;
    }
    auto* to = reinterpret_cast<std::uint32_t*>(destination);
    const auto* from = reinterpret_cast<const std::uint32_t*>(source);
    for (int i = 0; i < n; i += 4) {
        to[i] = from[i];
        to[i + 1] = from[i + 1];
        to[i + 2] = from[i + 2];
        to[i + 3] = from[i + 3];
    }
}
