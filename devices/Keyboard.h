// The keyboard, polled once per frame: 256 key states by DirectInput scan code, bit 7 = down.
#pragma once

#include <cstdint>

struct SDL_Window;

class KeyboardDevice {
public:
    virtual ~KeyboardDevice() {}
    virtual void initialise() = 0;
    virtual void update() = 0;
    virtual bool isKeyDown(int scanCode) = 0;
    virtual void release() = 0;
};

// The DirectInput scan code of an SDL scancode, 0 for keys without one.
int directInputScanCode(int sdlScancode);

class Keyboard : public KeyboardDevice {
public:
    Keyboard();
    ~Keyboard() override;

    void initialise() override;
    void update() override;
    bool isKeyDown(int scanCode) override;
    void release() override;
    virtual void initialise(SDL_Window* window);

    // Fills the key states from an SDL key-state array of the given length.
    void takeState(const std::uint8_t* sdlState, int count);

private:
    std::uint8_t keyStates[256];
};
