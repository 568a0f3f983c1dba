// The memory-only display: lock state, pixels and clearing.
#include <gtest/gtest.h>

#include "devices/HeadlessDisplay.h"

namespace {

// Drives a small display through locking, clearing, presenting and mode changes, reading the
// results back through its accessors. pixels() gives a pointer only between lock and unlock, while
// pixelAt() and memory() show the same buffer in either state.
TEST(HeadlessDisplay, PixelsAreReachableOnlyWhileLocked)
{
    HeadlessDisplay display(8, 4);
    EXPECT_EQ(display.width(), 8);
    EXPECT_EQ(display.height(), 4);
    EXPECT_EQ(display.pitch(), 8);
    EXPECT_EQ(display.bitsPerPixel(), 32);
    EXPECT_EQ(display.pixels(), nullptr);
    display.lock();
    // Locks do not nest: after this second lock a single unlock already takes the pointer away.
    display.lock();
    ASSERT_NE(display.pixels(), nullptr);
    // The pitch counts pixels, not bytes: row 2, column 5 is entry 2 * 8 + 5 = 21.
    display.pixels()[2 * display.pitch() + 5] = 0x12345678u;
    EXPECT_EQ(display.pixelAt(5, 2), 0x12345678u);
    display.unlock();
    EXPECT_EQ(display.pixels(), nullptr);
    display.unlock();
    EXPECT_FALSE(display.isLocked());
}

TEST(HeadlessDisplay, ClearAndPresentKeepTheLockState)
{
    HeadlessDisplay display(3, 2);
    for (bool locked : {false, true}) {
        if (locked)
            display.lock();
        display.clear(0xFF00FF00u);
        EXPECT_EQ(display.isLocked(), locked);
        display.present();
        EXPECT_EQ(display.isLocked(), locked);
        for (std::uint32_t pixel : display.memory())
            EXPECT_EQ(pixel, 0xFF00FF00u);
    }
    // One present in each of the two passes, unlocked and locked.
    EXPECT_EQ(display.presentCount(), 2);
}

TEST(HeadlessDisplay, SetModeResizesTheBuffer)
{
    HeadlessDisplay display(3, 2);
    display.setMode(16, 9, 32);
    EXPECT_EQ(display.width(), 16);
    EXPECT_EQ(display.height(), 9);
    EXPECT_EQ(display.memory().size(), 16u * 9u);
    EXPECT_TRUE(display.isReady());
    display.goFullscreen();
    EXPECT_TRUE(display.isFullscreen());
    display.goWindowed();
    EXPECT_FALSE(display.isFullscreen());
}

}  // namespace
