// 32-bit pictures (bytes blue, green, red, alpha; row 0 at the bottom) loaded
// from Targa or JPEG files or made by the program.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/ColorBuffer.h"
#include "resources/Colour.h"

// The seven pixel operations a Bitmap shares, slot for slot, with the Display.
class PixelSurface {
public:
    virtual std::uint32_t* pixels() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int bitsPerPixel() const = 0;
    virtual int pitch() const = 0;
    virtual void lock() {}
    virtual void unlock() {}

protected:
    ~PixelSurface() = default;
};

class Bitmap : public PixelSurface {
public:
    // 1 x 1, 32 bits, the single pixel 0xFFFF00FF.
    Bitmap();
    // Room for width x height 32-bit pixels whatever the depth, contents
    // undefined, row length = width; throws the integer 0 when a side lies
    // outside 1 to maxPictureSide or the pixels cannot be allocated.
    Bitmap(int bitsPerPixel, int width, int height);
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap&) = delete;
    // Default construction, then load.
    explicit Bitmap(const char* path);
    ~Bitmap();

    // Asked per triangle: inline where the picture's type is known.
    std::uint32_t* pixels() const override { return static_cast<std::uint32_t*>(image_.pixels); }
    int width() const override { return image_.width; }
    int height() const override { return image_.height; }
    int bitsPerPixel() const override { return image_.bitsPerPixel; }  // the source depth after a load
    int pitch() const override { return image_.width; }                // the row length

    // Replaces the contents with the picture in the file (".tga" or ".jpg",
    // any case). Never throws: a failed load leaves 1 x 1 with pixel 0. A
    // broken Targa file ends the process.
    void load(const char* path);

    // load in two halves, so that the second can run on another thread. readFile reads the
    // file (File logs what cannot be opened) and decodes a Targa file at once, since a broken
    // one ends the process; decodeRead decodes what is left and touches nothing but this
    // bitmap and the bytes read.
    struct ReadFile {
        bool jpeg = false;  // false: nothing is left to decode
        long size = 0;
        long length = 0;
        std::unique_ptr<char[]> bytes;
    };
    ReadFile readFile(const char* path);
    void decodeRead(ReadFile& read);

    // load, then each side enlarged to the next power of two.
    void loadPowerOfTwo(const char* path);
    void enlargeToPowerOfTwo();

    // Nearest-neighbour resampling of every row / every column; the row
    // length field is left as it is. A new length beyond maxPictureSide
    // throws the integer 0.
    void resizeWidth(int newWidth);
    void resizeHeight(int newHeight);

    ColorBuffer& description() { return image_; }
    const ColorBuffer& description() const { return image_; }

protected:
    ColorBuffer image_;

private:
    void resample(int newWidth, int newHeight);
    void becomeTransparentPixel();
};

static_assert(sizeof(Bitmap) == 24, "Bitmap is the operations reference and the five pixel fields");

bool isPowerOfTwo(int n);
// The smallest power of two not below n (1 for n <= 1).
int nextPowerOfTwo(int n);
