// The Display on SDL2: a 32-bit memory back buffer shown through the window's own surface.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "devices/BandPool.h"
#include "devices/FrameScaler.h"
#include "devices/PresentingThread.h"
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

    const std::uint32_t* presentedPixels() override;
    void lock() override;
    void unlock() override;
    void initialise(SDL_Window* window, bool fullscreen, int width, int height, int bitsPerPixel) override;
    void setMode(int width, int height, int bitsPerPixel) override;
    void present() override;
    void clear(std::uint32_t colour) override;
    void goFullscreen() override;
    void goWindowed() override;

    // Returns once the frame presented last is on the screen and the window's surface is left alone.
    void finishPresenting();

    int lastResult() const { return result; }
    const DisplayMode& mode(int index) const { return modes[index]; }

private:
    void check(int callResult, const char* call);
    void releaseSdlObjects();
    void enumerateModes();
    void createBackBuffer();
    void showFrameOn(SDL_Surface* windowSurface);
    void handFrameOver(SDL_Surface* windowSurface);
    void takeHandedOverFrame();
    void takeFrame(int slot);
    int showTakenFrame();
    void reportFailure(const PresentingThread::Outcome& outcome);
    static int watchWindow(void* display, union SDL_Event* event);

    SDL_Window* window;
    DisplayMode modes[maximumModes];
    int result;
    // The frame in memory, at the size initialise was given, whatever the window's size.
    ColorBuffer backBuffer;
    // The back buffer as an SDL surface in the window surface's pixel layout, for the copy.
    SDL_Surface* frameSurface;

    // Scaling the frame onto the window's surface and waiting for the window system to take it
    // are done by the presenting thread while the next frame is drawn. As in a flipping chain,
    // the back buffer itself is handed over, and the memory of an earlier frame becomes the back
    // buffer: the next frame starts from that one, not from the frame presented (copying every
    // frame out cost eight drawing threads a tenth of their frames). The frames handed over go to two
    // slots in turn, so that a frame is handed over while the one before is still being taken;
    // one handed over before the presenting thread came to it is replaced by the next (the
    // window shows the newest frame, and drawing never waits for the window system). The surface
    // is written only once the update before is done: what is seen is always one whole frame.
    // The scaling is shared out over a few threads.
    struct HandedOverFrame {
        ColorBuffer pixels;
        SDL_Surface* surface = nullptr;  // the window's surface it is to be shown on
    };
    HandedOverFrame handedOver[2];
    int nextHandedOver = 0;
    // The frame handed over last, and the one the presenting thread is taking (-1: none).
    std::atomic<int> newestHandedOver{0};
    std::atomic<int> beingTaken{-1};
    // The frame presented last was handed over, not shown from the back buffer by SDL.
    bool lastPresentFlipped = false;
    // The black bars stay on the window's surface and on the screen from frame to frame: they are
    // drawn and shown again only on a new surface or after the window was uncovered. Otherwise
    // the window system takes the frame's rows alone. The flag is raised by the drawing thread;
    // the rest belongs to the presenting thread.
    std::atomic<bool> wholeWindowToShow{true};
    const SDL_Surface* barsDrawnOn = nullptr;
    bool showingWholeWindow = true;
    FramePlacement framePart = {0, 0, 0, 0};
    std::chrono::steady_clock::time_point lastHandOver;
    bool resizedWhileShown = false;
    bool watchingWindow = false;
    BandPool pool;
    FrameScaler scaler;
    PresentingThread presenter;
};
