// Nearest-neighbour scaling of a 32-bit frame onto the window's pixels, for a window whose size
// differs from the frame's. Every target pixel takes the source pixel SDL's nearest scaled blit
// would take, so the picture is the one SDL would show; the common exact doubling copies each
// source pixel into a 2 x 2 block sixteen bytes at a time.
//
// The target is memory the window system reads next, not this process: it is written with
// stores that bypass the cache, so the frame's own textures and buffers stay cached.
#pragma once

#include <cstdint>
#include <vector>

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
    // overlap. Call fenceStores before another thread or process reads `to`.
    void scale(const PixelRows& from, const PixelRows& to);

    // Sets every pixel of `to` to the word.
    static void fill(const PixelRows& to, std::uint32_t word);

    // Orders the stores that bypass the cache before whatever comes after.
    static void fenceStores();

private:
    static void copyEveryRow(const PixelRows& from, const PixelRows& to);
    static bool doublesExactly(const PixelRows& from, const PixelRows& to);
    static void doubleEveryPixel(const PixelRows& from, const PixelRows& to);
    void scaleByColumnTable(const PixelRows& from, const PixelRows& to);
    void buildColumnTable(int sources, int targets);

    // The source column of every target column, for the sizes last scaled.
    std::vector<std::int32_t> sourceColumns;
    int tableSources = -1;
    int tableTargets = -1;
    // One target row, made in the cache and then written to each target row that shows it.
    std::vector<std::uint32_t> row;
};
