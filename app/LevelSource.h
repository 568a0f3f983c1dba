// Where the walk-through's level comes from: the data directories and the map file, chosen
// from the command line, the run directory, HALVENOR_Q3_DATA and the usual places of the
// game's data, in this order of precedence.
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLineOptions;

struct LevelSource {
    // Later directories override earlier ones; the first is the base directory the level is
    // loaded from (with a trailing "/").
    std::vector<std::string> directories;
    std::string mapFile;  // below "maps/": "q3dm7.bsp"
    // What DebugLog.txt says about the choice; empty when the data is that of the command
    // line or the run directory's "Quake 3/".
    std::string logLine;

    std::string baseDirectory() const { return directories.front(); }
};

// The map file of a --map value: "oa_dm4" and "maps/oa_dm4.bsp" both give "oa_dm4.bsp"; the
// empty name gives the default "q3dm7.bsp".
std::string mapFileOf(const std::string& mapName);

// True for the default map, which keeps the fixed start point.
bool isDefaultMap(const std::string& mapFile);

// The game's and OpenArena's usual data directories on Debian, in the order they are tried.
std::vector<std::string> usualDataPlaces(const std::string& home);

// The choice for the options: --data directories as given; otherwise "Quake 3/" when the run
// directory has it; otherwise environmentData (HALVENOR_Q3_DATA, or its baseq3 when it holds
// one) when set; otherwise the first of usualPlaces that exists; otherwise "Quake 3/", so that
// the load fails as it always has.
LevelSource chooseLevelSource(const CommandLineOptions& options, const char* environmentData,
                              const std::vector<std::string>& usualPlaces);

// chooseLevelSource with the process's environment and the usual places of its user.
LevelSource chooseLevelSource(const CommandLineOptions& options);

}  // namespace app
