// JPEG decoding: row order, sample order, greyscale, chunked input and the
// silent failures.
#include "resources/JpegReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/Bitmap.h"
#include "tests/resources/ImageFixtures.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// Samples of a picture whose top half is red and bottom half blue.
Bytes redOverBlue(int width, int height)
{
    // Rows run top first, as encodeJpeg expects. With a height of 12, rows 0 to 5 are red and rows
    // 6 to 11 blue.
    Bytes samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool top = y < height / 2;
            samples.insert(samples.end(),
                           {static_cast<unsigned char>(top ? 255 : 0), 0, static_cast<unsigned char>(top ? 0 : 255)});
        }
    return samples;
}

// Pseudo-random colour noise: large files that need many input chunks.
Bytes noise(int width, int height)
{
    Bytes samples;
    std::uint32_t state = 12345;
    for (int i = 0; i < width * height * 3; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the fixed start value gives the same samples
        // on every run. The byte is taken from bit 16 upwards because the low bits of such a
        // generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        samples.push_back(static_cast<unsigned char>(state >> 16));
    }
    return samples;
}

// The same file decoded by the library's own memory source, as 32-bit
// blue, green, red, alpha rows stored bottom row first.
std::vector<std::uint32_t> referenceDecode(const Bytes& file)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Must come after jpeg_read_header, which sets the default output format, and before
    // jpeg_start_decompress, which fixes it. This colour space is an extension of libjpeg-turbo.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    std::vector<std::uint32_t> pixels(info.output_width * info.output_height);
    while (info.output_scanline < info.output_height) {
        // Scanline 0 is the top of the picture and goes to the last row: with 16 rows it lands in
        // row 15, and scanline 15 in row 0.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() +
                                                  (info.output_height - 1 - info.output_scanline) * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

std::vector<std::uint32_t> pixelsOf(const ColorBuffer& image)
{
    // Copies width * height pixels as one run, which is right only while rows follow each other
    // without gaps, that is, while pitch equals width.
    const std::uint32_t* p = static_cast<const std::uint32_t*>(image.pixels);
    return std::vector<std::uint32_t>(p, p + image.width * image.height);
}

}  // namespace

TEST(JpegReaderTest, TopRowBecomesLastBitmapRowInBlueGreenRedOrder)
{
    const Bytes file = encodeJpeg(16, 16, 3, redOverBlue(16, 16));
    ColorBuffer image;
    ASSERT_TRUE(decodeJpeg(file.data(), file.size(), image));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 16);
    EXPECT_EQ(image.pitch, 16);
    // The depth counts the three colour bytes only. Each pixel still takes 32 bits, with 0xFF in
    // the top byte, so the depth can't be used to step through the pixels.
    EXPECT_EQ(image.bitsPerPixel, 24);
    const std::uint32_t* pixels = static_cast<const std::uint32_t*>(image.pixels);
    const std::uint32_t top = pixels[15 * 16 + 3];  // bitmap row height - 1
    const std::uint32_t bottom = pixels[0 * 16 + 3];
    EXPECT_EQ(top >> 24, 0xFFu);
    // JPEG is lossy, so the colours are held to loose bounds instead of exact values.
    EXPECT_GT((top >> 16) & 0xFF, 200u);  // red byte
    EXPECT_LT(top & 0xFF, 50u);           // blue byte
    EXPECT_GT(bottom & 0xFF, 200u);
    EXPECT_LT((bottom >> 16) & 0xFF, 50u);
}

TEST(JpegReaderTest, MatchesTheLibrarysOwnMemorySourceOverManyChunks)
{
    // The height is side + 3, so exchanged sides would show, and 61 is not a multiple of the
    // 8-sample JPEG block, which leaves partly used blocks at the right edge.
    for (int side : {8, 61, 200}) {
        const Bytes file = encodeJpeg(side, side + 3, 3, noise(side, side + 3), 98);
        ColorBuffer image;
        ASSERT_TRUE(decodeJpeg(file.data(), file.size(), image)) << side;
        EXPECT_EQ(pixelsOf(image), referenceDecode(file)) << side << " (" << file.size() << " bytes)";
    }
}

TEST(JpegReaderTest, GreyscaleSamplesFillThreeBytes)
{
    Bytes samples;
    for (int i = 0; i < 64; ++i)
        samples.push_back(static_cast<unsigned char>(i * 4));
    const Bytes file = encodeJpeg(8, 8, 1, samples);
    ColorBuffer image;
    ASSERT_TRUE(decodeJpeg(file.data(), file.size(), image));
    EXPECT_EQ(image.bitsPerPixel, 24);
    for (std::uint32_t pixel : pixelsOf(image)) {
        // The three colour bytes must be equal, so the lowest one is enough to build the whole
        // expected pixel.
        const std::uint32_t g = pixel & 0xFF;
        EXPECT_EQ(pixel, 0xFF000000u | g << 16 | g << 8 | g);
    }
    EXPECT_EQ(pixelsOf(image), referenceDecode(file));
}

