// The command line: every option, its values and the refusals that end in the usage text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Window.h"

namespace {

// Runs argument lists through app::parseCommandLine and checks the outcome: the option fields, the
// window flags and scale derived from them, or the exact text of a refusal. Each call of parse
// fills a fresh Parsed, so options not named in a list show their defaults and nothing passes from
// one case to the next. Larger sets of lists stand in tables, one row per case.
struct Parsed {
    bool ok;
    app::CommandLineOptions options;
    std::string error;
};

Parsed parse(std::vector<const char*> arguments)
{
    // Argument 0 is the program's name, as in main, so options start at 1. The vector is a copy,
    // which leaves the tables' own lists unchanged.
    arguments.insert(arguments.begin(), "halvenor");
    Parsed parsed;
    parsed.ok = app::parseCommandLine(int(arguments.size()), arguments.data(), parsed.options, parsed.error);
    return parsed;
}

TEST(CommandLine, NoArgumentsKeepTheFixedStart)
{
    Parsed parsed = parse({});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.options.dataDirectories.empty());
    EXPECT_EQ("", parsed.options.mapName);
    // 0 lies outside the 1 to 64 that --threads accepts, so it can only mean that no count was
    // given.
    EXPECT_EQ(0, parsed.options.threads);
    EXPECT_FALSE(parsed.options.help);
    EXPECT_EQ(std::uint32_t(windowFullscreen), app::windowFlagsOf(parsed.options));
    EXPECT_EQ(1, app::windowScaleOf(parsed.options));
}

TEST(CommandLine, EveryOptionReachesItsField)
{
    // Mixes both spellings, a value as the next argument and one after an equals sign. --data may
    // be repeated, and its directories keep the order given.
    Parsed parsed = parse(
        {"--data", "/games/baseoa", "--data=/games/mod", "--map", "oa_dm4", "--window", "--scale", "2", "--threads=3"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ((std::vector<std::string>{"/games/baseoa", "/games/mod"}), parsed.options.dataDirectories);
    EXPECT_EQ("oa_dm4", parsed.options.mapName);
    EXPECT_EQ(3, parsed.options.threads);
    EXPECT_EQ(2, app::windowScaleOf(parsed.options));
    EXPECT_TRUE(app::wantsWindow(parsed.options));
}

TEST(CommandLine, WindowModeAndScaleGiveTheFlagWord)
{
    const std::uint32_t resizableWindow = windowResizable | windowCloseAllowed | windowBoxes | windowOverlapped |
                                          windowCaption;
    // --scale alone already brings the resizable window, and a repeated --window is accepted,
    // unlike a repeated --map. Rows need at least one argument, since the failure messages print
    // the first.
    struct Case {
        std::vector<const char*> arguments;
        std::uint32_t flags;
        int scale;
    } cases[] = {
        {{"--fullscreen"}, windowFullscreen, 1},        {{"--window"}, resizableWindow, 1},
        {{"--scale", "3"}, resizableWindow, 3},         {{"--window", "--scale", "8"}, resizableWindow, 8},
        {{"--window", "--window"}, resizableWindow, 1},
    };
    for (const Case& c : cases) {
        Parsed parsed = parse(c.arguments);
        ASSERT_TRUE(parsed.ok) << c.arguments[0] << ": " << parsed.error;
        EXPECT_EQ(c.flags, app::windowFlagsOf(parsed.options)) << c.arguments[0];
        EXPECT_EQ(c.scale, app::windowScaleOf(parsed.options)) << c.arguments[0];
    }
}

TEST(CommandLine, HelpIsRecognisedAmongOtherOptions)
{
    // --help comes last, so the options before it must not keep it from being seen.
    Parsed parsed = parse({"--map", "oa_dm4", "--help"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.options.help);
    const std::string help = app::commandLineHelp();
    // Position 0 means the help text starts with the usage line, not merely contains it.
    EXPECT_EQ(0u, help.find("usage: halvenor [--data DIR]... [--map NAME] [--fullscreen | --window]"));
    for (const char* key : {"Escape", "F12", "Alt+Enter", "B / N / M", "arrows", "mouse"})
        EXPECT_NE(std::string::npos, help.find(key)) << key;
}

TEST(CommandLine, RefusesUnknownOptionsAndMissingOrBadValues)
{
    // The limits are tried from just outside: 0 and 9 for a scale of 1 to 8. "2x" must not pass as
    // 2, "-1" is taken as the value of --scale rather than as an unknown option, and 99999999999
    // is more than 32 bits hold yet is refused with the same range message.
    struct Case {
        std::vector<const char*> arguments;
        const char* reason;
    } cases[] = {
        {{"--fast"}, "unknown option \"--fast\""},
        {{"q3dm7"}, "unknown option \"q3dm7\""},
        {{"--map"}, "--map needs a value"},
        {{"--map="}, "--map needs a value"},
        {{"--map", "a", "--map", "b"}, "--map is given twice"},
        {{"--data"}, "--data needs a value"},
        {{"--scale"}, "--scale needs a value"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 8, not \"0\""},
        {{"--scale", "9"}, "--scale needs a whole number from 1 to 8, not \"9\""},
        {{"--scale", "2x"}, "--scale needs a whole number from 1 to 8, not \"2x\""},
        {{"--scale", "-1"}, "--scale needs a whole number from 1 to 8, not \"-1\""},
        {{"--threads", "99999999999"}, "--threads needs a whole number from 1 to 64, not \"99999999999\""},
        {{"--threads", "two"}, "--threads needs a whole number from 1 to 64, not \"two\""},
        {{"--window", "--fullscreen"}, "--fullscreen and --window exclude each other"},
        {{"--fullscreen", "--scale", "2"}, "--scale sizes the window; fullscreen always fills the display"},
        {{"--window=yes"}, "--window takes no value"},
        {{"--help=1"}, "--help takes no value"},
    };
    for (const Case& c : cases) {
        Parsed parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.ok) << c.reason;
        // The error is a std::string, so this compares the whole text, not pointers.
        EXPECT_EQ(c.reason, parsed.error);
    }
}

}  // namespace
