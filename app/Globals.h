// The process-wide objects created at start-up and read by the frame loop and
// the rendering code. They are created once and never released.
#pragma once

class Display;
struct ColorBuffer;
class TextOverlay;
class Rasterizer;
class Keyboard;
class Mouse;
class RenderContext;
struct Viewport;

namespace app {

struct CommandLineOptions;

extern Display* display;
extern ColorBuffer* depthBuffer;
extern TextOverlay* textOverlay;
extern Rasterizer* rasterizer;
extern Keyboard* keyboard;
extern Mouse* mouse;
extern RenderContext* renderContext;

// Set by the first frame; the level draw and the render context read the
// current camera through it.
extern Viewport* currentViewport;

// The options the program was started with (all defaults when none were given).
extern CommandLineOptions commandLine;

// 0 until the first frame has completed; stamps faces drawn in a frame.
extern int frameNumber;

// The start-up objects as one record, for tests and tools that run the frame loop on objects of
// their own.
struct StartUpObjects {
    Display* display;
    ColorBuffer* depthBuffer;
    TextOverlay* textOverlay;
    Rasterizer* rasterizer;
    Keyboard* keyboard;
    Mouse* mouse;
    RenderContext* renderContext;
};

// Points the process-wide pointers at the objects, with no current viewport and frame number 0,
// so that the next frame is a first frame.
void installStartUpObjects(const StartUpObjects& objects);

}  // namespace app
