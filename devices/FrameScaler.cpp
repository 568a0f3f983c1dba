// Nearest-neighbour scaling.
#include "devices/FrameScaler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "devices/BandPool.h"

namespace {

// Scales a picture of 32-bit pixels to another size by repeating or skipping source pixels. Each
// scale call first lets prepare choose one of three ways: plain row copies for equal sizes, an
// SSE2 path for exact doubling, or a table of source columns for the rest. The target rows are
// then written by scaleBand, in one band or in several shared out through a BandPool. The column
// table and the band rows are kept between calls and rewritten by prepare, so one scaler must not
// run two scale calls at once.
bool alignedTo16(const void* address) { return (reinterpret_cast<std::uintptr_t>(address) & 15) == 0; }

// The pitch counts pixels, not bytes; widening y first keeps the product from overflowing an int.
std::uint32_t* rowOf(const PixelRows& rows, int y) { return rows.pixels + std::ptrdiff_t(y) * rows.pitch; }

bool nothingToScale(const PixelRows& from, const PixelRows& to)
{
    return to.width < 1 || to.height < 1 || from.width < 1 || from.height < 1;
}

}  // namespace

// Steps through the source in 16.16 fixed point, starting half a step in to sample the middle of
// each target pixel. For 3 sources and 2 targets the step is 98304, so targets 0 and 1 take
// sources 0 and 2. The step is rounded down, which keeps the result below sources for each at
// below targets; targets must not be zero.
int nearestSource(int at, int sources, int targets)
{
    const std::uint64_t step = (std::uint64_t(sources) << 16) / std::uint64_t(targets);
    return static_cast<int>((step / 2 + std::uint64_t(at) * step) >> 16);
}

void FrameScaler::fill(const PixelRows& to, std::uint32_t word)
{
    for (int y = 0; y < to.height; ++y)
        std::fill(rowOf(to, y), rowOf(to, y) + to.width, word);
}

void FrameScaler::scale(const PixelRows& from, const PixelRows& to)
{
    if (nothingToScale(from, to))
        return;
    const Way way = prepare(from, to, 1);
    scaleBand(way, from, to, {0, to.height}, bandRows[0]);
}

void FrameScaler::scale(const PixelRows& from, const PixelRows& to, BandPool& pool)
{
    if (nothingToScale(from, to))
        return;
    // A few bands a thread, so that a helper that starts late still takes a share.
    const int bands = std::max(1, std::min(4 * pool.threadCount(), to.height / 2));
    // Must be finished before the pool starts: the bands read the table without a lock, and each
    // writes only its own target rows and its own entry of bandRows.
    const Way way = prepare(from, to, bands);
    pool.run(bands,
             [&](int band) { scaleBand(way, from, to, bandOf(way, to, band, bands), bandRows[std::size_t(band)]); });
}

// Twice the size both ways maps target pixel i to source pixel i / 2 exactly (the step is
// exactly one half); the fast copy also needs both target rows of a pair on 16-byte boundaries.
bool FrameScaler::doublesExactly(const PixelRows& from, const PixelRows& to)
{
    // With the first pixel on a 16-byte boundary, a pitch that is a multiple of four 32-bit pixels
    // puts each row on one too, as the aligned stores in doubleRows require.
    return to.width == 2 * from.width && to.height == 2 * from.height && alignedTo16(to.pixels) && (to.pitch % 4) == 0;
}

// What the bands share is made before they start: the column table, and a row for each band.
FrameScaler::Way FrameScaler::prepare(const PixelRows& from, const PixelRows& to, int bands)
{
    // Done before the early returns because the callers index bandRows whichever way is chosen,
    // even where the row itself goes unused.
    if (bandRows.size() < std::size_t(bands))
        bandRows.resize(std::size_t(bands));
    if (to.width == from.width && to.height == from.height)
        return Way::copying;
    if (doublesExactly(from, to))
        return Way::doubling;
    buildColumnTable(from.width, to.width);
    for (int band = 0; band < bands; ++band)
        bandRows[std::size_t(band)].resize(std::size_t(to.width));
    return Way::byColumnTable;
}

