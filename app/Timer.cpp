// The clock of the frame loop.
#include "app/Timer.h"

#include <SDL.h>

namespace app {

double now()
{
    long double frequency = static_cast<long double>(SDL_GetPerformanceFrequency());
    long double counter = static_cast<long double>(SDL_GetPerformanceCounter());
    return static_cast<double>(counter / frequency);
}

}  // namespace app
