// Nearest-neighbour scaling with stores that bypass the cache.
#include "devices/FrameScaler.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

bool alignedTo16(const void* address) { return (reinterpret_cast<std::uintptr_t>(address) & 15) == 0; }

std::uint32_t* rowOf(const PixelRows& rows, int y) { return rows.pixels + std::ptrdiff_t(y) * rows.pitch; }

// Copies count words to a target row: word by word up to its first 16-byte boundary, then
// sixteen bytes a store.
void streamWords(std::uint32_t* to, const std::uint32_t* from, int count)
{
    int i = 0;
    for (; i < count && !alignedTo16(to + i); ++i)
        _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
    for (; i + 4 <= count; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    for (; i < count; ++i)
        _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
}

void streamWord(std::uint32_t* to, std::uint32_t word, int count)
{
    int i = 0;
    for (; i < count && !alignedTo16(to + i); ++i)
        _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(word));
    const __m128i wide = _mm_set1_epi32(static_cast<int>(word));
    for (; i + 4 <= count; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), wide);
    for (; i < count; ++i)
        _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(word));
}

}  // namespace

int nearestSource(int at, int sources, int targets)
{
    const std::uint64_t step = (std::uint64_t(sources) << 16) / std::uint64_t(targets);
    return static_cast<int>((step / 2 + std::uint64_t(at) * step) >> 16);
}

void FrameScaler::fill(const PixelRows& to, std::uint32_t word)
{
    for (int y = 0; y < to.height; ++y)
        streamWord(rowOf(to, y), word, to.width);
}

void FrameScaler::fenceStores() { _mm_sfence(); }

void FrameScaler::scale(const PixelRows& from, const PixelRows& to)
{
    if (to.width < 1 || to.height < 1 || from.width < 1 || from.height < 1)
        return;
    if (to.width == from.width && to.height == from.height)
        copyEveryRow(from, to);
    else if (doublesExactly(from, to))
        doubleEveryPixel(from, to);
    else
        scaleByColumnTable(from, to);
}

void FrameScaler::copyEveryRow(const PixelRows& from, const PixelRows& to)
{
    for (int y = 0; y < to.height; ++y)
        streamWords(rowOf(to, y), rowOf(from, y), to.width);
}

// Twice the size both ways maps target pixel i to source pixel i / 2 exactly (the step is
// exactly one half); the fast copy also needs both target rows of a pair on 16-byte boundaries.
bool FrameScaler::doublesExactly(const PixelRows& from, const PixelRows& to)
{
    return to.width == 2 * from.width && to.height == 2 * from.height && alignedTo16(to.pixels) && (to.pitch % 4) == 0;
}

void FrameScaler::doubleEveryPixel(const PixelRows& from, const PixelRows& to)
{
    const int wholeBlocks = from.width / 4;
    for (int y = 0; y < from.height; ++y) {
        const std::uint32_t* source = rowOf(from, y);
        std::uint32_t* upper = rowOf(to, 2 * y);
        std::uint32_t* lower = rowOf(to, 2 * y + 1);
        for (int block = 0; block < wholeBlocks; ++block) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * block));
            const __m128i left = _mm_unpacklo_epi32(four, four);
            const __m128i right = _mm_unpackhi_epi32(four, four);
            __m128i* upperPair = reinterpret_cast<__m128i*>(upper + 8 * block);
            __m128i* lowerPair = reinterpret_cast<__m128i*>(lower + 8 * block);
            _mm_stream_si128(upperPair, left);
            _mm_stream_si128(upperPair + 1, right);
            _mm_stream_si128(lowerPair, left);
            _mm_stream_si128(lowerPair + 1, right);
        }
        for (int x = 4 * wholeBlocks; x < from.width; ++x) {
            const int word = static_cast<int>(source[x]);
            for (std::uint32_t* target : {upper, lower}) {
                _mm_stream_si32(reinterpret_cast<int*>(target + 2 * x), word);
                _mm_stream_si32(reinterpret_cast<int*>(target + 2 * x + 1), word);
            }
        }
    }
}

void FrameScaler::buildColumnTable(int sources, int targets)
{
    if (sources == tableSources && targets == tableTargets)
        return;
    sourceColumns.resize(std::size_t(targets));
    for (int x = 0; x < targets; ++x)
        sourceColumns[std::size_t(x)] = nearestSource(x, sources, targets);
    tableSources = sources;
    tableTargets = targets;
}

// Each target row is gathered once through the column table into a row in the cache, then
// streamed to every target row that shows the same source row.
void FrameScaler::scaleByColumnTable(const PixelRows& from, const PixelRows& to)
{
    buildColumnTable(from.width, to.width);
    row.resize(std::size_t(to.width));
    int gathered = -1;
    for (int y = 0; y < to.height; ++y) {
        const int sourceRow = nearestSource(y, from.height, to.height);
        if (sourceRow != gathered) {
            const std::uint32_t* source = rowOf(from, sourceRow);
            for (int x = 0; x < to.width; ++x)
                row[std::size_t(x)] = source[sourceColumns[std::size_t(x)]];
            gathered = sourceRow;
        }
        streamWords(rowOf(to, y), row.data(), to.width);
    }
}
