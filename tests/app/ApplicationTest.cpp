// The application on SDL's dummy video driver: start-up objects, the fullscreen flag word, Escape.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "app/Application.h"
#include "app/Globals.h"
#include "devices/Keyboard.h"
#include "devices/Mouse.h"
#include "devices/SdlDisplay.h"
#include "raster/ColorBuffer.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// Builds real applications with a 64 by 48 frame and checks them through the app globals. SetUp
// chooses the dummy driver before a test constructs its Application; each test calls tearDown
// itself, and the fixture then releases the input devices. Key presses arrive either through SDL's
// queue and pump or straight through Window::dispatch.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    // The start-up objects outlive an application by design; the input devices they took are
    // given back so that later tests in the process find none.
    void TearDown() override
    {
        if (app::mouse)
            app::mouse->release();
        if (app::keyboard)
            app::keyboard->release();
    }
    ScratchDirectory scratch;
};

TEST_F(ApplicationTest, CreatesEveryStartUpObjectWithItsInitialState)
{
    Application application(64, 48, "test", windowFullscreen);
    // ASSERT_NE leaves the test on a null pointer, so the member reads further down are not
    // reached through one.
    ASSERT_NE(nullptr, application.handle());
    ASSERT_NE(nullptr, app::display);
    ASSERT_NE(nullptr, app::textOverlay);
    ASSERT_NE(nullptr, app::keyboard);
    ASSERT_NE(nullptr, app::mouse);
    ASSERT_NE(nullptr, app::depthBuffer);
    EXPECT_EQ(1, app::depthBuffer->width);
    EXPECT_EQ(32, app::depthBuffer->bitsPerPixel);
    // Reads the first pixel as one 32-bit word, which fits the 32 bits per pixel expected above.
    EXPECT_EQ(0xFFFF00FFu, *static_cast<std::uint32_t*>(app::depthBuffer->pixels));
    ASSERT_NE(nullptr, app::rasterizer);
    EXPECT_EQ(app::display, app::rasterizer->display);
    EXPECT_EQ(Rasterizer::BILINEAR, app::rasterizer->filter);
    EXPECT_EQ(Rasterizer::WRAP, app::rasterizer->addressing);
    EXPECT_EQ(0, app::rasterizer->routineCount());
    ASSERT_NE(nullptr, app::renderContext);
    // -1 has every bit set; drawLeaf puts a leaf's own mask here during the level walk.
    EXPECT_EQ(-1, app::renderContext->clipState.planeMask);
    EXPECT_TRUE(app::display->isReady());
    application.tearDown();
}

TEST_F(ApplicationTest, OnlyTheWholeFlagWordSixtyFourMeansFullscreen)
{
    // Fullscreen needs the word to equal 64, not merely to contain it: one more flag beside it
    // gives a window. 0x3E sets bits 1 to 5 and leaves bit 6, the 64, clear.
    struct Case {
        std::uint32_t flags;
        bool fullscreen;
    } cases[] = {
        {windowFullscreen, true},
        {windowFullscreen | windowOverlapped, false},
        {windowFullscreen | windowCloseAllowed, false},
        {0, false},
        {0x3E, false},
    };
    for (const Case& c : cases) {
        Application application(64, 48, "test", c.flags);
        EXPECT_EQ(c.fullscreen, app::display->isFullscreen()) << c.flags;
        app::display->lock();
        EXPECT_EQ(64, app::display->width()) << c.flags;
        EXPECT_EQ(48, app::display->height()) << c.flags;
        app::display->unlock();
        application.tearDown();
    }
}

TEST_F(ApplicationTest, EscapeKeyEndsTheProcessWithCodeZero)
{
    Application application(64, 48, "test", windowCloseAllowed);
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(application.handle());
    event.key.keysym.sym = SDLK_ESCAPE;
    // Queued rather than dispatched, so pump has to fetch it.
    SDL_PushEvent(&event);
    // The block runs in a child process, so the exit does not end the test run and the parent can
    // still tear its application down. Code 3 marks a pump that returned, which keeps it apart
    // from the expected 0.
    EXPECT_EXIT(
        {
            application.pump();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    application.tearDown();
}

// Makes the event without queueing it. keysym.mod stays 0, so a test that needs Alt held sets it
// with SDL_SetModState before dispatching.
SDL_Event keyDown(Application& application, SDL_Keycode key)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(application.handle());
    event.key.keysym.sym = key;
    return event;
}

TEST_F(ApplicationTest, AltEnterSwitchesBetweenFullscreenAndWindowEnterAloneDoesNot)
{
    Application application(64, 48, "test", windowFullscreen);
    ASSERT_TRUE(app::display->isFullscreen());
    // SDL keeps the modifier state for the whole process: it is cleared here so that Enter comes
    // alone, and again after the last switch so that Alt does not stay held for later tests.
    SDL_SetModState(KMOD_NONE);
    Window::dispatch(keyDown(application, SDLK_RETURN));
    EXPECT_TRUE(app::display->isFullscreen());
    SDL_SetModState(KMOD_LALT);
    Window::dispatch(keyDown(application, SDLK_RETURN));
    EXPECT_FALSE(app::display->isFullscreen());
    EXPECT_TRUE(app::display->isReady());
    // Alt is still held, so this second Alt+Enter must lead back to fullscreen.
    Window::dispatch(keyDown(application, SDLK_RETURN));
    EXPECT_TRUE(app::display->isFullscreen());
    SDL_SetModState(KMOD_NONE);
    // The frame keeps its size through both switches.
    app::display->lock();
    EXPECT_EQ(64, app::display->width());
    EXPECT_EQ(48, app::display->height());
    app::display->unlock();
    application.tearDown();
}

TEST_F(ApplicationTest, F12WritesTheNextScreenshotOfTheShownFrame)
{
    Application application(64, 48, "test", windowFullscreen);
    app::display->clear(0xFF204060);
    // Two presses, so that the second has to take number 0001 beside 0000.
    Window::dispatch(keyDown(application, SDLK_F12));
    Window::dispatch(keyDown(application, SDLK_F12));
    EXPECT_NE("", readText("screenshot-0000.png"));
    EXPECT_NE("", readText("screenshot-0001.png"));
    EXPECT_NE(std::string::npos,
              readText("DebugLog.txt").find("Screenshot written: " + scratch.path() + "/screenshot-0001.png\n"));
    application.tearDown();
}

}  // namespace
