// Telling passes that draw nothing from their colour's bound.
#include "raster/EmptyPasses.h"

#include <algorithm>

#include "raster/Rasterizer.h"
#include "raster/VertexColours.h"

void largestCornerColour(const ScreenVertex* corners, int count, float most[4])
{
    most[0] = most[1] = most[2] = most[3] = 0.0f;
    for (int i = 0; i < count; ++i) {
        float bgra[4];
        cornerColour(corners[i], bgra);
        for (int k = 0; k < 4; ++k)
            most[k] = std::max(most[k], bgra[k]);
    }
}

bool changesNothing(int blend, int alphaTest, bool depthWrite, const float most[4])
{
    // The texture's alpha is at most 1: the alpha drawn is at most the colour's.
    const float alpha = most[3] * 255.0f;
    if ((alphaTest == Rasterizer::ALPHA_GT0 && alpha <= 0.0f) ||
        (alphaTest == Rasterizer::ALPHA_GE128 && alpha < 128.0f))
        return true;
    if (depthWrite)
        return false;
    const bool black = most[0] <= 0.0f && most[1] <= 0.0f && most[2] <= 0.0f;
    switch (blend) {
    case Rasterizer::ADD:
        return black;
    case Rasterizer::ALPHA_BLEND:
        return most[3] <= 0.0f;
    case Rasterizer::PREMULTIPLIED:
        return black && most[3] <= 0.0f;
    default:
        return false;
    }
}