// Each band ends where the next begins and the last ends at the full height. Doubling counts in
// row pairs so that no pair is split: 10 rows in 4 bands give 5 pairs and the bands 0-2, 2-4, 4-6
// and 6-10, ends excluded.
FrameScaler::Band FrameScaler::bandOf(Way way, const PixelRows& to, int band, int bands)
{
    const int rowsTogether = way == Way::doubling ? 2 : 1;
    const int units = to.height / rowsTogether;
    return {rowsTogether * (units * band / bands), rowsTogether * (units * (band + 1) / bands)};
}

void FrameScaler::scaleBand(Way way, const PixelRows& from, const PixelRows& to, Band rows,
                            std::vector<std::uint32_t>& row) const
{
    if (way == Way::copying)
        copyRows(from, to, rows);
    else if (way == Way::doubling)
        doubleRows(from, to, rows);
    else
        scaleRowsByColumnTable(from, to, rows, row);
}

void FrameScaler::copyRows(const PixelRows& from, const PixelRows& to, Band rows)
{
    // Copied row by row because the two pitches may differ, and pixels beyond the width stay
    // untouched.
    for (int y = rows.first; y < rows.end; ++y)
        std::memcpy(rowOf(to, y), rowOf(from, y), std::size_t(to.width) * 4);
}

void FrameScaler::doubleRows(const PixelRows& from, const PixelRows& to, Band rows)
{
    const int wholeBlocks = from.width / 4;
    for (int y = rows.first / 2; y < rows.end / 2; ++y) {
        const std::uint32_t* source = rowOf(from, y);
        std::uint32_t* upper = rowOf(to, 2 * y);
        std::uint32_t* lower = rowOf(to, 2 * y + 1);
        for (int block = 0; block < wholeBlocks; ++block) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * block));
            // Source pixels a b c d become a a b b here and c c d d in the next line.
            const __m128i left = _mm_unpacklo_epi32(four, four);
            const __m128i right = _mm_unpackhi_epi32(four, four);
            __m128i* upperPair = reinterpret_cast<__m128i*>(upper + 8 * block);
            __m128i* lowerPair = reinterpret_cast<__m128i*>(lower + 8 * block);
            _mm_store_si128(upperPair, left);
            _mm_store_si128(upperPair + 1, right);
            _mm_store_si128(lowerPair, left);
            _mm_store_si128(lowerPair + 1, right);
        }
        // Takes the up to three columns left over: at width 6 one block covers columns 0 to 3, and
        // columns 4 and 5 fill target columns 8 to 11.
        for (int x = 4 * wholeBlocks; x < from.width; ++x)
            for (std::uint32_t* target : {upper, lower})
                target[2 * x] = target[2 * x + 1] = source[x];
    }
}

void FrameScaler::buildColumnTable(int sources, int targets)
{
    // The table depends on the two widths alone, so frames of unchanged size reuse it and skip a
    // division for each column.
    if (sources == tableSources && targets == tableTargets)
        return;
    sourceColumns.resize(std::size_t(targets));
    for (int x = 0; x < targets; ++x)
        sourceColumns[std::size_t(x)] = nearestSource(x, sources, targets);
    tableSources = sources;
    tableTargets = targets;
}

// Each target row is gathered once through the column table, then copied to every target row
// of the band that shows the same source row.
void FrameScaler::scaleRowsByColumnTable(const PixelRows& from, const PixelRows& to, Band rows,
                                         std::vector<std::uint32_t>& row) const
{
    // No source row is -1, so the first row of a band is gathered even if the band before ended on
    // the same source row.
    int gathered = -1;
    for (int y = rows.first; y < rows.end; ++y) {
        const int sourceRow = nearestSource(y, from.height, to.height);
        if (sourceRow != gathered) {
            const std::uint32_t* source = rowOf(from, sourceRow);
            for (int x = 0; x < to.width; ++x)
                row[std::size_t(x)] = source[sourceColumns[std::size_t(x)]];
            gathered = sourceRow;
        }
        std::memcpy(rowOf(to, y), row.data(), std::size_t(to.width) * 4);
    }
}
