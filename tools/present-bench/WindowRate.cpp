// The frame loop of the program, once on the SDL display in a window and once on a memory
// display, so that the window's own cost per frame shows as the difference of two frame rates
// over the same view.
#include "tools/present-bench/WindowRate.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/FrameLoop.h"
#include "app/Globals.h"
#include "app/Window.h"
#include "devices/HeadlessDisplay.h"
#include "devices/Keyboard.h"
#include "devices/Mouse.h"
#include "devices/SdlDisplay.h"
#include "devices/TextOverlay.h"
#include "raster/ColorBuffer.h"
#include "raster/FrameBands.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"

namespace {

const int warmUpFrames = 30;

// The start-up objects of the program around one display, installed where the frame loop reads them.
struct Devices {
    Devices(Display* shown, int threads) : display(shown), overlay(shown), rasterizer(shown)
    {
        // As the program draws: through the bands, whatever the threads.
        bands.reset(new FrameBands(threads));
        rasterizer.bands = bands.get();
        context.clipState.planeMask = -1;
        context.clipState.currentList = 0;
        app::installStartUpObjects({display, &depth, &overlay, &rasterizer, &keyboard, &mouse, &context});
    }

    Display* display;
    ColorBuffer depth;
    TextOverlay overlay;
    Rasterizer rasterizer;
    std::unique_ptr<FrameBands> bands;
    Keyboard keyboard;
    Mouse mouse;
    RenderContext context;
};

// Frames per second of the loop after its warm-up; the window's events are taken between frames
// as the program's pump takes them.
double runLoop(double seconds, bool pumpEvents)
{
    app::FrameLoop loop;
    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    int measured = 0;
    for (int frame = 0;; ++frame) {
        if (pumpEvents) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
        }
        loop.run();
        if (frame == warmUpFrames)
            start = Clock::now();
        if (frame <= warmUpFrames)
            continue;
        ++measured;
        std::chrono::duration<double> elapsed = Clock::now() - start;
        if (elapsed.count() >= seconds)
            return measured / elapsed.count();
    }
}

double windowRun(double seconds, bool windowed, int threads)
{
    Window window;
    std::uint32_t flags = windowed ? windowCloseAllowed | windowOverlapped | windowCaption : windowFullscreen;
    window.create(flags, 640, 480, "present-bench");
    std::unique_ptr<SdlDisplay> display(new SdlDisplay);
    display->initialise(window.handle(), !windowed, 640, 480, 32);
    double rate;
    {
        Devices devices(display.get(), threads);
        devices.keyboard.initialise();
        devices.mouse.initialise();
        rate = runLoop(seconds, true);
        devices.mouse.release();
        devices.keyboard.release();
    }
    display.reset();
    window.tearDown();
    return rate;
}

double memoryRun(double seconds, int threads)
{
    HeadlessDisplay display(640, 480);
    Devices devices(&display, threads);
    return runLoop(seconds, false);
}

}  // namespace

int compareWindowWithMemory(double seconds, bool windowed, int threads)
{
    std::vector<double> inWindow, inMemory;
    try {
        for (int round = 0; round < 3; ++round) {
            inWindow.push_back(windowRun(seconds, windowed, threads));
            inMemory.push_back(memoryRun(seconds, threads));
        }
    } catch (const char* message) {
        std::fprintf(stderr, "present-bench: %s (run it in the run directory, with the level data)\n", message);
        return 1;
    } catch (const NoDisplayError& error) {
        std::fprintf(stderr, "present-bench: %s\n", error.reason);
        return 1;
    }
    double windowTotal = 0, memoryTotal = 0;
    for (int round = 0; round < 3; ++round) {
        std::printf("round %d: window %.1f fps, memory %.1f fps\n", round + 1, inWindow[round], inMemory[round]);
        windowTotal += inWindow[round];
        memoryTotal += inMemory[round];
    }
    std::printf("level start view, %s, %d threads: window %.1f fps, memory %.1f fps, window/memory %.3f\n",
                windowed ? "windowed" : "fullscreen", threads, windowTotal / 3, memoryTotal / 3,
                windowTotal / memoryTotal);
    return 0;
}
