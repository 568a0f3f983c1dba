// The Display on SDL2: a 32-bit memory back buffer shown through the window's own surface.
#pragma once

#include <cstdint>

#include "devices/SurfaceDisplay.h"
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

class SdlDisplay : public SurfaceDisplay {
public:
    static const int maximumModes = 256;

    SdlDisplay();
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    void lock() override;
    void unlock() override;
    void initialise(SDL_Window* window, bool fullscreen, int width, int height, int bitsPerPixel) override;
    void setMode(int width, int height, int bitsPerPixel) override;
    void present() override;
    void clear(std::uint32_t colour) override;
    void goFullscreen() override;
    void goWindowed() override;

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
    DisplayMode modes[maximumModes];
    int result;
    // The frame in memory, at the size initialise was given, whatever the window's size.
    ColorBuffer backBuffer;
    // The back buffer as an SDL surface in the window surface's pixel layout, for the copy.
    SDL_Surface* frameSurface;
    // The window's own surface when it has the frame's size and layout: the frame is then drawn
    // straight into it and presenting copies nothing. None while the frame lives in backBuffer.
    SDL_Surface* drawnSurface;
};
