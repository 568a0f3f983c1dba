// The frame scaler against SDL's own nearest scaled blit, over exact doubling, fractional
// factors, shrinking, odd sizes and targets that start off a 16-byte boundary, on one thread and
// with the rows shared out over a pool.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "devices/BandPool.h"
#include "devices/FrameScaler.h"

namespace {

// A frame of words that differ from pixel to pixel and row to row.
std::vector<std::uint32_t> patternedFrame(int width, int height)
{
    std::vector<std::uint32_t> frame(std::size_t(width) * height);
    std::uint32_t state = 0x12345678u;
    for (std::uint32_t& word : frame) {
        state = state * 1664525u + 1013904223u;
        word = 0xFF000000u | (state >> 8);
    }
    return frame;
}

// What SDL's scaled blit shows of the frame in the target rectangle of a window of the given size.
std::vector<std::uint32_t> scaledBySdl(std::vector<std::uint32_t>& frame, int width, int height, const SDL_Rect& target,
                                       int windowWidth, int windowHeight, std::uint32_t around)
{
    std::vector<std::uint32_t> window(std::size_t(windowWidth) * windowHeight, around);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), width, height, 32, width * 4,
                                                             SDL_PIXELFORMAT_RGB888);
    SDL_Surface* shown = SDL_CreateRGBSurfaceWithFormatFrom(window.data(), windowWidth, windowHeight, 32,
                                                            windowWidth * 4, SDL_PIXELFORMAT_RGB888);
    EXPECT_NE(nullptr, source) << SDL_GetError();
    EXPECT_NE(nullptr, shown) << SDL_GetError();
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect into = target;
    EXPECT_EQ(0, SDL_BlitScaled(source, nullptr, shown, &into)) << SDL_GetError();
    SDL_FreeSurface(shown);
    SDL_FreeSurface(source);
    return window;
}

// Scales on this thread, or with the target's rows shared out over the pool.
void scaleOn(BandPool* shared, FrameScaler& scaler, const PixelRows& from, const PixelRows& to)
{
    if (shared) {
        scaler.scale(from, to, *shared);
        return;
    }
    scaler.scale(from, to);
}

TEST(FrameScaler, ShowsThePictureOfSdlsNearestScaledBlit)
{
    struct Case {
        int width, height;
        SDL_Rect target;
        int windowWidth, windowHeight;
    } cases[] = {
        {640, 480, {0, 32, 1280, 960}, 1280, 1024},    // the frame doubled on a 1280 x 1024 screen
        {640, 480, {240, 0, 1440, 1080}, 1920, 1080},  // 2.25 times
        {640, 480, {107, 0, 1066, 800}, 1280, 800},    // 1.666 times, from an odd column
        {64, 48, {3, 1, 97, 73}, 101, 75},             // odd sizes
        {5, 3, {0, 0, 13, 11}, 13, 11},                // few pixels, a different factor each way
        {3, 3, {0, 0, 6, 6}, 8, 6},                    // doubled, rows not a whole number of blocks
        {10, 6, {1, 0, 20, 12}, 24, 12},               // doubled onto a target off the 16-byte grid
        {64, 32, {0, 0, 64, 32}, 64, 32},              // the same size
        {7, 5, {1, 1, 3, 2}, 5, 4},                    // shrunk
    };
    const std::uint32_t around = 0x00ABCDEFu;
    // The pool's helpers spin long enough to take bands of every job.
    BandPool pool(3, std::chrono::milliseconds(50));
    for (const Case& c : cases)
        for (BandPool* shared : {static_cast<BandPool*>(nullptr), &pool}) {
            std::vector<std::uint32_t> frame = patternedFrame(c.width, c.height);
            std::vector<std::uint32_t> expected = scaledBySdl(frame, c.width, c.height, c.target, c.windowWidth,
                                                              c.windowHeight, around);

            std::vector<std::uint32_t> window(std::size_t(c.windowWidth) * c.windowHeight, around);
            FrameScaler scaler;
            const PixelRows from = {frame.data(), c.width, c.height, c.width};
            const PixelRows to = {window.data() + c.target.y * c.windowWidth + c.target.x, c.target.w, c.target.h,
                                  c.windowWidth};
            scaleOn(shared, scaler, from, to);

            int wrong = 0;
            for (std::size_t i = 0; i < window.size() && wrong < 5; ++i)
                if (window[i] != expected[i]) {
                    ADD_FAILURE() << c.width << "x" << c.height << " onto " << c.target.w << "x" << c.target.h
                                  << (shared ? " shared out" : " on one thread") << ": pixel " << i % c.windowWidth
                                  << "," << i / c.windowWidth << " is " << std::hex << window[i] << ", SDL shows "
                                  << expected[i];
                    ++wrong;
                }
        }
}

TEST(FrameScaler, ScalingAgainToAnotherSizeUsesThatSizesColumns)
{
    std::vector<std::uint32_t> frame = patternedFrame(40, 30);
    const PixelRows from = {frame.data(), 40, 30, 40};
    BandPool pool(2, std::chrono::milliseconds(50));
    for (BandPool* shared : {static_cast<BandPool*>(nullptr), &pool}) {
        FrameScaler scaler;
        for (int width : {100, 61, 100}) {
            std::vector<std::uint32_t> window(std::size_t(width) * 45, 0);
            scaleOn(shared, scaler, from, {window.data(), width, 45, width});
            std::vector<std::uint32_t> expected = scaledBySdl(frame, 40, 30, {0, 0, width, 45}, width, 45, 0);
            EXPECT_EQ(expected, window) << width << (shared ? " shared out" : " on one thread");
        }
    }
}

TEST(FrameScaler, FillCoversTheRectangleAndNothingElse)
{
    std::vector<std::uint32_t> window(std::size_t(13) * 5, 7u);
    FrameScaler::fill({window.data() + 13 + 1, 11, 3, 13}, 0u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            const bool inside = y >= 1 && y <= 3 && x >= 1 && x <= 11;
            EXPECT_EQ(inside ? 0u : 7u, window[std::size_t(y) * 13 + x]) << x << "," << y;
        }
}

}  // namespace
