// A vertex colour's four bytes as four 32-bit integer lanes, for arithmetic on all channels at once.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

// Lane j holds byte j of the colour, in the vertex's own byte order.
inline __m128i colourInLanes(const std::uint8_t bytes[4])
{
    std::int32_t four;
    std::memcpy(&four, bytes, sizeof four);
    const __m128i none = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), none), none);
}
