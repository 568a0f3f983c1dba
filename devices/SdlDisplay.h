// The Display on SDL2: a 32-bit memory back buffer shown through the window's own surface.
#pragma once

#include <cstdint>

#include "devices/Display.h"
#include "raster/ColorBuffer.h"

struct SDL_Surface;

struct DisplayMode {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
};

// Number of entries of the last display-mode enumeration.
extern int displayModeCount;

// Where the frame lands in a window: scaled to fill it with its aspect kept, centred, the rest
// left to black bars.
struct FramePlacement {
    int x;
    int y;
    int width;
    int height;
};
FramePlacement placeFrame(int frameWidth, int frameHeight, int windowWidth, int windowHeight);

class SdlDisplay : public Display
{
public:
    static const int maximumModes = 256;

    SdlDisplay();
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    std::uint32_t* pixels() override;
    int width() override;
    int height() override;
    int bitsPerPixel() override;
    int pitch() override;
    void lock() override;
    void unlock() override;
    void initialise(SDL_Window* window, bool fullscreen, int width, int height, int bitsPerPixel) override;
    void setMode(int width, int height, int bitsPerPixel) override;
    void present() override;
    void clear(std::uint32_t colour) override;
    void goFullscreen() override;
    void goWindowed() override;
    bool isFullscreen() override;
    bool isReady() override;
    void setReady() override;
    void clearReady() override;

    bool isLocked() const { return locked; }
    int lastResult() const { return result; }
    const DisplayMode& mode(int index) const { return modes[index]; }

private:
    void check(int callResult, const char* call);
    void releaseSdlObjects();
    void enumerateModes();
    void createBackBuffer();
    void keepFrameOfResizedWindow();
    void showFrameOn(SDL_Surface* windowSurface);
    bool canDrawInto(const SDL_Surface* windowSurface) const;

    SDL_Window* window;
    bool fullscreen;
    bool ready;
    bool locked;
    DisplayMode modes[maximumModes];
    int result;
    // What callers see: the default word until the first lock, then the back buffer while
    // locked and no pixels while unlocked.
    ColorBuffer surface;
    // The frame in memory, at the size initialise was given, whatever the window's size.
    ColorBuffer backBuffer;
    // The back buffer as an SDL surface in the window surface's pixel layout, for the copy.
    SDL_Surface* frameSurface;
    // The window's own surface when it has the frame's size and layout: the frame is then drawn
    // straight into it and presenting copies nothing. None while the frame lives in backBuffer.
    SDL_Surface* drawnSurface;
};
