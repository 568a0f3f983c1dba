// The SDL display on SDL's dummy video driver: lock-state rules, clear, present, the failure policy.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "devices/SdlCheck.h"
#include "devices/SdlDisplay.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// Every failure text reaches this list through whichever answering function below sits in
// askToEndAfterFailure, so the tests read a failure, or its absence, from here instead of from a
// message box. SetUp empties it before each test. The streamed questions.front() is evaluated only
// when the expectation of an empty list fails, and then there is an element to read.
std::vector<std::string> questions;

// Answers CANCEL by returning false, after which the display carries on with the failed call
// ignored.
bool answerCancel(SDL_Window*, const char* text)
{
    questions.push_back(text);
    return false;
}

// Answers OK by returning true, which ends the whole process with code 1, so it may only be
// installed around an EXPECT_EXIT.
bool answerOk(SDL_Window*, const char* text)
{
    questions.push_back(text);
    return true;
}

// Each test declares its SdlDisplay inside its own body, so the display is gone before TearDown
// destroys the window and shuts the video subsystem down.
class SdlDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the subsystem starts, because SDL picks its video driver at that
        // moment. The final 1 overwrites a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("test", 0, 0, 320, 200, SDL_WINDOW_HIDDEN);
        ASSERT_NE(nullptr, window) << SDL_GetError();
        questions.clear();
        askToEndAfterFailure = answerCancel;
        debugLog.recreate();
    }

    void TearDown() override
    {
        // The hook is global and would otherwise keep pointing at a test's answer in the tests
        // that run later.
        askToEndAfterFailure = askWithMessageBox;
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    ScratchDirectory scratch;
    // Null until SetUp has created the window, so TearDown finds a defined value even when an
    // assertion ended SetUp early.
    SDL_Window* window = nullptr;
};

// An uninitialised display hands out a one-pixel buffer although nobody locked it. Once
// initialised, pixels() is null until lock() is called, as the next test shows.
TEST_F(SdlDisplayTest, BeforeInitialisingItHoldsTheDefaultWord)
{
    SdlDisplay display;
    ASSERT_NE(nullptr, display.pixels());
    EXPECT_EQ(0xFFFF00FFu, display.pixels()[0]);
    EXPECT_EQ(1, display.width());
    EXPECT_EQ(1, display.height());
    EXPECT_EQ(32, display.bitsPerPixel());
    // The pitch counts pixels, not bytes: one 32-bit pixel gives 1 here, and a row of 320 gives
    // 320 below.
    EXPECT_EQ(1, display.pitch());
    EXPECT_TRUE(display.isFullscreen());
    EXPECT_FALSE(display.isReady());
}

TEST_F(SdlDisplayTest, WindowedBackBufferIsTheClientAreaClearedToBlack)
{
    SdlDisplay display;
    display.initialise(window, false, 320, 200, 32);
    EXPECT_TRUE(questions.empty()) << questions.front();
    EXPECT_TRUE(display.isReady());
    EXPECT_FALSE(display.isFullscreen());
    EXPECT_FALSE(display.isLocked());
    EXPECT_EQ(nullptr, display.pixels());

    display.lock();
    ASSERT_NE(nullptr, display.pixels());
    EXPECT_EQ(320, display.width());
    EXPECT_EQ(200, display.height());
    EXPECT_EQ(320, display.pitch());
    EXPECT_EQ(32, display.bitsPerPixel());
    for (int i = 0; i < 320 * 200; ++i)
        ASSERT_EQ(0u, display.pixels()[i]) << i;
}

