// Short printf-formatted text drawn straight into the display's back buffer.
#pragma once

class Display;
class Font;

class TextOverlay {
public:
    explicit TextOverlay(Display* display);

    // Draws the text with its first cell's top-left corner at (x, y); the font is loaded on
    // first use. Leaves the display locked.
    void print(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // Loads the font now rather than on first use.
    void loadFont();

    Font* font() const { return loadedFont; }

private:
    void drawCharacter(int x, int y, unsigned char character);

    Display* display;
    Font* loadedFont;
};

// The screen blend of a glyph pixel onto a screen pixel: g + s * (1 - g) per byte.
unsigned int screenBlend(unsigned int glyph, unsigned int screen);
