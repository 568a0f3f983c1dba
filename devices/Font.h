// The bitmap font: a 16-column grid of 16x16 cells holding the characters from 32 on.
#pragma once

#include <cstdint>

#include "resources/Bitmap.h"

class Font : public Bitmap {
public:
    static const int firstCharacter = 32;
    static const int gridColumns = 16;

    // Loads the picture, each side enlarged to a power of two.
    explicit Font(const char* path);

    // The memory-order pixel of the cell's top-left corner, or none when the character has no
    // whole cell inside the picture.
    const std::uint32_t* cell(unsigned char character) const;

    std::int32_t cellSize;
    std::int32_t glyphWidth;
    std::int32_t glyphHeight;
};
