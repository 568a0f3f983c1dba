// One frame of the walk-through: light, level, frame rate, presentation and the controls.
#pragma once

#include <memory>

#include "app/FrameRateCounter.h"
#include "app/Viewport.h"
#include "math/Camera.h"

class Level;

namespace app {

class FrameLoop {
public:
    // The loop owns its level; the program's loop is a static object, so the level is released
    // among the exit handlers when the process ends.
    FrameLoop();
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Runs one frame; the first one also loads the level. Returns 0; throws message strings.
    int run();

    Camera& camera() { return walkCamera; }
    Level* level() const { return loadedLevel.get(); }
    const FrameRateCounter* counter() const { return rateCounter.get(); }
    float frameDelta() const { return delta; }

private:
    void createOnFirstCall();
    void loadOnFirstFrame();
    void setLight();
    void drawFrame();
    void applyControls();
    void move(float step);
    void cycleModes();
    void turn();

    bool timesCreated = false;
    double previousTime = 0;
    double epoch = 0;
    float delta = 0;
    std::unique_ptr<FrameRateCounter> rateCounter;
    bool cameraCreated = false;
    Camera walkCamera;
    std::unique_ptr<Viewport> viewport;
    std::unique_ptr<Level> loadedLevel;
};

// The program's frame function, run by the application's paint hook.
int frame();

}  // namespace app
