// The depth test of a whole span (see HiddenSpans.h), for walks that test
// a span per row without a call: eight entries a step.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "raster/HiddenSpans.h"
#include "raster/ScanlineVariables.h"
#include "raster/SpanDepths.h"

namespace hiddenSpans {

constexpr int GROUP = 8;

// Which of eight pixels of biased depths may pass against their eight
// entries, a bit pair per pixel: the entries biased by 8000h too and
// compared as signed words.
template <SpanDepthTest test>
__attribute__((always_inline)) inline int passing(__m128i depths, const std::uint16_t* entries)
{
    const __m128i stored = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)),
                                         _mm_set1_epi16(static_cast<short>(0x8000)));
    return _mm_movemask_epi8(test == SpanDepthTest::EQUAL ? _mm_cmpeq_epi16(stored, depths)
                                                          : _mm_cmpgt_epi16(stored, depths));
}

// The same for the eight pixels at counters first .. first + 7.
template <SpanDepthTest test>
__attribute__((always_inline)) inline int groupPassing(const SpanDepths& s, const std::uint16_t* entries, int first)
{
    return passing<test>(biasedDepthsAt(s, first), entries + first);
}

template <SpanDepthTest test>
__attribute__((always_inline)) inline bool groupMayPass(const SpanDepths& s, const std::uint16_t* entries, int first)
{
    return groupPassing<test>(s, entries, first) != 0;
}

// Spans shorter than a group, a pixel at a time with the scalar forms of the
// same operations; only near the row's start, where no whole group ends at
// the span's end.
template <SpanDepthTest test>
inline bool shortSpanMayPass(const SpanDepths& s, const std::uint16_t* entries, int n)
{
    for (int i = 0; i < n; ++i) {
        const int depth = depthAt(s, i);
        if (test == SpanDepthTest::EQUAL ? depth == entries[i] : depth < entries[i])
            return true;
    }
    return false;
}

// A span shorter than a group as one group ending at its last pixel: the
// pixels before the span (counters below 0, still inside the row) are
// computed too but their bits masked off.
template <SpanDepthTest test>
__attribute__((always_inline)) inline bool endGroupMayPass(const SpanDepths& s, const std::uint16_t* entries, int n)
{
    const int before = GROUP - n;
    return (groupPassing<test>(s, entries, -before) >> (2 * before)) != 0;
}

// The first and the last group first: a span half behind a nearer surface
// mostly shows at one of its ends. The last group overlaps the one before it
// rather than reading past the span. gradient is the span's dz_dx as
// depthGradientOf gives it.
template <SpanDepthTest test>
__attribute__((always_inline)) inline bool everyPixelFails(const ScanlineVariables& span,
                                                           const DepthGradient& gradient)
{
    const int n = span.rx - span.lx;
    const SpanDepths s = {scaledInEveryLane(span.z), gradient.dz};
    const std::uint16_t* entries = span.zBufferAddress + span.lx;
    if (n < GROUP)
        return span.rx >= GROUP ? !endGroupMayPass<test>(s, entries, n) : !shortSpanMayPass<test>(s, entries, n);
    if (passing<test>(biasedFirstDepths(gradient, s.z), entries) != 0 || groupMayPass<test>(s, entries, n - GROUP))
        return false;
    for (int first = GROUP; first < n - GROUP; first += GROUP)
        if (groupMayPass<test>(s, entries, first))
            return false;
    return true;
}

}  // namespace hiddenSpans
