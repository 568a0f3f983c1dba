// Targa decoding into 32-bit blue, green, red, alpha pixels.
#include "resources/TargaReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/LogFile.h"
#include "resources/File.h"

namespace {

constexpr std::size_t HeaderSize = 18;
constexpr std::size_t ColourMapSize = 256 * 3;
constexpr unsigned char RunLengthType = 10;
constexpr unsigned char UncompressedColourMappedType = 1;

[[noreturn]] void fatalError()
{
    debugLog.write("Fatal error");
    std::exit(0);
}

[[noreturn]] void unsupportedDepth(int depth)
{
    debugLog.write("Bitmap bit depth not supported: %d\n", depth);
    std::exit(0);
}

// Blue lands in the lowest byte and alpha in the highest: 1, 2, 3, 255 gives 0xFF030201. The
// parameters are unsigned so that shifting an alpha above 127 into the top bit stays well defined.
std::uint32_t pixelOf(unsigned blue, unsigned green, unsigned red, unsigned alpha)
{
    return blue | green << 8 | red << 16 | alpha << 24;
}

// The bytes after the header; running out of them is a broken file.
class Source {
public:
    Source(const unsigned char* data, std::size_t length, std::size_t start)
        : data_(data), length_(length), position_(start)
    {
    }

    const unsigned char* take(std::size_t count)
    {
        // Testing the position first keeps the subtraction from wrapping below zero, and comparing
        // count with what is left, instead of adding it to the position, cannot overflow.
        if (position_ > length_ || length_ - position_ < count)
            fatalError();
        const unsigned char* bytes = data_ + position_;
        position_ += count;
        return bytes;
    }

private:
    const unsigned char* data_;
    std::size_t length_;
    std::size_t position_;
};

// Converts one source pixel of the file's depth.
class PixelFormat {
public:
    PixelFormat(int depth, const unsigned char* colourMap) : depth_(depth), colourMap_(colourMap) {}

    std::size_t bytesPerPixel() const { return static_cast<std::size_t>(depth_ / 8); }

    // p must point at bytesPerPixel() readable bytes. Only depth 8 looks at the colour map, so it
    // may be null for the other depths.
    std::uint32_t convert(const unsigned char* p) const
    {
        switch (depth_) {
        case 32:
            return pixelOf(p[0], p[1], p[2], p[3]);
        case 24:
            return pixelOf(p[0], p[1], p[2], 255);
        case 16: {
            // Blue, green and red take five bits each from the lowest bit up, and the top bit is
            // dropped. Scaling by 8 turns 31 into 248, not 255: the word 0x7C1F gives blue 248,
            // green 0, red 248.
            const unsigned word = p[0] | p[1] << 8;
            return pixelOf((word & 31) * 8, ((word >> 5) & 31) * 8, ((word >> 10) & 31) * 8, 255);
        }
        default: {
            // Index 255 reads bytes 765 to 767, the last of the map's 768, so no index can leave
            // it.
            const unsigned char* entry = colourMap_ + 3 * p[0];
            return pixelOf(entry[0], entry[1], entry[2], 255);
        }
        }
    }

private:
    int depth_;
    const unsigned char* colourMap_;
};

void decodeUncompressed(Source& source, const PixelFormat& format, std::uint32_t* pixels, std::size_t count)
{
    // Claimed in one piece, so a source that is too short ends the process before any of these
    // pixels is written.
    const unsigned char* bytes = source.take(count * format.bytesPerPixel());
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = format.convert(bytes + i * format.bytesPerPixel());
}

// Packets until count pixels are written; a packet reaching past the end is
// cut off there.
void decodeRunLength(Source& source, const PixelFormat& format, std::uint32_t* pixels, std::size_t count)
{
    std::size_t written = 0;
    while (written < count) {
        const unsigned header = *source.take(1);
        const bool repeated = header > 127;
        // Header 130 repeats the next pixel 3 times; header 4 announces 5 separate pixels. A run
        // is at least 1, so the loop always advances.
        const std::size_t run = repeated ? header - 127 : header + 1;
        const std::size_t kept = run < count - written ? run : count - written;
        if (repeated) {
            const std::uint32_t pixel = format.convert(source.take(format.bytesPerPixel()));
            for (std::size_t i = 0; i < kept; ++i)
                pixels[written + i] = pixel;
        } else {
            // Only the kept pixels are claimed, so the source need not hold the part that is cut
            // off.
            decodeUncompressed(source, format, pixels + written, kept);
        }
        written += kept;
    }
}

std::int16_t readInt16(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

}  // namespace

void decodeTarga(const unsigned char* data, std::size_t length, ColorBuffer& image)
{
    if (data == nullptr || length < HeaderSize)
        fatalError();
    const unsigned char type = data[2];
    // The sides are read as signed numbers, so 32768 and above come out negative.
    const int width = readInt16(data + 12);
    const int height = readInt16(data + 14);
    const int depth = data[16];
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        unsupportedDepth(depth);

    if (!allocatePicture(image, width, height))
        fatalError();
    image.bitsPerPixel = depth;
    // Multiplied only once allocatePicture has accepted the sides, since a negative one would
    // convert to a huge count.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint32_t* pixels = static_cast<std::uint32_t*>(image.pixels);

    Source source(data, length, HeaderSize);
    const unsigned char* colourMap = nullptr;
    bool runLength = type == RunLengthType;
    // With 8 bits the colour map precedes the pixels and must be taken first. Every type but 1
    // then counts as run-length, whereas the other depths need type 10 for that.
    if (depth == 8) {
        colourMap = source.take(ColourMapSize);
        runLength = type != UncompressedColourMappedType;
    }
    const PixelFormat format(depth, colourMap);
    if (runLength) {
        decodeRunLength(source, format, pixels, count);
    } else {
        decodeUncompressed(source, format, pixels, count);
    }
}

void readTarga(File& file, ColorBuffer& image)
{
    long length = 0;
    // The colour map and source pointers refer into this buffer, so it has to outlive the
    // decoding.
    std::unique_ptr<char[]> data = file.readAll(&length);
    if (data == nullptr)
        fatalError();
    decodeTarga(reinterpret_cast<const unsigned char*>(data.get()), static_cast<std::size_t>(length), image);
}
