// A span's depths as its routine computes them, four pixels at a time: the
// single-precision operations of the routine, in its order.
#pragma once

#include <emmintrin.h>

#include "raster/ScanlineVariables.h"

// z and dz_dx scaled by 65536 as the routine scales them (mulss), in every lane.
struct SpanDepths {
    __m128 z, dz;
};

// q scaled by 65536 as the routine scales it (mulss), in every lane: each
// lane's product is that one multiplication.
__attribute__((always_inline)) inline __m128 scaledInEveryLane(float q)
{
    return _mm_mul_ps(_mm_set1_ps(q), _mm_set1_ps(65536.0f));
}

inline SpanDepths spanDepthsOf(const ScanlineVariables& span)
{
    return {scaledInEveryLane(span.z), scaledInEveryLane(span.dz_dx)};
}

// Four float counters first .. first + 3 (small integers, so exactly those
// cvtdq2ps would give).
__attribute__((always_inline)) inline __m128 countersFrom(int first)
{
    return _mm_add_ps(_mm_set1_ps(static_cast<float>(first)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
}

// The routine's depth at four float counters, as a dword each: maxps with 0
// second (a NaN becomes 0), minps with the limit second, truncated. Without
// clamped the maxps and minps are left out, for spans where they change
// nothing (clampsChangeNothing).
template <bool clamped = true>
__attribute__((always_inline)) inline __m128i depthsOfProducts(__m128 products, __m128 z)
{
    __m128 d = _mm_add_ps(products, z);
    if (clamped)
        d = _mm_min_ps(_mm_max_ps(d, _mm_setzero_ps()), _mm_set1_ps(65534.0f));
    return _mm_cvttps_epi32(d);
}

template <bool clamped = true>
__attribute__((always_inline)) inline __m128i depthsAt(const SpanDepths& s, __m128 counters)
{
    return depthsOfProducts<clamped>(_mm_mul_ps(s.dz, counters), s.z);
}

// The depths of eight pixels from the products of dz with their counters
// (four each, low and high) and z, as eight words biased by 8000h, so that
// they order as signed words (compared with entries xored with 8000h).
template <bool clamped = true>
__attribute__((always_inline)) inline __m128i biasedDepthsOfProducts(__m128 low, __m128 high, __m128 z)
{
    const __m128i bias = _mm_set1_epi32(32768);
    return _mm_packs_epi32(_mm_sub_epi32(depthsOfProducts<clamped>(low, z), bias),
                           _mm_sub_epi32(depthsOfProducts<clamped>(high, z), bias));
}

// The same at the counters low and high.
template <bool clamped = true>
__attribute__((always_inline)) inline __m128i biasedDepths(const SpanDepths& s, __m128 low, __m128 high)
{
    return biasedDepthsOfProducts<clamped>(_mm_mul_ps(s.dz, low), _mm_mul_ps(s.dz, high), s.z);
}

// The same at counters first .. first + 7.
template <bool clamped = true>
__attribute__((always_inline)) inline __m128i biasedDepthsAt(const SpanDepths& s, int first)
{
    const __m128 low = countersFrom(first);
    return biasedDepths<clamped>(s, low, _mm_add_ps(low, _mm_set1_ps(4.0f)));
}

// A triangle's depth gradient scaled as its spans scale it, and its products
// with the counters 0 .. 7, which all its spans share: the depths of a span's
// first eight pixels only add its z to them.
struct DepthGradient {
    __m128 dz;
    __m128 low, high;  // dz times the counters 0 .. 3 and 4 .. 7
};

__attribute__((always_inline)) inline DepthGradient depthGradientOf(float dz_dx)
{
    const __m128 dz = scaledInEveryLane(dz_dx);
    return {dz, _mm_mul_ps(dz, countersFrom(0)), _mm_mul_ps(dz, countersFrom(4))};
}

// The first eight pixels' depths of the span starting at depth z (scaled as
// scaledInEveryLane scales it), biased as biasedDepthsAt gives them.
__attribute__((always_inline)) inline __m128i biasedFirstDepths(const DepthGradient& g, __m128 z)
{
    return biasedDepthsOfProducts(g.low, g.high, z);
}

// True when the clamps change no depth at counters 0 .. n - 1: the depths at
// 0 and n - 1 lie inside 0 .. 65534 as computed before the clamps (false
// when either is a NaN). The unclamped depth fl(fl(i * dz) + z) is monotonic
// in i, since both roundings keep the order of their exact values, so every
// depth between the two lies inside too; there maxps with 0 and minps with
// 65534 give the depth itself, or (at exactly 0 or 65534) the limit it
// equals, and the truncated words are the same.
__attribute__((always_inline)) inline bool clampsChangeNothing(const SpanDepths& s, int n)
{
    // Counters n - 1 and 0 in lanes 0 and 1.
    const __m128 ends = _mm_add_ps(_mm_mul_ps(s.dz, _mm_set_ss(static_cast<float>(n - 1))), s.z);
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(ends, _mm_setzero_ps()), _mm_cmple_ps(ends, _mm_set1_ps(65534.0f)));
    return (_mm_movemask_ps(inside) & 3) == 3;
}

// The routine's depth at one counter, with the scalar forms of the same operations.
inline int depthAt(const SpanDepths& s, int counter)
{
    __m128 d = _mm_add_ss(_mm_mul_ss(s.dz, _mm_cvtsi32_ss(_mm_setzero_ps(), counter)), s.z);
    d = _mm_min_ss(_mm_max_ss(d, _mm_setzero_ps()), _mm_set_ss(65534.0f));
    return _mm_cvttss_si32(d);
}