TEST(JpegReaderTest, RejectedDataFailsSilently)
{
    const Bytes good = encodeJpeg(8, 8, 3, noise(8, 8));
    const Bytes cmyk = encodeJpeg(8, 8, 4, Bytes(8 * 8 * 4, 100));
    struct Case {
        const char* name;
        Bytes file;
    };
    // Changing the frame size leaves the compressed data as it was, so a file coded for 64 pixels
    // can claim 65500 * 65500, about 4.3 billion. The last case would need 16384 * 32768 * 4 =
    // 2^31 bytes, one more than a signed 32-bit int can hold. The width of 2049 is one past the
    // limit.
    const Case cases[] = {
        {"empty", {}},
        {"not a JPEG", Bytes(5000, 0x42)},
        {"header only", Bytes(good.begin(), good.begin() + 20)},
        {"four components", cmyk},
        {"frame too large to allocate", withFrameSize(good, 65500, 65500)},
        {"zero-sized frame", withFrameSize(good, 0, 8)},
        {"frame wider than 2048", withFrameSize(good, 2049, 8)},
        {"huge frame in a small file", withFrameSize(good, 32767, 4096)},
        {"tall frame in a small file", withFrameSize(good, 16384, 32768)},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        ColorBuffer image;
        // The standard error handler of libjpeg prints to stderr and ends the process, so a
        // refusal has to come back as false without reaching it.
        EXPECT_FALSE(decodeJpeg(c.file.data(), c.file.size(), image)) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

TEST(JpegReaderTest, SidesUpTo2048Decode)
{
    // The widest picture still accepted; one more column is refused in the test above.
    const Bytes file = encodeJpeg(2048, 2, 1, Bytes(2048 * 2, 200));
    ColorBuffer image;
    ASSERT_TRUE(decodeJpeg(file.data(), file.size(), image));
    EXPECT_EQ(image.width, 2048);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(pixelsOf(image), referenceDecode(file));
}

TEST(JpegReaderTest, TruncatedDataDecodesWithoutAWord)
{
    const Bytes whole = encodeJpeg(64, 64, 3, noise(64, 64));
    // Half a file still counts as a success. libjpeg treats missing picture data as a warning and
    // goes on to fill the frame announced by the header, so only the warning text has to be kept
    // from stderr.
    const Bytes half(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    ::testing::internal::CaptureStderr();
    ColorBuffer image;
    EXPECT_TRUE(decodeJpeg(half.data(), half.size(), image));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(image.width, 64);
}

TEST(JpegReaderTest, BrokenFileLoadsAsTransparentPixel)
{
    ScratchDirectory scratch;
    writeBytes("broken.jpg", Bytes(100, 0x42));
    writeBytes("empty.jpg", {});
    for (const char* name : {"broken.jpg", "empty.jpg"}) {
        ::testing::internal::CaptureStderr();
        Bitmap bitmap;
        // A failed decode is not thrown: the bitmap becomes a single pixel of value 0, alpha
        // included, and callers can use it like any other picture.
        bitmap.loadPowerOfTwo(name);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_EQ(bitmap.width(), 1) << name;
        EXPECT_EQ(bitmap.height(), 1) << name;
        EXPECT_EQ(bitmap.pixels()[0], 0u) << name;
    }
    // Both files open and only their contents fail, so the open failure report is not written.
    EXPECT_EQ(readText("DebugLog.txt"), "");
}

TEST(JpegReaderTest, LoadedPictureIsEnlargedToPowersOfTwo)
{
    ScratchDirectory scratch;
    writeBytes("wall.jpg", encodeJpeg(20, 12, 3, redOverBlue(20, 12)));
    Bitmap bitmap;
    bitmap.loadPowerOfTwo("wall.jpg");
    // Each side grows on its own to the next power of two: 20 becomes 32 and 12 becomes 16.
    EXPECT_EQ(bitmap.width(), 32);
    EXPECT_EQ(bitmap.height(), 16);
    // Rows are stored bottom first, so index 15 * 32 is the left pixel of the top row.
    EXPECT_GT((bitmap.pixels()[15 * 32] >> 16) & 0xFF, 200u);  // the top row is still red
}
