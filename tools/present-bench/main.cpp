// present-bench: what showing a 640x480 frame through the SDL display costs. Opens the program's
// window and display (fullscreen like the program, or windowed with --windowed), then times
// present() on a filled back buffer: what the caller waits for when a frame takes --draw-ms to
// draw (default 2; the presenting thread shows the frame meanwhile), and apart from that how long
// a frame takes to be on the screen from the call (shown_ms). With --level it runs the
// walk-through's frame loop at the level's start view instead, alternately in the window and
// into memory only, and prints both frame rates (run it in the run directory).
//   present-bench [--windowed] [--frames N] [--draw-ms D] [--level [--seconds S] [--threads N]]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/Window.h"
#include "devices/SdlDisplay.h"
#include "raster/FrameBands.h"
#include "tools/present-bench/WindowRate.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Stands for drawing a frame: the caller busy for that long, the presenting thread left alone.
void spinFor(double milliseconds)
{
    Clock::time_point start = Clock::now();
    while (millisecondsBetween(start, Clock::now()) < milliseconds) {
    }
}

void fillFrame(SdlDisplay& display, int frame)
{
    display.lock();
    std::uint32_t* pixels = display.pixels();
    for (int y = 0; y < display.height(); ++y)
        std::fill(pixels + y * display.pitch(), pixels + y * display.pitch() + display.width(),
                  0xFF000000u | std::uint32_t(frame * 0x010101));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mean(const std::vector<double>& values)
{
    double total = 0;
    for (double v : values)
        total += v;
    return total / values.size();
}

}  // namespace

int main(int argc, char** argv)
{
    bool windowed = false;
    bool level = false;
    int frames = 500;
    double seconds = 3;
    double drawMilliseconds = 2;
    int threads = defaultThreadCount();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--windowed") == 0)
            windowed = true;
        else if (std::strcmp(argv[i], "--level") == 0)
            level = true;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--draw-ms") == 0 && i + 1 < argc)
            drawMilliseconds = std::max(0.0, std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(0.1, std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
    }
    if (level)
        return compareWindowWithMemory(seconds, windowed, threads);
    Window window;
    std::uint32_t flags = windowed ? windowCloseAllowed | windowOverlapped | windowCaption : windowFullscreen;
    window.create(flags, 640, 480, "present-bench");
    std::unique_ptr<SdlDisplay> owned(new SdlDisplay);
    SdlDisplay& display = *owned;
    display.initialise(window.handle(), !windowed, 640, 480, 32);

    // The caller's wait, with a frame's drawing between presents; then, one frame at a time,
    // how long after the call the frame is on the screen.
    std::vector<double> waits, shown;
    for (int frame = 0; frame < 2 * frames; ++frame) {
        const bool timingTheWait = frame < frames;
        fillFrame(display, frame);
        if (timingTheWait)
            spinFor(drawMilliseconds);
        Clock::time_point start = Clock::now();
        display.present();
        Clock::time_point returned = Clock::now();
        if (!timingTheWait)
            display.finishPresenting();
        Clock::time_point onScreen = Clock::now();
        display.unlock();
        SDL_PumpEvents();
        if (timingTheWait)
            waits.push_back(millisecondsBetween(start, returned));
        else
            shown.push_back(millisecondsBetween(start, onScreen));
    }
    SDL_Surface* windowSurface = SDL_GetWindowSurface(window.handle());
    const char* format = windowSurface ? SDL_GetPixelFormatName(windowSurface->format->format) : "none";
    std::printf("video=%s path=presenting-thread format=%s window=%dx%d mode=%s frames=%d draw_ms=%.1f ms_mean=%.3f "
                "ms_median=%.3f ms_worst=%.3f shown_ms_median=%.3f\n",
                SDL_GetCurrentVideoDriver(), format, windowSurface ? windowSurface->w : 0,
                windowSurface ? windowSurface->h : 0, windowed ? "windowed" : "fullscreen", frames, drawMilliseconds,
                mean(waits), median(waits), *std::max_element(waits.begin(), waits.end()), median(shown));
    // The display goes before its window, and both before SDL itself.
    owned.reset();
    window.tearDown();
    SDL_Quit();
    return 0;
}
