// The Display on SDL2. The back buffer is plain memory at the frame's size (the rasterizer and
// the text overlay read it back). The window's own surface is memory shared with the window
// system: when it has the frame's size and layout the frame is drawn straight into it, otherwise
// present copies the frame onto it, scaled to fill the window with its aspect kept. Showing it is
// one image transfer, and no graphics context is ever made.
#include "devices/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "devices/SdlCheck.h"
#include "devices/WindowManager.h"

int displayModeCount = 0;

namespace {

// The back buffer's words are 0xAARRGGBB; a window surface of the same byte layout takes them
// with a plain copy, anything else through SDL's conversion.
Uint32 copyFormatFor(const SDL_Surface* windowSurface)
{
    const SDL_PixelFormat* f = windowSurface->format;
    if (f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 && f->Bmask == 0x000000FF)
        return f->format;
    return SDL_PIXELFORMAT_ARGB8888;
}

// Fills what the frame leaves of the window black: the bars left and right, or above and below.
int fillBars(SDL_Surface* windowSurface, const FramePlacement& frame)
{
    SDL_Rect bars[2];
    int count = 0;
    if (frame.x > 0) {
        bars[count++] = {0, 0, frame.x, windowSurface->h};
        bars[count++] = {frame.x + frame.width, 0, windowSurface->w - frame.x - frame.width, windowSurface->h};
    } else if (frame.y > 0) {
        bars[count++] = {0, 0, windowSurface->w, frame.y};
        bars[count++] = {0, frame.y + frame.height, windowSurface->w, windowSurface->h - frame.y - frame.height};
    }
    return count ? SDL_FillRects(windowSurface, bars, count, SDL_MapRGB(windowSurface->format, 0, 0, 0)) : 0;
}

// Places the window over the whole display before it goes fullscreen: without a window manager
// to carry out the fullscreen request, the window would otherwise keep its size while SDL
// reports the display's, and only its corner of the frame would show.
void coverDisplay(SDL_Window* window)
{
    SDL_Rect bounds;
    int index = window ? SDL_GetWindowDisplayIndex(window) : -1;
    if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0)
        return;
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
}

}  // namespace

FramePlacement placeFrame(int frameWidth, int frameHeight, int windowWidth, int windowHeight)
{
    FramePlacement placed = {0, 0, windowWidth, windowHeight};
    if (frameWidth < 1 || frameHeight < 1 || windowWidth < 1 || windowHeight < 1)
        return placed;
    // Compared as products, so that an exact fit stays exact.
    long long wide = static_cast<long long>(windowWidth) * frameHeight;
    long long tall = static_cast<long long>(windowHeight) * frameWidth;
    if (wide > tall)
        placed.width = std::max(1, static_cast<int>(tall / frameHeight));
    else if (wide < tall)
        placed.height = std::max(1, static_cast<int>(wide / frameWidth));
    placed.x = (windowWidth - placed.width) / 2;
    placed.y = (windowHeight - placed.height) / 2;
    return placed;
}

SdlDisplay::SdlDisplay()
    : SurfaceDisplay(true, false), window(nullptr), modes(), result(0), frameSurface(nullptr), drawnSurface(nullptr)
{
}

