// Lowering the nearest depths to a span's (see NearestDepths.h), for walks
// that lower a span per row without a call: eight entries a step.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "raster/SpanDepths.h"

namespace nearestDepths {

constexpr int GROUP = 8;

// entries[0 .. 7] lowered to the biased depths.
__attribute__((always_inline)) inline void lowerGroup(std::uint16_t* entries, __m128i depths)
{
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i* at = reinterpret_cast<__m128i*>(entries);
    const __m128i lowered = _mm_min_epi16(_mm_xor_si128(_mm_loadu_si128(at), flip), depths);
    _mm_storeu_si128(at, _mm_xor_si128(lowered, flip));
}

// For a span of n < 8 pixels, lanes 0 .. 7 from HELD + n raise the lanes of
// the group ending at its last pixel that lie before it to the largest
// biased word, which lowers nothing, and leave the others (the least word).
inline constexpr std::int16_t HELD[2 * GROUP] = {0x7FFF,  0x7FFF,  0x7FFF,  0x7FFF,  0x7FFF,  0x7FFF,
                                                 0x7FFF,  0x7FFF,  -0x8000, -0x8000, -0x8000, -0x8000,
                                                 -0x8000, -0x8000, -0x8000, -0x8000};

inline void lowerShortSpan(const SpanDepths& s, std::uint16_t* entries, int n)
{
    for (int i = 0; i < n; ++i)
        entries[i] = static_cast<std::uint16_t>(std::min<int>(entries[i], depthAt(s, i)));
}

// The products of a span's scaled dz with the counters of four pixels from
// first on, as its depths take them (mulps of dz and the float counters):
// multiplied when asked for, or read from a table of them that the spans of
// a triangle share (DepthProducts).
struct MultipliedProducts {
    __m128 dz;
    __m128 at(int first) const { return _mm_mul_ps(dz, countersFrom(first)); }
};

struct TabledProducts {
    const float* zeroth;  // the product at counter 0
    __m128 at(int first) const { return _mm_loadu_ps(zeroth + first); }
};

// The products of a triangle's scaled dz with the counters -8 .. count - 1,
// what its spans of at most count pixels ask for: a group of eight pixels'
// depths then only add z to eight of them.
class DepthProducts {
public:
    static constexpr int MOST = 2048;  // spans of at most this many pixels

    // count <= MOST.
    DepthProducts(__m128 dz, int count)
    {
        __m128 counters = countersFrom(-GROUP);
        for (int i = 0; i < GROUP + count; i += 4) {
            _mm_store_ps(table + i, _mm_mul_ps(dz, counters));
            counters = _mm_add_ps(counters, _mm_set1_ps(4.0f));
        }
    }

    TabledProducts products() const { return {table + GROUP}; }

private:
    alignas(16) float table[GROUP + MOST + 4];
};

// A span of at least a group, a group a step. A minimum twice is the minimum
// once: the last group may overlap the one before it rather than reach past
// the span.
template <bool clamped, typename Products>
__attribute__((always_inline)) inline void lowerGroups(__m128 z, const Products& products, std::uint16_t* entries,
                                                       int n)
{
    for (int first = 0; first < n - GROUP; first += GROUP)
        lowerGroup(entries + first, biasedDepthsOfProducts<clamped>(products.at(first), products.at(first + 4), z));
    lowerGroup(entries + n - GROUP,
               biasedDepthsOfProducts<clamped>(products.at(n - GROUP), products.at(n - GROUP + 4), z));
}

// nearestRow[x] lowered to the span's depths s for lx <= x < rx (see
// lowerToSpanDepths), the products of its dz from products.
template <typename Products>
__attribute__((always_inline)) inline void lowerSpan(const SpanDepths& s, const Products& products, int lx, int rx,
                                                     std::uint16_t* nearestRow)
{
    const int n = rx - lx;
    if (n <= 0)
        return;
    std::uint16_t* entries = nearestRow + lx;
    if (n >= GROUP) {
        if (clampsChangeNothing(s, n))
            lowerGroups<false>(s.z, products, entries, n);
        else
            lowerGroups<true>(s.z, products, entries, n);
    } else if (rx >= GROUP) {
        // One group ending at the span's last pixel.
        const int before = GROUP - n;
        const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(HELD + n));
        const __m128i depths = biasedDepthsOfProducts(products.at(-before), products.at(-before + 4), s.z);
        lowerGroup(entries - before, _mm_max_epi16(depths, held));
    } else {
        lowerShortSpan(s, entries, n);
    }
}

__attribute__((always_inline)) inline void lowerSpan(const SpanDepths& s, int lx, int rx, std::uint16_t* nearestRow)
{
    lowerSpan(s, MultipliedProducts{s.dz}, lx, rx, nearestRow);
}

}  // namespace nearestDepths
