// F12's screenshots: the displayed frame as screenshot-NNNN.png in the run directory.
#pragma once

#include <cstdint>
#include <string>

class Display;

// "screenshot-NNNN.png" with the lowest four-digit number that names no file in the current
// directory yet; empty when all 10,000 are taken.
std::string nextScreenshotName();

// Writes 0xAARRGGBB pixels (pitch in pixels) as an 8-bit RGB PNG; false when it cannot.
bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch);

// Writes the display's back buffer (the frame last presented) as an 8-bit RGB PNG. Returns
// false when the file cannot be written; the display's lock state is kept.
bool writeScreenshot(Display& display, const std::string& path);

// Writes the next screenshot and logs its absolute path (or the failure) in DebugLog.txt.
void takeScreenshot(Display& display);
