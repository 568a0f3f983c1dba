// The mouse on SDL's relative mouse mode; the wheel is collected from the event stream.
#include "devices/Mouse.h"

#include <SDL.h>

#include "devices/InputSystem.h"

namespace {

std::int32_t wheelSincePoll = 0;

int collectWheel(void*, SDL_Event* event)
{
    if (event->type == SDL_MOUSEWHEEL)
        wheelSincePoll += event->wheel.y;
    return 0;
}

}  // namespace

Mouse::Mouse() : motionX(0), motionY(0), motionZ(0), buttonStates(), smoothing(0) { input::systemCreated = false; }

float Mouse::x() { return motionX; }
float Mouse::y() { return motionY; }
bool Mouse::button0() { return buttonStates[0] != 0; }
bool Mouse::button1() { return buttonStates[1] != 0; }
bool Mouse::button2() { return buttonStates[2] != 0; }
bool Mouse::button3() { return buttonStates[3] != 0; }
void Mouse::setSmoothing(float factor) { smoothing = factor; }

void Mouse::initialise() { initialise(nullptr); }

void Mouse::initialise(SDL_Window* window)
{
    input::createSystem(window);
    if (input::mouseDevice)
        return;
    SDL_SetRelativeMouseMode(SDL_TRUE);
    SDL_AddEventWatch(collectWheel, nullptr);
    // Motion from before the device existed is not part of the first poll.
    SDL_GetRelativeMouseState(nullptr, nullptr);
    wheelSincePoll = 0;
    input::mouseDevice = true;
}

void Mouse::update()
{
    // Without a device the poll fails and the previous values stay.
    if (!input::mouseDevice)
        return;
    int dx = 0;
    int dy = 0;
    Uint32 mask = SDL_GetRelativeMouseState(&dx, &dy);
    const std::uint8_t buttons[4] = {
        std::uint8_t((mask & SDL_BUTTON_LMASK) ? 0x80 : 0),
        std::uint8_t((mask & SDL_BUTTON_RMASK) ? 0x80 : 0),
        std::uint8_t((mask & SDL_BUTTON_MMASK) ? 0x80 : 0),
        std::uint8_t((mask & SDL_BUTTON_X1MASK) ? 0x80 : 0),
    };
    std::int32_t wheel = wheelSincePoll;
    wheelSincePoll = 0;
    takeState(dx, dy, wheel, buttons);
}

void Mouse::takeState(std::int32_t lX, std::int32_t lY, std::int32_t lZ, const std::uint8_t (&buttons)[4])
{
    float f = smoothing;
    motionX = (motionX * f + lX) / (f + 1);
    motionY = (motionY * f + lY) / (f + 1);
    motionZ = (motionZ * f + lZ) / (f + 1);
    for (int i = 0; i < 4; ++i)
        buttonStates[i] = buttons[i];
}

void Mouse::release()
{
    if (!input::mouseDevice)
        return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_DelEventWatch(collectWheel, nullptr);
    input::mouseDevice = false;
}
