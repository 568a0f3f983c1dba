// The application: creation order of the start-up objects and the translation of failures.
#include "app/Application.h"

#include <SDL.h>

#include <cstdlib>

#include "app/CommandLine.h"
#include "app/FrameLoop.h"
#include "app/Globals.h"
#include "app/LevelLoad.h"
#include "app/Screenshot.h"
#include "devices/KeyCodes.h"
#include "devices/Keyboard.h"
#include "devices/Mouse.h"
#include "devices/SdlDisplay.h"
#include "devices/TextOverlay.h"
#include "raster/ColorBuffer.h"
#include "raster/FrameBands.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"

Application::Application(int width, int height, const char* title, std::uint32_t flags, int windowScale,
                         void (*beforeTheWindow)())
{
    try {
        createDevices();
        if (beforeTheWindow)
            beforeTheWindow();
        // No exit handler shuts SDL down: the display never changes the desktop's mode, so there
        // is nothing to give back, and a handler that talks to the window system would wait
        // forever on a connection that is gone when the window system itself ends the process.
        create(flags, width * windowScale, height * windowScale, title);
        initialiseDisplay(flags, width, height);
        initialiseInput();
    } catch (...) {
        tearDown();
        throw;
    }
}

void Application::createDevices()
{
    try {
        app::display = new SdlDisplay();
        app::depthBuffer = new ColorBuffer();
        app::textOverlay = new TextOverlay(app::display);
        app::rasterizer = new Rasterizer(app::display);
        const int threads = app::commandLine.threads > 0 ? app::commandLine.threads : defaultThreadCount();
        app::rasterizer->bands = new FrameBands(threads);
        app::keyboard = new Keyboard();
        app::mouse = new Mouse();
        app::renderContext = new RenderContext();
        app::renderContext->clipState.planeMask = -1;
        app::renderContext->clipState.currentList = 0;
    } catch (const char*) {
        throw;
    } catch (...) {
        throw "Error creating devices";
    }
}

void Application::initialiseDisplay(std::uint32_t flags, int width, int height)
{
    try {
        app::display->initialise(handle(), flags == windowFullscreen, width, height, 32);
    } catch (const char*) {
        throw;
    } catch (...) {
        throw "Error initializing display";
    }
}

void Application::initialiseInput()
{
    try {
        app::keyboard->initialise();
        app::mouse->initialise();
    } catch (const char*) {
        throw;
    } catch (...) {
        throw "Error initializing input";
    }
}

bool Application::idle()
{
    paint();
    return true;
}

void Application::paint()
{
    if (isMinimised())
        return;
    try {
        app::frame();
    } catch (const char*) {
        throw;
    } catch (...) {
        throw "Render loop error";
    }
}

void Application::key(int scanCode, bool down)
{
    if (isKeyStateDown(scanEscape)) {
        // Escape may come before the first frame, while the level still loads: the process ends
        // once nothing is loading any more, not with the loader amid its work.
        app::abandonLoadingChosenLevel();
        std::exit(0);
    }
    if (!down)
        return;
    if (scanCode == scanEnter && (SDL_GetModState() & KMOD_ALT))
        toggleFullscreen();
    else if (scanCode == scanF12)
        takeScreenshot(*app::display);
}

void Application::toggleFullscreen()
{
    if (app::display->isFullscreen()) {
        app::display->goWindowed();
        becomeResizable();
    } else {
        app::display->goFullscreen();
    }
}
