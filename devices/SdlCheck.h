// The failure policy of display calls into SDL: log the text, ask OK/Cancel.
#pragma once

struct SDL_Window;

// Shows the OK/Cancel box; returns true when the user chose OK (end the program).
using FailureQuestion = bool (*)(SDL_Window* parent, const char* text);

// The question asked; tests replace it. The default shows the SDL message box.
extern FailureQuestion askToEndAfterFailure;

bool askWithMessageBox(SDL_Window* parent, const char* text);

// Formats the failure text into a 256-character buffer:
// SDL Call "<call>" Failed: <error> (<result>).\nPress OK to close the program.  Press CANCEL ...
void formatSdlFailure(char (&text)[256], const char* call, const char* error, int result);

// For a negative result: writes the text with SDL_GetError() to the debug log and asks the user.
// Returns true when the user chose to end the program; false for success or Cancel.
bool sdlFailureEndsProgram(SDL_Window* parent, const char* call, int result);
