// The choice of the level's data and map: map names, the order of precedence of the places
// the data may come from, and what the debug log is told.
#include "app/LevelSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

using app::chooseLevelSource;
using app::CommandLineOptions;
using app::LevelSource;

// A leading maps/ is dropped in either case, .bsp is added only where it is missing, and an empty
// name gives the default map. Other subfolders are kept.
TEST(LevelSourceTest, MapNamesNameAFileBelowMaps)
{
    const std::pair<const char*, const char*> cases[] = {
        {"oa_dm4", "oa_dm4.bsp"},
        {"maps/oa_dm4.bsp", "oa_dm4.bsp"},
        {"MAPS/Arena.BSP", "Arena.BSP"},
        {"oa_dm4.bsp", "oa_dm4.bsp"},
        {"", "q3dm7.bsp"},
        {"sub/level", "sub/level.bsp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::mapFileOf(c.first), c.second) << c.first;
    // The comparison with the default map ignores case.
    EXPECT_TRUE(app::isDefaultMap("Q3DM7.bsp"));
    EXPECT_FALSE(app::isDefaultMap("oa_dm7.bsp"));
}

TEST(LevelSourceTest, UsualPlacesOfTheGameAndOfOpenArena)
{
    EXPECT_EQ(app::usualDataPlaces("/home/u"),
              (std::vector<std::string>{"/home/u/.q3a/baseq3", "/usr/share/games/quake3/baseq3",
                                        "/usr/share/games/openarena/baseoa", "/home/u/.openarena/baseoa"}));
}

// The sources are added from the weakest to the strongest: the usual places, the environment,
// "Quake 3" in the working directory, then the command line. Each step leaves the earlier ones in
// place, so the new one has to win over them.
TEST(LevelSourceTest, DataComesFromTheFirstPlaceThatHasIt)
{
    ScratchDirectory scratch;
    // The parent env comes before env/baseq3, because mkdir creates one level at a time.
    for (const char* folder : {"env", "env/baseq3", "usual1", "usual2", "base", "mod"})
        ASSERT_EQ(mkdir(folder, 0755), 0) << folder;
    const std::vector<std::string> usual = {scratch.absolute("absent"), scratch.absolute("usual1"),
                                            scratch.absolute("usual2")};
    CommandLineOptions none;
    CommandLineOptions given;
    given.dataDirectories = {"base", "mod/"};
    given.mapName = "oa_dm4";

    // With no data anywhere the result still names a directory, "Quake 3/", and the log line tells
    // of the failure.
    LevelSource nothing = chooseLevelSource(none, nullptr, {scratch.absolute("absent")});
    EXPECT_EQ(nothing.directories, std::vector<std::string>{"Quake 3/"});
    EXPECT_EQ(nothing.logLine.rfind("No level data: ", 0), 0u) << nothing.logLine;

    // The absent first entry is passed over, and usual1 wins over usual2, which exists too.
    LevelSource usualPlace = chooseLevelSource(none, nullptr, usual);
    EXPECT_EQ(usualPlace.directories, std::vector<std::string>{scratch.absolute("usual1") + "/"});
    EXPECT_EQ(usualPlace.logLine, "Level data found in " + scratch.absolute("usual1") + "\n");
    EXPECT_EQ(usualPlace.mapFile, "q3dm7.bsp");

    // The value names env, but its baseq3 subfolder is what gets used.
    LevelSource environment = chooseLevelSource(none, "env", usual);
    EXPECT_EQ(environment.directories, std::vector<std::string>{"env/baseq3/"});
    EXPECT_EQ(environment.logLine, "Level data from HALVENOR_Q3_DATA: env/baseq3\n");

    // Created only now, since from here on it takes precedence over the environment and the usual
    // places.
    ASSERT_EQ(mkdir("Quake 3", 0755), 0);
    LevelSource runDirectory = chooseLevelSource(none, "env", usual);
    EXPECT_EQ(runDirectory.directories, std::vector<std::string>{"Quake 3/"});
    EXPECT_EQ(runDirectory.logLine, "");

    // Both directories are kept in the order given, each ending in exactly one slash, and the
    // first is the base directory. Like the run directory, this choice logs nothing.
    LevelSource commandLine = chooseLevelSource(given, "env", usual);
    EXPECT_EQ(commandLine.directories, (std::vector<std::string>{"base/", "mod/"}));
    EXPECT_EQ(commandLine.baseDirectory(), "base/");
    EXPECT_EQ(commandLine.mapFile, "oa_dm4.bsp");
    EXPECT_EQ(commandLine.logLine, "");
}

}  // namespace
