// Screenshots: the next free name, the frame's colours in the PNG, the log line.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "app/Screenshot.h"
#include "devices/HeadlessDisplay.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// The PNG's pixels as 0xRRGGBB words, with its sides.
std::vector<std::uint32_t> readRgb(const std::string& path, int& width, int& height)
{
    // The simplified libpng interface requires a zeroed structure with its version set before the
    // first call.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // A failed read returns an empty vector and leaves width and height as the caller set them.
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // The format must be chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on it:
    // three bytes a pixel here, 18 for a 3 by 2 picture.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return {};
    width = int(image.width);
    height = int(image.height);
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        words.push_back((std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2]);
    return words;
}

// A directory by the name counts as taken as well, so 0000 to 0002 are in use and 0003 follows.
// Once 0000 is removed the gap is filled first, rather than counting on from the highest number.
TEST(Screenshot, TakesTheLowestFreeNumber)
{
    ScratchDirectory scratch;
    EXPECT_EQ("screenshot-0000.png", nextScreenshotName());
    ASSERT_EQ(0, std::system("touch screenshot-0000.png screenshot-0002.png && mkdir screenshot-0001.png"));
    EXPECT_EQ("screenshot-0003.png", nextScreenshotName());
    ASSERT_EQ(0, std::system("rm screenshot-0000.png"));
    EXPECT_EQ("screenshot-0000.png", nextScreenshotName());
}

TEST(Screenshot, WritesTheFrameTopRowFirstWithoutItsAlphaAndKeepsTheLockState)
{
    ScratchDirectory scratch;
    HeadlessDisplay display(3, 2);
    display.lock();
    // The top bytes differ on purpose (00, FF, 80, 12), so an alpha that affected the colours
    // would show in the comparison.
    const std::uint32_t frame[] = {0x00112233, 0xFF445566, 0x80778899, 0x12ABCDEF, 0x00000000, 0xFFFFFFFF};
    for (int i = 0; i < 6; ++i)
        display.pixels()[i] = frame[i];
    display.unlock();

    // The display is unlocked here and locked for the second picture. Both times the writer has to
    // leave the lock as it found it.
    ASSERT_TRUE(writeScreenshot(display, "shot.png"));
    EXPECT_FALSE(display.isLocked());
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb = readRgb("shot.png", width, height);
    EXPECT_EQ(3, width);
    EXPECT_EQ(2, height);
    const std::vector<std::uint32_t> expected = {0x112233, 0x445566, 0x778899, 0xABCDEF, 0x000000, 0xFFFFFF};
    EXPECT_EQ(expected, rgb);

    display.lock();
    ASSERT_TRUE(writeScreenshot(display, "again.png"));
    EXPECT_TRUE(display.isLocked());
    // A file that cannot be created is reported by the return value and not by an exception.
    EXPECT_FALSE(writeScreenshot(display, "no such directory/shot.png"));
}

TEST(Screenshot, TakingOneLogsItsAbsolutePath)
{
    ScratchDirectory scratch;
    // Starts the log inside this test's scratch directory, where the lines are read back.
    debugLog.recreate();
    HeadlessDisplay display(4, 4);
    takeScreenshot(display);
    // The first picture's file exists by now, so this one takes number 0001.
    takeScreenshot(display);
    const std::string log = readText("DebugLog.txt");
    EXPECT_NE(std::string::npos, log.find("Screenshot written: " + scratch.path() + "/screenshot-0000.png\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Screenshot written: " + scratch.path() + "/screenshot-0001.png\n")) << log;
}

}  // namespace
