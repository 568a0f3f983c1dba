// Bitmap construction, loading by extension and power-of-two enlargement.
#include "resources/Bitmap.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/LogFile.h"
#include "resources/File.h"
#include "resources/JpegReader.h"
#include "resources/TargaReader.h"

namespace {

// Loaded pixels are always 32-bit whatever depth the source had, so every
// pixel array holds at least four bytes per pixel.
int storageBits(int bitsPerPixel) { return std::max(bitsPerPixel, 32); }

std::size_t pixelBytes(const ColorBuffer& image) {
    return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
           static_cast<std::size_t>(storageBits(image.bitsPerPixel) / 8);
}

// Nearest-neighbour walk over count destination pixels: destination i takes
// source floor(i * sourceCount / count), stepping by strides.
void resampleLine(const std::uint32_t* source, int sourceCount, int sourceStride, std::uint32_t* destination,
                  int count, int destinationStride) {
    const int whole = sourceCount / count;
    const int remainder = sourceCount % count;
    int accumulator = 0;
    int index = 0;
    for (int i = 0; i < count; ++i) {
        destination[i * destinationStride] = source[index * sourceStride];
        accumulator += remainder;
        index += whole;
        if (accumulator >= count) {
            accumulator -= count;
            ++index;
        }
    }
}

enum class ImageKind { Targa, Jpeg, Unsupported };

ImageKind kindOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return ImageKind::Unsupported;
    if (strcasecmp(dot + 1, "tga") == 0) return ImageKind::Targa;
    if (strcasecmp(dot + 1, "jpg") == 0) return ImageKind::Jpeg;
    return ImageKind::Unsupported;
}

}  // namespace

bool isPowerOfTwo(int n) { return (n & -n) == n; }

int nextPowerOfTwo(int n) {
    int power = 1;
    while (power < n && power < (1 << 30)) power <<= 1;
    return power;
}

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int bitsPerPixel, int width, int height) {
    allocatePixels(image_, width, height, storageBits(bitsPerPixel));
    image_.bitsPerPixel = bitsPerPixel;
}

Bitmap::Bitmap(const Bitmap& other) {
    allocatePixels(image_, other.image_.width, other.image_.height, storageBits(other.image_.bitsPerPixel));
    image_.bitsPerPixel = other.image_.bitsPerPixel;
    if (other.image_.pixels != nullptr) std::memcpy(image_.pixels, other.image_.pixels, pixelBytes(other.image_));
}

Bitmap::Bitmap(const char* path) { load(path); }

Bitmap::~Bitmap() = default;

std::uint32_t* Bitmap::pixels() const { return static_cast<std::uint32_t*>(image_.pixels); }
int Bitmap::width() const { return image_.width; }
int Bitmap::height() const { return image_.height; }
int Bitmap::bitsPerPixel() const { return image_.bitsPerPixel; }
int Bitmap::pitch() const { return image_.width; }

void Bitmap::load(const char* path) {
    releasePixels(image_);
    bool loaded = false;
    try {
        File file(path);
        const String absolute = file.path();
        switch (kindOf(absolute.text())) {
            case ImageKind::Targa:
                readTarga(file, image_);
                loaded = true;
                break;
            case ImageKind::Jpeg:
                loaded = readJpeg(file, image_);
                break;
            case ImageKind::Unsupported:
                debugLog.write("Bitmap extension not supported: ");
                debugLog.write("%s", absolute.text());
                debugLog.write("\n");
                break;
        }
    } catch (...) {
        loaded = false;
    }
    if (!loaded) becomeTransparentPixel();
}

void Bitmap::becomeTransparentPixel() {
    releasePixels(image_);
    image_.pixels = std::calloc(1, sizeof(std::uint32_t));
    image_.width = 1;
    image_.height = 1;
    image_.pitch = 1;
}

void Bitmap::loadPowerOfTwo(const char* path) {
    load(path);
    enlargeToPowerOfTwo();
}

void Bitmap::enlargeToPowerOfTwo() {
    const int w = image_.width, h = image_.height;
    if (isPowerOfTwo(w) && isPowerOfTwo(h)) return;
    // A side that already is a power of two (or empty) keeps its length.
    resizeWidth(isPowerOfTwo(w) ? w : nextPowerOfTwo(w));
    resizeHeight(isPowerOfTwo(h) ? h : nextPowerOfTwo(h));
}

void Bitmap::resizeWidth(int newWidth) {
    const int w = image_.width, h = image_.height;
    if (newWidth == w || w <= 0 || newWidth <= 0) return;
    ColorBuffer resized(newWidth, h, 32);
    const std::uint32_t* source = pixels();
    std::uint32_t* destination = static_cast<std::uint32_t*>(resized.pixels);
    for (int row = 0; row < h; ++row) {
        resampleLine(source + row * w, w, 1, destination + row * newWidth, newWidth, 1);
    }
    std::swap(image_.pixels, resized.pixels);
    image_.width = newWidth;
}

void Bitmap::resizeHeight(int newHeight) {
    const int w = image_.width, h = image_.height;
    if (newHeight == h || h <= 0 || newHeight <= 0) return;
    ColorBuffer resized(w, newHeight, 32);
    const std::uint32_t* source = pixels();
    std::uint32_t* destination = static_cast<std::uint32_t*>(resized.pixels);
    for (int column = 0; column < w; ++column) {
        resampleLine(source + column, h, w, destination + column, newHeight, w);
    }
    std::swap(image_.pixels, resized.pixels);
    image_.height = newHeight;
}
