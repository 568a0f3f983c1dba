// present-clock: a library that startup-bench preloads into the program. It passes every
// present through to SDL and then writes "<present number> <monotonic nanoseconds>" to the
// descriptor named by HALVENOR_PRESENT_CLOCK_FD; after HALVENOR_PRESENT_CLOCK_LIMIT presents it
// ends the process, so a run measures the start-up and nothing else.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int presentCount = 0;

long long monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

int environmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

void recordPresent()
{
    long long at = monotonicNanoseconds();
    ++presentCount;
    char line[64];
    int length = std::snprintf(line, sizeof line, "%d %lld\n", presentCount, at);
    int fd = environmentNumber("HALVENOR_PRESENT_CLOCK_FD", -1);
    if (fd >= 0 && write(fd, line, length) < 0)
        _exit(3);
    if (presentCount >= environmentNumber("HALVENOR_PRESENT_CLOCK_LIMIT", 4))
        _exit(0);
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    static auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    recordPresent();
}

int SDL_UpdateWindowSurface(SDL_Window* window)
{
    static auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    int result = real(window);
    recordPresent();
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    static auto real = next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    int result = real(window, rects, count);
    recordPresent();
    return result;
}

}  // extern "C"
