// The lockable 32-bit back buffer the rasterizer draws into, and the means of showing it.
#pragma once

#include <cstdint>

struct SDL_Window;

// Pixels are 32-bit words addressed as pixels() + y * pitch() + x, valid only while locked.
// present() may be called locked or unlocked and leaves the lock state as it found it.
class Display {
public:
    virtual std::uint32_t* pixels() = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual int bitsPerPixel() = 0;
    virtual int pitch() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual ~Display() {}
    virtual void initialise(SDL_Window* window, bool fullscreen, int width, int height, int bitsPerPixel) = 0;
    virtual void setMode(int width, int height, int bitsPerPixel) = 0;
    virtual void present() = 0;
    virtual void clear(std::uint32_t colour) = 0;
    virtual void goFullscreen() = 0;
    virtual void goWindowed() = 0;
    virtual bool isFullscreen() = 0;
    virtual bool isReady() = 0;
    virtual void setReady() = 0;
    virtual void clearReady() = 0;
    // The frame presented last, as it was drawn, laid out as the back buffer; valid while locked
    // and until the next present. After a present the back buffer may hold an earlier frame.
    virtual const std::uint32_t* presentedPixels() = 0;
};
