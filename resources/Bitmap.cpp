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

// Counts four bytes per pixel whatever bitsPerPixel says. Each side is widened before the
// multiplication, so the product is not formed in int.
std::size_t pixelBytes(const ColorBuffer& image)
{
    return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * sizeof(std::uint32_t);
}

// Every pixel array of a bitmap is a 32-bit picture, whatever depth it records.
void allocate(ColorBuffer& image, int width, int height)
{
    if (!allocatePicture(image, width, height))
        throw 0;
}

// Nearest-neighbour walk over count destination pixels: destination i takes
// source floor(i * sourceCount / count).
void resampleLine(const std::uint32_t* source, int sourceCount, std::uint32_t* destination, int count)
{
    // The floor is stepped without a multiplication or division per pixel: index advances by the
    // whole part and accumulator carries the fraction. With 3 source and 4 destination pixels,
    // whole is 0 and remainder 3, so the indices run 0, 0, 1, 2.
    const int whole = sourceCount / count;
    const int remainder = sourceCount % count;
    int accumulator = 0;
    int index = 0;
    for (int i = 0; i < count; ++i) {
        destination[i] = source[index];
        accumulator += remainder;
        index += whole;
        // Both accumulator and remainder are below count before the addition, so one subtraction
        // is enough to bring the sum back into range.
        if (accumulator >= count) {
            accumulator -= count;
            ++index;
        }
    }
}

enum class ImageKind { Targa, Jpeg, Unsupported };

// The text after the last dot decides, in any letter case. "jpeg" is not among the accepted
// spellings, and a path without a dot is Unsupported.
ImageKind kindOf(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr)
        return ImageKind::Unsupported;
    if (strcasecmp(dot + 1, "tga") == 0)
        return ImageKind::Targa;
    if (strcasecmp(dot + 1, "jpg") == 0)
        return ImageKind::Jpeg;
    return ImageKind::Unsupported;
}

}  // namespace

// n & -n keeps the lowest set bit: 12 gives 4 and fails, 8 gives 8 and passes. Zero passes too,
// which enlargeToPowerOfTwo relies on to leave an empty side alone.
bool isPowerOfTwo(int n) { return (n & -n) == n; }

int nextPowerOfTwo(int n)
{
    int power = 1;
    // The second condition stops the shift before it overflows int, so an n above 2^30 yields
    // 2^30. For 100 the loop ends at 128.
    while (power < n && power < (1 << 30))
        power <<= 1;
    return power;
}

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int bitsPerPixel, int width, int height)
{
    allocate(image_, width, height);
    image_.bitsPerPixel = bitsPerPixel;
}

Bitmap::Bitmap(const Bitmap& other)
{
    allocate(image_, other.image_.width, other.image_.height);
    image_.bitsPerPixel = other.image_.bitsPerPixel;
    // One block copy suffices because the rows lie width pixels apart with no gap between them.
    std::memcpy(image_.pixels, other.image_.pixels, pixelBytes(other.image_));
}

Bitmap::Bitmap(const char* path) { load(path); }

Bitmap::~Bitmap() = default;

void Bitmap::load(const char* path)
{
    ReadFile read = readFile(path);
    decodeRead(read);
}

Bitmap::ReadFile Bitmap::readFile(const char* path)
{
    // The old picture goes first. From here on null pixels mean "nothing loaded", the state
    // decodeRead looks for.
    releasePixels(image_);
    ReadFile read;
    try {
        File file(path);
        const String absolute = file.path();
        switch (kindOf(absolute.text())) {
        case ImageKind::Targa:
            readTarga(file, image_);
            break;
        case ImageKind::Jpeg:
            // Set before the file is read, so an exception in the next two lines still sends
            // decodeRead through its JPEG branch, with bytes left null.
            read.jpeg = true;
            read.size = file.size();
            read.bytes = file.readAll(&read.length);
            break;
        case ImageKind::Unsupported:
            debugLog.write("Bitmap extension not supported: ");
            debugLog.write("%s", absolute.text());
            debugLog.write("\n");
            break;
        }
    } catch (...) {
        // Whatever was thrown, including the integer 0 of a failed allocation, is reduced to null
        // pixels, which decodeRead turns into the 1 x 1 picture.
        releasePixels(image_);
    }
    return read;
}

