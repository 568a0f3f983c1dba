// Texture record layout, mip-chain placement, slot constants and the
// gamma-correct 2 x 2 filter.
#include "resources/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "raster/GammaTables.h"

namespace {

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override { initialiseGammaTables(); }
};

Texture textureOf(int width, int height, std::uint32_t value = 0xFF808080u)
{
    Bitmap bitmap(32, width, height);
    for (int i = 0; i < width * height; ++i)
        bitmap.pixels()[i] = value;
    return Texture(bitmap);
}

struct Level {
    int width, height;
    long offset;  // pixels from the start of the buffer
};

// Reads the record the way the scanline code does: by byte offset.
template <class T>
T fieldAt(const Texture& texture, int offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&texture) + offset, sizeof value);
    return value;
}

void expectSlot(const Texture& t, int slot, const Level& level)
{
    SCOPED_TRACE(::testing::Message() << "slot " << slot);
    int log2Width = 0, log2Height = 0;
    while ((1 << log2Width) < level.width)
        ++log2Width;
    while ((1 << log2Height) < level.height)
        ++log2Height;
    EXPECT_EQ(fieldAt<std::uint32_t*>(t, 24 + 4 * slot), t.pixels() + level.offset);
    EXPECT_EQ(fieldAt<std::int64_t>(t, 88 + 8 * slot), log2Width);
    EXPECT_EQ(fieldAt<std::int64_t>(t, 216 + 8 * slot), log2Height);
    EXPECT_EQ(fieldAt<std::int64_t>(t, 344 + 8 * slot), 16 - log2Width);
    EXPECT_EQ(fieldAt<std::int64_t>(t, 472 + 8 * slot), 16 - log2Height);
}

}  // namespace

TEST_F(TextureTest, RecordLayoutSeenThroughByteOffsets)
{
    Texture t = textureOf(8, 4);
    t.buildMipChain();
    const Texture other = textureOf(2, 2);
    EXPECT_EQ(fieldAt<std::uint32_t*>(t, 856 + 4 * 15), t.slotAveragedPixels[15]);
    // Offset 0 is the reference to the operations, shared by every texture.
    EXPECT_EQ(fieldAt<const void*>(t, 0), fieldAt<const void*>(other, 0));
    EXPECT_EQ(fieldAt<std::int32_t>(t, 4), 8);
    EXPECT_EQ(fieldAt<std::int32_t>(t, 8), 4);
    EXPECT_EQ(fieldAt<std::int32_t>(t, 12), 32);
    EXPECT_EQ(fieldAt<std::int32_t>(t, 16), 8);
    EXPECT_EQ(fieldAt<std::uint32_t*>(t, 20), t.pixels());
    EXPECT_EQ(fieldAt<std::int16_t>(t, 600 + 8 * 15), t.slotUMask[15][0]);
    EXPECT_EQ(fieldAt<std::int16_t>(t, 728 + 8 * 15 + 6), t.slotVMask[15][3]);
}

TEST_F(TextureTest, ChainOfSquare256)
{
    Texture t = textureOf(256, 256);
    t.buildMipChain();
    for (int slot = 0; slot <= 8; ++slot)
        expectSlot(t, slot, {256, 256, 0});
    long offset = 65536;
    for (int slot = 9, side = 128; slot <= 15; ++slot, side /= 2) {
        expectSlot(t, slot, {side, side, offset});
        offset += side * side;
    }
    EXPECT_EQ(offset, 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4);
    // The last level made is 2 x 2 and ends the buffer: it was shrunk to fit.
    EXPECT_EQ(t.slotPixels[15] + 4, t.pixels() + offset);
}

TEST_F(TextureTest, ChainOf256By128)
{
    Texture t = textureOf(256, 128);
    t.buildMipChain();
    for (int slot = 0; slot <= 9; ++slot)
        expectSlot(t, slot, {256, 128, 0});
    long offset = 256 * 128;
    for (int slot = 10, width = 128; slot <= 15; ++slot, width /= 2) {
        expectSlot(t, slot, {width, width / 2, offset});
        offset += width * (width / 2);
    }
    EXPECT_EQ(t.slotPixels[15] + 8, t.pixels() + offset);
}

TEST_F(TextureTest, SmallOrThinTexturesKeepLevelZeroInEverySlot)
{
    const int sides[][2] = {{2, 2}, {1, 1}, {256, 1}, {256, 2}, {1, 64}};
    for (const auto& side : sides) {
        Texture t = textureOf(side[0], side[1]);
        t.buildMipChain();
        for (int slot = 0; slot < Texture::SlotCount; ++slot)
            expectSlot(t, slot, {side[0], side[1], 0});
    }
}

