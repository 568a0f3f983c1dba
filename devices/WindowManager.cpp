// The window-manager check of the desktop conventions: the root window's
// _NET_SUPPORTING_WM_CHECK names a window that names itself the same way.
#include "devices/WindowManager.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The window the property names on the given window, or None.
::Window supportingWindowNamedBy(Display* display, ::Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    ::Window named = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = *reinterpret_cast<::Window*>(data);
    if (data)
        XFree(data);
    return named;
}

bool x11WindowManagerRuns(Display* display)
{
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    ::Window supporting = supportingWindowNamedBy(display, DefaultRootWindow(display), check);
    // A window manager that died leaves the root's property naming a window that is gone or no
    // longer names itself.
    return supporting != None && supportingWindowNamedBy(display, supporting, check) == supporting;
}
#endif

}  // namespace

bool windowManagerRuns(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info))
        return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return x11WindowManagerRuns(info.info.x11.display);
#endif
    return true;
}
