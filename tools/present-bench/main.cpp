// present-bench: what showing a 640x480 frame through the SDL display costs. Opens the program's
// window and display (fullscreen like the program, or windowed with --windowed), then times
// present() on a filled back buffer. With --level it runs the walk-through's frame loop at the
// level's start view instead, alternately in the window and into memory only, and prints both
// frame rates (run it in the run directory).
//   present-bench [--windowed] [--frames N] [--level [--seconds S] [--threads N]]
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

int main(int argc, char** argv)
{
    bool windowed = false;
    bool level = false;
    int frames = 500;
    double seconds = 3;
    int threads = defaultThreadCount();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--windowed") == 0)
            windowed = true;
        else if (std::strcmp(argv[i], "--level") == 0)
            level = true;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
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

    std::vector<double> times;
    for (int frame = 0; frame < frames; ++frame) {
        display.lock();
        std::uint32_t* pixels = display.pixels();
        for (int y = 0; y < display.height(); ++y)
            std::fill(pixels + y * display.pitch(), pixels + y * display.pitch() + display.width(),
                      0xFF000000u | std::uint32_t(frame * 0x010101));
        auto start = std::chrono::steady_clock::now();
        display.present();
        auto end = std::chrono::steady_clock::now();
        display.unlock();
        SDL_PumpEvents();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double t : times)
        total += t;
    SDL_Surface* windowSurface = SDL_GetWindowSurface(window.handle());
    const char* format = windowSurface ? SDL_GetPixelFormatName(windowSurface->format->format) : "none";
    std::printf("video=%s path=window-surface format=%s window=%dx%d mode=%s frames=%d ms_mean=%.3f "
                "ms_median=%.3f ms_worst=%.3f\n",
                SDL_GetCurrentVideoDriver(), format, windowSurface ? windowSurface->w : 0,
                windowSurface ? windowSurface->h : 0, windowed ? "windowed" : "fullscreen", frames, total / frames,
                sorted[sorted.size() / 2], sorted.back());
    // The display goes before its window, and both before SDL itself.
    owned.reset();
    window.tearDown();
    SDL_Quit();
    return 0;
}
