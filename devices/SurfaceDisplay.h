// What every Display keeps: the record of the back buffer that callers read, and the fullscreen,
// ready and lock flags.
#pragma once

#include <cstdint>

#include "devices/Display.h"
#include "raster/ColorBuffer.h"

class SurfaceDisplay : public Display {
public:
    std::uint32_t* pixels() override { return static_cast<std::uint32_t*>(surface.pixels); }
    // The back buffer keeps the frame presented until it is drawn over.
    const std::uint32_t* presentedPixels() override { return pixels(); }
    int width() override { return surface.width; }
    int height() override { return surface.height; }
    int bitsPerPixel() override { return surface.bitsPerPixel; }
    int pitch() override { return surface.pitch; }
    bool isFullscreen() override { return fullscreen; }
    bool isReady() override { return ready; }
    void setReady() override { ready = true; }
    void clearReady() override { ready = false; }

    bool isLocked() const { return locked; }

protected:
    SurfaceDisplay(bool fullscreen, bool ready) : fullscreen(fullscreen), ready(ready) {}
    // A locked record points into memory that its display's own members own and free.
    ~SurfaceDisplay() override
    {
        if (locked)
            surface.pixels = nullptr;
        fullscreen = false;
        ready = false;
        locked = false;
    }

    // The default word until a display sets it up; while locked its pixels are the back buffer,
    // while unlocked none.
    ColorBuffer surface;
    bool fullscreen;
    bool ready;
    bool locked = false;
};
