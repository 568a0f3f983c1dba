// Parsing of the program's command line into one options record.
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "app/Window.h"

namespace app {

namespace {

// A whole decimal number within [low, high]; anything else (trailing text, overflow) is refused.
bool parseBoundedInteger(const std::string& text, int low, int high, int& value)
{
    // strtol reads an empty text as 0 and leaves end on the closing zero byte, so without this
    // check an empty text would pass for a range that includes 0.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // A stop before the closing zero byte means trailing text, as in "12x". The range is tested on
    // the long, so the cast below cannot lose digits, and value stays untouched on refusal.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Walks the arguments; an option's value is the next argument or follows "=" in the same one.
class ArgumentReader {
public:
    // Keeps references to argv and to the caller's error string, so both must outlive the reader.
    // Reading starts at index 1, past the program name.
    ArgumentReader(int argc, const char* const* argv, std::string& error) : count(argc), arguments(argv), error(error)
    {
    }

    bool atEnd() const { return next >= count; }

    // Splits off the next option name, keeping an attached "=value" for takeValue.
    std::string takeOption()
    {
        // The index is not checked here: the caller asks atEnd first.
        std::string argument = arguments[next++];
        // Drops what the previous option left behind, so that its value cannot be taken for this
        // one's.
        attached.clear();
        hasAttached = false;
        std::string::size_type equals = argument.find('=');
        // Only arguments starting with "--" are split, and at the first "=": "--data=a=b" gives
        // the option "--data" and the value "a=b", while "-h=1" stays whole and ends as an unknown
        // option.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            // The value is copied out before the erase below cuts it off the argument.
            attached = argument.substr(equals + 1);
            hasAttached = true;
            argument.erase(equals);
        }
        return argument;
    }

    bool takeValue(const std::string& option, std::string& value)
    {
        // An attached value wins even when it is empty, so "--map=" is refused below and does not
        // swallow the argument after it.
        if (hasAttached) {
            value = attached;
            hasAttached = false;
        } else if (next < count) {
            value = arguments[next++];
        } else {
            return fail(option + " needs a value");
        }
        // Refuses both "--map=" and a separate empty argument. The options record uses an empty
        // map name for "not given", so an empty value must not get through.
        if (value.empty())
            return fail(option + " needs a value");
        return true;
    }

    bool refuseAttachedValue(const std::string& option)
    {
        return hasAttached ? fail(option + " takes no value") : true;
    }

    bool fail(const std::string& reason)
    {
        // The result is always false, so a caller can store the reason and leave with failure in
        // one return statement.
        error = reason;
        return false;
    }

private:
    int count;
    const char* const* arguments;
    std::string& error;
    int next = 1;
    std::string attached;
    bool hasAttached = false;
};

// Both numeric options start at 1, which keeps 0 free to mean "not given" in the options record.
// When the option is repeated, the last value stands.
bool takeIntegerOption(ArgumentReader& reader, const std::string& option, int high, int& value)
{
    std::string text;
    if (!reader.takeValue(option, text))
        return false;
    // On failure value keeps what it had, because the parser writes it only after every test has
    // passed.
    if (!parseBoundedInteger(text, 1, high, value))
        return reader.fail(option + " needs a whole number from 1 to " + std::to_string(high) + ", not \"" + text +
                           "\"");
    return true;
}

bool takeWindowMode(ArgumentReader& reader, const std::string& option, WindowMode wanted, WindowMode& mode)
{
    if (!reader.refuseAttachedValue(option))
        return false;
    // Repeating the same mode is accepted; naming the other one is refused, whichever came first.
    if (mode != WindowMode::unspecified && mode != wanted)
        return reader.fail("--fullscreen and --window exclude each other");
    mode = wanted;
    return true;
}

// Consumes one option together with its value, if it takes one, and stores it in the record.
// Returns false once a reason has been stored in the reader's error string.
bool takeOption(ArgumentReader& reader, CommandLineOptions& options)
{
    std::string option = reader.takeOption();
    std::string value;
    if (option == "--data") {
        if (!reader.takeValue(option, value))
            return false;
        // Repeats add up, and the order is kept because later directories take precedence over
        // earlier ones.
        options.dataDirectories.push_back(value);
        return true;
    }
    if (option == "--map") {
        // A non-empty name is the mark of an earlier --map; this works because takeValue refuses
        // empty values.
        if (!options.mapName.empty())
            return reader.fail("--map is given twice");
        if (!reader.takeValue(option, value))
            return false;
        options.mapName = value;
        return true;
    }
    if (option == "--fullscreen")
        return takeWindowMode(reader, option, WindowMode::fullscreen, options.windowMode);
    if (option == "--window")
        return takeWindowMode(reader, option, WindowMode::window, options.windowMode);
    if (option == "--scale")
        return takeIntegerOption(reader, option, maximumScale, options.scale);
    if (option == "--threads")
        return takeIntegerOption(reader, option, maximumThreads, options.threads);
    if (option == "--help" || option == "-h") {
        // Parsing goes on after --help, so a bad option later on the line still makes the whole
        // parse fail.
        options.help = true;
        return reader.refuseAttachedValue(option);
    }
    // Plain words without dashes end here too, as the program takes no positional arguments.
    return reader.fail("unknown option \"" + option + "\"");
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLineOptions& options, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier use of the record remains. After a
    // failure the record holds the options read up to that point.
    options = CommandLineOptions();
    ArgumentReader reader(argc, argv, error);
    while (!reader.atEnd())
        if (!takeOption(reader, options))
            return false;
    // Tested after the loop, so that "--scale 2 --fullscreen" and "--fullscreen --scale 2" are
    // both refused. A scale with no mode passes and leads to a window.
    if (options.scale != 0 && options.windowMode == WindowMode::fullscreen)
        return reader.fail("--scale sizes the window; fullscreen always fills the display");
    return true;
}

// The limits 8 and 64 are written out in this text and must be changed along with maximumScale and
// maximumThreads. The adjacent literals form one static string, which the caller must not free.
const char* commandLineHelp()
{
    return "usage: halvenor [--data DIR]... [--map NAME] [--fullscreen | --window] [--scale N] [--threads N] "
           "[--help]\n"
           "  --data DIR     game data: a directory of .pk3 archives or of unpacked files; give it again\n"
           "                 for a mod on top of a base (later directories win). Default: \"Quake 3/\"\n"
           "                 of the run directory, else $HALVENOR_Q3_DATA, else the first of\n"
           "                 ~/.q3a/baseq3, /usr/share/games/quake3/baseq3,\n"
           "                 /usr/share/games/openarena/baseoa, ~/.openarena/baseoa\n"
           "  --map NAME     the map to walk through, as oa_dm4 or maps/oa_dm4.bsp (default q3dm7)\n"
           "  --fullscreen   fill the display, the frame scaled with its aspect kept (the default)\n"
           "  --window       a window that can be resized; the frame is scaled to fill it\n"
           "  --scale N      open the window at N x 640x480 (1 to 8; implies --window)\n"
           "  --threads N    draw each frame with N threads (1 to 64; default: the cores, at most 8)\n"
           "  --help         print this text and exit\n"
           "keys:\n"
           "  arrows         move\n"
           "  mouse          turn\n"
           "  B / N / M      cycle the texture filter, the texture addressing, the shading\n"
           "  Alt+Enter      switch between window and fullscreen\n"
           "  F12            save the frame as screenshot-NNNN.png in the run directory\n"
           "  Escape         quit\n";
}

// With no options this is false; "--scale 2" alone makes it true, as does --window with or without
// a scale.
bool wantsWindow(const CommandLineOptions& options)
{
    return options.windowMode == WindowMode::window ||
           (options.windowMode == WindowMode::unspecified && options.scale != 0);
}

std::uint32_t windowFlagsOf(const CommandLineOptions& options)
{
    // The fullscreen word is returned with no other bits, since the application compares the whole
    // flag word with it to choose the display mode.
    if (!wantsWindow(options))
        return windowFullscreen;
    return windowResizable | windowCloseAllowed | windowBoxes | windowOverlapped | windowCaption;
}

// Turns the "not given" 0 into 1, because the application multiplies the frame size by this
// number.
int windowScaleOf(const CommandLineOptions& options) { return options.scale == 0 ? 1 : options.scale; }

}  // namespace app
