// Conversions between 32-bit pixels and four-float colours.
#include "resources/Colour.h"

namespace {

// The single-precision value of 1/255.
constexpr float ByteToUnit = 0.003921569f;

std::uint32_t componentToByte(float component)
{
    const float product = component * 255.0f;
    if (!(product < 255.0f))
        return 255;  // also not-a-number
    // Only the top is clamped; a negative product keeps its low byte.
    if (!(product > -2147483648.0f))
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(product)) & 0xFFu;
}

}  // namespace

Colour toColour(std::uint32_t pixel)
{
    return {static_cast<float>(pixel & 0xFFu) * ByteToUnit, static_cast<float>((pixel >> 8) & 0xFFu) * ByteToUnit,
            static_cast<float>((pixel >> 16) & 0xFFu) * ByteToUnit, static_cast<float>(pixel >> 24) * ByteToUnit};
}

std::uint32_t toPixel(const Colour& colour)
{
    return componentToByte(colour.blue) | componentToByte(colour.green) << 8 | componentToByte(colour.red) << 16 |
           componentToByte(colour.alpha) << 24;
}
