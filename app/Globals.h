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

}  // namespace app
