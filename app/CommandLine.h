// The program's command line:
//   halvenor [--data DIR]... [--map NAME] [--fullscreen | --window] [--scale N] [--threads N] [--help]
// Every option is optional; with none the program starts as it always has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

enum class WindowMode {
    unspecified,  // fullscreen, unless --scale asks for a window of a size
    fullscreen,
    window,
};

struct CommandLineOptions {
    // The --data directories in the order given; empty: "Quake 3/" of the run directory.
    std::vector<std::string> dataDirectories;
    // The --map value as given ("oa_dm4" or "maps/oa_dm4.bsp"); empty: q3dm7.
    std::string mapName;
    WindowMode windowMode = WindowMode::unspecified;
    // The --scale value: the window opens at scale x the frame size; 0 when not given.
    int scale = 0;
    // The --threads value; 0 when not given (the renderer then picks its default).
    int threads = 0;
    bool help = false;
};

const int maximumScale = 8;
const int maximumThreads = 64;

// Parses argv[1..argc-1]. Returns false with a one-line reason when an option is unknown,
// repeated where it may not be, or lacks a valid value.
bool parseCommandLine(int argc, const char* const* argv, CommandLineOptions& options, std::string& error);

// The usage line, what each option does and the keys of the walk-through.
const char* commandLineHelp();

// Whether the options ask for a window rather than fullscreen.
bool wantsWindow(const CommandLineOptions& options);
// The window's flag word: the fullscreen word, or a resizable window with a caption and a close box.
std::uint32_t windowFlagsOf(const CommandLineOptions& options);
// How many times the frame size the window opens at.
int windowScaleOf(const CommandLineOptions& options);

}  // namespace app
