// Nearest-neighbour scaling of a 32-bit frame onto the window's pixels, for a window whose size
// differs from the frame's. Every target pixel takes the source pixel SDL's nearest scaled blit
// would take, so the picture is the one SDL would show; the common exact doubling copies each
// source pixel into a 2 x 2 block sixteen bytes at a time.
//
// The target is written with ordinary stores: it is read right after by another thread or by
// the window system, which then find it in the cache (stores that bypass the cache made both the
// copy and the window system's reading of it slower).
//
// Every target row is made from the source alone, so the rows may be shared out over threads in
// bands: the picture is the same whichever thread made which row.
#pragma once

#include <cstdint>
#include <vector>

class BandPool;

// 32-bit pixels at pixels + y * pitch + x, the pitch in pixels.
struct PixelRows {
    std::uint32_t* pixels;
    int width;
    int height;
    int pitch;
};

// The source index SDL's nearest scaling reads for target index `at` when `sources` are
// stretched over `targets`: the centre of the target pixel, in 16.16 fixed point.
int nearestSource(int at, int sources, int targets);

class FrameScaler {
public:
    // Writes every pixel of `to` from `from`, stretched (or shrunk) to fill it. The two must not
    // overlap.
    void scale(const PixelRows& from, const PixelRows& to);
    // The same, the target's rows shared out in bands over the pool's threads: `to` may be read
    // once this returns.
    void scale(const PixelRows& from, const PixelRows& to, BandPool& pool);

    // Sets every pixel of `to` to the word.
    static void fill(const PixelRows& to, std::uint32_t word);

private:
    enum class Way { copying, doubling, byColumnTable };
    // Target rows [first, end) of a band; rows that double make pairs, so a band holds whole pairs.
    struct Band {
        int first;
        int end;
    };

    static bool doublesExactly(const PixelRows& from, const PixelRows& to);
    Way prepare(const PixelRows& from, const PixelRows& to, int bands);
    static Band bandOf(Way way, const PixelRows& to, int band, int bands);
    void scaleBand(Way way, const PixelRows& from, const PixelRows& to, Band rows, std::vector<std::uint32_t>& row) const;
    static void copyRows(const PixelRows& from, const PixelRows& to, Band rows);
    static void doubleRows(const PixelRows& from, const PixelRows& to, Band rows);
    void scaleRowsByColumnTable(const PixelRows& from, const PixelRows& to, Band rows,
                                std::vector<std::uint32_t>& row) const;
    void buildColumnTable(int sources, int targets);

    // The source column of every target column, for the sizes last scaled.
    std::vector<std::int32_t> sourceColumns;
    int tableSources = -1;
    int tableTargets = -1;
    // One target row per band, made in the cache and then written to each target row that shows it.
    std::vector<std::vector<std::uint32_t>> bandRows;
};
