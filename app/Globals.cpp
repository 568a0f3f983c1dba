// Storage of the process-wide start-up objects.
#include "app/Globals.h"

#include "app/CommandLine.h"

namespace app {

// Holds the pointers through which the application, the frame loop and the renderer share their
// devices; they stay null until start-up or installStartUpObjects fills them.
Display* display = nullptr;
ColorBuffer* depthBuffer = nullptr;
TextOverlay* textOverlay = nullptr;
Rasterizer* rasterizer = nullptr;
Keyboard* keyboard = nullptr;
Mouse* mouse = nullptr;
RenderContext* renderContext = nullptr;
Viewport* currentViewport = nullptr;
CommandLineOptions commandLine;
int frameNumber = 0;

void installStartUpObjects(const StartUpObjects& objects)
{
    // Only pointers are replaced: the previous objects are not deleted, and commandLine keeps its
    // options.
    display = objects.display;
    depthBuffer = objects.depthBuffer;
    textOverlay = objects.textOverlay;
    rasterizer = objects.rasterizer;
    keyboard = objects.keyboard;
    mouse = objects.mouse;
    renderContext = objects.renderContext;
    currentViewport = nullptr;
    frameNumber = 0;
}

}  // namespace app
