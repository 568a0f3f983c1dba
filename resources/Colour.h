// Four-float colour, component i belonging to byte i of a pixel (blue, green,
// red, alpha), normally 0 to 1.
#pragma once

#include <cstdint>

struct Colour {
    float blue, green, red, alpha;
};

static_assert(sizeof(Colour) == 16, "Colour is four packed floats");

// Each byte times the single-precision 1/255.
Colour toColour(std::uint32_t pixel);
// Each component times 255, clamped above at 255 (NaN too), truncated.
std::uint32_t toPixel(const Colour& colour);
