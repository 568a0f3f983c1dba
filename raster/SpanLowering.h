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

// A span of at least a group, a group a step. A minimum twice is the minimum
// once: the last group may overlap the one before it rather than reach past
// the span. The counters step by eight as floats (exact, small integers).
template <bool clamped>
__attribute__((always_inline)) inline void lowerGroups(const SpanDepths& s, std::uint16_t* entries, int n)
{
    const __m128 eight = _mm_set1_ps(8.0f);
    __m128 low = countersFrom(0), high = countersFrom(4);
    for (int first = 0; first < n - GROUP; first += GROUP) {
        lowerGroup(entries + first, biasedDepths<clamped>(s, low, high));
        low = _mm_add_ps(low, eight);
        high = _mm_add_ps(high, eight);
    }
    lowerGroup(entries + n - GROUP, biasedDepthsAt<clamped>(s, n - GROUP));
}

// nearestRow[x] lowered to the span's depths s for lx <= x < rx (see
// lowerToSpanDepths).
__attribute__((always_inline)) inline void lowerSpan(const SpanDepths& s, int lx, int rx, std::uint16_t* nearestRow)
{
    const int n = rx - lx;
    if (n <= 0)
        return;
    std::uint16_t* entries = nearestRow + lx;
    if (n >= GROUP) {
        if (clampsChangeNothing(s, n))
            lowerGroups<false>(s, entries, n);
        else
            lowerGroups<true>(s, entries, n);
    } else if (rx >= GROUP) {
        // One group ending at the span's last pixel.
        const int before = GROUP - n;
        const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(HELD + n));
        lowerGroup(entries - before, _mm_max_epi16(biasedDepthsAt(s, -before), held));
    } else {
        lowerShortSpan(s, entries, n);
    }
}

}  // namespace nearestDepths
