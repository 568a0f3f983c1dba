// Storage of the process-wide start-up objects.
#include "app/Globals.h"

namespace app {

Display* display = nullptr;
ColorBuffer* depthBuffer = nullptr;
TextOverlay* textOverlay = nullptr;
Rasterizer* rasterizer = nullptr;
Keyboard* keyboard = nullptr;
Mouse* mouse = nullptr;
RenderContext* renderContext = nullptr;
Viewport* currentViewport = nullptr;
int frameNumber = 0;

}  // namespace app
