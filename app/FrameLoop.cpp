// One frame of the walk-through.
#include "app/FrameLoop.h"

#include <cstdlib>

#include "app/Globals.h"
#include "app/LevelLoad.h"
#include "app/Timer.h"
#include "devices/Display.h"
#include "devices/KeyCodes.h"
#include "devices/Keyboard.h"
#include "devices/Mouse.h"
#include "devices/TextOverlay.h"
#include "math/Matrix.h"
#include "raster/ColorBuffer.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"
#include "raster/RenderStatistics.h"
#include "resources/Level.h"
#include "scene/ShaderAnimation.h"
#include "scene/LevelDraw.h"

namespace app {

namespace {

// Runs the walk-through one frame at a time: the first call creates the clocks, the camera, the
// viewport and an empty level, and then takes the loaded level. A frame sets the light, draws and
// presents, measures the time it took, and then applies the controls, so input shows in the
// following frame. The objects reached through the pointers in app must exist before the first
// call, and frameNumber decides whether the level is still to be loaded.
const float unitsPerSecond = 200.0f;
// A mouse movement of 100 units turns the camera by 0.2 radians.
const float radiansPerMouseUnit = 0.002f;

// Takes the upper three rows of a column, leaving out the fourth.
Vector column(const Matrix& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }

}  // namespace

// Constructor and destructor are defined here, where Level is a complete type; the header only
// declares it, and unique_ptr needs the full type to delete it.
FrameLoop::FrameLoop() = default;
FrameLoop::~FrameLoop() = default;

void FrameLoop::createOnFirstCall()
{
    // Each part has its own guard, so if creation throws midway, the next call resumes with the
    // parts still absent.
    if (!timesCreated) {
        previousTime = now();
        epoch = now();
        timesCreated = true;
    }
    if (!rateCounter)
        rateCounter.reset(new FrameRateCounter(now()));
    if (!cameraCreated) {
        // Half of pi: a field of view of 90 degrees.
        walkCamera.setFieldOfView(static_cast<float>(3.14159265358979323846 / 2));
        walkCamera.frustum.planes[Frustum::Near].d = -10.0f;
        walkCamera.frustum.planes[Frustum::Far].d = 5000.0f;
        walkCamera.position = {0, 0, 0};
        walkCamera.angles = {0, 0, 0};
        cameraCreated = true;
    }
    if (!viewport) {
        // Reading the display's size may fail; the viewport is then made on the next call.
        std::unique_ptr<Viewport> made(new Viewport);
        made->display = display;
        // The viewport points into this object, which is one reason a FrameLoop must not be copied
        // or moved.
        made->camera = &walkCamera;
        made->x = 0;
        made->y = 0;
        made->width = static_cast<float>(display->width());
        made->height = static_cast<float>(display->height());
        // Stored only once complete, so a throw above leaves no half-filled viewport behind.
        viewport = std::move(made);
    }
    if (!loadedLevel)
        loadedLevel.reset(new Level);
}

void FrameLoop::loadOnFirstFrame()
{
    int height = display->height();
    int width = display->width();
    // A first frame can come round again, after a failed load or after installStartUpObjects, so
    // the old pixels are released before new ones are allocated.
    releasePixels(*depthBuffer);
    allocatePixels(*depthBuffer, width, height, 16);
    currentViewport = viewport.get();

    // Shown before the level is taken, since that call blocks until the load is done.
    display->clear(0);
    textOverlay->print(0, 0, " Loading... ");
    display->present();
    display->clear(0);
    try {
        // May replace the Level object itself, so a pointer obtained from level() earlier must not
        // be kept. Only the camera's position and angles are set; the field of view and the planes
        // chosen earlier stay.
        app::takeChosenLevel(loadedLevel, walkCamera);
    } catch (const char*) {
        // Message strings pass unchanged; anything else becomes a general message, so callers need
        // to handle just one type.
        throw;
    } catch (...) {
        throw "Error loading map";
    }
    display->present();
    display->clear(0);
}

void FrameLoop::setLight()
{
    float t = static_cast<float>(now() - epoch);
    Matrix r = rotation({0.3f * t, 0.1f * t, -0.5f * t});
    Light light;
    // The first column of a rotation has length 1, so the light circles the origin at distance 1.
    light.position = column(r, 0);
    const float colours[3][4] = {{0.2f, 0.2f, 0.2f, 1}, {0.4f, 0.4f, 0.4f, 1}, {1, 1, 1, 1}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            light.colours[c][k] = colours[c][k];

    renderContext->light = light;
    Light modelLight = light;
    // The inverse model matrix carries the world position into model space. modelMatrix must
    // therefore be current when this runs.
    modelLight.position = transformPoint(inverse(renderContext->modelMatrix), light.position);
    renderContext->modelLight = modelLight;
    renderContext->flags |= RenderContext::LIGHTING;
}

void FrameLoop::drawFrame()
{
    // Read again for each frame, because the window can be resized or switched to fullscreen.
    viewport->width = static_cast<float>(display->width());
    viewport->height = static_cast<float>(display->height());
    display->lock();
    rasterizer->clearDepth(*depthBuffer);
    rasterizer->surfaceSeconds = now() - epoch;
    try {
        animateMaterials(*loadedLevel, now() - epoch);
        drawLevel(*loadedLevel);
        // Finished while the display is still locked; the text and the presentation follow after
        // the unlock.
        rasterizer->finishFrame();
    } catch (const char*) {
        throw;
    } catch (...) {
        throw "Rendering pipeline error";
    }
    display->unlock();
    // Shows 0.0 until the counter's first interval of one second has passed.
    textOverlay->print(0, 0, "%.1f", static_cast<double>(rateCounter->framesPerSecond));
    display->present();
}

void FrameLoop::move(float step)
{
    // Column 1 of the inverse view matrix is the forward axis in world space, column 0 the right axis.
    struct Movement {
        int scanCode;
        int column;
        float sign;
    };
    // Opposite keys held together cancel out, and two keys of different axes add up to a diagonal
    // step.
    const Movement movements[] = {
        {scanUp, 1, 1},
        {scanDown, 1, -1},
        {scanLeft, 0, -1},
        {scanRight, 0, 1},
    };
    for (const Movement& m : movements) {
        if (!keyboard->isKeyDown(m.scanCode))
            continue;
        // Scaling the matrix gives its axes the length of the step: a frame of 0.02 seconds at 200
        // units per second moves the camera 4 units.
        Vector offset = column(scaled(inverse(walkCamera.viewMatrix()), step), m.column);
        walkCamera.position = m.sign > 0 ? walkCamera.position + offset : walkCamera.position - offset;
    }
}

void FrameLoop::cycleModes()
{
    if (keyboard->isKeyDown(scanB)) {
        // The filter goes 2, 1, 0 and back to 2. The routine is selected again after each mode
        // change, so that drawing follows the new setting.
        rasterizer->filter = rasterizer->filter == 2 ? 1 : rasterizer->filter == 1 ? 0 : 2;
        rasterizer->currentRoutine = rasterizer->selectRoutine();
    }
    if (keyboard->isKeyDown(scanN)) {
        rasterizer->addressing = rasterizer->addressing == 0 ? 1 : rasterizer->addressing == 1 ? 2 : 0;
        rasterizer->currentRoutine = rasterizer->selectRoutine();
    }
    if (keyboard->isKeyDown(scanM)) {
        int s = rasterizer->shading;
        // Goes 0, 1, 2, 3 and back to 0; a value outside that range also returns to 0.
        rasterizer->shading = s == 0 ? 1 : s == 1 ? 2 : s == 2 ? 3 : 0;
        rasterizer->currentRoutine = rasterizer->selectRoutine();
    }
}

void FrameLoop::turn()
{
    mouse->update();
    float x = mouse->x();
    float y = mouse->y();
    // A not-a-number compares unequal to zero and turns the camera too.
    if (x != 0 || y != 0) {
        // Vertical movement changes the x angle and horizontal movement the z angle, the one the
        // start heading is also stored in.
        walkCamera.angles.x += y * radiansPerMouseUnit;
        walkCamera.angles.z += x * radiansPerMouseUnit;
    }
}

void FrameLoop::applyControls()
{
    keyboard->update();
    if (keyboard->isKeyDown(scanEscape))
        std::exit(0);
    // Movement comes before turning, so this step still follows the heading the frame was drawn
    // with.
    move(delta * unitsPerSecond);
    cycleModes();
    turn();
}

int FrameLoop::run()
{
    createOnFirstCall();
    if (frameNumber == 0)
        loadOnFirstFrame();

    setLight();
    drawFrame();

    // Measured after drawing, so the controls move the camera by the time that has really passed.
    delta = static_cast<float>(now() - previousTime);
    previousTime = now();
    applyControls();

    // Reached only when nothing threw; a failed first frame leaves the number at 0, and the next
    // call tries the load again.
    ++frameNumber;
    rateCounter->countFrame(now());
    renderStatistics.reset();
    return 0;
}

int frame()
{
    // Destroyed, with its level, among the exit handlers when the process ends.
    static FrameLoop loop;
    return loop.run();
}

}  // namespace app
