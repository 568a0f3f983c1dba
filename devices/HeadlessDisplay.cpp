// The memory-only display.
#include "devices/HeadlessDisplay.h"

#include <algorithm>

HeadlessDisplay::HeadlessDisplay(int width, int height) : SurfaceDisplay(false, true)
{
    initialise(nullptr, false, width, height, 32);
}

void HeadlessDisplay::lock()
{
    surface.pixels = buffer.data();
    locked = true;
}

void HeadlessDisplay::unlock()
{
    surface.pixels = nullptr;
    locked = false;
}

void HeadlessDisplay::initialise(SDL_Window*, bool fullscreenMode, int width, int height, int bitsPerPixel)
{
    ready = false;
    fullscreen = fullscreenMode;
    // The record describes the buffer whether locked or not; it points into the buffer only while
    // locked, and holds its own default word only before the first initialise.
    if (locked)
        surface.pixels = nullptr;
    releasePixels(surface);
    buffer.assign(static_cast<std::size_t>(width) * height, 0u);
    surface.width = width;
    surface.height = height;
    surface.bitsPerPixel = bitsPerPixel;
    surface.pitch = width;
    if (locked)
        surface.pixels = buffer.data();
    ready = true;
}

void HeadlessDisplay::setMode(int width, int height, int bitsPerPixel)
{
    initialise(nullptr, fullscreen, width, height, bitsPerPixel);
}

void HeadlessDisplay::present() { ++presents; }

void HeadlessDisplay::clear(std::uint32_t colour) { std::fill(buffer.begin(), buffer.end(), colour); }

void HeadlessDisplay::goFullscreen() { fullscreen = true; }
void HeadlessDisplay::goWindowed() { fullscreen = false; }