TEST_F(TextureTest, MaskGroupsPerSide)
{
    struct Case {
        int side;
        std::int16_t half;  // 2^(16 - log2 side - 1) as int16
    };
    const Case cases[] = {{64, 512}, {1, -32768}, {2, 16384}, {256, 128}, {32768, 1}};
    for (const Case& c : cases) {
        Texture t = textureOf(c.side == 32768 ? 1 : c.side, c.side == 32768 ? 1 : c.side);
        // No picture is that wide; the slot arithmetic still covers every side the tables
        // can describe, and reads only the sides.
        if (c.side == 32768)
            t.description().width = c.side;
        t.resetMipSlots();
        const std::int16_t u = c.half, minusU = static_cast<std::int16_t>(-c.half);
        EXPECT_EQ(t.slotUMask[3][0], minusU) << c.side;
        EXPECT_EQ(t.slotUMask[3][1], u) << c.side;
        EXPECT_EQ(t.slotUMask[3][2], minusU) << c.side;
        EXPECT_EQ(t.slotUMask[3][3], u) << c.side;
    }
    Texture t = textureOf(64, 1);
    t.resetMipSlots();
    const std::int16_t expected[4] = {-32768, -32768, -32768, -32768};  // a side of 1
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.slotVMask[0][i], expected[i]);
    Texture tall = textureOf(1, 64);
    tall.resetMipSlots();
    const std::int16_t v64[4] = {-512, -512, 512, 512};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tall.slotVMask[0][i], v64[i]);
}

TEST_F(TextureTest, FilterMeansEachByteOfTwoByTwoBlocksInLinearLight)
{
    // The first four 2 x 2 blocks of an 8 x 8 level 0 give level 1's first pixels.
    Texture t = textureOf(8, 8, 0);
    std::uint32_t* p = t.pixels();
    auto set = [&](int x, int y, std::uint32_t v) { p[y * 8 + x] = v; };
    // Block (0, 0) of level 1: black lower row, white upper row -> M(0, 255).
    set(0, 0, 0x00000000);
    set(1, 0, 0x00000000);
    set(0, 1, 0xFFFFFFFF);
    set(1, 1, 0xFFFFFFFF);
    // Block (1, 0): white everywhere.
    for (int x = 2; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            set(x, y, 0xFFFFFFFF);
    // Block (0, 1): per byte, blue white, green split by rows, red black.
    for (int x = 0; x < 2; ++x) {
        set(x, 2, 0x000000FF);
        set(x, 3, 0x0000FFFF);
    }
    t.buildMipChain();
    const std::uint32_t* level1 = t.slotPixels[14];
    EXPECT_EQ(level1, t.pixels() + 64);
    EXPECT_EQ(level1[0], 0xBABABABAu);  // 186 in every byte
    EXPECT_EQ(level1[1], 0xFFFFFFFFu);
    EXPECT_EQ(level1[4], 0x0000BAFFu);
    EXPECT_EQ(level1[5], 0u);
    EXPECT_EQ(level1[4 * 4 - 1], 0u);
    // Level 0 is left as it was.
    EXPECT_EQ(t.pixels()[8 + 1], 0xFFFFFFFFu);
}

TEST_F(TextureTest, LevelsAreBuiltFromThePreviousLevel)
{
    // Rows 0 and 1 white, the rest black: level 1 has one white row, so
    // level 2's first row is the mean of white and black, 186, whereas the
    // same rows of level 0 would give white.
    Texture t = textureOf(8, 8, 0);
    for (int x = 0; x < 16; ++x)
        t.pixels()[x] = 0xFFFFFFFFu;
    t.buildMipChain();
    const std::uint32_t* level1 = t.slotPixels[14];
    const std::uint32_t* level2 = t.slotPixels[15];
    EXPECT_EQ(level2, level1 + 16);
    EXPECT_EQ(level1[0], 0xFFFFFFFFu);
    EXPECT_EQ(level1[4], 0u);
    EXPECT_EQ(level2[0], 0xBABABABAu);
    EXPECT_EQ(level2[1], 0xBABABABAu);
    EXPECT_EQ(level2[2], 0u);
    EXPECT_EQ(level2[3], 0u);
}

namespace {

// One byte of a pixel.
std::uint32_t byteOf(std::uint32_t pixel, int k) { return (pixel >> (8 * k)) & 0xFF; }

// The averaged copy of a level, computed byte by byte as (a + b + 1) / 2.
std::uint32_t averagedTexel(const std::uint32_t* level, int width, int height, int x, int y)
{
    const int right = (x + 1) % width, down = (y + 1) % height;
    std::uint32_t result = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t top = (byteOf(level[y * width + x], k) + byteOf(level[y * width + right], k) + 1) / 2;
        const std::uint32_t bottom =
            (byteOf(level[down * width + x], k) + byteOf(level[down * width + right], k) + 1) / 2;
        result |= ((top + bottom + 1) / 2) << (8 * k);
    }
    return result;
}

}  // namespace

