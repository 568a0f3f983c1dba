// The choice of the level's data directories and map file.
#include "app/LevelSource.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/CommandLine.h"

namespace app {

namespace {

// Decides which directories and map file the level is loaded from. Directories from the command
// line come first, then the run directory's own folder, then the environment variable, then the
// usual install places; the first that applies wins. The result also carries a log line, left
// empty when the choice was explicit or the plain default. Nothing is opened here beyond asking
// whether a folder exists.
const char* const defaultDirectory = "Quake 3/";
const char* const defaultMap = "q3dm7.bsp";

bool isFolder(const std::string& path)
{
    // False for a missing path as well as for a plain file; a link to a directory counts as one.
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string withSlash(std::string directory)
{
    // Callers append file names directly, as in the base directory followed by "maps/", so the
    // slash must be there.
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory;
}

bool startsWithCaseBlind(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

bool endsWithCaseBlind(const std::string& text, const char* suffix)
{
    std::size_t length = std::char_traits<char>::length(suffix);
    // The length is tested first, since a shorter text would put the start of the comparison
    // before the string.
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

LevelSource sourceOf(std::string directory, const std::string& mapFile, std::string logLine = "")
{
    return LevelSource{{withSlash(std::move(directory))}, mapFile, std::move(logLine)};
}

}  // namespace

std::string mapFileOf(const std::string& mapName)
{
    if (mapName.empty())
        return defaultMap;
    // The loader puts "maps/" in front again, so a given prefix is cut off: "maps/oa_dm4.bsp"
    // becomes "oa_dm4.bsp", and "oa_dm4" gets its ending below.
    std::string file = startsWithCaseBlind(mapName, "maps/") ? mapName.substr(5) : mapName;
    if (!endsWithCaseBlind(file, ".bsp"))
        file += ".bsp";
    return file;
}

// Ignores case, so "Q3DM7" counts as the default map too, for which the loader reads no spawn
// points.
bool isDefaultMap(const std::string& mapFile) { return strcasecmp(mapFile.c_str(), defaultMap) == 0; }

std::vector<std::string> usualDataPlaces(const std::string& home)
{
    std::vector<std::string> places;
    // Without a home directory these entries would point below the root, so they are left out. The
    // order of the list is the order of preference.
    if (!home.empty())
        places.push_back(home + "/.q3a/baseq3");
    places.push_back("/usr/share/games/quake3/baseq3");
    places.push_back("/usr/share/games/openarena/baseoa");
    if (!home.empty())
        places.push_back(home + "/.openarena/baseoa");
    return places;
}

LevelSource chooseLevelSource(const CommandLineOptions& options, const char* environmentData,
                              const std::vector<std::string>& usualPlaces)
{
    const std::string mapFile = mapFileOf(options.mapName);
    // These directories are not checked for existence, and no other place is consulted once one is
    // given.
    if (!options.dataDirectories.empty()) {
        LevelSource source{{}, mapFile, ""};
        for (const std::string& directory : options.dataDirectories)
            source.directories.push_back(withSlash(directory));
        return source;
    }
    if (isFolder(defaultDirectory))
        return sourceOf(defaultDirectory, mapFile);
    if (environmentData != nullptr && environmentData[0] != '\0') {
        std::string directory = environmentData;
        // The variable may name the game's folder or the data folder itself: "/games/q3" becomes
        // "/games/q3/baseq3" if that exists and is otherwise used as given.
        if (isFolder(withSlash(directory) + "baseq3"))
            directory = withSlash(directory) + "baseq3";
        return sourceOf(directory, mapFile, "Level data from HALVENOR_Q3_DATA: " + directory + "\n");
    }
    for (const std::string& place : usualPlaces)
        if (isFolder(place))
            return sourceOf(place, mapFile, "Level data found in " + place + "\n");
    std::string tried;
    for (const std::string& place : usualPlaces)
        tried += " " + place;
    // With nothing found the default directory is still returned, and the log line lists the
    // places tried.
    return sourceOf(defaultDirectory, mapFile,
                    "No level data: no \"Quake 3/\" in the run directory, no HALVENOR_Q3_DATA, and none of" + tried +
                        "\n");
}

LevelSource chooseLevelSource(const CommandLineOptions& options)
{
    const char* home = std::getenv("HOME");
    // getenv returns null for an unset variable, and a string must not be built from null, so home
    // falls back to empty; the data variable may stay null because it is tested above.
    return chooseLevelSource(options, std::getenv("HALVENOR_Q3_DATA"), usualDataPlaces(home ? home : ""));
}

}  // namespace app
