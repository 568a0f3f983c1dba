// The frame function on a memory display and a one-node level: first frame, movement, mode keys,
// mouse look, Escape and the load failure.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/FrameLoop.h"
#include "app/Globals.h"
#include "app/LevelLoad.h"
#include "devices/HeadlessDisplay.h"
#include "devices/Keyboard.h"
#include "devices/Mouse.h"
#include "devices/TextOverlay.h"
#include "raster/ColorBuffer.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"
#include "raster/RenderStatistics.h"
#include "raster/ScanlineRoutine.h"
#include "resources/Level.h"
#include "tests/resources/BspWriter.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// Draws nothing, so these tests see which routine the loop selects and not what it would paint.
// The key is taken from the rasterizer's modes at construction, so a routine kept after a mode
// change would show an outdated key.
class IdleRoutine : public ScanlineRoutine {
public:
    explicit IdleRoutine(Rasterizer& rasterizer) : ScanlineRoutine(&rasterizer, rasterizer.stateKey()) {}
    void drawTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*) override {}
};

ScanlineRoutine* makeIdleRoutine(Rasterizer& rasterizer) { return new IdleRoutine(rasterizer); }

// The member order matters: display comes before the overlay and the rasterizer, which take its
// address when they are built. The scratch directory comes first, so it outlives everything that
// might still use files in it.
class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop polls this mouse: it must not read the system's device that an earlier test in
        // the process may have taken, only the motion the test hands it.
        mouse.release();
        rasterizer.makeRoutine = makeIdleRoutine;
        context.clipState.planeMask = -1;
        // The loop has no constructor arguments and reaches these objects through the app globals,
        // so they must be installed before the first run().
        app::installStartUpObjects({&display, &depth, &overlay, &rasterizer, &keyboard, &mouse, &context});
    }

    // Clears the installed pointers while the fixture's members still exist. GoogleTest calls this
    // before destroying the fixture, so no pointer to a dead member stays behind for the next
    // test.
    void TearDown() override { app::installStartUpObjects({}); }

    // Puts the level under the default directory and the default map name, so the loop finds it
    // without command-line options. A failed assertion leaves only this helper, and the calling
    // test goes on.
    void writeLevel()
    {
        // The -p lets a test call this more than once, and the quotes keep the space in the
        // directory name.
        ASSERT_EQ(0, std::system("mkdir -p 'Quake 3/maps'"));
        BspWriter().write("Quake 3/maps/q3dm7.bsp");
    }

    // The array covers every scancode and starts at zero, so keys that are not listed are reported
    // as released. A set of keys stays held over several frames until the next call.
    void holdKeys(std::initializer_list<SDL_Scancode> keys)
    {
        std::vector<std::uint8_t> state(SDL_NUM_SCANCODES, 0);
        for (SDL_Scancode key : keys)
            state[key] = 1;
        keyboard.takeState(state.data(), int(state.size()));
    }

    ScratchDirectory scratch;
    HeadlessDisplay display{64, 48};
    ColorBuffer depth;
    TextOverlay overlay{&display};
    Rasterizer rasterizer{&display};
    Keyboard keyboard;
    Mouse mouse;
    RenderContext context;
    app::FrameLoop loop;
};

// No level is written here, so the load throws its message out of run(). One presentation shows
// that the loading screen came before the failure, and the depth buffer already has the display's
// size. The frame number stays 0 because the frame was not completed.
TEST_F(FrameLoopTest, MissingMapEndsTheFirstFrameAfterTheLoadingScreen)
{
    try {
        loop.run();
        FAIL() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ("Could not find BSP file", message);
    }
    EXPECT_EQ(1, display.presentCount());
    EXPECT_EQ(64, depth.width);
    EXPECT_EQ(48, depth.height);
    EXPECT_EQ(16, depth.bitsPerPixel);
    // The pitch counts entries, not bytes: a row of 64 entries at 16 bits would be 128 bytes.
    EXPECT_EQ(64, depth.pitch);
    EXPECT_EQ(0, app::frameNumber);
}

