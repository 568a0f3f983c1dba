// The memory-only display.
#include "devices/HeadlessDisplay.h"

#include <algorithm>

HeadlessDisplay::HeadlessDisplay(int width, int height)
    : buffer(static_cast<std::size_t>(width) * height, 0u), surfaceWidth(width), surfaceHeight(height)
{
}

std::uint32_t* HeadlessDisplay::pixels() { return locked ? buffer.data() : nullptr; }
int HeadlessDisplay::width() { return surfaceWidth; }
int HeadlessDisplay::height() { return surfaceHeight; }
int HeadlessDisplay::bitsPerPixel() { return surfaceBits; }
int HeadlessDisplay::pitch() { return surfaceWidth; }
void HeadlessDisplay::lock() { locked = true; }
void HeadlessDisplay::unlock() { locked = false; }

void HeadlessDisplay::initialise(SDL_Window*, bool fullscreenMode, int width, int height,
                                 int bitsPerPixel)
{
    ready = false;
    fullscreen = fullscreenMode;
    surfaceWidth = width;
    surfaceHeight = height;
    surfaceBits = bitsPerPixel;
    buffer.assign(static_cast<std::size_t>(width) * height, 0u);
    ready = true;
}

void HeadlessDisplay::setMode(int width, int height, int bitsPerPixel)
{
    initialise(nullptr, fullscreen, width, height, bitsPerPixel);
}

void HeadlessDisplay::present() { ++presents; }

void HeadlessDisplay::clear(std::uint32_t colour)
{
    std::fill(buffer.begin(), buffer.end(), colour);
}

void HeadlessDisplay::goFullscreen() { fullscreen = true; }
void HeadlessDisplay::goWindowed() { fullscreen = false; }
bool HeadlessDisplay::isFullscreen() { return fullscreen; }
bool HeadlessDisplay::isReady() { return ready; }
void HeadlessDisplay::setReady() { ready = true; }
void HeadlessDisplay::clearReady() { ready = false; }
