// The rectangle of the display that a camera renders into.
#pragma once

class Display;
class Camera;

struct Viewport {
    Display* display = nullptr;
    Camera* camera = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;  // refreshed from the display every frame
    float height = 0.0f;
};