// Checks the averaged and paired copies of the slot's level (width x height).
void expectDerivedLevels(const Texture& t, int slot, int width, int height)
{
    SCOPED_TRACE(::testing::Message() << "slot " << slot);
    const std::uint32_t* level = t.slotPixels[slot];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            EXPECT_EQ(t.slotAveragedPixels[slot][i], averagedTexel(level, width, height, x, y)) << x << ", " << y;
            EXPECT_EQ(t.slotPairedPixels[slot][2 * i], level[i]) << x << ", " << y;
            EXPECT_EQ(t.slotPairedPixels[slot][2 * i + 1], level[y * width + (x + 1) % width]) << x << ", " << y;
        }
}

// Pseudo-random bytes, odd sums everywhere, on an 8 x 4 picture.
Bitmap noiseBitmap()
{
    Bitmap bitmap(32, 8, 4);
    std::uint32_t state = 7;
    for (int i = 0; i < 32; ++i) {
        state = state * 1664525u + 1013904223u;
        bitmap.pixels()[i] = state ^ (state >> 13);
    }
    return bitmap;
}

TEST_F(TextureTest, DerivedLevelsReadNeighboursWrappingRound)
{
    // Level 0 (slots 0 .. 14) and the 4 x 2 level (slot 15), edges included.
    const Bitmap bitmap = noiseBitmap();
    Texture t(bitmap);
    expectDerivedLevels(t, 15, 8, 4);  // before the chain: level 0 in every slot
    t.buildMipChain();
    expectDerivedLevels(t, 0, 8, 4);
    expectDerivedLevels(t, 14, 8, 4);
    expectDerivedLevels(t, 15, 4, 2);
}

TEST_F(TextureTest, AdoptingWithTheChainGivesWhatAdoptingAndThenBuildingItGives)
{
    Bitmap bitmap = noiseBitmap(), same = noiseBitmap();
    Texture built;
    built.adopt(same);
    built.buildMipChain();
    Texture t;
    t.adoptWithMipChain(bitmap);
    EXPECT_EQ(bitmap.width(), 1);
    ASSERT_EQ(t.width(), 8);
    ASSERT_EQ(t.height(), 4);
    EXPECT_EQ(std::memcmp(t.pixels(), built.pixels(), (32 + 8) * sizeof(std::uint32_t)), 0) << "the two levels";
    for (int slot = 0; slot < Texture::SlotCount; ++slot)
        EXPECT_EQ(t.slotPixels[slot] - t.pixels(), built.slotPixels[slot] - built.pixels()) << "slot " << slot;
    expectDerivedLevels(t, 0, 8, 4);
    expectDerivedLevels(t, 14, 8, 4);
    expectDerivedLevels(t, 15, 4, 2);
}

TEST_F(TextureTest, TakingOverMovesTheDerivedLevelsAlong)
{
    Texture built = textureOf(4, 4, 0xFF00FF00u);
    built.pixels()[5] = 0x01020304u;
    built.buildMipChain();
    const std::uint32_t* averaged = built.slotAveragedPixels[0];
    Texture t;
    t.takeOver(built);
    EXPECT_EQ(t.slotAveragedPixels[0], averaged);
    EXPECT_EQ(t.slotAveragedPixels[0][5], averagedTexel(t.pixels(), 4, 4, 1, 1));
    EXPECT_EQ(t.slotPairedPixels[0][2 * 5 + 1], t.pixels()[6]);
    // The one left behind describes its own 1 x 1 picture.
    EXPECT_EQ(built.slotAveragedPixels[0][0], built.pixels()[0]);
    EXPECT_EQ(built.slotPairedPixels[0][1], built.pixels()[0]);
}
