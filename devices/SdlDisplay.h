// The Display on SDL2: a 32-bit memory back buffer shown through a streaming texture.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/Display.h"
#include "raster/ColorBuffer.h"

struct SDL_Renderer;
struct SDL_Texture;

struct DisplayMode {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
};

// Number of entries of the last display-mode enumeration.
extern int displayModeCount;

class SdlDisplay : public Display
{
public:
    static const int maximumModes = 256;

    SdlDisplay();
    ~SdlDisplay() override;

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

    SDL_Window* window;
    bool fullscreen;
    bool ready;
    bool locked;
    DisplayMode modes[maximumModes];
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    int result;
    ColorBuffer surface;
    bool surfaceOwnsPixels;
    std::vector<std::uint32_t> backBuffer;
    int backWidth;
    int backHeight;
};
