// The Display on SDL2. The back buffer is plain memory at the frame's size (the rasterizer and
// the text overlay read it back). The window's own surface is memory shared with the window
// system: present hands the frame to the presenting thread, which scales it onto that surface to
// fill the window with its aspect kept, between black bars, and has the window show it, one
// image transfer, while the next frame is drawn into other memory. No graphics context is ever
// made.
#include "devices/SdlDisplay.h"

#include <emmintrin.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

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

// The part of the window's pixels from column x and row y, width x height of them.
PixelRows partOf(const PixelRows& window, int x, int y, int width, int height)
{
    return {window.pixels + std::ptrdiff_t(y) * window.pitch + x, width, height, window.pitch};
}

// Blackens what the frame leaves of the window: the rows above and below it, the columns beside.
void blackenAround(const PixelRows& window, const FramePlacement& frame)
{
    const int below = frame.y + frame.height;
    const int right = frame.x + frame.width;
    FrameScaler::fill(partOf(window, 0, 0, window.width, frame.y), 0);
    FrameScaler::fill(partOf(window, 0, below, window.width, window.height - below), 0);
    FrameScaler::fill(partOf(window, 0, frame.y, frame.x, frame.height), 0);
    FrameScaler::fill(partOf(window, right, frame.y, window.width - right, frame.height), 0);
}

PixelRows rowsOf(const ColorBuffer& frame)
{
    return {static_cast<std::uint32_t*>(frame.pixels), frame.width, frame.height, frame.pitch};
}

