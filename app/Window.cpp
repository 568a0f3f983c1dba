// The SDL window behind Window: hook routing, the virtual-key table and a pump that never blocks.
#include "app/Window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "devices/KeyCodes.h"
#include "devices/WindowSystemLoss.h"

// Wraps an SDL window and turns SDL events into calls of Window's virtual hooks. create() attaches
// the object to the SDL window as window data; pump() polls events, and the static dispatch()
// finds the object again through the event's window id. With the queue empty, pump() calls idle()
// and carries on while that returns true and quit is unset. Letting go of a window goes through
// discardWindow(), which runs a hook first; the flag declared here, shared by all windows, tells
// it to leave the SDL window itself to handleDestroy().
bool windowMayBeDestroyed = true;

namespace {

// Names under which create() stores data on the SDL window: the first leads back to the Window
// object, the second is a mere marker, where any non-null value means that close requests are
// ignored.
const char* const objectKey = "Window";
const char* const noCloseKey = "NoClose";
// Set once the current drop has delivered a file; the begin and complete events of a drop clear
// it.
bool dropTaken = false;

// Several SDL keys may share one code, as both Return keys do with 13, so the table can only be
// searched from SDL key to virtual key.
struct KeyMapping {
    int from;
    int to;
};

static_assert(virtualKeysInTable() == 84, "the window's table of virtual keys has 84 entries");

// SDL keys -> the virtual-key codes a keyboard message carries. Both Shift keys and both
// Control keys arrive as the generic codes 16 and 17, as they do in keyboard messages.
const KeyMapping sdlKeyTable[] = {
    {SDLK_BACKSPACE, 8},      {SDLK_TAB, 9},           {SDLK_RETURN, 13},      {SDLK_KP_ENTER, 13},
    {SDLK_LSHIFT, 16},        {SDLK_RSHIFT, 16},       {SDLK_LCTRL, 17},       {SDLK_RCTRL, 17},
    {SDLK_LALT, 18},          {SDLK_RALT, 18},         {SDLK_PAUSE, 19},       {SDLK_CAPSLOCK, 20},
    {SDLK_ESCAPE, 27},        {SDLK_SPACE, 32},        {SDLK_PAGEUP, 33},      {SDLK_PAGEDOWN, 34},
    {SDLK_END, 35},           {SDLK_HOME, 36},         {SDLK_LEFT, 37},        {SDLK_UP, 38},
    {SDLK_RIGHT, 39},         {SDLK_DOWN, 40},         {SDLK_PRINTSCREEN, 44}, {SDLK_INSERT, 45},
    {SDLK_DELETE, 46},        {SDLK_KP_0, 96},         {SDLK_KP_1, 97},        {SDLK_KP_2, 98},
    {SDLK_KP_3, 99},          {SDLK_KP_4, 100},        {SDLK_KP_5, 101},       {SDLK_KP_6, 102},
    {SDLK_KP_7, 103},         {SDLK_KP_8, 104},        {SDLK_KP_9, 105},       {SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, 107},      {SDLK_KP_MINUS, 109},    {SDLK_KP_PERIOD, 110},  {SDLK_KP_DIVIDE, 111},
    {SDLK_F1, 112},           {SDLK_F2, 113},          {SDLK_F3, 114},         {SDLK_F4, 115},
    {SDLK_F5, 116},           {SDLK_F6, 117},          {SDLK_F7, 118},         {SDLK_F8, 119},
    {SDLK_F9, 120},           {SDLK_F10, 121},         {SDLK_F11, 122},        {SDLK_F12, 123},
    {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145},  {SDLK_SEMICOLON, 186},  {SDLK_EQUALS, 187},
    {SDLK_COMMA, 188},        {SDLK_MINUS, 189},       {SDLK_PERIOD, 190},     {SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, 192},    {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220},  {SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, 222},
};

// SDL falls back to video drivers that show nothing when no display can be opened; such a
// driver counts only when it was asked for by name (the tests ask for "dummy").
bool showsNothingUnasked(const char* driver)
{
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return false;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // A substring test, because the variable may hold a comma-separated list: "x11,dummy" counts
    // as asking for "dummy".
    return !asked || !std::strstr(asked, driver);
}

void startVideo()
{
    NoDisplayError error = {};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
        std::snprintf(error.reason, sizeof error.reason, "No display to open: %s", SDL_GetError());
        throw error;
    }
    if (showsNothingUnasked(SDL_GetCurrentVideoDriver())) {
        // Balances the successful initialisation above, so that the exception does not leave the
        // unwanted driver running.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* display = SDL_getenv("DISPLAY");
        if (display && *display)
            std::snprintf(error.reason, sizeof error.reason, "No display to open: DISPLAY=%s cannot be opened",
                          display);
        else
            std::snprintf(error.reason, sizeof error.reason, "No display to open: DISPLAY is not set");
        throw error;
    }
}