void Bitmap::decodeRead(ReadFile& read)
{
    if (read.jpeg) {
        // A nonzero size without bytes means the read failed, and the decoder is skipped. An empty
        // file does reach the decoder, with length 0.
        const bool whole = read.size == 0 || read.bytes != nullptr;
        const auto* data = reinterpret_cast<const unsigned char*>(read.bytes.get());
        if (!whole || !decodeJpeg(data, static_cast<std::size_t>(read.length), image_))
            releasePixels(image_);
        // Frees the file bytes and clears the jpeg flag, so a second call with the same ReadFile
        // does not decode again.
        read = ReadFile();
    }
    if (image_.pixels == nullptr)
        becomeTransparentPixel();
}

void Bitmap::becomeTransparentPixel()
{
    // Held across the allocation so that the replacement pixel reports the depth image_ had before
    // it.
    const int depth = image_.bitsPerPixel;
    allocate(image_, 1, 1);
    image_.bitsPerPixel = depth;
    pixels()[0] = 0;
}

void Bitmap::loadPowerOfTwo(const char* path)
{
    load(path);
    enlargeToPowerOfTwo();
}

// Each side is handled on its own, width first: 100 x 64 becomes 128 x 64, and only the width is
// resampled.
void Bitmap::enlargeToPowerOfTwo()
{
    const int w = image_.width, h = image_.height;
    if (isPowerOfTwo(w) && isPowerOfTwo(h))
        return;
    // A side that already is a power of two (or empty) keeps its length.
    resizeWidth(isPowerOfTwo(w) ? w : nextPowerOfTwo(w));
    resizeHeight(isPowerOfTwo(h) ? h : nextPowerOfTwo(h));
}

void Bitmap::resizeWidth(int newWidth)
{
    // Besides skipping needless work, this keeps a zero newWidth from reaching the division in
    // resampleLine.
    if (newWidth == image_.width || image_.width <= 0 || newWidth <= 0)
        return;
    resample(newWidth, image_.height);
}

void Bitmap::resizeHeight(int newHeight)
{
    // A zero newHeight would otherwise be ignored silently by the row loop and leave an array
    // without rows; here the picture stays unchanged.
    if (newHeight == image_.height || image_.height <= 0 || newHeight <= 0)
        return;
    resample(image_.width, newHeight);
}

// Destination (x, y) takes source (floor(x * width / newWidth), floor(y * height / newHeight)),
// whole rows at a time.
void Bitmap::resample(int newWidth, int newHeight)
{
    const int w = image_.width, h = image_.height;
    ColorBuffer resized;
    // The source is still being read, so the result needs its own array. If this throws, image_
    // has not been touched.
    allocate(resized, newWidth, newHeight);
    const std::uint32_t* source = pixels();
    std::uint32_t* destination = static_cast<std::uint32_t*>(resized.pixels);
    for (int row = 0; row < newHeight; ++row) {
        // The product is formed in 64 bits because row * h can exceed int for tall pictures. With
        // h = 3 and newHeight = 4, row 3 takes source row 9 / 4 = 2.
        const int sourceRow = static_cast<int>(static_cast<std::int64_t>(row) * h / newHeight);
        resampleLine(source + sourceRow * w, w, destination + row * newWidth, newWidth);
    }
    // The new array moves into image_ and the old one into the local resized. The sides are
    // updated only now, since the loop needed the old ones.
    std::swap(image_.pixels, resized.pixels);
    image_.width = newWidth;
    image_.height = newHeight;
}