// Locking is a state and not a count, and present and clear leave it as they found it, whether the
// buffer was locked or not.
TEST_F(SdlDisplayTest, LockStateRules)
{
    SdlDisplay display;
    display.initialise(window, false, 320, 200, 32);

    display.lock();
    display.lock();
    // One unlock undoes both locks above.
    display.unlock();
    EXPECT_FALSE(display.isLocked());
    EXPECT_EQ(nullptr, display.pixels());
    // Unlocking an unlocked display changes nothing and raises no failure.
    display.unlock();
    EXPECT_FALSE(display.isLocked());

    display.present();
    EXPECT_FALSE(display.isLocked());
    display.lock();
    display.present();
    EXPECT_TRUE(display.isLocked());
    EXPECT_NE(nullptr, display.pixels());

    display.clear(0x11223344);
    EXPECT_TRUE(display.isLocked());
    display.unlock();
    // Clearing works without a lock held by the caller; the loop below sees the new word in all
    // 64000 pixels.
    display.clear(0x55667788);
    EXPECT_FALSE(display.isLocked());
    display.lock();
    for (int i = 0; i < 320 * 200; ++i)
        ASSERT_EQ(0x55667788u, display.pixels()[i]) << i;
    EXPECT_TRUE(questions.empty());
}

// The fixture's window is created at 320 x 200, so 640 x 480 can only have come from the request.
TEST_F(SdlDisplayTest, FullscreenBackBufferHasTheRequestedSize)
{
    SdlDisplay display;
    display.initialise(window, true, 640, 480, 32);
    EXPECT_TRUE(display.isFullscreen());
    display.lock();
    EXPECT_EQ(640, display.width());
    EXPECT_EQ(480, display.height());
    EXPECT_EQ(640, display.pitch());
}

TEST_F(SdlDisplayTest, SetModeWhileLockedHandsOutTheNewBackBuffer)
{
    SdlDisplay display;
    // Starts with 640 pixels so that the later mode needs a buffer a hundred times larger; a
    // record still describing the old one would show in the width, the pitch or the loop.
    display.initialise(window, false, 32, 20, 32);
    display.lock();
    display.setMode(320, 200, 32);
    // Still locked, and the record describes the new buffer rather than the freed one.
    ASSERT_TRUE(display.isLocked());
    // Kept to compare with the address that a fresh lock gives below. If they differ, the pointer
    // handed out after setMode was not the real back buffer.
    std::uint32_t* handedOut = display.pixels();
    EXPECT_EQ(320, display.width());
    EXPECT_EQ(320, display.pitch());
    display.clear(0x0A0B0C0D);
    display.unlock();
    display.lock();
    EXPECT_EQ(handedOut, display.pixels());
    for (int i = 0; i < 320 * 200; ++i)
        ASSERT_EQ(0x0A0B0C0Du, display.pixels()[i]) << i;
    EXPECT_TRUE(questions.empty()) << questions.front();
}

// A null window makes the very first SDL call of initialise fail, which exercises the question,
// its wording, the log and the recovery in one go.
TEST_F(SdlDisplayTest, CancelledFailureIsLoggedAndTheDisplayCarriesOn)
{
    SdlDisplay display;
    display.initialise(nullptr, false, 64, 32, 32);
    ASSERT_FALSE(questions.empty());
    // Only the first text is examined, since later calls on the null window may raise questions of
    // their own.
    const std::string first = questions.front();
    // A find result of 0 means that the text begins with these words, not merely that it contains
    // them.
    EXPECT_EQ(0u, first.find("SDL Call \"SDL_SetWindowFullscreen\" Failed: ")) << first;
    EXPECT_NE(std::string::npos,
              first.find(" (-1).\nPress OK to close the program.  Press CANCEL to ignore the error."))
        << first;
    EXPECT_EQ(-1, display.lastResult());
    EXPECT_NE(std::string::npos, readText("DebugLog.txt").find(first));

    // Without a window the back buffer takes the requested size and stays usable.
    EXPECT_TRUE(display.isReady());
    display.clear(0x01020304);
    display.lock();
    ASSERT_EQ(64, display.width());
    // Index 64 * 32 - 1 = 2047 is the last pixel, so the clear covered the buffer to its end.
    EXPECT_EQ(0x01020304u, display.pixels()[64 * 32 - 1]);
}

TEST_F(SdlDisplayTest, ChoosingOkEndsTheProgramWithCodeOne)
{
    SdlDisplay display;
    // Set before EXPECT_EXIT, which runs its statement in a child process that takes over this
    // setting. The test process itself never initialises the display.
    askToEndAfterFailure = answerOk;
    EXPECT_EXIT(display.initialise(nullptr, false, 64, 32, 32), ::testing::ExitedWithCode(1), "");
}

