// Plain pixel rectangle (the depth buffer, the display surface and the pixel
// description inside every Bitmap) with its fill operation.
#pragma once

#include <cstddef>
#include <cstdint>

struct ColorBuffer {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;  // 8, 16, 24 or 32
    std::int32_t pitch;         // pixels from one row to the next
    void* pixels;               // owned (malloc) or null; freed on destruction

    // 1 x 1, 32 bits, pitch 1, one owned word 0xFFFF00FF.
    ColorBuffer();
    // width x height x bitsPerPixel / 8 fresh bytes, pitch = width;
    // throws the integer 0 when they cannot be allocated.
    ColorBuffer(int width, int height, int bitsPerPixel);
    ~ColorBuffer();
    ColorBuffer(const ColorBuffer&) = delete;
    ColorBuffer& operator=(const ColorBuffer&) = delete;
};

static_assert(sizeof(ColorBuffer) == 20, "ColorBuffer is five 32-bit fields");
static_assert(offsetof(ColorBuffer, width) == 0, "width");
static_assert(offsetof(ColorBuffer, height) == 4, "height");
static_assert(offsetof(ColorBuffer, bitsPerPixel) == 8, "bitsPerPixel");
static_assert(offsetof(ColorBuffer, pitch) == 12, "pitch");
static_assert(offsetof(ColorBuffer, pixels) == 16, "pixels");

// Replicates the value by depth (8: every byte, 16: both halves, 24: the three
// low bytes in every pixel, 32: as is) and stores it over pitch * height
// rows. Any other depth logs
// "ColorBuffer bit depth not supported." and ends the process with code 0.
void fill(ColorBuffer& buffer, std::uint32_t value);

// Frees the pixels if there are any and sets the pointer to null.
void releasePixels(ColorBuffer& buffer);

// Releases the pixels, then gives the buffer fresh memory of
// width x height x bitsPerPixel / 8 bytes with pitch = width; throws the
// integer 0 when it cannot be allocated.
void allocatePixels(ColorBuffer& buffer, int width, int height, int bitsPerPixel);

// The largest side of a picture: the texture tables and the level data use none larger.
constexpr int maxPictureSide = 2048;

// Releases the pixels, then gives the buffer width x height fresh 32-bit pixels, pitch =
// width. Sides outside 1 to maxPictureSide are refused like memory that cannot be had: the
// result is false and the buffer is left without pixels, its other fields as they were.
bool allocatePicture(ColorBuffer& buffer, int width, int height);
