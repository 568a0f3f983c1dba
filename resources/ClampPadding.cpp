// The padded picture and the coordinate map of clampMap stages.
#include "resources/ClampPadding.h"

#include <algorithm>

#include "resources/Bitmap.h"
#include "resources/Material.h"

// Builds the double-size picture for clamped stages and the texture motion that fits it; the two
// belong together, as the motion alone would show only the middle half of an unpadded image.
std::unique_ptr<Bitmap> paddedForClamping(const Bitmap& image)
{
    // The padded picture must stay within the largest side a picture may have.
    Bitmap source(image);
    if (source.width() > maxPictureSide / 2)
        source.resizeWidth(maxPictureSide / 2);
    if (source.height() > maxPictureSide / 2)
        source.resizeHeight(maxPictureSide / 2);
    const int width = source.width();
    const int height = source.height();
    auto padded = std::make_unique<Bitmap>(source.bitsPerPixel(), 2 * width, 2 * height);
    for (int y = 0; y < 2 * height; ++y) {
        // With height 4, rows 0 and 1 copy source row 0, rows 2 to 5 copy rows 0 to 3, and rows 6
        // and 7 copy row 3.
        const int fromRow = std::clamp(y - height / 2, 0, height - 1);
        const std::uint32_t* from = source.pixels() + std::size_t(fromRow) * std::size_t(source.pitch());
        std::uint32_t* to = padded->pixels() + std::size_t(y) * std::size_t(padded->pitch());
        for (int x = 0; x < 2 * width; ++x)
            to[x] = from[std::clamp(x - width / 2, 0, width - 1)];
    }
    return padded;
}

TextureMotionNow intoClampPadding(const TextureMotionNow& motion)
{
    TextureMotionNow into = motion;
    into.moving = true;
    for (int row = 0; row < 2; ++row) {
        float* m = into.matrix + 3 * row;
        m[0] *= 0.5f;
        m[1] *= 0.5f;
        // The offset is halved like the other terms and then shifted, so 0 lands on 0.25 and 1 on
        // 0.75, the edges of the middle image.
        m[2] = m[2] * 0.5f + 0.25f;
    }
    into.turbulenceAmplitude *= 0.5f;
    return into;
}
