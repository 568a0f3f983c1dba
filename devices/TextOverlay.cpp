// Text drawn into the back buffer with the bitmap font and the screen blend.
#include "devices/TextOverlay.h"

#include <cstdarg>
#include <cstdio>

#include "devices/Display.h"
#include "devices/Font.h"
#include "resources/Colour.h"

unsigned int screenBlend(unsigned int glyph, unsigned int screen)
{
    Colour g = toColour(glyph);
    Colour s = toColour(screen);
    Colour out = {
        g.blue + s.blue * (1 - g.blue),
        g.green + s.green * (1 - g.green),
        g.red + s.red * (1 - g.red),
        g.alpha + s.alpha * (1 - g.alpha),
    };
    return toPixel(out);
}

TextOverlay::TextOverlay(Display* display) : display(display), loadedFont(nullptr) {}

void TextOverlay::loadFont()
{
    if (!loadedFont)
        loadedFont = new Font("Courier New.tga");
}

void TextOverlay::print(int x, int y, const char* format, ...)
{
    loadFont();

    char text[256];
    va_list arguments;
    va_start(arguments, format);
    // Text past 255 characters is cut off but still terminated, which the drawing loop relies on
    // to stop.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);

    // The lock must come before drawCharacter, which draws nothing when the display has no pixels
    // to give.
    display->lock();
    for (int i = 0; text[i]; ++i)
        drawCharacter(x + i * loadedFont->glyphWidth, y, static_cast<unsigned char>(text[i]));
}

void TextOverlay::drawCharacter(int x, int y, unsigned char character)
{
    const std::uint32_t* cell = loadedFont->cell(character);
    std::uint32_t* screen = display->pixels();
    if (!cell || !screen)
        return;
    const int cellSize = loadedFont->cellSize;
    const int glyphWidth = loadedFont->glyphWidth;
    const int rows = (loadedFont->glyphHeight + cellSize) / 2;
    // The glyph sits centred in its cell: a 32-pixel cell with a 16-pixel glyph gives columns 8 to
    // 23, leaving out the side margins.
    const int firstColumn = (cellSize - glyphWidth) / 2;
    const int endColumn = (cellSize + glyphWidth) / 2;
    const int fontWidth = loadedFont->width();
    const int screenWidth = display->width();
    const int screenHeight = display->height();
    const int pitch = display->pitch();

    for (int k = 0; k < rows; ++k) {
        int sy = y + k;
        if (sy < 0)
            continue;
        // Later rows lie further down still, so the rest of the glyph is off the screen too.
        if (sy >= screenHeight)
            return;
        const std::uint32_t* source = cell + k * fontWidth;
        std::uint32_t* destination = screen + sy * pitch;
        for (int j = firstColumn; j < endColumn; ++j) {
            int sx = x + j;
            if (sx < 0)
                continue;
            if (sx >= screenWidth)
                break;
            destination[sx] = screenBlend(source[j], destination[sx]);
        }
    }
}