Window* objectOf(SDL_Window* window)
{
    // Null for a window that is gone or was not made by create(); dispatch() relies on this to
    // skip the hooks.
    return window ? static_cast<Window*>(SDL_GetWindowData(window, objectKey)) : nullptr;
}

Window* objectOfId(Uint32 windowId) { return objectOf(SDL_GetWindowFromID(windowId)); }

}  // namespace

// A linear search in which the first match wins. Table entries without a virtual key are passed
// over, so looking up 0, the result for an unknown SDL key, gives scan code 0 as well.
int scanCodeOfVirtualKey(int virtualKey)
{
    for (const KeyCodes& key : keyCodes)
        if (key.virtualKey != 0 && key.virtualKey == virtualKey)
            return key.scanCode;
    return 0;
}

// Digits have the same value in both codes and letters are raised to upper case, so 'a' (97) gives
// 65; only the remaining keys need the table. Unknown keys give 0.
int virtualKeyOfSdlKey(int sdlKey)
{
    if (sdlKey >= '0' && sdlKey <= '9')
        return sdlKey;
    if (sdlKey >= 'a' && sdlKey <= 'z')
        return sdlKey - 'a' + 'A';
    for (const KeyMapping& m : sdlKeyTable)
        if (m.from == sdlKey)
            return m.to;
    return 0;
}

Window::Window() : window(nullptr), quit(false) { std::memset(keyStates, 0, sizeof keyStates); }

bool Window::create(std::uint32_t flags, int width, int height, const char* title)
{
    // Creating again replaces the old window, whose destroyed() hook runs before anything new is
    // set up.
    if (window)
        discardWindow(&Window::destroyed);

    // Closing is handled by the destroy path of dispatch, never by SDL's own quit logic.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    startVideo();
    reportLossOfWindowSystem();

    // Both bits are needed: 0x30 gives a caption, while 0x20 alone leaves the window borderless.
    bool caption = (flags & windowOverlapped) && (flags & windowCaption);
    bool resizable = (flags & windowOverlapped) && (flags & windowResizable);
    bool fullscreen = flags == windowFullscreen;
    Uint32 style = SDL_WINDOW_HIDDEN;
    if (!caption)
        style |= SDL_WINDOW_BORDERLESS;
    if (resizable)
        style |= SDL_WINDOW_RESIZABLE;

    // Kept for becomeResizable(), which restores this size after fullscreen.
    createdWidth = width;
    createdHeight = height;
    window = SDL_CreateWindow(title, 0, 0, width, height, style);
    if (!window)
        return true;
    SDL_SetWindowData(window, objectKey, this);
    // The window pointer serves only as a non-null marker; storing null means no marker, and
    // closing is allowed.
    SDL_SetWindowData(window, noCloseKey, (flags & windowCloseAllowed) ? nullptr : window);

    // What the creation itself reports (first exposure, sizes) reaches only the empty hooks.
    SDL_PumpEvents();
    // Pumping first moves pending window events into the queue, where the flush can then remove
    // them.
    SDL_FlushEvent(SDL_WINDOWEVENT);

    // A fullscreen window leaves create() still hidden; only the other branch shows it.
    if (fullscreen) {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    } else {
        SDL_ShowWindow(window);
        SDL_ShowCursor(SDL_ENABLE);
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    }
    return true;
}

