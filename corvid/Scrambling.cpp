// Whole-buffer transforms between the stored and the clear form of a source.
#include "corvid/Scrambling.h"

#include <emmintrin.h>

namespace Corvid {

// Every compile restores the whole source: sixteen bytes a step, each added
// to the key modulo 256 and inverted like restoreSourceByte.
void restoreSource(char* bytes, std::size_t length)
{
    const __m128i key = _mm_set1_epi8(static_cast<char>(sourceKey));
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_xor_si128(_mm_add_epi8(stored, key), ones));
    }
    for (; i < length; ++i)
        bytes[i] = static_cast<char>(restoreSourceByte(static_cast<unsigned char>(bytes[i])));
}

void storeSource(char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(storeSourceByte(static_cast<unsigned char>(bytes[i])));
}

}  // namespace Corvid
