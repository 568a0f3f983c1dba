// The Display on SDL2. The back buffer is plain memory (the rasterizer and the text overlay
// read it back), copied into a streaming texture when it is presented.
#include "devices/SdlDisplay.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "devices/SdlCheck.h"

int displayModeCount = 0;

SdlDisplay::SdlDisplay()
    : window(nullptr), fullscreen(true), ready(false), locked(false), modes(), renderer(nullptr),
      texture(nullptr), result(0), surfaceOwnsPixels(true), backWidth(0), backHeight(0)
{
}

SdlDisplay::~SdlDisplay()
{
    releaseSdlObjects();
    fullscreen = false;
    ready = false;
    locked = false;
    // Only the default word belongs to the surface record; the back buffer is ours.
    if (!surfaceOwnsPixels)
        surface.pixels = nullptr;
}

std::uint32_t* SdlDisplay::pixels() { return static_cast<std::uint32_t*>(surface.pixels); }
int SdlDisplay::width() { return surface.width; }
int SdlDisplay::height() { return surface.height; }
int SdlDisplay::bitsPerPixel() { return surface.bitsPerPixel; }
int SdlDisplay::pitch() { return surface.pitch; }

void SdlDisplay::check(int callResult, const char* call)
{
    result = callResult;
    if (!sdlFailureEndsProgram(window, call, result))
        return;
    releaseSdlObjects();
    ready = false;
    std::exit(1);
}

void SdlDisplay::releaseSdlObjects()
{
    if (texture) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (renderer) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
}

void SdlDisplay::enumerateModes()
{
    displayModeCount = 0;
    int count = SDL_GetNumDisplayModes(0);
    check(count < 0 ? count : 0, "SDL_GetNumDisplayModes");
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdlMode;
        if (SDL_GetDisplayMode(0, i, &sdlMode) < 0)
            continue;
        modes[displayModeCount] = {sdlMode.w, sdlMode.h, int(SDL_BITSPERPIXEL(sdlMode.format))};
        ++displayModeCount;
        if (displayModeCount == maximumModes)
            throw 0;
    }
}

void SdlDisplay::createBackBuffer()
{
    // The frame keeps the requested size whatever the window's; the renderer scales it to the
    // window with its aspect kept.
    backWidth = surface.width;
    backHeight = surface.height;
    backBuffer.assign(std::size_t(backWidth) * backHeight, 0);
    if (renderer) {
        check(SDL_RenderSetLogicalSize(renderer, backWidth, backHeight), "SDL_RenderSetLogicalSize");
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    backWidth, backHeight);
        check(texture ? 0 : -1, "SDL_CreateTexture");
    }
}

void SdlDisplay::initialise(SDL_Window* newWindow, bool wantFullscreen, int newWidth, int newHeight,
                            int newBitsPerPixel)
{
    // The back buffer is about to be replaced: a lock taken on the old one is given up first and
    // taken again on the new one at the end, so pixels() never points into freed memory.
    bool wasLocked = locked;
    unlock();
    releaseSdlObjects();
    fullscreen = wantFullscreen;
    ready = false;
    window = newWindow;
    surface.width = newWidth;
    surface.height = newHeight;
    surface.bitsPerPixel = newBitsPerPixel;

    check(SDL_InitSubSystem(SDL_INIT_VIDEO), "SDL_InitSubSystem");
    enumerateModes();
    if (fullscreen) {
        SDL_DisplayMode wanted = {SDL_PIXELFORMAT_ARGB8888, newWidth, newHeight, 0, nullptr};
        check(SDL_SetWindowDisplayMode(window, &wanted), "SDL_SetWindowDisplayMode");
        check(SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN), "SDL_SetWindowFullscreen");
        SDL_ShowWindow(window);
    } else {
        check(SDL_SetWindowFullscreen(window, 0), "SDL_SetWindowFullscreen");
    }
    renderer = SDL_CreateRenderer(window, -1, 0);
    check(renderer ? 0 : -1, "SDL_CreateRenderer");
    createBackBuffer();

    ready = true;
    clear(0);
    present();
    clear(0);
    if (wasLocked)
        lock();
}

void SdlDisplay::lock()
{
    if (locked)
        return;
    if (surfaceOwnsPixels) {
        releasePixels(surface);
        surfaceOwnsPixels = false;
    }
    surface.width = backWidth;
    surface.height = backHeight;
    surface.bitsPerPixel = 32;
    surface.pitch = backWidth;
    surface.pixels = backBuffer.empty() ? nullptr : backBuffer.data();
    locked = true;
}

void SdlDisplay::unlock()
{
    if (!locked)
        return;
    surface.pixels = nullptr;
    locked = false;
}

void SdlDisplay::setMode(int newWidth, int newHeight, int newBitsPerPixel)
{
    initialise(window, isFullscreen(), newWidth, newHeight, newBitsPerPixel);
}

void SdlDisplay::present()
{
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
        return;
    bool wasLocked = locked;
    unlock();
    if (texture) {
        check(SDL_UpdateTexture(texture, nullptr, backBuffer.data(), backWidth * 4), "SDL_UpdateTexture");
        check(SDL_RenderClear(renderer), "SDL_RenderClear");
        check(SDL_RenderCopy(renderer, texture, nullptr, nullptr), "SDL_RenderCopy");
        SDL_RenderPresent(renderer);
    }
    if (wasLocked)
        lock();
}

void SdlDisplay::clear(std::uint32_t colour)
{
    bool wasLocked = locked;
    lock();
    if (surface.pixels)
        fill(surface, colour);
    if (!wasLocked)
        unlock();
}

void SdlDisplay::goFullscreen()
{
    if (fullscreen)
        return;
    initialise(window, true, width(), height(), bitsPerPixel());
    fullscreen = true;
}

void SdlDisplay::goWindowed()
{
    if (!fullscreen)
        return;
    initialise(window, false, width(), height(), bitsPerPixel());
    fullscreen = false;
}

bool SdlDisplay::isFullscreen() { return fullscreen; }
bool SdlDisplay::isReady() { return ready; }
void SdlDisplay::setReady() { ready = true; }
void SdlDisplay::clearReady() { ready = false; }
