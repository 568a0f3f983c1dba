// The top-level window: message hooks, the key-state array by scan code and the message pump.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

// Style bits of the flag word; the whole word equal to windowFullscreen requests fullscreen.
enum WindowFlag : std::uint32_t {
    windowResizable = 0x02,
    windowCloseAllowed = 0x04,
    windowBoxes = 0x08,
    windowOverlapped = 0x10,
    windowCaption = 0x20,
    windowFullscreen = 0x40,
};

// Scan code of a virtual-key code; keys outside the table share scan code 0.
int scanCodeOfVirtualKey(int virtualKey);
// The virtual-key code of an SDL key, as the keyboard messages would carry it (generic Shift and Control).
int virtualKeyOfSdlKey(int sdlKey);

// Thrown by Window::create when no display can be opened: SDL would otherwise fall back to a
// driver that shows nothing.
struct NoDisplayError {
    char reason[256];
};

// False only while a destroy is being handled, so the teardown it triggers does not destroy twice.
extern bool windowMayBeDestroyed;

class Window {
public:
    Window();
    virtual ~Window() {}

    virtual bool idle() { return true; }
    virtual void paint() {}
    virtual void size(int width, int height)
    {
        (void)width;
        (void)height;
    }
    virtual void key(int scanCode, bool down)
    {
        (void)scanCode;
        (void)down;
    }
    virtual void activate(bool active) { (void)active; }
    virtual void dropFile(const char* path) { (void)path; }
    virtual void destroyed() {}

    // Throws NoDisplayError when there is no display to show the window on.
    bool create(std::uint32_t flags, int width, int height, const char* title);
    void pump();
    bool destroyWindow();
    // The owner's teardown: like destroyWindow, but with Window's own (empty) destroyed hook.
    void tearDown();

    // Dispatches one event as the window procedure would; returns whether it was a quit request.
    static bool dispatch(const SDL_Event& event);

    SDL_Window* handle() const { return window; }
    bool quitting() const { return quit; }
    bool isKeyStateDown(int scanCode) const { return keyStates[scanCode & 0xFF] != 0; }
    bool isMinimised() const;
    // Back from fullscreen: the window gets a border, lets the user resize it (a window that
    // started fullscreen has neither) and takes the size it was created with again.
    void becomeResizable();

protected:
    SDL_Window* window;
    int createdWidth = 0;
    int createdHeight = 0;
    bool quit;
    std::uint8_t keyStates[256];

private:
    // Runs the hook, destroys the window unless a destroy is being handled, clears the handle.
    void discardWindow(void (Window::*hook)());
    void destroyedByOwner() {}
    void handleDestroy();
    void handleKey(int sdlKey, bool down);
};
