// Targa decoding: depths, run-length packets, bounds and the fatal paths.
#include "resources/TargaReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "resources/Bitmap.h"
#include "tests/resources/ImageFixtures.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// Decodes small Targa files built in memory and compares the pixels as 32-bit words. Each file
// goes from targa() through decodeTarga into a ColorBuffer, and this helper copies the pixels out
// so they can be compared as a vector. Broken files end the process, so those tests decode in a
// child process and then read the log it leaves behind.
std::vector<std::uint32_t> decoded(const Bytes& file, ColorBuffer& image)
{
    decodeTarga(file.data(), file.size(), image);
    const std::uint32_t* p = static_cast<const std::uint32_t*>(image.pixels);
    return std::vector<std::uint32_t>(p, p + image.width * image.height);
}

// For callers that need just the pixels; they are copied before the local image goes.
std::vector<std::uint32_t> decoded(const Bytes& file)
{
    ColorBuffer image;
    return decoded(file, image);
}

using Pixels = std::vector<std::uint32_t>;

// A file and the pixels it decodes to.
struct DecodeCase {
    const char* name;
    Bytes file;
    // Words are 0xAARRGGBB, so file bytes 1, 2, 3, 4 become 0x04030201.
    Pixels expected;
};

}  // namespace

TEST(TargaReaderTest, DepthsAndLayouts)
{
    // Entry i of this map decodes to blue i, green 255 - i and red i / 2: index 7 gives
    // 0xFF03F807.
    const Bytes map = rampColourMap();
    // In 16 bits each channel has five bits, which move up by three: 31 becomes 31 * 8 = 0xF8 and
    // 1 becomes 8. The top bit is ignored and alpha is set to 0xFF.
    const DecodeCase cases[] = {
        {"32 bits copied", targa(2, 2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8}), {0x04030201, 0x08070605}},
        {"24 bits get opaque alpha", targa(2, 1, 1, 24, {10, 20, 30}), {0xFF1E140A}},
        {"16 bits, all colour bits", targa(2, 1, 1, 16, {0xFF, 0x7F}), {0xFFF8F8F8}},
        {"16 bits, only the top bit", targa(2, 1, 1, 16, {0x00, 0x80}), {0xFF000000}},
        {"16 bits, channels in place",
         targa(2, 3, 1, 16, {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C}),
         {0xFF0000F8, 0xFF00F800, 0xFFF80000}},
        {"16 bits, low bits dropped", targa(2, 1, 1, 16, {0x21, 0x04}), {0xFF080808}},
        {"8 bits colour-mapped, type 1",
         targa(1, 3, 1, 8, map + Bytes{0, 7, 255}),
         {0xFF00FF00, 0xFF03F807, 0xFF7F00FF}},
        {"rows kept in file order", targa(2, 1, 2, 24, {1, 1, 1, 2, 2, 2}), {0xFF010101, 0xFF020202}},
    };
    for (const DecodeCase& c : cases) {
        ColorBuffer image;
        EXPECT_EQ(decoded(c.file, image), c.expected) << c.name;
        // bitsPerPixel keeps the depth from byte 16 of the file, though the decoded pixels take 32
        // bits each.
        EXPECT_EQ(image.bitsPerPixel, c.file[16]) << c.name;
    }
}

