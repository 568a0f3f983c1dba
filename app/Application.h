// The object that owns the run: creates the window, the devices and the renderer, and runs frames.
#pragma once

#include <cstdint>

#include "app/Window.h"

class Application : public Window {
public:
    // A width x height frame in a window of windowScale times that size (fullscreen when the flag
    // word asks for it). Throws a message string when anything fails; the window is torn down first.
    // beforeTheWindow, when given, runs once the devices exist and before the window system is
    // started (the program starts its level load there, to run while the window comes up).
    Application(int width, int height, const char* title, std::uint32_t flags, int windowScale = 1,
                void (*beforeTheWindow)() = nullptr);

    bool idle() override;
    void paint() override;
    void key(int scanCode, bool down) override;

private:
    void toggleFullscreen();
    void createDevices();
    void initialiseDisplay(std::uint32_t flags, int width, int height);
    void initialiseInput();
};
