// Writes the overlay font: a 16-column grid of 16x16 cells (characters 32 to 255) rendered from a
// TrueType monospace font, white glyphs on black, as a 32-bit Targa file.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int cellSize = 16;
const int columns = 16;
const int firstCharacter = 32;
const int lastCharacter = 255;
const int pictureWidth = cellSize * columns;  // 256
const int pictureHeight = 256;                // a power of two, so loading does not resample it
const int pixelSize = 15;
const int baselineRow = 12;

struct Picture {
    std::vector<std::uint8_t> coverage = std::vector<std::uint8_t>(pictureWidth * pictureHeight, 0);

    void plot(int x, int y, std::uint8_t value)
    {
        if (x >= 0 && x < pictureWidth && y >= 0 && y < pictureHeight && value > coverage[y * pictureWidth + x])
            coverage[y * pictureWidth + x] = value;
    }
};

// Draws the glyph into its cell, clipped to the cell, centred on the cell's middle column.
void drawGlyph(FT_Face face, int character, Picture& picture)
{
    if (FT_Load_Char(face, FT_ULong(character), FT_LOAD_RENDER))
        return;
    const FT_GlyphSlot slot = face->glyph;
    const int index = character - firstCharacter;
    const int cellX = (index % columns) * cellSize;
    const int cellY = (index / columns) * cellSize;
    const int advance = int(slot->advance.x >> 6);
    const int penX = (cellSize - advance) / 2;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
            int x = penX + slot->bitmap_left + int(column);
            int y = baselineRow - slot->bitmap_top + int(row);
            if (x < 0 || x >= cellSize || y < 0 || y >= cellSize)
                continue;
            picture.plot(cellX + x, cellY + y, bitmap.buffer[row * bitmap.pitch + column]);
        }
    }
}

void putLittle16(std::vector<std::uint8_t>& out, int value)
{
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t((value >> 8) & 0xFF));
}

// The program keeps Targa rows in file order and draws memory row k of a cell at screen row
// y + k, so the top row of the grid is written first.
bool writeTarga(const char* path, const Picture& picture)
{
    std::vector<std::uint8_t> out;
    const std::uint8_t header[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), header, header + sizeof header);
    putLittle16(out, pictureWidth);
    putLittle16(out, pictureHeight);
    out.push_back(32);
    out.push_back(0x28);  // 8 alpha bits, top-left origin: viewers show it upright too
    for (std::uint8_t c : picture.coverage) {
        out.push_back(c);
        out.push_back(c);
        out.push_back(c);
        out.push_back(c);
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: font-gen FONT.ttf OUTPUT.tga\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        std::fprintf(stderr, "font-gen: cannot open font %s\n", argv[1]);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    Picture picture;
    for (int character = firstCharacter; character <= lastCharacter; ++character)
        if (character < 127 || character >= 160)
            drawGlyph(face, character, picture);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!writeTarga(argv[2], picture)) {
        std::fprintf(stderr, "font-gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