TEST(TargaReaderTest, RunLengthPackets)
{
    const Bytes map = rampColourMap();
    // A packet's top bit marks a run and its low seven bits hold the count less one: 0x82 is a run
    // of 3, 0x01 is two literals. A count that goes past the picture is cut at its last pixel.
    const DecodeCase cases[] = {
        {"0x81 repeats one pixel twice", targa(10, 2, 1, 24, {0x81, 9, 8, 7}), {0xFF070809, 0xFF070809}},
        {"0x01 takes two literals", targa(10, 2, 1, 24, {0x01, 1, 2, 3, 4, 5, 6}), {0xFF030201, 0xFF060504}},
        {"packets in sequence",
         targa(10, 4, 1, 32, {0x00, 1, 2, 3, 4, 0x82, 5, 6, 7, 8}),
         {0x04030201, 0x08070605, 0x08070605, 0x08070605}},
        {"16-bit run", targa(10, 3, 1, 16, {0x82, 0xFF, 0x7F}), {0xFFF8F8F8, 0xFFF8F8F8, 0xFFF8F8F8}},
        {"8 bits: any type but 1 is run-length",
         targa(9, 3, 1, 8, map + Bytes{0x81, 2, 0x00, 4}),
         {0xFF01FD02, 0xFF01FD02, 0xFF02FB04}},
        {"type other than 10 reads 24 bits raw", targa(2, 1, 1, 24, {0x81, 9, 8}), {0xFF080981}},
        {"a run past the end stops there", targa(10, 2, 1, 24, {0xFF, 1, 2, 3}), {0xFF030201, 0xFF030201}},
        {"literals past the end stop there", targa(10, 2, 1, 24, {0x7F, 1, 2, 3, 4, 5, 6}), {0xFF030201, 0xFF060504}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(decoded(c.file), c.expected) << c.name;
}

TEST(TargaReaderTest, OverlongPacketsNeverWritePastThePixels)
{
    // Every header byte, repeated or literal, on a picture of three pixels
    // followed by enough data for the largest packet.
    for (int header = 0; header < 256; ++header) {
        Bytes data = {static_cast<unsigned char>(header)};
        // The largest packet is 128 literals of four bytes, so 512 bytes follow and the data
        // cannot run out before the picture is full.
        for (int i = 0; i < 128 * 4; ++i)
            data.push_back(static_cast<unsigned char>(i));
        const Pixels pixels = decoded(targa(10, 3, 1, 32, data));
        ASSERT_EQ(pixels.size(), 3u);
        // 130 is 0x82, the first header whose run is three pixels or longer. The repeated pixel is
        // the bytes 0, 1, 2, 3.
        if (header >= 130) {  // one run covers all three pixels
            EXPECT_EQ(pixels[2], 0x03020100u) << header;
        }
    }
}

TEST(TargaReaderTest, BrokenFilesEndTheProgramWithFatalError)
{
    const Bytes map = rampColourMap();
    struct Case {
        const char* name;
        Bytes file;
    };
    // The short files stop just before the end: 2 x 2 at 24 bits needs 12 bytes and gets 11. The
    // 2049-wide picture has all its bytes, so the limit on its side is what rejects it.
    const Case cases[] = {
        {"empty", {}},
        {"header cut short", Bytes(10, 0)},
        {"pixels cut short", targa(2, 2, 2, 24, Bytes(11, 0))},
        {"run-length data cut short", targa(10, 4, 1, 24, {0x81, 1, 2, 3})},
        {"repeated pixel missing", targa(10, 2, 1, 32, {0x81, 1, 2})},
        {"literal cut short", targa(10, 2, 1, 24, {0x01, 1, 2, 3, 4})},
        {"colour map cut short", targa(1, 1, 1, 8, Bytes(700, 0))},
        {"indices missing", targa(1, 2, 1, 8, map + Bytes{1})},
        {"negative width", targa(2, -2, 1, 24, Bytes(6, 0))},
        {"pixel array too large to allocate", targa(2, 32767, 32767, 32, Bytes(16, 0))},
        {"zero width", targa(2, 0, 4, 24, Bytes(12, 0))},
        {"zero height, run-length", targa(10, 3, 0, 32, {0x82, 1, 2, 3, 4})},
        {"width beyond 2048", targa(2, 2049, 1, 24, Bytes(2049 * 3, 0))},
        {"height beyond 2048", targa(9, 1, 4096, 8, map + Bytes(64, 0xFF))},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that the log holds that case's message alone.
        ScratchDirectory scratch;
        // EXPECT_EXIT runs the decode in a child process and checks that it ends with code 0. The
        // child's log stays on disk for the next line to read.
        EXPECT_EXIT(decoded(c.file), ::testing::ExitedWithCode(0), "") << c.name;
        EXPECT_EQ(readText("DebugLog.txt"), "Fatal error") << c.name;
    }
}

TEST(TargaReaderTest, SidesUpTo2048Decode)
{
    Bytes runs;  // sixteen runs of 128 pixels, the last one different
    for (int i = 0; i < 15; ++i)
        runs = runs + Bytes{0xFF, 1, 1, 1};
    runs = runs + Bytes{0xFF, 9, 8, 7};
    // The same 16 * 128 = 2048 pixels fill one long row or one tall column; in the column each run
    // crosses 127 row ends.
    for (const auto& sides : {std::pair<int, int>{2048, 1}, {1, 2048}}) {
        ColorBuffer image;
        const Pixels pixels = decoded(targa(10, sides.first, sides.second, 24, runs), image);
        EXPECT_EQ(image.width, sides.first);
        EXPECT_EQ(image.height, sides.second);
        // Only the last run has this colour, so finding it shows that decoding reached the end of
        // the picture.
        EXPECT_EQ(pixels.back(), 0xFF070809u);
    }
}

TEST(TargaReaderTest, UnsupportedDepthEndsTheProgram)
{
    ScratchDirectory scratch;
    EXPECT_EXIT(decoded(targa(2, 1, 1, 15, {0, 0})), ::testing::ExitedWithCode(0), "");
    // The log is compared whole, so the depth message must stand alone, without the "Fatal error"
    // of the broken files.
    EXPECT_EQ(readText("DebugLog.txt"), "Bitmap bit depth not supported: 15\n");
}

TEST(TargaReaderTest, EmptyFileLoadedThroughBitmapIsFatal)
{
    ScratchDirectory scratch;
    writeBytes("empty.tga", {});
    // The same fatal end, reached through Bitmap's constructor with a file of no bytes.
    EXPECT_EXIT(Bitmap("empty.tga"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readText("DebugLog.txt"), "Fatal error");
}