// The hook runs while the handle is still valid. Called through the member pointer, destroyed()
// reaches a derived class's override, since it is virtual, whereas destroyedByOwner() is not. A
// cleared flag spares the SDL window for one call only, as it is set again here.
void Window::discardWindow(void (Window::*hook)())
{
    (this->*hook)();
    if (windowMayBeDestroyed)
        SDL_DestroyWindow(window);
    windowMayBeDestroyed = true;
    window = nullptr;
}

bool Window::destroyWindow()
{
    if (!window)
        return false;
    discardWindow(&Window::destroyed);
    return true;
}

void Window::tearDown()
{
    // The owner's own hook may already be gone with the owner: Window's (empty) one runs instead.
    if (window)
        discardWindow(&Window::destroyedByOwner);
}

void Window::becomeResizable()
{
    if (!window)
        return;
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowResizable(window, SDL_TRUE);
    SDL_SetWindowSize(window, createdWidth, createdHeight);
}

bool Window::isMinimised() const { return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED); }

void Window::handleDestroy()
{
    // destroyWindow() clears the member, so the handle is copied first for the real destruction
    // below.
    SDL_Window* dying = window;
    windowMayBeDestroyed = false;
    destroyWindow();
    quit = true;
    // destroyWindow() returns early without a window and then leaves the flag cleared, so it is
    // set again here too.
    windowMayBeDestroyed = true;
    if (dying) {
        // Detached before destruction, so no event can reach this object through the dying window.
        SDL_SetWindowData(dying, objectKey, nullptr);
        SDL_DestroyWindow(dying);
    }
}

void Window::handleKey(int sdlKey, bool down)
{
    // Two steps: SDL key to virtual key, then to scan code. Unmapped keys all end in slot 0 of
    // keyStates, and key() is still called for them, with scan code 0.
    int scanCode = scanCodeOfVirtualKey(virtualKeyOfSdlKey(sdlKey));
    keyStates[scanCode % 256] = down ? 1 : 0;
    key(scanCode, down);
}

bool Window::dispatch(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: {
        SDL_Window* sdlWindow = SDL_GetWindowFromID(event.window.windowID);
        Window* object = objectOf(sdlWindow);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // With the marker present the request is dropped; otherwise the object handles it, or
            // a window without an object is destroyed directly.
            if (sdlWindow && SDL_GetWindowData(sdlWindow, noCloseKey))
                break;
            if (object) {
                object->handleDestroy();
            } else if (sdlWindow) {
                SDL_DestroyWindow(sdlWindow);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Sizes are cut to 16 bits each: 640 passes unchanged, 65536 would become 0.
            if (object)
                object->size(event.window.data1 & 0xFFFF, event.window.data2 & 0xFFFF);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (object)
                object->activate(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (object)
                object->paint();
            break;
        default:
            break;
        }
        return false;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (Window* object = objectOfId(event.key.windowID))
            object->handleKey(event.key.keysym.sym, event.type == SDL_KEYDOWN);
        return false;
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        dropTaken = false;
        return false;
    case SDL_DROPFILE: {
        // One drop reports only its first file, as the drop handle is read at file 0.
        char path[512] = {};
        if (event.drop.file && !dropTaken)
            SDL_strlcpy(path, event.drop.file, sizeof path);
        // Set even if no object receives the path, so later files of the same drop are ignored.
        dropTaken = true;
        Window* object = objectOfId(event.drop.windowID);
        if (path[0] && object)
            object->dropFile(path);
        // SDL hands over ownership of the string, so it is freed for ignored files too.
        SDL_free(event.drop.file);
        return false;
    }
    case SDL_QUIT:
        return true;
    default:
        return false;
    }
}

void Window::pump()
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    for (;;) {
        // Checked before each poll, so once a close has been dispatched neither further events nor
        // idle() run.
        if (quit)
            return;
        if (SDL_PollEvent(&event)) {
            if (dispatch(event)) {
                // A quit request ends the run like closing the window.
                if (window)
                    handleDestroy();
                return;
            }
        } else if (!idle()) {
            return;
        }
    }
}
