// The X library ends the process when its connection breaks; the handler installed here only
// says so first, in the log as well as on stderr, and touches nothing of the dead connection.
#include "devices/WindowSystemLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

#include "app/LogFile.h"

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

int sayConnectionLost(Display* display)
{
    const char* name = DisplayString(display);
    std::fprintf(stderr, "halvenor: the connection to the X server %s was lost\n", name ? name : "");
    debugLog.write("The connection to the X server %s was lost\n", name ? name : "");
    return 0;
}

}  // namespace
#endif

void reportLossOfWindowSystem()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "x11") == 0)
        XSetIOErrorHandler(sayConnectionLost);
#endif
}
