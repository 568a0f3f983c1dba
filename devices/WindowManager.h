// Whether a window manager looks after the windows of the program's display.
#pragma once

struct SDL_Window;

// True when the window's X display has a window manager that follows the desktop conventions
// (the root window names a live supporting window), and on every other window system, where
// the question does not arise.
bool windowManagerRuns(SDL_Window* window);
