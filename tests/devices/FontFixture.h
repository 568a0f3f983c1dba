// Test helper: writes a small font picture whose every glyph pixel encodes its character, row
// and column, so a test can tell exactly which font pixel reached a screen pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/resources/ScratchDirectory.h"

inline std::uint32_t fixtureGlyphPixel(unsigned char character, int row, int column)
{
    return 0xFF000000u | (std::uint32_t(character) << 16) | (std::uint32_t(row) << 8) | std::uint32_t(column * 8);
}

// A 256-wide, gridRows * 16 high 32-bit Targa, rows in memory order (the reader keeps them).
inline void writeFixtureFont(const std::string& name, int gridRows)
{
    const int width = 256;
    const int height = gridRows * 16;
    std::vector<unsigned char> bytes = {0,
                                        0,
                                        2,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        (unsigned char)(width & 0xFF),
                                        (unsigned char)(width >> 8),
                                        (unsigned char)(height & 0xFF),
                                        (unsigned char)(height >> 8),
                                        32,
                                        8};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char character = (unsigned char)(32 + (y / 16) * 16 + x / 16);
            std::uint32_t pixel = fixtureGlyphPixel(character, y % 16, x % 16);
            for (int b = 0; b < 4; ++b)
                bytes.push_back((unsigned char)(pixel >> (8 * b)));
        }
    }
    writeBytes(name, bytes);
}
