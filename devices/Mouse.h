// The mouse, polled once per frame: relative motion since the last poll (optionally smoothed), four buttons.
#pragma once

#include <cstdint>

struct SDL_Window;

class Mouse {
public:
    Mouse();

    virtual float x();
    virtual float y();
    virtual bool button0();
    virtual bool button1();
    virtual bool button2();
    virtual bool button3();
    virtual void setSmoothing(float factor);
    virtual void initialise();
    virtual void update();
    virtual void release();
    virtual void initialise(SDL_Window* window);

    float z() const { return motionZ; }
    // One poll's state: motion along x, y (towards the user) and the wheel, then the button bytes.
    void takeState(std::int32_t lX, std::int32_t lY, std::int32_t lZ, const std::uint8_t (&buttons)[4]);

private:
    float motionX;
    float motionY;
    float motionZ;
    std::uint8_t buttonStates[4];
    float smoothing;
};
