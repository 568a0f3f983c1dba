// The bitmap font.
#include "devices/Font.h"

Font::Font(const char* path) : cellSize(16), glyphWidth(10), glyphHeight(16) { loadPowerOfTwo(path); }

const std::uint32_t* Font::cell(unsigned char character) const
{
    if (character < firstCharacter || !pixels())
        return nullptr;
    int index = character - firstCharacter;
    int row = index / gridColumns;
    int column = index % gridColumns;
    // Rows of a cell are read cellSize apart vertically and glyph columns within cellSize.
    if ((column + 1) * cellSize > width() || (row + 1) * cellSize > height())
        return nullptr;
    return pixels() + row * cellSize * width() + column * cellSize;
}
