// The window on SDL's dummy video driver: key table, hook routing, pump, destroy path, flag word.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Window.h"

namespace {

// Notes each hook call as text in order of arrival, so a test can compare the whole sequence at
// once. Idle calls are only counted, since their number is what ends the pump.
class RecordingWindow : public Window {
public:
    bool idle() override
    {
        ++idleCalls;
        // Returning false ends the pump. With a limit of 5 the first four calls return true and
        // the fifth false; the default of 1 stops it at the first idle.
        return idleCalls < idleLimit;
    }
    void paint() override { calls.push_back("paint"); }
    void size(int width, int height) override
    {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void key(int scanCode, bool down) override
    {
        // Reads the key state during the hook, so the text shows whether the state was updated
        // before the call. The mask keeps the index within 0 to 255.
        calls.push_back("key " + std::to_string(scanCode) + (down ? " down" : " up") + " state " +
                        std::to_string(int(keyStates[scanCode & 0xFF])));
    }
    void activate(bool active) override { calls.push_back(active ? "activate" : "deactivate"); }
    void destroyed() override { calls.push_back("destroyed"); }

    int idleCalls = 0;
    int idleLimit = 1;
    std::vector<std::string> calls;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL picks its driver when the video subsystem starts, so the variable must be set first.
        // The last argument replaces a value that is already there.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    void TearDown() override
    {
        // The window has to go before the video subsystem it belongs to. Tests that have already
        // destroyed it, or never created one, can still pass through here.
        window.destroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Fills in only the type, the window id and the key symbol. The window must exist by now,
    // because the id is taken from its handle.
    void pushKey(Uint32 type, SDL_Keycode key)
    {
        SDL_Event event = {};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(window.handle());
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    // Queues the event without handling it; the hooks run only once the test calls pump().
    void pushWindowEvent(Uint8 what, int data1 = 0, int data2 = 0)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window.handle());
        event.window.event = what;
        event.window.data1 = data1;
        event.window.data2 = data2;
        SDL_PushEvent(&event);
    }

    RecordingWindow window;
};

// Keys without a scan code, such as 16, 17, 108 and 255, all give 0 and therefore share one entry
// in the key state table.
TEST(VirtualKeys, MapToScanCodesAndUnknownKeysShareZero)
{
    struct Case {
        int virtualKey, scanCode;
    } cases[] = {
        {27, 1},  {66, 48},   {78, 49},  {77, 50},   {38, 200}, {40, 208}, {37, 203}, {39, 205}, {48, 11},
        {57, 10}, {111, 181}, {123, 88}, {163, 157}, {16, 0},   {17, 0},   {108, 0},  {255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scanCode, scanCodeOfVirtualKey(c.virtualKey)) << c.virtualKey;
}

// Left and right Shift become the same virtual key 16, and a key outside the table, such as F13,
// gives 0.
TEST(VirtualKeys, SdlKeysArriveAsTheMessagesVirtualKeys)
{
    struct Case {
        SDL_Keycode key;
        int virtualKey;
    } cases[] = {
        {SDLK_b, 66},      {SDLK_ESCAPE, 27}, {SDLK_UP, 38},    {SDLK_7, 55},    {SDLK_KP_0, 96},
        {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_RCTRL, 17}, {SDLK_F11, 122}, {SDLK_F13, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.virtualKey, virtualKeyOfSdlKey(c.key)) << c.key;
}

// Covers both tables in one go: SDLK_b becomes 66 and then scan code 48, while Shift becomes 16
// and then 0. The recorded state is already 1 on press and 0 on release.
TEST_F(WindowTest, KeyMessagesSetTheStateBeforeTheHook)
{
    window.create(windowCloseAllowed, 64, 48, "test");
    ASSERT_NE(nullptr, window.handle());
    pushKey(SDL_KEYDOWN, SDLK_b);
    pushKey(SDL_KEYDOWN, SDLK_LSHIFT);
    pushKey(SDL_KEYUP, SDLK_b);
    pushKey(SDL_KEYDOWN, SDLK_UP);
    window.pump();
    EXPECT_EQ((std::vector<std::string>{"key 48 down state 1", "key 0 down state 1", "key 48 up state 0",
                                        "key 200 down state 1"}),
              window.calls);
    // The states also last after the pump: B was released, while Shift, in the shared entry 0, and
    // Up were not.
    EXPECT_FALSE(window.isKeyStateDown(48));
    EXPECT_TRUE(window.isKeyStateDown(0));
    EXPECT_TRUE(window.isKeyStateDown(200));
    EXPECT_EQ(1, window.idleCalls);
}

TEST_F(WindowTest, WindowMessagesReachTheirHooksAndThePumpIdlesUntilToldToStop)
{
    window.create(windowCloseAllowed, 64, 48, "test");
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    window.idleLimit = 5;
    window.pump();
    EXPECT_EQ((std::vector<std::string>{"size 320x200", "activate", "paint", "deactivate"}), window.calls);
    EXPECT_EQ(5, window.idleCalls);
    // An idle() that returns false stops the pump without marking the window as quitting; only the
    // destroy path does that.
    EXPECT_FALSE(window.quitting());
}

TEST_F(WindowTest, ClosingTakesTheDestroyPathAndStopsThePumpBeforeIdling)
{
    window.create(windowCloseAllowed, 64, 48, "test");
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // A high limit, so that the pump can only be stopped by the close and not by the idle count.
    window.idleLimit = 100;
    window.pump();
    EXPECT_EQ((std::vector<std::string>{"destroyed"}), window.calls);
    EXPECT_TRUE(window.quitting());
    EXPECT_EQ(nullptr, window.handle());
    EXPECT_EQ(0, window.idleCalls);
    EXPECT_TRUE(windowMayBeDestroyed);
    // The window is already gone, so a second call reports false.
    EXPECT_FALSE(window.destroyWindow());
}

// The close is dropped and the window lives on. The pump then reaches its normal end through the
// single idle call.
TEST_F(WindowTest, WithoutTheCloseBitClosingIsIgnored)
{
    window.create(windowFullscreen, 64, 48, "test");
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    window.pump();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(window.quitting());
    EXPECT_NE(nullptr, window.handle());
    EXPECT_EQ(1, window.idleCalls);
}

// Created without the close bit, which would make a window close event be ignored, yet a quit
// request still destroys the window.
TEST_F(WindowTest, QuitRequestEndsThePumpLikeAClose)
{
    window.create(0, 64, 48, "test");
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window.pump();
    EXPECT_EQ((std::vector<std::string>{"destroyed"}), window.calls);
    EXPECT_TRUE(window.quitting());
    EXPECT_EQ(0, window.idleCalls);
}

// Window and cursor are hidden for the fullscreen bit alone; adding the overlapped bit shows both.
// A border needs overlapped and caption together, and without a border the resizable bit has no
// effect.
TEST_F(WindowTest, FlagWordSixtyFourHidesWindowAndCursor)
{
    struct Case {
        std::uint32_t flags;
        bool hidden, borderless, resizable;
    } cases[] = {
        {windowFullscreen, true, true, false},
        {windowFullscreen | windowOverlapped, false, true, false},
        {windowOverlapped | windowCaption | windowResizable, false, false, true},
        {windowCaption | windowResizable, false, true, false},
    };
    for (const Case& c : cases) {
        // The previous window still exists from the second round on, so four creations give three
        // destroyed calls.
        window.create(c.flags, 64, 48, "test");
        ASSERT_NE(nullptr, window.handle());
        Uint32 state = SDL_GetWindowFlags(window.handle());
        EXPECT_EQ(c.hidden, (state & SDL_WINDOW_HIDDEN) != 0) << c.flags;
        EXPECT_EQ(c.borderless, (state & SDL_WINDOW_BORDERLESS) != 0) << c.flags;
        EXPECT_EQ(c.resizable, (state & SDL_WINDOW_RESIZABLE) != 0) << c.flags;
        // SDL_QUERY reads the cursor state without changing it. That state is shared by the
        // process, so every creation has to set it one way or the other.
        EXPECT_EQ(c.hidden ? SDL_DISABLE : SDL_ENABLE, SDL_ShowCursor(SDL_QUERY)) << c.flags;
        int width = 0, height = 0;
        SDL_GetWindowSize(window.handle(), &width, &height);
        EXPECT_EQ(64, width);
        EXPECT_EQ(48, height);
    }
    // Each re-creation tore the previous window down through the destroyed hook.
    EXPECT_EQ(3u, window.calls.size());
}

// tearDown() removes the window without calling destroyed(), unlike the close path, so the record
// stays empty.
TEST_F(WindowTest, OwnerTeardownSkipsTheOverriddenHook)
{
    window.create(0, 64, 48, "test");
    window.tearDown();
    EXPECT_EQ(nullptr, window.handle());
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(window.destroyWindow());
}

}  // namespace

TEST(WindowWithoutDisplay, CreateRefusesTheDriversThatShowNothing)
{
    // SDL falls back to an off-screen driver when no display can be opened; unless a driver was
    // asked for by name, that is no display at all.
    EXPECT_EXIT(
        {
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            Window window;
            try {
                // Runs in a child process, so the removed variables do not affect other tests.
                // Exit code 3 means the error was thrown and no window was left, 4 that a handle
                // remained, and 0 that nothing was thrown.
                window.create(0, 64, 48, "test");
            } catch (const NoDisplayError& error) {
                // The reason goes to stderr because the exit check matches its expected text
                // against that stream.
                std::fprintf(stderr, "%s\n", error.reason);
                std::exit(window.handle() ? 4 : 3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "No display to open: DISPLAY is not set");
}

TEST_F(WindowTest, BackFromFullscreenTheWindowTakesItsCreatedSizeAgain)
{
    // (The dummy driver keeps no border or resize state, so only the size can be seen here.)
    window.create(windowFullscreen, 64, 48, "test");
    // Gives the window a size other than the created one, so that becomeResizable() has something
    // to restore.
    SDL_SetWindowSize(window.handle(), 320, 200);
    window.becomeResizable();
    int width = 0, height = 0;
    SDL_GetWindowSize(window.handle(), &width, &height);
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
}