TEST_F(SdlDisplayTest, PresentScalesTheFrameIntoTheWindowBetweenBlackBars)
{
    SDL_SetWindowSize(window, 320, 100);
    SdlDisplay display;
    display.initialise(window, false, 64, 32, 32);
    display.clear(0xFFFF0000);
    display.lock();
    display.pixels()[0] = 0xFF0000FF;  // the top-left pixel blue
    // Presenting under a lock is allowed and keeps the lock, but the frame may still be on its way
    // to the window when the call returns.
    display.present();
    EXPECT_TRUE(display.isLocked());
    // Waits until the frame has been scaled onto the window's surface; reading the surface earlier
    // would race with that work.
    display.finishPresenting();

    // 64 x 32 fills 100 rows of the 320 x 100 window as 200 columns from column 60.
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    ASSERT_NE(nullptr, shown);
    ASSERT_EQ(320, shown->w);
    // An SDL surface's pitch is in bytes, so it is divided by 4 to step in 32-bit words.
    // SDL_GetRGB decodes by the surface's own format, which keeps the comparison independent of
    // its channel order, and alpha is left out.
    auto colourAt = [shown](int x, int y) {
        Uint32 word = static_cast<const Uint32*>(shown->pixels)[y * shown->pitch / 4 + x];
        Uint8 r, g, b;
        SDL_GetRGB(word, shown->format, &r, &g, &b);
        return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
    };
    // Each frame pixel covers 100 / 32 = 3.125 window pixels each way. The blue one therefore
    // reaches from column 60 to just past 63, which puts (62, 2) inside it and (64, 4) in its red
    // neighbour. Columns 59 and 260 are the bar pixels right beside the picture.
    struct Case {
        int x, y;
        Uint32 colour;
    } cases[] = {
        {0, 0, 0},           {59, 99, 0},         {60, 0, 0x0000FF}, {62, 2, 0x0000FF}, {64, 4, 0xFF0000},
        {160, 50, 0xFF0000}, {259, 99, 0xFF0000}, {260, 0, 0},       {319, 99, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour, colourAt(c.x, c.y)) << c.x << "," << c.y;
    EXPECT_TRUE(questions.empty()) << questions.front();
}

TEST_F(SdlDisplayTest, EachPresentShowsThatFrameWhileTheNextIsDrawn)
{
    SDL_SetWindowSize(window, 64, 32);
    SdlDisplay display;
    display.initialise(window, false, 64, 32, 32);
    // Asks for the surface on every call, because a resize invalidates the one SDL returned
    // earlier.
    auto rgbAt = [this](int x, int y) {
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        Uint8 r, g, b;
        SDL_GetRGB(static_cast<const Uint32*>(shown->pixels)[y * shown->pitch / 4 + x], shown->format, &r, &g, &b);
        return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
    };
    display.lock();
    display.pixels()[0] = 0xFFFF0000;
    display.present();
    // Drawing on at once: the frame shown is the one presented.
    display.clear(0);
    // The pointer is fetched anew after present, since the buffer it named before has been handed
    // over. This green pixel belongs to the second frame and must not show up in the first.
    display.pixels()[1] = 0xFF00FF00;
    display.finishPresenting();
    EXPECT_EQ(0xFF0000u, rgbAt(0, 0));
    EXPECT_EQ(0x000000u, rgbAt(1, 0));

    // The window doubles before the next present: that frame fills the new surface.
    SDL_SetWindowSize(window, 128, 64);
    display.present();
    display.finishPresenting();
    ASSERT_EQ(128, SDL_GetWindowSurface(window)->w);
    // At double size the green frame pixel (1, 0) covers columns 2 and 3 of rows 0 and 1. Columns
    // 1 and 4 are its black neighbours, so a frame left unscaled or shifted by one would be
    // caught.
    EXPECT_EQ(0x000000u, rgbAt(1, 1));
    EXPECT_EQ(0x00FF00u, rgbAt(2, 1));
    EXPECT_EQ(0x00FF00u, rgbAt(3, 0));
    EXPECT_EQ(0x000000u, rgbAt(4, 1));
    EXPECT_TRUE(questions.empty()) << questions.front();
}

// The back buffer is handed over as it is: drawing the next frame, or clearing the back buffer
// for it, leaves the frame being shown (and the one a screenshot takes) whole.
TEST_F(SdlDisplayTest, PresentHandsTheBackBufferOverAndTheNextFrameLeavesItWhole)
{
    for (bool fullscreen : {true, false}) {
        SCOPED_TRACE(fullscreen ? "fullscreen" : "windowed");
        SDL_SetWindowSize(window, 320, 200);
        SdlDisplay display;
        display.initialise(window, fullscreen, 64, 48, 32);
        // The frame's pixel (x, y) as the window shows it, at the middle of its scaled cell.
        auto shownAt = [this](int x, int y) {
            SDL_Surface* shown = SDL_GetWindowSurface(window);
            const FramePlacement placed = placeFrame(64, 48, shown->w, shown->h);
            // Takes the middle of a cell as (2x + 1) / (2 * 64) of the width, which keeps clear of
            // cell edges where rounding decides. In a 320 x 200 window the picture is 266 wide
            // from column 27, so frame column 20 is read at 27 + 41 * 266 / 128 = 112.
            const int column = placed.x + (2 * x + 1) * placed.width / 128;
            const int row = placed.y + (2 * y + 1) * placed.height / 96;
            Uint8 r, g, b;
            SDL_GetRGB(static_cast<const Uint32*>(shown->pixels)[row * shown->pitch / 4 + column], shown->format, &r,
                       &g, &b);
            return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
        };
        display.lock();
        for (int i = 0; i < 64 * 48; ++i)
            ASSERT_EQ(0u, display.pixels()[i]) << i;

        // Four different colours, so that a buffer or surface left over from an earlier frame
        // cannot pass for the current one.
        const Uint32 frames[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
        for (Uint32 colour : frames) {
            display.pixels()[64 * 10 + 20] = colour;
            display.present();
            ASSERT_TRUE(display.isLocked());
            ASSERT_NE(nullptr, display.presentedPixels());
            EXPECT_EQ(colour, display.presentedPixels()[64 * 10 + 20]);
            // The next frame starts at once, over the whole back buffer.
            display.clear(0xFF808080);
            // Written to the same position as the presented pixel, (20, 10) at index 660: if both
            // frames shared memory, the next expectation would read white.
            display.pixels()[64 * 10 + 20] = 0xFFFFFFFF;
            EXPECT_EQ(colour, display.presentedPixels()[64 * 10 + 20]);
            EXPECT_EQ(0u, display.presentedPixels()[0]);
            display.finishPresenting();
            EXPECT_EQ(colour & 0xFFFFFF, shownAt(20, 10));
            EXPECT_EQ(0u, shownAt(0, 0));
            EXPECT_EQ(0u, shownAt(63, 47));
            // Removes the grey, as the coming round expects everything around its one coloured
            // pixel to be black.
            display.clear(0);
        }
    }
    EXPECT_TRUE(questions.empty()) << questions.front();
}

TEST_F(SdlDisplayTest, BarsAreDrawnAgainOnANewSurfaceAndOnceTheWindowIsUncovered)
{
    SdlDisplay display;
    display.initialise(window, false, 64, 32, 32);
    display.clear(0xFFFF0000);
    display.present();
    // The test itself replaces the window's surface below: not while a frame is scaled onto it.
    display.finishPresenting();
    // 64 x 32 in a 64 x 40 window: bars of four rows above and below the frame.
    SDL_SetWindowSize(window, 64, 40);
    // Paints the bars white so that black rows afterwards prove a redraw; bars merely left alone
    // would stay white.
    auto whitenBars = [this] {
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        const SDL_Rect bars[2] = {{0, 0, 64, 4}, {0, 36, 64, 4}};
        SDL_FillRects(shown, bars, 2, SDL_MapRGB(shown->format, 255, 255, 255));
    };
    auto rgbAt = [this](int x, int y) {
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        Uint8 r, g, b;
        SDL_GetRGB(static_cast<const Uint32*>(shown->pixels)[y * shown->pitch / 4 + x], shown->format, &r, &g, &b);
        return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
    };
    // SDL shows a pushed event to its event watchers before queueing it, and the flush then takes
    // it out of the queue again. The display can therefore learn of the uncovering only by
    // watching, not by polling.
    auto uncover = [this] {
        SDL_Event exposed = {};
        exposed.type = SDL_WINDOWEVENT;
        exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
        exposed.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&exposed);
        SDL_FlushEvent(SDL_WINDOWEVENT);
    };
    // The first round has a surface that is new since the resize. The second keeps that surface,
    // so the exposed event is its only reason to draw the bars again.
    for (bool uncovered : {false, true}) {
        whitenBars();
        if (uncovered)
            uncover();
        display.clear(0xFFFF0000);
        display.present();
        display.finishPresenting();
        // These are the outermost and innermost rows of both bars; rows 4 and 35, checked after
        // them, are the first and last of the frame.
        for (int y : {0, 3, 36, 39})
            EXPECT_EQ(0x000000u, rgbAt(10, y))
                << "row " << y << (uncovered ? " after uncovering" : " on the new surface");
        EXPECT_EQ(0xFF0000u, rgbAt(10, 4));
        EXPECT_EQ(0xFF0000u, rgbAt(10, 35));
    }
    EXPECT_TRUE(questions.empty()) << questions.front();
}

TEST_F(SdlDisplayTest, DestroyingTheWindowWaitsForTheFrameBeingShown)
{
    // A window of its own, because the test destroys it while the display still exists, and
    // TearDown destroys the fixture's.
    SDL_Window* shownWindow = SDL_CreateWindow("shown", 0, 0, 640, 480, 0);
    ASSERT_NE(nullptr, shownWindow) << SDL_GetError();
    SdlDisplay display;
    display.initialise(shownWindow, false, 320, 240, 32);
    // No finishPresenting follows these presents, so the last frame may still be in progress when
    // the window goes.
    for (int frame = 0; frame < 20; ++frame)
        display.present();
    // Were the frame still being scaled onto it, the freed surface would be written and the test end.
    SDL_DestroyWindow(shownWindow);
    EXPECT_TRUE(questions.empty()) << questions.front();
}

// The tighter side sets the scale, and the other is cut to whole pixels and centred. For 1280 x
// 800 the width is 800 * 640 / 480 = 1066, leaving (1280 - 1066) / 2 = 107 at the left. In a 1 x 1
// window the exact height of 0.75 would be cut to 0, yet 1 is expected.
TEST(FramePlacement, FillsTheWindowWithTheAspectKeptAndCentred)
{
    struct Case {
        int windowWidth, windowHeight;
        FramePlacement expected;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},    {1280, 960, {0, 0, 1280, 960}}, {1280, 800, {107, 0, 1066, 800}},
        {1000, 500, {167, 0, 666, 500}}, {640, 800, {0, 160, 640, 480}}, {1024, 768, {0, 0, 1024, 768}},
        {641, 480, {0, 0, 640, 480}},    {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        FramePlacement placed = placeFrame(640, 480, c.windowWidth, c.windowHeight);
        EXPECT_EQ(c.expected.x, placed.x) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(c.expected.y, placed.y) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(c.expected.width, placed.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(c.expected.height, placed.height) << c.windowWidth << "x" << c.windowHeight;
    }
}

TEST(SdlFailureText, KeepsItsFormWithinTheBuffer)
{
    char text[256];
    formatSdlFailure(text, "SDL_RenderCopy", "Texture not valid", -1);
    EXPECT_STREQ("SDL Call \"SDL_RenderCopy\" Failed: Texture not valid (-1).\n"
                 "Press OK to close the program.  Press CANCEL to ignore the error.",
                 text);
    // An error text longer than the whole buffer: the result must stop at 255 characters, leaving
    // the last byte for the terminator.
    std::string longError(400, 'e');
    formatSdlFailure(text, "SDL_RenderCopy", longError.c_str(), -1);
    EXPECT_EQ(255u, std::string(text).size());
}

}  // namespace
