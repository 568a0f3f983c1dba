// A span's depths as its routine computes them, four pixels at a time: the
// single-precision operations of the routine, in its order.
#pragma once

#include <emmintrin.h>

#include "raster/ScanlineVariables.h"

// z and dz_dx scaled by 65536 as the routine scales them (mulss), in every lane.
struct SpanDepths {
    __m128 z, dz;
};

inline SpanDepths spanDepthsOf(const ScanlineVariables& span)
{
    const __m128 scale = _mm_set_ss(65536.0f);
    const __m128 z = _mm_mul_ss(_mm_set_ss(span.z), scale);
    const __m128 dz = _mm_mul_ss(_mm_set_ss(span.dz_dx), scale);
    return {_mm_shuffle_ps(z, z, 0), _mm_shuffle_ps(dz, dz, 0)};
}

// The routine's depth at four float counters, as a dword each: maxps with 0
// second (a NaN becomes 0), minps with the limit second, truncated.
__attribute__((always_inline)) inline __m128i depthsAt(const SpanDepths& s, __m128i counters)
{
    __m128 d = _mm_add_ps(_mm_mul_ps(s.dz, _mm_cvtepi32_ps(counters)), s.z);
    d = _mm_min_ps(_mm_max_ps(d, _mm_setzero_ps()), _mm_set1_ps(65534.0f));
    return _mm_cvttps_epi32(d);
}

// The depths at counters first .. first + 7 as words biased by 8000h, so that
// they order as signed words (compared with entries xored with 8000h).
__attribute__((always_inline)) inline __m128i biasedDepthsAt(const SpanDepths& s, int first)
{
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i counters = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i low = _mm_sub_epi32(depthsAt(s, counters), bias);
    const __m128i high = _mm_sub_epi32(depthsAt(s, _mm_add_epi32(counters, _mm_set1_epi32(4))), bias);
    return _mm_packs_epi32(low, high);
}

// The routine's depth at one counter, with the scalar forms of the same operations.
inline int depthAt(const SpanDepths& s, int counter)
{
    __m128 d = _mm_add_ss(_mm_mul_ss(s.dz, _mm_cvtsi32_ss(_mm_setzero_ps(), counter)), s.z);
    d = _mm_min_ss(_mm_max_ss(d, _mm_setzero_ps()), _mm_set_ss(65534.0f));
    return _mm_cvttss_si32(d);
}
