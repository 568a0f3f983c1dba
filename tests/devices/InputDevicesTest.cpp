// Keyboard scan-code translation and polling, mouse motion with smoothing and buttons.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <vector>

#include "devices/Keyboard.h"
#include "devices/Mouse.h"

namespace {

// No real device is needed: the tests hand made-up states to takeState and read back what Keyboard
// and Mouse report. Keyboard takes an array indexed by SDL scancode but is asked by DirectInput
// code. Mouse carries its smoothed motion from one poll to the next, so the order of calls matters
// there.
TEST(Keyboard, SdlKeysBecomeDirectInputScanCodes)
{
    struct Case {
        SDL_Scancode key;
        int scanCode;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},  {SDL_SCANCODE_B, 48},     {SDL_SCANCODE_N, 49},      {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_UP, 200},    {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_1, 2},       {SDL_SCANCODE_0, 11},     {SDL_SCANCODE_F12, 88},    {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> state(SDL_NUM_SCANCODES, 0);
        state[c.key] = 1;
        // A fresh keyboard for each case, so no key is left over from the previous one.
        Keyboard keyboard;
        keyboard.takeState(state.data(), int(state.size()));
        // All 256 codes are checked, so a key that also pressed a second code would fail.
        for (int code = 0; code < 256; ++code)
            ASSERT_EQ(code == c.scanCode, keyboard.isKeyDown(code)) << "SDL key " << c.key << ", code " << code;
    }
}

TEST(Keyboard, KeysWithoutScanCodeAndShortStatesPressNothing)
{
    std::vector<std::uint8_t> state(SDL_NUM_SCANCODES, 0);
    state[SDL_SCANCODE_F13] = 1;
    state[SDL_SCANCODE_AUDIOPLAY] = 1;
    Keyboard keyboard;
    keyboard.takeState(state.data(), int(state.size()));
    // A state array shorter than the scancode of the up arrow does not report it.
    std::vector<std::uint8_t> shortState(SDL_SCANCODE_UP, 1);
    // SDL_SCANCODE_UP is 82, so the short array ends at index 81. B, at index 5, is still inside
    // it and must be reported as code 48.
    Keyboard truncated;
    truncated.takeState(shortState.data(), int(shortState.size()));
    for (int code = 0; code < 256; ++code)
        ASSERT_FALSE(keyboard.isKeyDown(code)) << code;
    EXPECT_FALSE(truncated.isKeyDown(200));
    EXPECT_TRUE(truncated.isKeyDown(48));
}

TEST(Keyboard, PollWithoutDeviceKeepsThePreviousStates)
{
    std::vector<std::uint8_t> state(SDL_NUM_SCANCODES, 0);
    state[SDL_SCANCODE_B] = 1;
    Keyboard keyboard;
    keyboard.takeState(state.data(), int(state.size()));
    // No device has been opened, so this poll has nothing to read and must not clear the B key.
    keyboard.update();
    EXPECT_TRUE(keyboard.isKeyDown(48));
}

TEST(Mouse, SmoothingAveragesWithThePreviousMotion)
{
    // The expected values follow (factor * previous result + motion) / (factor + 1), starting from
    // 0. With factor 3 and motion 8 twice: 8 / 4 = 2, then (3 * 2 + 8) / 4 = 3.5. Factor 0 passes
    // the motion through.
    const std::uint8_t released[4] = {0, 0, 0, 0};
    struct Case {
        float factor;
        std::vector<int> motion;
        std::vector<float> x;
    } cases[] = {
        {0, {7, 0, -3}, {7, 0, -3}},
        {1, {10, 0}, {5, 2.5f}},
        {3, {8, 8}, {2, 3.5f}},
    };
    for (const Case& c : cases) {
        Mouse mouse;
        mouse.setSmoothing(c.factor);
        for (std::size_t i = 0; i < c.motion.size(); ++i) {
            // The axes get different multiples of the motion, so mixing them up would show.
            mouse.takeState(c.motion[i], -c.motion[i], 2 * c.motion[i], released);
            EXPECT_FLOAT_EQ(c.x[i], mouse.x()) << "factor " << c.factor << " poll " << i;
            EXPECT_FLOAT_EQ(-c.x[i], mouse.y());
            EXPECT_FLOAT_EQ(2 * c.x[i], mouse.z());
        }
    }
}

TEST(Mouse, ButtonsFollowTheirBytes)
{
    Mouse mouse;
    EXPECT_EQ(0.0f, mouse.x());
    EXPECT_FALSE(mouse.button0());
    // Both 0x80 and 1 count as pressed, so the high bit alone does not decide.
    const std::uint8_t pressed[4] = {0x80, 0, 0x80, 1};
    mouse.takeState(0, 0, 0, pressed);
    EXPECT_TRUE(mouse.button0());
    EXPECT_FALSE(mouse.button1());
    EXPECT_TRUE(mouse.button2());
    EXPECT_TRUE(mouse.button3());
    EXPECT_EQ(0.0f, mouse.x());
    EXPECT_EQ(0.0f, mouse.y());
}

}  // namespace
