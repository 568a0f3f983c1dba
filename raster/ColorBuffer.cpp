// Colour-buffer allocation, release and fill.
#include "raster/ColorBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/LogFile.h"

namespace {

// malloc of width x height x bitsPerPixel / 8 bytes, or null when the size is
// negative, does not fit the address space or cannot be satisfied.
void* allocateRectangle(int width, int height, int bitsPerPixel) {
    if (width < 0 || height < 0 || bitsPerPixel < 0) return nullptr;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                static_cast<std::uint64_t>(bitsPerPixel / 8);
    if (bytes > SIZE_MAX) return nullptr;
    // At least one byte, so that an empty rectangle still owns a pointer.
    return std::malloc(bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
}

}  // namespace

ColorBuffer::ColorBuffer() : width(1), height(1), bitsPerPixel(32), pitch(1), pixels(nullptr) {
    if (!allocatePicture(*this, 1, 1)) throw 0;
    const std::uint32_t magenta = 0xFFFF00FFu;
    std::memcpy(pixels, &magenta, sizeof magenta);
}

ColorBuffer::ColorBuffer(int width, int height, int bitsPerPixel)
    : width(0), height(0), bitsPerPixel(bitsPerPixel), pitch(0), pixels(nullptr) {
    allocatePixels(*this, width, height, bitsPerPixel);
}

ColorBuffer::~ColorBuffer() { releasePixels(*this); }

void releasePixels(ColorBuffer& buffer) {
    std::free(buffer.pixels);
    buffer.pixels = nullptr;
}

void allocatePixels(ColorBuffer& buffer, int width, int height, int bitsPerPixel) {
    releasePixels(buffer);
    void* memory = allocateRectangle(width, height, bitsPerPixel);
    if (memory == nullptr) throw 0;
    buffer.pixels = memory;
    buffer.width = width;
    buffer.height = height;
    buffer.bitsPerPixel = bitsPerPixel;
    buffer.pitch = width;
}

bool allocatePicture(ColorBuffer& buffer, int width, int height) {
    releasePixels(buffer);
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide) return false;
    void* memory = allocateRectangle(width, height, 32);
    if (memory == nullptr) return false;
    buffer.pixels = memory;
    buffer.width = width;
    buffer.height = height;
    buffer.bitsPerPixel = 32;
    buffer.pitch = width;
    return true;
}

void fill(ColorBuffer& buffer, std::uint32_t value) {
    std::uint32_t pattern;
    switch (buffer.bitsPerPixel) {
        case 8: pattern = (value & 0xFFu) * 0x01010101u; break;
        case 16: pattern = (value & 0xFFFFu) * 0x00010001u; break;
        case 24:
        case 32: pattern = value; break;
        default:
            debugLog.write("ColorBuffer bit depth not supported.");
            std::exit(0);
    }
    const std::int64_t bytes = static_cast<std::int64_t>(buffer.pitch) * buffer.height * (buffer.bitsPerPixel / 8);
    if (bytes <= 0 || buffer.pixels == nullptr) return;
    const std::size_t words = static_cast<std::size_t>(bytes / 4);
    std::uint32_t* word = static_cast<std::uint32_t*>(buffer.pixels);
    for (std::size_t i = 0; i < words; ++i) word[i] = pattern;
    // The last 0 to 3 bytes continue the pattern in memory order, so a 16-bit
    // buffer with an odd pixel count gets its whole value in the last pixel.
    unsigned char* tail = reinterpret_cast<unsigned char*>(word + words);
    for (std::int64_t i = 0; i < bytes % 4; ++i) tail[i] = static_cast<unsigned char>(pattern >> (8 * i));
}
