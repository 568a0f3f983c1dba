// The input state shared by the keyboard and the mouse: at most one of each, one input system.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace input {

// Stands for the input system object: none until the first device is initialised.
extern bool systemCreated;
// The window the input system was set up for (none when the devices are initialised without one).
extern SDL_Window* systemWindow;
// The keyboard device: SDL's key-state array, none until the keyboard is initialised.
extern const std::uint8_t* keyboardDevice;
extern int keyboardDeviceKeys;
// The mouse device: relative motion mode taken.
extern bool mouseDevice;

// Creates the input system when there is none yet, remembering the window.
void createSystem(SDL_Window* window);
void releaseSystem();

}  // namespace input