TEST_F(FrameLoopTest, FirstFrameLoadsPlacesTheCameraAndRendersOnce)
{
    writeLevel();
    // Starts from a value other than zero, so the 0 expected after the frame proves a reset.
    renderStatistics.polygonCount = 5;
    EXPECT_EQ(0, loop.run());
    EXPECT_EQ(1, app::frameNumber);
    // Loading screen, the black screen after the load, the first frame.
    EXPECT_EQ(3, display.presentCount());
    EXPECT_EQ((Vector{420, -150, 50}), loop.camera().position);
    ASSERT_NE(nullptr, app::currentViewport);
    EXPECT_EQ(&loop.camera(), app::currentViewport->camera);
    EXPECT_EQ(64.0f, app::currentViewport->width);
    EXPECT_EQ(48.0f, app::currentViewport->height);
    // The first and the last entry, index 64 * 48 - 1 = 3071, are checked to show that the clear
    // reaches both ends of the buffer.
    const std::uint16_t* entries = static_cast<const std::uint16_t*>(depth.pixels);
    EXPECT_EQ(0xFFFF, entries[0]);
    EXPECT_EQ(0xFFFF, entries[64 * 48 - 1]);
    EXPECT_EQ(0, renderStatistics.polygonCount);
    EXPECT_EQ(0.0f, loop.counter()->framesPerSecond);
    EXPECT_TRUE(context.flags & RenderContext::LIGHTING);
    EXPECT_FLOAT_EQ(1.0f, context.light.colours[2][0]);
    EXPECT_NEAR(1.0f, length(context.light.position), 1e-5f);
    EXPECT_FLOAT_EQ(-10.0f, loop.camera().frustum.planes[Frustum::Near].d);
    EXPECT_FLOAT_EQ(5000.0f, loop.camera().frustum.planes[Frustum::Far].d);
}

// Once with the map and once without it. The load begins ahead of the loop, yet its outcome, level
// or exception, has to come out of run().
TEST_F(FrameLoopTest, ALoadStartedBeforeTheFirstFrameIsWhatTheFirstFrameShowsOrThrows)
{
    for (bool mapThere : {true, false}) {
        // A new directory for each round keeps the first round's map from being found in the
        // second.
        ScratchDirectory place;
        if (mapThere)
            writeLevel();
        app::FrameLoop first;
        // Comes after writeLevel(), since the load may look for the file as soon as it is started.
        app::startLoadingChosenLevel();
        try {
            first.run();
            EXPECT_TRUE(mapThere) << "no exception";
            EXPECT_EQ((Vector{420, -150, 50}), first.camera().position);
            ASSERT_NE(nullptr, first.level());
            EXPECT_FALSE(first.level()->leaves.empty());
        } catch (const char* message) {
            EXPECT_FALSE(mapThere) << message;
            EXPECT_STREQ("Could not find BSP file", message);
        }
        // The counter is global and outlives the loop object, so it goes back to 0 for the next
        // round's first frame.
        app::frameNumber = 0;
        // Taken by the first frame: the next loop loads on its own again.
        app::abandonLoadingChosenLevel();
    }
}

