// Nearest depths of whole-covering surfaces, eight entries a step.
#include "raster/NearestDepths.h"

#include <emmintrin.h>

#include <algorithm>

#include "raster/ScanlineVariables.h"
#include "raster/SpanDepths.h"
#include "raster/SpanLowering.h"

void lowerToSpanDepths(const ScanlineVariables& span, std::uint16_t* nearestRow)
{
    nearestDepths::lowerSpan(spanDepthsOf(span), span.lx, span.rx, nearestRow);
}

namespace {

using nearestDepths::GROUP;

// depthRow[x] = min(depthRow[x], nearestRow[x] + 1), under blends only where
// blendingRow[x] > nearestRow[x]; the nearest (and blending) rows back at 0xFFFF.
// With cleared, depthRow[x] is taken as 0xFFFF and not read.
template <bool underBlends, bool cleared>
void settleRow(std::uint16_t* depthRow, std::uint16_t* nearestRow, std::uint16_t* blendingRow, int width)
{
    const __m128i one = _mm_set1_epi16(1), empty = _mm_set1_epi16(-1);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    int x = 0;
    for (; x + GROUP <= width; x += GROUP) {
        __m128i* depth = reinterpret_cast<__m128i*>(depthRow + x);
        __m128i* nearest = reinterpret_cast<__m128i*>(nearestRow + x);
        const __m128i near = _mm_loadu_si128(nearest);
        __m128i limit = _mm_adds_epu16(near, one);
        if (underBlends) {
            __m128i* blending = reinterpret_cast<__m128i*>(blendingRow + x);
            // Unsigned blending > nearest, as biased signed words.
            const __m128i behind = _mm_cmpgt_epi16(_mm_xor_si128(_mm_loadu_si128(blending), flip),
                                                   _mm_xor_si128(near, flip));
            limit = _mm_or_si128(_mm_and_si128(behind, limit), _mm_andnot_si128(behind, empty));
            _mm_storeu_si128(blending, empty);
        }
        if (cleared) {
            _mm_storeu_si128(depth, limit);
        } else {
            // The smaller of two unsigned words: a - (a - b, held at 0).
            const __m128i stored = _mm_loadu_si128(depth);
            _mm_storeu_si128(depth, _mm_sub_epi16(stored, _mm_subs_epu16(stored, limit)));
        }
        _mm_storeu_si128(nearest, empty);
    }
    for (; x < width; ++x) {
        const bool settles = !underBlends || blendingRow[x] > nearestRow[x];
        const int limit = settles ? std::min(nearestRow[x] + 1, 0xFFFF) : 0xFFFF;
        depthRow[x] = static_cast<std::uint16_t>(std::min<int>(cleared ? 0xFFFF : depthRow[x], limit));
        nearestRow[x] = 0xFFFF;
        if (underBlends)
            blendingRow[x] = 0xFFFF;
    }
}

}  // namespace

void settleDepthRow(std::uint16_t* depthRow, std::uint16_t* nearestRow, int width)
{
    settleRow<false, false>(depthRow, nearestRow, nullptr, width);
}

void settleDepthRowUnderBlends(std::uint16_t* depthRow, std::uint16_t* nearestRow, std::uint16_t* blendingRow,
                               int width)
{
    settleRow<true, false>(depthRow, nearestRow, blendingRow, width);
}

void startDepthRowUnderBlends(std::uint16_t* depthRow, std::uint16_t* nearestRow, std::uint16_t* blendingRow,
                              int width)
{
    settleRow<true, true>(depthRow, nearestRow, blendingRow, width);
}

namespace {

// The larger of the two halves of a and b interleaved by words, pairs of
// words and quadruples of them: a step of making lane k the largest lane of
// tile k, for eight tiles at once.
inline __m128i largerOfWords(__m128i a, __m128i b)
{
    return _mm_max_epi16(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b));
}

inline __m128i largerOfPairs(__m128i a, __m128i b)
{
    return _mm_max_epi16(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
}

inline __m128i largerOfQuadruples(__m128i a, __m128i b)
{
    return _mm_max_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

constexpr int TILES = 8;  // tiles whose maxima are found at once

// Lane k the largest of the eight words tile(k) gives, for the eight tiles:
// for each, the larger of each of its eight pairs of words (biased, compared
// signed).
template <typename Tile>
inline __m128i largestOfEightTiles(Tile tile)
{
    const __m128i upper = largerOfPairs(largerOfWords(tile(0), tile(1)), largerOfWords(tile(2), tile(3)));
    const __m128i lower = largerOfPairs(largerOfWords(tile(4), tile(5)), largerOfWords(tile(6), tile(7)));
    return largerOfQuadruples(upper, lower);
}

}  // namespace

void depthTileMaxima(const std::uint16_t* depthRow, int width, std::uint16_t* maxima)
{
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    int x = 0, t = 0;
    // Eight tiles a step, their maxima stored at once.
    for (; x + TILES * DEPTH_TILE <= width; x += TILES * DEPTH_TILE, t += TILES) {
        const __m128i largest = largestOfEightTiles([&](int k) {
            const __m128i* at = reinterpret_cast<const __m128i*>(depthRow + x + k * DEPTH_TILE);
            return _mm_max_epi16(_mm_xor_si128(_mm_loadu_si128(at), flip),
                                 _mm_xor_si128(_mm_loadu_si128(at + 1), flip));
        });
        _mm_storeu_si128(reinterpret_cast<__m128i*>(maxima + t), _mm_xor_si128(largest, flip));
    }
    for (; x + DEPTH_TILE <= width; x += DEPTH_TILE, ++t) {
        const __m128i* at = reinterpret_cast<const __m128i*>(depthRow + x);
        __m128i m = _mm_max_epi16(_mm_xor_si128(_mm_loadu_si128(at), flip),
                                  _mm_xor_si128(_mm_loadu_si128(at + 1), flip));
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0x4E));
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
        m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
        maxima[t] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(m) ^ 0x8000);
    }
    if (x < width)
        maxima[t] = *std::max_element(depthRow + x, depthRow + width);
}

void startDepthRow(std::uint16_t* depthRow, std::uint16_t* nearestRow, int width, std::uint16_t* maxima)
{
    const __m128i one = _mm_set1_epi16(1), empty = _mm_set1_epi16(-1);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    int x = 0;
    // Eight tiles a step: the entries written as they are made, and the tiles' maxima taken
    // from them in the registers.
    for (; x + TILES * DEPTH_TILE <= width; x += TILES * DEPTH_TILE, maxima += TILES) {
        const __m128i largest = largestOfEightTiles([&](int k) {
            __m128i* depth = reinterpret_cast<__m128i*>(depthRow + x + k * DEPTH_TILE);
            __m128i* nearest = reinterpret_cast<__m128i*>(nearestRow + x + k * DEPTH_TILE);
            const __m128i low = _mm_adds_epu16(_mm_loadu_si128(nearest), one);
            const __m128i high = _mm_adds_epu16(_mm_loadu_si128(nearest + 1), one);
            _mm_storeu_si128(depth, low);
            _mm_storeu_si128(depth + 1, high);
            _mm_storeu_si128(nearest, empty);
            _mm_storeu_si128(nearest + 1, empty);
            return _mm_max_epi16(_mm_xor_si128(low, flip), _mm_xor_si128(high, flip));
        });
        _mm_storeu_si128(reinterpret_cast<__m128i*>(maxima), _mm_xor_si128(largest, flip));
    }
    settleRow<false, true>(depthRow + x, nearestRow + x, nullptr, width - x);
    depthTileMaxima(depthRow + x, width - x, maxima);
}
