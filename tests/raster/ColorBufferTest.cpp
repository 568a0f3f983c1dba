// Colour-buffer records: construction, release and the replicating fill.
#include "raster/ColorBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/resources/ScratchDirectory.h"

namespace {

// Checks how colour buffers are made, filled and released. For fill, GuardedBuffer swaps a
// buffer's pixels for a block with guard bytes behind it, so that the test can compare each filled
// byte with a pattern and then see that nothing past the end was touched. The other tests use
// plain buffers and cover the default record, fresh allocation, repeated release and the two ways
// of failing: process exit for an unsupported depth, an exception for impossible sizes.
constexpr unsigned char Guard = 0xA5;
constexpr std::size_t GuardBytes = 16;

// A buffer whose pixels are followed by guard bytes, to see that fill stops
// exactly at pitch x height x bytes per pixel.
struct GuardedBuffer {
    ColorBuffer buffer;
    std::size_t bytes;

    GuardedBuffer(int width, int height, int bitsPerPixel, int pitch)
    {
        // The pitch counts pixels, not bytes: 5 by 3 at 8 bits with pitch 7 takes 7 * 3 * 1 = 21
        // bytes.
        bytes = static_cast<std::size_t>(pitch) * height * (bitsPerPixel / 8);
        // A default buffer already owns a pixel, which would leak if the pointer were simply
        // replaced.
        releasePixels(buffer);
        buffer.pixels = std::malloc(bytes + GuardBytes);
        std::memset(buffer.pixels, 0, bytes);
        std::memset(static_cast<unsigned char*>(buffer.pixels) + bytes, Guard, GuardBytes);
        buffer.width = width;
        buffer.height = height;
        buffer.bitsPerPixel = bitsPerPixel;
        buffer.pitch = pitch;
    }
    const unsigned char* byte() const { return static_cast<const unsigned char*>(buffer.pixels); }
    bool guardIntact() const
    {
        for (std::size_t i = 0; i < GuardBytes; ++i)
            if (byte()[bytes + i] != Guard)
                return false;
        return true;
    }
};

}  // namespace

TEST(ColorBufferTest, DefaultRecordIsOneMagentaWord)
{
    const ColorBuffer buffer;
    EXPECT_EQ(buffer.width, 1);
    EXPECT_EQ(buffer.height, 1);
    EXPECT_EQ(buffer.bitsPerPixel, 32);
    EXPECT_EQ(buffer.pitch, 1);
    ASSERT_NE(buffer.pixels, nullptr);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(buffer.pixels), 0xFFFF00FFu);
}

TEST(ColorBufferTest, FillReplicatesByDepthAndStopsAtTheEnd)
{
    struct Case {
        int width, height, bits, pitch;
        std::uint32_t value;
        // Bytes in memory order, lowest first. Bits above the depth are dropped, so 0x1234 at 8
        // bits leaves 0x34.
        std::vector<unsigned char> pattern;  // repeated over the whole buffer
    };
    const Case cases[] = {
        {640, 480, 16, 640, 0xFFFF, {0xFF}},
        {3, 1, 8, 3, 0x7F, {0x7F}},
        {5, 3, 8, 7, 0x1234, {0x34}},
        {4, 2, 16, 5, 0xABCD, {0xCD, 0xAB}},
        {3, 3, 16, 3, 0x12345678, {0x78, 0x56}},
        {4, 4, 32, 4, 0xFFFF00FF, {0xFF, 0x00, 0xFF, 0xFF}},
        // 24 bits: the three low bytes in every pixel, including a last
        // pixel that ends inside a word
        {4, 1, 24, 4, 0x11223344, {0x44, 0x33, 0x22}},
        {5, 1, 24, 5, 0xABCDEF, {0xEF, 0xCD, 0xAB}},
        {3, 3, 24, 3, 0x010203, {0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "x" << c.bits << " pitch " << c.pitch);
        GuardedBuffer guarded(c.width, c.height, c.bits, c.pitch);
        fill(guarded.buffer, c.value);
        EXPECT_EQ(guarded.bytes, static_cast<std::size_t>(c.pitch * c.height * (c.bits / 8)));
        // One flag for the whole buffer, so that a wrong fill of the 614400 bytes of the first
        // case reports once and not per byte.
        bool all = true;
        // The pattern runs on across row ends because the columns between width and pitch are
        // filled too.
        for (std::size_t i = 0; i < guarded.bytes; ++i)
            all = all && guarded.byte()[i] == c.pattern[i % c.pattern.size()];
        EXPECT_TRUE(all);
        EXPECT_TRUE(guarded.guardIntact());
    }
}

TEST(ColorBufferTest, FillOfUnsupportedDepthLogsAndExits)
{
    ScratchDirectory scratch;
    ColorBuffer buffer;
    buffer.bitsPerPixel = 12;
    // fill ends the process, so it runs in a child; the log is a file, which the parent can still
    // read afterwards.
    EXPECT_EXIT(fill(buffer, 0), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readText("DebugLog.txt"), "ColorBuffer bit depth not supported.");
}

TEST(ColorBufferTest, AllocateGivesFreshRectangleWithPitchWidth)
{
    ColorBuffer depth;
    allocatePixels(depth, 640, 480, 16);
    EXPECT_EQ(depth.width, 640);
    EXPECT_EQ(depth.height, 480);
    EXPECT_EQ(depth.bitsPerPixel, 16);
    EXPECT_EQ(depth.pitch, 640);
    ASSERT_NE(depth.pixels, nullptr);
    fill(depth, 0xFFFF);
    // The last pixel, index 307199, shows that the block reaches the full 640 by 480.
    EXPECT_EQ(static_cast<const std::uint16_t*>(depth.pixels)[640 * 480 - 1], 0xFFFF);
}

TEST(ColorBufferTest, ReleaseIsSafeToRepeat)
{
    ColorBuffer buffer(4, 4, 32);
    releasePixels(buffer);
    EXPECT_EQ(buffer.pixels, nullptr);
    // The first release left the pointer null, and releasing in that state must change nothing.
    releasePixels(buffer);
    EXPECT_EQ(buffer.pixels, nullptr);
}

TEST(ColorBufferTest, ImpossibleSizesThrowZero)
{
    // Only the thrown type, int, is checked here, not its value.
    EXPECT_THROW(ColorBuffer(-1, 4, 32), int);
    // 65536 * 65536 is 2 to the 32nd pixels, a product that would wrap to 0 in 32 bits.
    EXPECT_THROW(ColorBuffer(65536, 65536, 32), int);
}
