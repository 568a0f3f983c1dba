// The keyboard on SDL's key-state array, translated to DirectInput scan codes.
#include "devices/Keyboard.h"

#include <SDL.h>

#include <cstring>

#include "devices/InputSystem.h"
#include "devices/KeyCodes.h"


int directInputScanCode(int sdlScancode)
{
    for (const KeyCodes& key : keyCodes)
        if (key.sdl == sdlScancode)
            return key.scanCode;
    return 0;
}

Keyboard::Keyboard()
{
    std::memset(keyStates, 0, sizeof keyStates);
    input::systemCreated = false;
}

Keyboard::~Keyboard()
{
    release();
    input::releaseSystem();
}

void Keyboard::initialise() { initialise(nullptr); }

void Keyboard::initialise(SDL_Window* window)
{
    input::createSystem(window);
    input::keyboardDevice = SDL_GetKeyboardState(&input::keyboardDeviceKeys);
}

void Keyboard::update()
{
    // Without a device the poll fails and the previous states stay.
    if (input::keyboardDevice)
        takeState(input::keyboardDevice, input::keyboardDeviceKeys);
}

void Keyboard::takeState(const std::uint8_t* sdlState, int count)
{
    std::memset(keyStates, 0, sizeof keyStates);
    for (const KeyCodes& key : keyCodes)
        if (key.sdl < count && sdlState[key.sdl])
            keyStates[key.scanCode] = 0x80;
}

bool Keyboard::isKeyDown(int scanCode) { return (keyStates[scanCode & 0xFF] & 0x80) != 0; }

void Keyboard::release()
{
    input::keyboardDevice = nullptr;
    input::keyboardDeviceKeys = 0;
}