// Heading 0 looks along +y and pi / 2 along +x. Opposite keys cancel, while two perpendicular keys
// add up without normalising: Down with Left moves a full step on both axes.
TEST_F(FrameLoopTest, ArrowKeysMoveAlongTheViewAxesByTwoHundredUnitsPerSecond)
{
    writeLevel();
    // The first frame places the camera at the start point, so it has to be over before any
    // movement is measured.
    loop.run();
    const float pi = 3.14159265f;
    struct Case {
        float heading;
        std::initializer_list<SDL_Scancode> keys;
        Vector direction;  // per unit of step
    } cases[] = {
        {0, {SDL_SCANCODE_UP}, {0, 1, 0}},
        {0, {SDL_SCANCODE_RIGHT}, {1, 0, 0}},
        {0, {SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT}, {-1, -1, 0}},
        {0, {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN}, {0, 0, 0}},
        {pi / 2, {SDL_SCANCODE_UP}, {1, 0, 0}},
        {pi / 2, {SDL_SCANCODE_RIGHT}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        loop.camera().angles = {0, 0, c.heading};
        // The position carries over from case to case, so only the difference made by this frame
        // is compared.
        Vector before = loop.camera().position;
        holdKeys(c.keys);
        loop.run();
        // The frame time is real and known only after the run. A frame of 0.01 s, for example,
        // gives a step of 2 units.
        float step = loop.frameDelta() * 200;
        // With a step of zero, every case would pass without any movement.
        ASSERT_GT(step, 0.0f);
        Vector moved = loop.camera().position - before;
        for (int axis = 0; axis < 3; ++axis) {
            float expected = (&c.direction.x)[axis] * step;
            EXPECT_NEAR(expected, (&moved.x)[axis], 1e-3f + std::fabs(expected) * 1e-4f)
                << "heading " << c.heading << " axis " << axis;
        }
    }
}

// Addressing counts up through 0 to 2 and shading through 0 to 3, while the filter counts down: 1,
// 0, then round to 2. The filter's first result of 1 therefore means that it started at 2.
TEST_F(FrameLoopTest, HeldModeKeysAdvanceOncePerFrameAndSelectTheRoutine)
{
    writeLevel();
    struct Case {
        SDL_Scancode key;
        int Rasterizer::*mode;
        std::vector<int> sequence;
    } cases[] = {
        {SDL_SCANCODE_B, &Rasterizer::filter, {1, 0, 2, 1}},
        {SDL_SCANCODE_N, &Rasterizer::addressing, {1, 2, 0, 1}},
        {SDL_SCANCODE_M, &Rasterizer::shading, {1, 2, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        // The keys are set once for the whole sequence, so each further step comes from holding
        // the key and not from a new press.
        holdKeys({c.key});
        for (int expected : c.sequence) {
            loop.run();
            EXPECT_EQ(expected, rasterizer.*c.mode) << "key " << c.key;
            ASSERT_NE(nullptr, rasterizer.currentRoutine);
            // The routine must fit the modes as they stand after this frame's key, so it has to be
            // selected after the key is handled.
            EXPECT_EQ(rasterizer.stateKey(), rasterizer.currentRoutine->key);
        }
    }
}

// Each unit of motion turns the camera by 0.002: 10 across adds 0.02 to z, and -5 takes 0.01 from
// x. The y angle stays as it was.
TEST_F(FrameLoopTest, MouseMotionTurnsTheCamera)
{
    writeLevel();
    loop.run();
    const std::uint8_t released[4] = {0, 0, 0, 0};
    mouse.takeState(10, -5, 0, released);
    Vector before = loop.camera().angles;
    loop.run();
    EXPECT_FLOAT_EQ(before.x - 5 * 0.002f, loop.camera().angles.x);
    EXPECT_FLOAT_EQ(before.y, loop.camera().angles.y);
    EXPECT_FLOAT_EQ(before.z + 10 * 0.002f, loop.camera().angles.z);

    // A smoothing factor of -1 divides 0 by 0: a not-a-number turns the camera as well.
    mouse.takeState(0, 0, 0, released);
    // Still motion is handed over both before and after the factor changes, so no earlier movement
    // is left to make the dividend anything but 0.
    mouse.setSmoothing(-1);
    mouse.takeState(0, 0, 0, released);
    ASSERT_TRUE(std::isnan(mouse.x()));
    loop.run();
    // A not-a-number is unequal to 0 but neither above nor below it, so a check for motion written
    // as two ordered comparisons would drop it and fail here.
    EXPECT_TRUE(std::isnan(loop.camera().angles.z));
}

TEST_F(FrameLoopTest, EscapeEndsTheProcessWithCodeZeroBeforeModesChange)
{
    writeLevel();
    loop.run();
    holdKeys({SDL_SCANCODE_ESCAPE, SDL_SCANCODE_B});
    // The exit happens in a child process, so the test run survives it. Code 0 can only come from
    // run() itself. If run() returned, 3 would mean the filter still has its starting value 2, and
    // 4 that the B key had changed it.
    EXPECT_EXIT(
        {
            loop.run();
            std::exit(rasterizer.filter == 2 ? 3 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