SdlDisplay::~SdlDisplay() { releaseSdlObjects(); }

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
    if (frameSurface) {
        SDL_FreeSurface(frameSurface);
        frameSurface = nullptr;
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

void SdlDisplay::createBackBuffer() { allocatePixels(backBuffer, surface.width, surface.height, 32); }

void SdlDisplay::initialise(SDL_Window* newWindow, bool wantFullscreen, int newWidth, int newHeight,
                            int newBitsPerPixel)
{
    // The back buffer is about to be replaced: a lock taken on the old one is given up first and
    // taken again on the new one at the end, so pixels() never points into freed memory.
    bool wasLocked = locked;
    unlock();
    releaseSdlObjects();
    // Changing the window's mode replaces its surface; the frame starts again in memory.
    drawnSurface = nullptr;
    fullscreen = wantFullscreen;
    ready = false;
    window = newWindow;
    surface.width = newWidth;
    surface.height = newHeight;
    surface.bitsPerPixel = newBitsPerPixel;

    enumerateModes();
    // Fullscreen covers the display at its own mode and scales the frame into it, so the desktop
    // never changes mode and the whole frame shows on a display of any size.
    if (fullscreen)
        coverDisplay(window);
    // Without a window manager nobody carries out a fullscreen request (SDL would wait 100 ms for
    // an answer before the first frame): the borderless window over the whole display is then
    // all that fullscreen means.
    if (!fullscreen || windowManagerRuns(window))
        check(SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0),
              "SDL_SetWindowFullscreen");
    if (fullscreen)
        SDL_ShowWindow(window);
    // The window's surface in shared memory, not a texture behind a graphics context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    // Unlocked, the record holds pixels only before the first lock: its own default word.
    releasePixels(surface);
    surface.width = backBuffer.width;
    surface.height = backBuffer.height;
    surface.bitsPerPixel = backBuffer.bitsPerPixel;
    surface.pitch = drawnSurface ? drawnSurface->pitch / 4 : backBuffer.pitch;
    surface.pixels = drawnSurface ? drawnSurface->pixels : backBuffer.pixels;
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

void SdlDisplay::showFrameOn(SDL_Surface* windowSurface)
{
    Uint32 format = copyFormatFor(windowSurface);
    if (frameSurface && frameSurface->format->format != format) {
        SDL_FreeSurface(frameSurface);
        frameSurface = nullptr;
    }
    if (!frameSurface) {
        frameSurface = SDL_CreateRGBSurfaceWithFormatFrom(backBuffer.pixels, backBuffer.width, backBuffer.height, 32,
                                                          backBuffer.pitch * 4, format);
        check(frameSurface ? 0 : -1, "SDL_CreateRGBSurfaceWithFormatFrom");
        if (!frameSurface)
            return;
        // The alpha byte is not coverage: the frame replaces what the window showed.
        SDL_SetSurfaceBlendMode(frameSurface, SDL_BLENDMODE_NONE);
    }
    FramePlacement placed = placeFrame(backBuffer.width, backBuffer.height, windowSurface->w, windowSurface->h);
    check(fillBars(windowSurface, placed), "SDL_FillRects");
    SDL_Rect target = {placed.x, placed.y, placed.width, placed.height};
    if (placed.width == backBuffer.width && placed.height == backBuffer.height)
        check(SDL_BlitSurface(frameSurface, nullptr, windowSurface, &target), "SDL_BlitSurface");
    else
        check(SDL_BlitScaled(frameSurface, nullptr, windowSurface, &target), "SDL_BlitScaled");
}

bool SdlDisplay::canDrawInto(const SDL_Surface* windowSurface) const
{
    return windowSurface->w == backBuffer.width && windowSurface->h == backBuffer.height &&
           copyFormatFor(windowSurface) == windowSurface->format->format && !SDL_MUSTLOCK(windowSurface);
}

// A resized window's surface stays allocated until SDL_GetWindowSurface replaces it, so the frame
// drawn into it is moved to memory before that, to be scaled onto the new one.
void SdlDisplay::keepFrameOfResizedWindow()
{
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    if (!drawnSurface || (windowWidth == drawnSurface->w && windowHeight == drawnSurface->h))
        return;
    std::uint32_t* to = static_cast<std::uint32_t*>(backBuffer.pixels);
    for (int y = 0; y < backBuffer.height; ++y) {
        const std::uint32_t* from = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(drawnSurface->pixels) + std::size_t(y) * drawnSurface->pitch);
        std::copy(from, from + backBuffer.width, to + std::size_t(y) * backBuffer.pitch);
    }
    drawnSurface = nullptr;
}

void SdlDisplay::present()
{
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
        return;
    bool wasLocked = locked;
    unlock();
    keepFrameOfResizedWindow();
    SDL_Surface* windowSurface = SDL_GetWindowSurface(window);
    check(windowSurface ? 0 : -1, "SDL_GetWindowSurface");
    if (windowSurface) {
        if (windowSurface != drawnSurface)
            showFrameOn(windowSurface);
        check(SDL_UpdateWindowSurface(window), "SDL_UpdateWindowSurface");
        // From the next frame on the frame is drawn where it is shown, if the surface allows;
        // it holds the frame just shown, as the back buffer would.
        drawnSurface = canDrawInto(windowSurface) ? windowSurface : nullptr;
    } else {
        drawnSurface = nullptr;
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
