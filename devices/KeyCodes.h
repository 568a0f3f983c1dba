// The keys' codes in one place: the DirectInput scan codes (the PC set-1 make codes, extended
// keys at their DirectInput values) that the keyboard reports and the key-state arrays are indexed
// by, the SDL scancode of each key, and the virtual-key code the window's key messages carry.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

// The keys the program reacts to.
enum ScanCode : int {
    scanEscape = 1,
    scanEnter = 28,
    scanB = 48,
    scanN = 49,
    scanM = 50,
    scanF12 = 88,
    scanUp = 200,
    scanLeft = 203,
    scanRight = 205,
    scanDown = 208,
};

struct KeyCodes {
    SDL_Scancode sdl;
    std::uint8_t scanCode;
    // 0 for keys that the window's virtual-key table leaves out (they share scan code 0 there).
    std::uint8_t virtualKey;
};

// clang-format off
inline constexpr KeyCodes keyCodes[] = {
    {SDL_SCANCODE_ESCAPE, scanEscape, 27}, {SDL_SCANCODE_1, 2, 49}, {SDL_SCANCODE_2, 3, 50},
    {SDL_SCANCODE_3, 4, 51}, {SDL_SCANCODE_4, 5, 52}, {SDL_SCANCODE_5, 6, 53}, {SDL_SCANCODE_6, 7, 54},
    {SDL_SCANCODE_7, 8, 55}, {SDL_SCANCODE_8, 9, 56}, {SDL_SCANCODE_9, 10, 57}, {SDL_SCANCODE_0, 11, 48},
    {SDL_SCANCODE_MINUS, 12, 0}, {SDL_SCANCODE_EQUALS, 13, 0}, {SDL_SCANCODE_BACKSPACE, 14, 8},
    {SDL_SCANCODE_TAB, 15, 9}, {SDL_SCANCODE_Q, 16, 81}, {SDL_SCANCODE_W, 17, 87}, {SDL_SCANCODE_E, 18, 69},
    {SDL_SCANCODE_R, 19, 82}, {SDL_SCANCODE_T, 20, 84}, {SDL_SCANCODE_Y, 21, 89}, {SDL_SCANCODE_U, 22, 85},
    {SDL_SCANCODE_I, 23, 73}, {SDL_SCANCODE_O, 24, 79}, {SDL_SCANCODE_P, 25, 80},
    {SDL_SCANCODE_LEFTBRACKET, 26, 0}, {SDL_SCANCODE_RIGHTBRACKET, 27, 0}, {SDL_SCANCODE_RETURN, scanEnter, 13},
    {SDL_SCANCODE_LCTRL, 29, 162}, {SDL_SCANCODE_A, 30, 65}, {SDL_SCANCODE_S, 31, 83}, {SDL_SCANCODE_D, 32, 68},
    {SDL_SCANCODE_F, 33, 70}, {SDL_SCANCODE_G, 34, 71}, {SDL_SCANCODE_H, 35, 72}, {SDL_SCANCODE_J, 36, 74},
    {SDL_SCANCODE_K, 37, 75}, {SDL_SCANCODE_L, 38, 76}, {SDL_SCANCODE_SEMICOLON, 39, 0},
    {SDL_SCANCODE_APOSTROPHE, 40, 0}, {SDL_SCANCODE_GRAVE, 41, 0}, {SDL_SCANCODE_LSHIFT, 42, 160},
    {SDL_SCANCODE_BACKSLASH, 43, 0}, {SDL_SCANCODE_Z, 44, 90}, {SDL_SCANCODE_X, 45, 88},
    {SDL_SCANCODE_C, 46, 67}, {SDL_SCANCODE_V, 47, 86}, {SDL_SCANCODE_B, scanB, 66},
    {SDL_SCANCODE_N, scanN, 78}, {SDL_SCANCODE_M, scanM, 77}, {SDL_SCANCODE_COMMA, 51, 0},
    {SDL_SCANCODE_PERIOD, 52, 0}, {SDL_SCANCODE_SLASH, 53, 0}, {SDL_SCANCODE_RSHIFT, 54, 161},
    {SDL_SCANCODE_KP_MULTIPLY, 55, 106}, {SDL_SCANCODE_LALT, 56, 0}, {SDL_SCANCODE_SPACE, 57, 32},
    {SDL_SCANCODE_CAPSLOCK, 58, 0}, {SDL_SCANCODE_F1, 59, 112}, {SDL_SCANCODE_F2, 60, 113},
    {SDL_SCANCODE_F3, 61, 114}, {SDL_SCANCODE_F4, 62, 115}, {SDL_SCANCODE_F5, 63, 116},
    {SDL_SCANCODE_F6, 64, 117}, {SDL_SCANCODE_F7, 65, 118}, {SDL_SCANCODE_F8, 66, 119},
    {SDL_SCANCODE_F9, 67, 120}, {SDL_SCANCODE_F10, 68, 121}, {SDL_SCANCODE_NUMLOCKCLEAR, 69, 144},
    {SDL_SCANCODE_SCROLLLOCK, 70, 145}, {SDL_SCANCODE_KP_7, 71, 103}, {SDL_SCANCODE_KP_8, 72, 104},
    {SDL_SCANCODE_KP_9, 73, 105}, {SDL_SCANCODE_KP_MINUS, 74, 109}, {SDL_SCANCODE_KP_4, 75, 100},
    {SDL_SCANCODE_KP_5, 76, 101}, {SDL_SCANCODE_KP_6, 77, 102}, {SDL_SCANCODE_KP_PLUS, 78, 107},
    {SDL_SCANCODE_KP_1, 79, 97}, {SDL_SCANCODE_KP_2, 80, 98}, {SDL_SCANCODE_KP_3, 81, 99},
    {SDL_SCANCODE_KP_0, 82, 96}, {SDL_SCANCODE_KP_PERIOD, 83, 110}, {SDL_SCANCODE_NONUSBACKSLASH, 86, 0},
    {SDL_SCANCODE_F11, 87, 122}, {SDL_SCANCODE_F12, scanF12, 123}, {SDL_SCANCODE_KP_ENTER, 156, 0},
    {SDL_SCANCODE_RCTRL, 157, 163}, {SDL_SCANCODE_KP_DIVIDE, 181, 111}, {SDL_SCANCODE_PRINTSCREEN, 183, 0},
    {SDL_SCANCODE_RALT, 184, 0}, {SDL_SCANCODE_PAUSE, 197, 0}, {SDL_SCANCODE_HOME, 199, 36},
    {SDL_SCANCODE_UP, scanUp, 38}, {SDL_SCANCODE_PAGEUP, 201, 33}, {SDL_SCANCODE_LEFT, scanLeft, 37},
    {SDL_SCANCODE_RIGHT, scanRight, 39}, {SDL_SCANCODE_END, 207, 35}, {SDL_SCANCODE_DOWN, scanDown, 40},
    {SDL_SCANCODE_PAGEDOWN, 209, 34}, {SDL_SCANCODE_INSERT, 210, 45}, {SDL_SCANCODE_DELETE, 211, 46},
    {SDL_SCANCODE_LGUI, 219, 0}, {SDL_SCANCODE_RGUI, 220, 0}, {SDL_SCANCODE_APPLICATION, 221, 0},
};
// clang-format on

inline constexpr int virtualKeysInTable()
{
    int count = 0;
    for (const KeyCodes& key : keyCodes)
        count += key.virtualKey != 0;
    return count;
}
