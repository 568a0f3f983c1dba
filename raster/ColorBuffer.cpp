// Colour-buffer allocation, release and fill.
#include "raster/ColorBuffer.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/LogFile.h"

namespace {

// malloc of width x height x bitsPerPixel / 8 bytes, or null when the size is
// negative, does not fit the address space or cannot be satisfied.
void* allocateRectangle(int width, int height, int bitsPerPixel)
{
    if (width < 0 || height < 0 || bitsPerPixel < 0)
        return nullptr;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                static_cast<std::uint64_t>(bitsPerPixel / 8);
    if (bytes > SIZE_MAX)
        return nullptr;
    // At least one byte, so that an empty rectangle still owns a pointer.
    return std::malloc(bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
}

// The words stored sixteen bytes at a time from the first 16-byte boundary
// (the depth buffer is cleared this way every frame).
void fillWords(std::uint32_t* word, std::size_t count, std::uint32_t pattern)
{
    std::size_t i = 0;
    for (; i < count && (reinterpret_cast<std::uintptr_t>(word + i) & 15) != 0; ++i)
        word[i] = pattern;
    const __m128i wide = _mm_set1_epi32(static_cast<int>(pattern));
    for (; i + 16 <= count; i += 16) {
        __m128i* block = reinterpret_cast<__m128i*>(word + i);
        _mm_store_si128(block, wide);
        _mm_store_si128(block + 1, wide);
        _mm_store_si128(block + 2, wide);
        _mm_store_si128(block + 3, wide);
    }
    for (; i < count; ++i)
        word[i] = pattern;
}

}  // namespace

ColorBuffer::ColorBuffer() : width(1), height(1), bitsPerPixel(32), pitch(1), pixels(nullptr)
{
    if (!allocatePicture(*this, 1, 1))
        throw 0;
    const std::uint32_t magenta = 0xFFFF00FFu;
    std::memcpy(pixels, &magenta, sizeof magenta);
}

ColorBuffer::ColorBuffer(int width, int height, int bitsPerPixel)
    : width(0), height(0), bitsPerPixel(bitsPerPixel), pitch(0), pixels(nullptr)
{
    allocatePixels(*this, width, height, bitsPerPixel);
}

ColorBuffer::~ColorBuffer() { releasePixels(*this); }

void releasePixels(ColorBuffer& buffer)
{
    std::free(buffer.pixels);
    buffer.pixels = nullptr;
}

void allocatePixels(ColorBuffer& buffer, int width, int height, int bitsPerPixel)
{
    releasePixels(buffer);
    void* memory = allocateRectangle(width, height, bitsPerPixel);
    if (memory == nullptr)
        throw 0;
    buffer.pixels = memory;
    buffer.width = width;
    buffer.height = height;
    buffer.bitsPerPixel = bitsPerPixel;
    buffer.pitch = width;
}

bool allocatePicture(ColorBuffer& buffer, int width, int height)
{
    releasePixels(buffer);
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide)
        return false;
    void* memory = allocateRectangle(width, height, 32);
    if (memory == nullptr)
        return false;
    buffer.pixels = memory;
    buffer.width = width;
    buffer.height = height;
    buffer.bitsPerPixel = 32;
    buffer.pitch = width;
    return true;
}

void fill(ColorBuffer& buffer, std::uint32_t value)
{
    // Twelve bytes hold a whole number of pixels of every depth: three
    // words, equal for 8, 16 and 32 bits, the three low bytes of the value
    // four times over for 24 bits.
    std::uint32_t pattern[3];
    switch (buffer.bitsPerPixel) {
    case 8:
        pattern[0] = (value & 0xFFu) * 0x01010101u;
        break;
    case 16:
        pattern[0] = (value & 0xFFFFu) * 0x00010001u;
        break;
    case 24:
        break;
    case 32:
        pattern[0] = value;
        break;
    default:
        debugLog.write("ColorBuffer bit depth not supported.");
        std::exit(0);
    }
    if (buffer.bitsPerPixel == 24) {
        unsigned char bytes[12];
        for (int i = 0; i < 12; ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 3)));
        std::memcpy(pattern, bytes, sizeof pattern);
    } else {
        pattern[1] = pattern[2] = pattern[0];
    }
    const std::int64_t bytes = static_cast<std::int64_t>(buffer.pitch) * buffer.height * (buffer.bitsPerPixel / 8);
    if (bytes <= 0 || buffer.pixels == nullptr)
        return;
    const std::size_t words = static_cast<std::size_t>(bytes / 4);
    std::uint32_t* word = static_cast<std::uint32_t*>(buffer.pixels);
    if (buffer.bitsPerPixel == 24)
        for (std::size_t i = 0; i < words; ++i)
            word[i] = pattern[i % 3];
    else
        fillWords(word, words, pattern[0]);
    // The last 0 to 3 bytes continue the pattern in memory order, so a
    // 16-bit buffer with an odd pixel count gets its whole value in the last
    // pixel and a 24-bit one its last whole pixel.
    const unsigned char* next = reinterpret_cast<const unsigned char*>(pattern) + 4 * (words % 3);
    unsigned char* tail = reinterpret_cast<unsigned char*>(word + words);
    for (std::int64_t i = 0; i < bytes % 4; ++i)
        tail[i] = next[i];
}