// The presenting thread writes the window's surface itself when its words are the back
// buffer's and it needs no lock; anything else goes through SDL's conversion.
bool scaledByOurselves(const SDL_Surface* windowSurface)
{
    return copyFormatFor(windowSurface) == windowSurface->format->format && !SDL_MUSTLOCK(windowSurface) &&
           windowSurface->pitch % 4 == 0;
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

// The scaling threads, too, spin only briefly for the next job, and sleep until shortly before
// a job that is due.
SdlDisplay::SdlDisplay()
    : SurfaceDisplay(true, false), window(nullptr), modes(), result(0), frameSurface(nullptr),
      pool(presentingHelperCount(), std::chrono::microseconds(50)),
      presenter([this] { takeHandedOverFrame(); }, [this] { return showTakenFrame(); })
{
}

SdlDisplay::~SdlDisplay()
{
    presenter.stop();
    if (watchingWindow)
        SDL_DelEventWatch(watchWindow, this);
    releaseSdlObjects();
}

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
    presenter.waitUntilIdle();
    for (HandedOverFrame& frame : handedOver)
        frame.surface = nullptr;
    wholeWindowToShow.store(true);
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

void SdlDisplay::createBackBuffer()
{
    // Black from the start: the back buffer takes the memory of a frame shown before.
    allocatePixels(backBuffer, surface.width, surface.height, 32);
    fill(backBuffer, 0);
    for (HandedOverFrame& frame : handedOver) {
        allocatePixels(frame.pixels, surface.width, surface.height, 32);
        fill(frame.pixels, 0);
    }
    lastPresentFlipped = false;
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
    if (!watchingWindow) {
        SDL_AddEventWatch(watchWindow, this);
        watchingWindow = true;
    }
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

const std::uint32_t* SdlDisplay::presentedPixels()
{
    if (!locked || !lastPresentFlipped)
        return pixels();
    // The newest frame handed over is written again only by the present after next.
    return static_cast<const std::uint32_t*>(handedOver[newestHandedOver.load()].pixels.pixels);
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
    surface.pitch = backBuffer.pitch;
    surface.pixels = backBuffer.pixels;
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
    // Made over the back buffer's memory, which every present handed over exchanges for another.
    if (frameSurface && (frameSurface->format->format != format || frameSurface->pixels != backBuffer.pixels)) {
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

void SdlDisplay::present()
{
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
        return;
    // A resized window's surface is replaced only once the window shows nothing from it.
    if (resizedWhileShown) {
        finishPresenting();
    } else {
        PresentingThread::Outcome outcome;
        if (presenter.outcomeSoFar(outcome))
            reportFailure(outcome);
    }
    bool wasLocked = locked;
    unlock();
    SDL_Surface* windowSurface = SDL_GetWindowSurface(window);
    check(windowSurface ? 0 : -1, "SDL_GetWindowSurface");
    if (windowSurface && scaledByOurselves(windowSurface)) {
        handFrameOver(windowSurface);
    } else if (windowSurface) {
        presenter.waitUntilIdle();
        lastPresentFlipped = false;
        showFrameOn(windowSurface);
        check(SDL_UpdateWindowSurface(window), "SDL_UpdateWindowSurface");
    }
    if (wasLocked)
        lock();
}

void SdlDisplay::handFrameOver(SDL_Surface* windowSurface)
{
    // The frame written now is the one before last: the presenting thread takes only the newest
    // frame, but may still be taking this one if it came to it before the last was handed over.
    const int slot = nextHandedOver;
    nextHandedOver = 1 - slot;
    while (beingTaken.load() == slot)
        _mm_pause();
    HandedOverFrame& frame = handedOver[slot];
    frame.surface = windowSurface;
    // Frames come at a steady rate: the next is likely as far off as this one was from the last.
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (lastHandOver != std::chrono::steady_clock::time_point())
        presenter.expectNextFrameAt(now + (now - lastHandOver));
    lastHandOver = now;
    // As in a flipping chain: the frame is handed over in the memory it was drawn in, and the
    // next is drawn into that of a frame handed over before, which nothing takes any more.
    std::swap(backBuffer.pixels, frame.pixels.pixels);
    lastPresentFlipped = true;
    newestHandedOver.store(slot);
    resizedWhileShown = false;
    presenter.handOver();
}

// On the presenting thread: the frame between black bars, scaled to fill the window.
void SdlDisplay::takeHandedOverFrame()
{
    // The caller writes a frame only when it is not being taken, and makes a frame the newest
    // only once written: marked as being taken while still the newest, a frame stays whole.
    int slot = newestHandedOver.load();
    beingTaken.store(slot);
    while (newestHandedOver.load() != slot) {
        slot = newestHandedOver.load();
        beingTaken.store(slot);
    }
    takeFrame(slot);
    beingTaken.store(-1);
}

void SdlDisplay::takeFrame(int slot)
{
    const HandedOverFrame& handed = handedOver[slot];
    SDL_Surface* const handedOverSurface = handed.surface;
    const PixelRows shown = {static_cast<std::uint32_t*>(handedOverSurface->pixels), handedOverSurface->w,
                             handedOverSurface->h, handedOverSurface->pitch / 4};
    const PixelRows frame = rowsOf(handed.pixels);
    const FramePlacement placed = placeFrame(frame.width, frame.height, shown.width, shown.height);
    showingWholeWindow = wholeWindowToShow.exchange(false) || handedOverSurface != barsDrawnOn;
    if (showingWholeWindow) {
        blackenAround(shown, placed);
        barsDrawnOn = handedOverSurface;
    }
    scaler.scale(frame, partOf(shown, placed.x, placed.y, placed.width, placed.height), pool);
    framePart = placed;
    // The helpers' next job is likely the next frame's scaling, about when that frame is due.
    pool.expectJobAt(presenter.nextFrameDue());
}

// On the presenting thread.
int SdlDisplay::showTakenFrame()
{
    if (showingWholeWindow)
        return SDL_UpdateWindowSurface(window);
    const SDL_Rect rows = {framePart.x, framePart.y, framePart.width, framePart.height};
    return SDL_UpdateWindowSurfaceRects(window, &rows, 1);
}

void SdlDisplay::finishPresenting()
{
    PresentingThread::Outcome outcome;
    if (presenter.finish(outcome))
        reportFailure(outcome);
}

void SdlDisplay::reportFailure(const PresentingThread::Outcome& outcome)
{
    // A window resized during the update has a new surface to come: the next frame shows on it.
    if (outcome.result >= 0 || resizedWhileShown)
        return;
    SDL_SetError("%s", outcome.error.c_str());
    check(outcome.result, "SDL_UpdateWindowSurface");
}

// SDL frees the window's surface when the window is destroyed, after hiding it: an update still
// running then is let finish first. A resize makes the surface invalid: an update that fails
// on it is no failure. A new surface, or a window shown or uncovered, needs its bars again.
// SDL calls this on the thread that sends the event, the drawing thread.
int SdlDisplay::watchWindow(void* display, SDL_Event* event)
{
    SdlDisplay* self = static_cast<SdlDisplay*>(display);
    if (event->type != SDL_WINDOWEVENT || !self->window || event->window.windowID != SDL_GetWindowID(self->window))
        return 0;
    if (event->window.event == SDL_WINDOWEVENT_HIDDEN || event->window.event == SDL_WINDOWEVENT_CLOSE)
        self->presenter.waitUntilIdle();
    if (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        self->resizedWhileShown = true;
    if (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event->window.event == SDL_WINDOWEVENT_EXPOSED ||
        event->window.event == SDL_WINDOWEVENT_SHOWN)
        self->wholeWindowToShow.store(true);
    return 0;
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
