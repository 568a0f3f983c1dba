// The text overlay: glyph placement, the drawn columns and rows, clipping at every edge, the blend.
#include <gtest/gtest.h>

#include "devices/Font.h"
#include "devices/HeadlessDisplay.h"
#include "devices/TextOverlay.h"
#include "tests/devices/FontFixture.h"

namespace {

// The tests clear the display to this colour and take a pixel that still has it as untouched. It
// is not black, so a glyph copied over the screen instead of blended with it gives a different
// result.
const std::uint32_t background = 0xFF204060;

// The font file is written after the overlay has been constructed, which works because the overlay
// loads its font only when it prints.
class TextOverlayPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFixtureFont("Courier New.tga", 2);
        display.clear(background);
    }

    ScratchDirectory scratch;
    HeadlessDisplay display{64, 32};
    // Declared after display, whose address it takes, so it is constructed later and destroyed
    // earlier.
    TextOverlay overlay{&display};
};

struct Expectation {
    int x, y;
    char character;  // 0: the pixel keeps the background
    int row, column;
};

// Expected colours go through screenBlend itself, which has its own test below, so these cases
// check placement only. The cast keeps characters above 127 from becoming negative.
void expectPixels(const HeadlessDisplay& display, std::initializer_list<Expectation> cases)
{
    for (const Expectation& e : cases) {
        std::uint32_t expected = e.character
                                     ? screenBlend(fixtureGlyphPixel((unsigned char)e.character, e.row, e.column),
                                                   background)
                                     : background;
        EXPECT_EQ(expected, display.pixelAt(e.x, e.y)) << "pixel (" << e.x << ", " << e.y << ")";
    }
}

// Each byte is blended by itself. For 0x80 on 0x80 that is 128 + 127 * 128 / 255 = 191.7, cut to
// 191 or 0xBF.
TEST(ScreenBlend, BlackKeepsTheScreenWhiteMakesItWhite)
{
    struct Case {
        std::uint32_t glyph, screen, result;
    } cases[] = {
        {0x00000000, 0x12345678, 0x12345678},
        {0xFFFFFFFF, 0x12345678, 0xFFFFFFFF},
        {0x80808080, 0x80808080, 0xBFBFBFBF},
        {0x00FF0000, 0x000000FF, 0x00FF00FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, screenBlend(c.glyph, c.screen)) << std::hex << c.glyph << " on " << c.screen;
}

// Glyph columns 3 to 12 land at the same offset from the pen, which then advances by 10. The three
// characters thus fill x = 3 to 12, 13 to 22 and 23 to 32, leaving 2, 33 and row 16 untouched.
TEST_F(TextOverlayPrint, FrameRateTextUsesColumnsThreeToTwelveOfEachCell)
{
    overlay.print(0, 0, "%.1f", 0.0);
    expectPixels(display, {
                              {3, 0, '0', 0, 3},
                              {12, 15, '0', 15, 12},
                              {13, 0, '.', 0, 3},
                              {22, 7, '.', 7, 12},
                              {23, 0, '0', 0, 3},
                              {32, 15, '0', 15, 12},
                              {2, 0, 0, 0, 0},
                              {33, 0, 0, 0, 0},
                              {5, 16, 0, 0, 0},
                          });
    EXPECT_TRUE(display.isLocked());
}

// Starting at (-5, -3), screen pixel (0, 0) shows row 3, column 5 of the glyph, and its last pixel
// (12, 15) falls on (7, 12).
TEST_F(TextOverlayPrint, TextLeftOfAndAboveTheScreenIsCutAtZero)
{
    overlay.print(-5, -3, "0");
    expectPixels(display, {{0, 0, '0', 3, 5}, {7, 12, '0', 15, 12}, {8, 0, 0, 0, 0}, {0, 13, 0, 0, 0}});
}

// The first glyph starts at 58 + 3 = 61 and is cut after column 5 at x = 63. The second would
// start at 71, wholly outside the 64 columns.
TEST_F(TextOverlayPrint, TextPastTheRightAndBottomEdgesStopsThere)
{
    overlay.print(58, 20, "00");
    expectPixels(display, {
                              {61, 20, '0', 0, 3},
                              {63, 31, '0', 11, 5},
                              // Nothing wraps into the next row's first pixels.
                              {0, 21, 0, 0, 0},
                              {0, 31, 0, 0, 0},
                          });
}

// Two characters without a picture still move the pen by 20, so the question mark begins at 23.
TEST_F(TextOverlayPrint, CharactersWithoutAGlyphDrawNothingButAdvance)
{
    // Tab is below the font's first character; '@' lies beyond the picture's two grid rows.
    overlay.print(0, 0, "\t@?");
    expectPixels(display, {{3, 0, 0, 0, 0}, {13, 0, 0, 0, 0}, {23, 0, '?', 0, 3}});
}

// With no character to draw, print still loads the font and leaves the display locked, and no
// pixel changes.
TEST_F(TextOverlayPrint, EmptyTextLoadsTheFontAndLocks)
{
    overlay.print(0, 0, "%s", "");
    ASSERT_NE(nullptr, overlay.font());
    EXPECT_EQ(256, overlay.font()->width());
    EXPECT_TRUE(display.isLocked());
    for (std::uint32_t pixel : display.memory())
        ASSERT_EQ(background, pixel);
}

// No font is written here, so print has to return without drawing.
TEST(TextOverlayWithoutFont, MissingFontFileDrawsNothing)
{
    ScratchDirectory scratch;
    HeadlessDisplay display(32, 16);
    display.clear(background);
    TextOverlay overlay(&display);
    overlay.print(0, 0, "12.5");
    for (std::uint32_t pixel : display.memory())
        ASSERT_EQ(background, pixel);
}

}  // namespace
