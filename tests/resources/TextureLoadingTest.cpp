// Textures made from picture files through the model: whatever the file announces, the
// slot tables describe only pixels of the texture's own buffer.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/GammaTables.h"
#include "resources/Model.h"
#include "tests/resources/ImageFixtures.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

struct PlainModel : Model {
    void load(const char*) override {}
};

// Reads every texel each slot describes, as a scanline routine may; under AddressSanitizer a
// slot reaching outside the buffer is reported here.
std::uint32_t sumOfDescribedTexels(const Texture& texture)
{
    std::uint32_t sum = 0;
    for (int slot = 0; slot < Texture::SlotCount; ++slot) {
        const std::int64_t texels = (std::int64_t{1} << texture.slotLog2Width[slot]) << texture.slotLog2Height[slot];
        for (std::int64_t i = 0; i < texels; ++i)
            sum += texture.slotPixels[slot][i];
    }
    return sum;
}

class TextureLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { initialiseGammaTables(); }

    ScratchDirectory scratch;
    PlainModel model;
};

TEST_F(TextureLoadingTest, PicturesWithSidesBeyond2048BecomeTheTransparentPixel)
{
    const Bytes small = encodeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 90));
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{2049, 8}, Case{32767, 4096}, Case{16384, 32768}}) {
        writeBytes("huge.jpg", withFrameSize(small, c.width, c.height));
        const Texture& texture = *model.addTexture("huge.jpg")->texture;
        EXPECT_EQ(texture.width(), 1) << c.width << " x " << c.height;
        EXPECT_EQ(texture.height(), 1) << c.width << " x " << c.height;
        EXPECT_EQ(sumOfDescribedTexels(texture), 0u) << c.width << " x " << c.height;
    }
}

TEST_F(TextureLoadingTest, ATargaWithAZeroSideIsABrokenFile)
{
    writeBytes("flat.tga", targa(2, 0, 16, 32, {}));
    EXPECT_EXIT(model.addTexture("flat.tga"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readText("DebugLog.txt"), "Fatal error");
}

TEST_F(TextureLoadingTest, TheLargestPictureKeepsItsSidesAndItsChain)
{
    Bytes rows;
    for (int i = 0; i < 16; ++i)
        rows = rows + Bytes{0xFF, 1, 0, 0};  // 2048 pixels of blue 1
    writeBytes("wide.tga", targa(10, 2048, 1, 24, rows));
    const Texture& texture = *model.addTexture("wide.tga")->texture;
    EXPECT_EQ(texture.width(), 2048);
    EXPECT_EQ(texture.height(), 1);
    // A side of 1: every slot describes level 0, 2048 texels of 0xFF000001.
    EXPECT_EQ(sumOfDescribedTexels(texture), 16u * 2048u * 0xFF000001u);
}

}  // namespace
