// clampMap by padding: repeating coordinates mapped into the padded picture read what clamped
// coordinates read in the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "resources/Bitmap.h"
#include "resources/ClampPadding.h"
#include "resources/Material.h"
#include "resources/ShaderDefinition.h"
#include "scene/ShaderAnimation.h"

namespace {

// Every texel different: 0xAARRGGBB with the column in blue and the row in green.
Bitmap numberedImage(int width, int height)
{
    // The texels are distinct as long as neither side exceeds 256; beyond that the column number
    // would run into the bits of the row.
    Bitmap image(32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels()[y * image.pitch() + x] = 0xFF000000u | std::uint32_t(y) << 8 | std::uint32_t(x);
    return image;
}

std::uint32_t repeatingTexel(const Bitmap& picture, float u, float v)
{
    // The remainder of a negative number is negative in C++, hence the second step: on a side of
    // 16, texel -1 gives -1, then 15.
    auto wrap = [](float c, int side) {
        int i = int(std::floor(c * float(side)));
        return ((i % side) + side) % side;
    };
    return picture.pixels()[wrap(v, picture.height()) * picture.pitch() + wrap(u, picture.width())];
}

std::uint32_t clampingTexel(const Bitmap& picture, float u, float v)
{
    // Texels past an edge read the edge itself: on a side of 8, a coordinate of 1.2 gives texel 9,
    // held at 7.
    auto clamp = [](float c, int side) { return std::clamp(int(std::floor(c * float(side))), 0, side - 1); };
    return picture.pixels()[clamp(v, picture.height()) * picture.pitch() + clamp(u, picture.width())];
}

TEST(ClampPaddingTest, MappedCoordinatesReadThePaddedPictureAsClampedOnesReadTheImage)
{
    const Bitmap image = numberedImage(8, 4);
    const std::unique_ptr<Bitmap> padded = paddedForClamping(image);
    ASSERT_EQ(padded->width(), 16);
    ASSERT_EQ(padded->height(), 8);
    // Even a stage at rest gets a matrix that has to be applied, so it must report itself as
    // moving.
    const TextureMotionNow map = intoClampPadding(TextureMotionNow{});
    ASSERT_TRUE(map.moving);
    const float* m = map.matrix;
    // Texel centres from half an image before the first edge to half an image past the last.
    for (float u = -0.5f + 1 / 32.0f; u < 1.5f; u += 1 / 16.0f)
        for (float v = -0.5f + 1 / 16.0f; v < 1.5f; v += 1 / 8.0f) {
            // For the first u, -0.46875, the matrix gives 0.5 * u + 0.25 = 0.015625, which is
            // column 0 of the 16 padded ones. Clamping the same u in the image also gives column
            // 0.
            const float pu = m[0] * u + m[1] * v + m[2];
            const float pv = m[3] * u + m[4] * v + m[5];
            ASSERT_EQ(repeatingTexel(*padded, pu, pv), clampingTexel(image, u, v)) << "at " << u << ", " << v;
        }
}

TEST(ClampPaddingTest, TheMapFollowsTheStagesOwnMotion)
{
    TextureMotionNow scrolled;
    scrolled.moving = true;
    scrolled.matrix[2] = 0.3f;  // u + 0.3
    scrolled.matrix[4] = -1;    // 1 - v
    scrolled.matrix[5] = 1;
    scrolled.turbulenceAmplitude = 0.2f;
    const TextureMotionNow into = intoClampPadding(scrolled);
    // The padding map, half the coordinate plus 0.25, is applied after the stage's own motion: 0.5
    // * (u + 0.3) + 0.25 has the offset 0.4, and 0.5 * (1 - v) + 0.25 is 0.75 - 0.5 * v. The
    // turbulence amplitude is halved along with the coordinates.
    const float expected[6] = {0.5f, 0, 0.4f, 0, -0.5f, 0.75f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(into.matrix[i], expected[i]) << "entry " << i;
    EXPECT_FLOAT_EQ(into.turbulenceAmplitude, 0.1f);
}

TEST(ClampPaddingTest, OnlyClampMapStagesAreMappedIntoThePadding)
{
    ShaderStage stage;
    stage.images = {"textures/a/glow.tga"};
    EXPECT_FALSE(textureMotionAt(stage, 1.0).moving);
    stage.clamp = true;
    const TextureMotionNow still = textureMotionAt(stage, 1.0);
    EXPECT_TRUE(still.moving);
    EXPECT_FLOAT_EQ(still.matrix[0], 0.5f);
    EXPECT_FLOAT_EQ(still.matrix[5], 0.25f);
}

TEST(ClampPaddingTest, AnImageOfTheLargestSideIsHalvedFirst)
{
    // Only the side that is too long is halved. The width is halved and doubled back to the limit,
    // while the 2 rows are kept and doubled to 4.
    const std::unique_ptr<Bitmap> padded = paddedForClamping(numberedImage(maxPictureSide, 2));
    EXPECT_EQ(padded->width(), maxPictureSide);
    EXPECT_EQ(padded->height(), 4);
}

}  // namespace
