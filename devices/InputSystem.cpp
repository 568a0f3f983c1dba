// The input state shared by the keyboard and the mouse.
#include "devices/InputSystem.h"

#include <SDL.h>

namespace input {

bool systemCreated = false;
SDL_Window* systemWindow = nullptr;
const std::uint8_t* keyboardDevice = nullptr;
int keyboardDeviceKeys = 0;
bool mouseDevice = false;

void createSystem(SDL_Window* window)
{
    if (systemCreated)
        return;
    systemWindow = window;
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    systemCreated = true;
}

void releaseSystem()
{
    if (!systemCreated)
        return;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    systemCreated = false;
    systemWindow = nullptr;
}

}  // namespace input
