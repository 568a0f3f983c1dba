// The failure policy of display calls into SDL.
#include "devices/SdlCheck.h"

#include <SDL.h>

#include <cstdio>

#include "app/LogFile.h"

FailureQuestion askToEndAfterFailure = askWithMessageBox;

bool askWithMessageBox(SDL_Window* parent, const char* text)
{
    enum { cancelButton = 0, okButton = 1 };
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, okButton, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, cancelButton, "Cancel"},
    };
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.window = parent;
    box.title = "ERROR";
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int chosen = -1;
    // A box that cannot be shown leaves nobody to choose Cancel: end the program.
    if (SDL_ShowMessageBox(&box, &chosen) < 0)
        return true;
    // Closing the box counts as Cancel.
    return chosen == okButton;
}

void formatSdlFailure(char (&text)[256], const char* call, const char* error, int result)
{
    std::snprintf(text, sizeof text,
                  "SDL Call \"%s\" Failed: %s (%d).\nPress OK to close the program.  "
                  "Press CANCEL to ignore the error.",
                  call, error, result);
}

bool sdlFailureEndsProgram(SDL_Window* parent, const char* call, int result)
{
    if (result >= 0)
        return false;
    char text[256];
    formatSdlFailure(text, call, SDL_GetError(), result);
    debugLog.write("%s", text);
    return askToEndAfterFailure(parent, text);
}
