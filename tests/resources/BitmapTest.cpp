// Bitmaps: construction, colour conversions, loading by extension and the
// power-of-two enlargement.
#include "resources/Bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/resources/ImageFixtures.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// Rows are read as if packed, width times height pixels from the start, so the pitch is ignored.
// Comparing two such vectors says nothing about the shape: a 2 by 3 and a 3 by 2 bitmap can
// compare equal.
std::vector<std::uint32_t> pixelsOf(const Bitmap& bitmap)
{
    return std::vector<std::uint32_t>(bitmap.pixels(), bitmap.pixels() + bitmap.width() * bitmap.height());
}

// State after a failed load. It differs from a default bitmap, whose single pixel is opaque
// magenta, so passing shows that the load replaced the pixel. The depth is left to the callers
// because it depends on what was loaded before.
void expectTransparentPixel(const Bitmap& bitmap)
{
    EXPECT_EQ(bitmap.width(), 1);
    EXPECT_EQ(bitmap.height(), 1);
    EXPECT_EQ(bitmap.pitch(), 1);
    EXPECT_EQ(bitmap.pixels()[0], 0u);
}

// A bitmap whose pixel i holds i, for following the resampling.
Bitmap numbered(int width, int height)
{
    Bitmap bitmap(32, width, height);
    for (int i = 0; i < width * height; ++i)
        bitmap.pixels()[i] = static_cast<std::uint32_t>(i);
    return bitmap;
}

}  // namespace

TEST(BitmapTest, DefaultIsOneOpaqueMagentaPixel)
{
    const Bitmap bitmap;
    EXPECT_EQ(bitmap.width(), 1);
    EXPECT_EQ(bitmap.height(), 1);
    EXPECT_EQ(bitmap.bitsPerPixel(), 32);
    EXPECT_EQ(bitmap.pitch(), 1);
    EXPECT_EQ(bitmap.pixels()[0], 0xFFFF00FFu);
}

TEST(BitmapTest, ConstructedAndCopiedBitmaps)
{
    Bitmap made(32, 3, 2);
    EXPECT_EQ(made.width(), 3);
    EXPECT_EQ(made.height(), 2);
    EXPECT_EQ(made.pitch(), 3);
    // Repeats i in all four bytes, so pixel 2 holds 0x02020202. Pixel 0 stays 0, which is the
    // value the copy must still show after 7 is written to the source below.
    for (int i = 0; i < 6; ++i)
        made.pixels()[i] = 0x01010101u * static_cast<std::uint32_t>(i);
    const Bitmap copy(made);
    EXPECT_NE(copy.pixels(), made.pixels());
    EXPECT_EQ(pixelsOf(copy), pixelsOf(made));
    made.pixels()[0] = 7;
    EXPECT_EQ(copy.pixels()[0], 0u);
}

TEST(BitmapTest, SidesOutsideOneTo2048ThrowZero)
{
    struct Case {
        int bits, width, height;
    };
    // Each case breaks one side and leaves the other valid: zero, one past the limit, negative,
    // and 4096, which is a power of two but still too large.
    for (const Case& c : {Case{32, 0, 4}, Case{32, 4, 0}, Case{8, 2049, 1}, Case{32, 1, 4096}, Case{24, -1, 8}}) {
        try {
            Bitmap bitmap(c.bits, c.width, c.height);
            ADD_FAILURE() << c.width << " x " << c.height << " made";
        } catch (int value) {
            // The constructor throws a plain int. An exception of another type would pass this
            // handler and fail the test.
            EXPECT_EQ(value, 0);
        }
    }
    // The limit itself is allowed, on both sides at once.
    const Bitmap largest(8, 2048, 2048);
    EXPECT_EQ(largest.width(), 2048);
    EXPECT_EQ(largest.bitsPerPixel(), 8);
    largest.pixels()[2048 * 2048 - 1] = 1;  // four bytes per pixel whatever the depth
}

