// Where the walk-through starts: the fixed start point, or on another map whose level does
// not hold it, the map's first spawn point; and the first frame's load from archives.
#include "app/StartPoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/LevelLoad.h"
#include "math/Camera.h"
#include "raster/GammaTables.h"
#include "resources/Level.h"
#include "tests/resources/BspWriter.h"
#include "tests/resources/ScratchDirectory.h"
#include "tests/resources/ZipWriter.h"

namespace {

const float pi = 3.14159265358979323846f;

// The writer's one node puts (420, -150, 50) in leaf 0, in cluster 0 or in none.
BspWriter levelWithTheFixedStart(bool inside)
{
    BspWriter writer;
    // Cluster -1 marks the leaf as lying outside the level, so the fixed start point does not
    // count as held.
    writer.leaves[0].cluster = inside ? 0 : -1;
    return writer;
}

SpawnPoint spawn(float x, float y, float z, float angle, bool deathmatch)
{
    SpawnPoint point{{x, y, z}, angle};
    point.deathmatch = deathmatch;
    return point;
}

// One row of the start point table: the map name and spawns passed in, and the position and
// heading in radians expected back. The text in what identifies the row when a check fails.
struct StartCase {
    const char* what;
    const char* map;
    bool fixedStartInside;
    std::vector<SpawnPoint> spawns;
    Vector position;
    float heading;
};

// The default map keeps the fixed point even when its level does not hold it. Another map gives it
// up only if it has a spawn to offer, and a deathmatch spawn goes before a player start.
TEST(StartPointTest, TheFixedStartUnlessAnotherMapDoesNotHoldIt)
{
    initialiseGammaTables();
    // The player start comes first in the list, so picking (-4, 5, 6) shows that the kind of spawn
    // counts before its place in the list.
    const std::vector<SpawnPoint> spawns = {spawn(1, 2, 3, 0, false), spawn(-4, 5, 6, 0, true),
                                            spawn(7, 8, 9, 90, true)};
    const Vector fixed = {420, -150, 50};
    const StartCase cases[] = {
        {"default map outside its level", "q3dm7.bsp", false, spawns, fixed, 0},
        {"other map holding the point", "oa_dm4.bsp", true, spawns, fixed, 0},
        {"other map without spawn points", "oa_dm4.bsp", false, {}, fixed, 0},
        {"first deathmatch spawn, angle 0 looks along +x", "oa_dm4.bsp", false, spawns, {-4, 5, 6}, pi / 2},
        {"a player start when there is no deathmatch spawn", "oa_dm4.bsp", false, {spawns[0]}, {1, 2, 3}, pi / 2},
        {"angle 90 looks along +y", "oa_dm4.bsp", false, {spawns[2]}, {7, 8, 9}, 0},
    };
    for (const StartCase& c : cases) {
        ScratchDirectory scratch;
        ASSERT_EQ(mkdir("maps", 0755), 0);
        levelWithTheFixedStart(c.fixedStartInside).write("maps/level.bsp");
        Level level;
        // The file is always level.bsp under maps. The case's map name goes only to
        // startPointOf(), so it affects the choice of start and not the load.
        level.load("", "level.bsp");
        app::StartPoint start = app::startPointOf(level, c.map, c.spawns);
        EXPECT_EQ(start.position.x, c.position.x) << c.what;
        EXPECT_EQ(start.position.y, c.position.y) << c.what;
        EXPECT_EQ(start.position.z, c.position.z) << c.what;
        // Spawn angles run from +x towards +y and headings from +y towards +x, so the heading is
        // 90 degrees minus the angle: 0 gives pi / 2, and 90 gives 0.
        EXPECT_NEAR(start.heading, c.heading, 1e-6f) << c.what;
    }
}

TEST(StartPointTest, TheFirstFrameLoadsTheChosenMapFromArchivesAndStartsAtItsSpawnPoint)
{
    initialiseGammaTables();
    ScratchDirectory scratch;
    // The fixed point lies outside this level, so the camera has to go to the spawn in the entity
    // text.
    BspWriter writer = levelWithTheFixedStart(false);
    writer.entities = "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"-64 32 24\"\n\"angle\" \"180\"\n}\n";
    writer.write("level.bsp");
    ASSERT_EQ(mkdir("base", 0755), 0);
    ASSERT_EQ(mkdir("mod", 0755), 0);
    // The base archive holds an unusable file under the same name in different case. The load can
    // succeed only with the copy from mod, the directory given later.
    ZipWriter().add("maps/OA_Arena.bsp", "not a level").write("base/pak0.pk3");
    ZipWriter().add("maps/oa_arena.bsp", readText("level.bsp")).write("mod/zz.pk3");

    // The options are global, so they are saved here and put back after the load. The catch below
    // keeps an exception from skipping that step.
    const app::CommandLineOptions saved = app::commandLine;
    app::commandLine.dataDirectories = {"base", "mod"};
    app::commandLine.mapName = "maps/oa_arena.bsp";
    Level level;
    Camera camera;
    try {
        app::loadChosenLevel(level, camera);
    } catch (...) {
        ADD_FAILURE() << "the load failed";
    }
    app::commandLine = saved;
    EXPECT_EQ(level.leaves.size(), 2u);
    EXPECT_EQ(camera.position.x, -64.0f);
    EXPECT_EQ(camera.position.z, 24.0f);
    // Angle 180 looks along -x: 90 - 180 = -90 degrees, or -pi / 2.
    EXPECT_NEAR(camera.angles.z, -pi / 2, 1e-6f);
}

}  // namespace
