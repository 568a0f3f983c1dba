// The object that owns the run: creates the window, the devices and the renderer, and runs frames.
#pragma once

#include <cstdint>

#include "app/Window.h"

class Application : public Window
{
public:
    // Throws a message string when anything fails; the window is torn down first.
    Application(int width, int height, const char* title, std::uint32_t flags);

    bool idle() override;
    void paint() override;
    void key(int scanCode, bool down) override;

private:
    void createDevices();
    void initialiseDisplay(std::uint32_t flags, int width, int height);
    void initialiseInput();
};