TEST(BitmapTest, CopyOfLoadedPictureKeepsEveryPixel)
{
    // A 24-bit source still loads as 32-bit pixels, so the copy must take four
    // bytes per pixel, not three.
    ScratchDirectory scratch;
    // Bytes come in blue, green, red order, so 1, 2, 3 becomes 0xFF030201 with the alpha filled in
    // as opaque. The twelve source bytes turn into sixteen in memory.
    writeBytes("p.tga", targa(2, 2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    const Bitmap loaded("p.tga");
    const Bitmap copy(loaded);
    EXPECT_EQ(copy.bitsPerPixel(), 24);
    EXPECT_EQ(pixelsOf(copy), (std::vector<std::uint32_t>{0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}));
}

TEST(BitmapTest, ColourConversions)
{
    // The first member is blue, the lowest byte. 1.2 is clamped to FF, and 0.5 * 255 = 127.5 is
    // cut to 7F, not rounded to 80.
    EXPECT_EQ(toPixel({1.2f, 0.5f, 0.0f, 1.0f}), 0xFF007FFFu);
    // Not-a-number ends as FF. 254.9 and 0.999 * 255 = 254.7 are both cut to FE, so only a full
    // 1.0 or more reaches FF.
    EXPECT_EQ(toPixel({std::nanf(""), 1.0f, 254.9f / 255, 0.999f}), 0xFEFEFFFFu);
    const Colour c = toColour(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.blue, 0.0f);
    EXPECT_FLOAT_EQ(c.green, 64 * 0.003921569f);
    // 255 times the factor is slightly above one because 0.003921569 is a little more than 1/255.
    // That excess keeps the truncation in toPixel from losing a step in the round trip below.
    EXPECT_FLOAT_EQ(c.red, 1.0000001f);
    EXPECT_FLOAT_EQ(c.alpha, 128 * 0.003921569f);
    for (std::uint32_t pixel : {0u, 0xFFFFFFFFu, 0x12345678u, 0x80FF4001u})
        EXPECT_EQ(toPixel(toColour(pixel)), pixel);
}

TEST(BitmapTest, UnsupportedExtensionLogsTheAbsolutePath)
{
    ScratchDirectory scratch;
    for (const char* name : {"picture.png", "noextension"}) {
        writeBytes(name, {1, 2, 3});
        // The log is compared whole, so the line left by the previous name has to go first.
        std::remove("DebugLog.txt");
        Bitmap bitmap(name);
        expectTransparentPixel(bitmap);
        // With no earlier picture the depth is still the default 32.
        EXPECT_EQ(bitmap.bitsPerPixel(), 32);
        EXPECT_EQ(readText("DebugLog.txt"), "Bitmap extension not supported: " + scratch.absolute(name) + "\n");
    }
}

TEST(BitmapTest, MissingFileLeavesTransparentPixel)
{
    ScratchDirectory scratch;
    Bitmap bitmap;
    bitmap.loadPowerOfTwo("absent.tga");
    expectTransparentPixel(bitmap);
    EXPECT_EQ(readText("DebugLog.txt"), "Unable to open file: " + scratch.absolute("absent.tga") + "\n");
}

TEST(BitmapTest, FailedReloadKeepsTheDepthOfTheEarlierPicture)
{
    ScratchDirectory scratch;
    writeBytes("two.tga", targa(2, 2, 1, 16, {0xFF, 0x7F, 0x00, 0x80}));
    writeBytes("picture.png", {1, 2, 3});
    for (const char* failing : {"absent.tga", "picture.png"}) {
        // A new bitmap for each name, so both failures start from a loaded 16-bit picture.
        Bitmap bitmap("two.tga");
        ASSERT_EQ(bitmap.bitsPerPixel(), 16);
        bitmap.load(failing);
        expectTransparentPixel(bitmap);
        // After a failed load the depth describes the last picture that loaded, not the
        // transparent pixel now held.
        EXPECT_EQ(bitmap.bitsPerPixel(), 16) << failing;
    }
}

TEST(BitmapTest, UpperCaseExtensionsChooseTheirReaders)
{
    ScratchDirectory scratch;
    writeBytes("A.TGA", targa(2, 1, 1, 24, {10, 20, 30}));
    const Bitmap targaPicture("A.TGA");
    EXPECT_EQ(targaPicture.bitsPerPixel(), 24);
    // 10, 20, 30 are 0A, 14, 1E in blue, green, red order.
    EXPECT_EQ(targaPicture.pixels()[0], 0xFF1E140Au);

    writeBytes("B.JpG", encodeJpeg(2, 2, 1, {200, 200, 200, 200}));
    const Bitmap jpegPicture("B.JpG");
    // One grey sample per pixel still reports 24 bits. JPEG is lossy, so the size is checked and
    // not the exact pixels.
    EXPECT_EQ(jpegPicture.bitsPerPixel(), 24);
    EXPECT_EQ(jpegPicture.width(), 2);
}

TEST(BitmapTest, ResizeTakesSourceFloorOfIndexTimesRatio)
{
    struct Case {
        int from, to;
    };
    const Case cases[] = {{3, 4}, {1, 8}, {5, 8}, {100, 128}, {7, 3}, {6, 6}, {9, 16}};
    for (const Case& c : cases) {
        Bitmap row = numbered(c.from, 1);
        row.resizeWidth(c.to);
        ASSERT_EQ(row.width(), c.to);
        std::vector<std::uint32_t> expected;
        // Multiplying before dividing matters: c.from / c.to alone is 0 for every enlargement. For
        // 5 to 8 the sources are 0, 0, 1, 1, 2, 3, 3, 4; for 7 to 3 they are 0, 2, 4.
        for (int i = 0; i < c.to; ++i)
            expected.push_back(static_cast<std::uint32_t>(i * c.from / c.to));
        EXPECT_EQ(pixelsOf(row), expected) << c.from << " -> " << c.to;

        // In a column one pixel wide the pixel index is the row number, so the list made for the
        // row serves again.
        Bitmap column = numbered(1, c.from);
        column.resizeHeight(c.to);
        ASSERT_EQ(column.height(), c.to);
        EXPECT_EQ(pixelsOf(column), expected) << c.from << " -> " << c.to << " (column)";
    }
}

TEST(BitmapTest, ThreePixelRowBecomesFour)
{
    Bitmap row = numbered(3, 1);
    row.resizeWidth(4);
    EXPECT_EQ(pixelsOf(row), (std::vector<std::uint32_t>{0, 0, 1, 2}));
}

TEST(BitmapTest, PowerOfTwoEnlargementResizesRowsThenColumns)
{
    struct Case {
        int width, height, newWidth, newHeight;
    };
    // Each side goes up to the next power of two by itself, and a side that is already one,
    // including 1, stays.
    const Case cases[] = {{100, 60, 128, 64}, {64, 64, 64, 64}, {3, 2, 4, 2}, {1, 5, 1, 8}, {257, 1, 512, 1}};
    for (const Case& c : cases) {
        Bitmap bitmap = numbered(c.width, c.height);
        bitmap.enlargeToPowerOfTwo();
        EXPECT_EQ(bitmap.width(), c.newWidth);
        EXPECT_EQ(bitmap.height(), c.newHeight);
        EXPECT_EQ(bitmap.pitch(), c.newWidth);
        // Code that steps through rows after an enlargement must use pitch(), since the
        // description keeps the old width.
        EXPECT_EQ(bitmap.description().pitch, c.width) << "the row length field is not updated";
        // Pixel (x, y) comes from source (x * w / W, y * h / H).
        const int x = c.newWidth - 1, y = c.newHeight - 1;
        // The last pixel shows both ratios at their extreme. For 100 x 60 it is (127, 63): row 63
        // * 60 / 64 = 59, column 127 * 100 / 128 = 99, source 5999, the last one.
        const int source = (y * c.height / c.newHeight) * c.width + x * c.width / c.newWidth;
        EXPECT_EQ(bitmap.pixels()[y * c.newWidth + x], static_cast<std::uint32_t>(source));
    }
}

TEST(BitmapTest, LoadPowerOfTwoFromTarga)
{
    ScratchDirectory scratch;
    Bytes data;
    // Pixel i has blue i and nothing else, so a loaded pixel names its source.
    for (int i = 0; i < 3 * 3; ++i)
        data.insert(data.end(), {static_cast<unsigned char>(i), 0, 0});
    writeBytes("grid.tga", targa(2, 3, 3, 24, data));
    Bitmap bitmap;
    bitmap.loadPowerOfTwo("grid.tga");
    ASSERT_EQ(bitmap.width(), 4);
    ASSERT_EQ(bitmap.height(), 4);
    // Floor of i * 3 / 4, used for rows and columns alike. Pixel (3, 3) comes from 2 * 3 + 2 = 8.
    const int sourceOf[4] = {0, 0, 1, 2};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bitmap.pixels()[y * 4 + x],
                      0xFF000000u | static_cast<std::uint32_t>(sourceOf[y] * 3 + sourceOf[x]));
}
