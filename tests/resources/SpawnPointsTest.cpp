// The player spawn points of a level's entity text, and reading them from a level file,
// loose or in an archive.
#include "resources/SpawnPoints.h"

#include <gtest/gtest.h>

#include "LevelFixture.h"
#include "ScratchDirectory.h"
#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "tests/resources/ZipWriter.h"

namespace {

// Feeds hand-written entity text to parseSpawnPoints, then sends a whole level through
// readSpawnPoints by path. The first test pins which entities count, their order and the defaults.
// The second packs a level into an archive, so the same rules are met through the data files.
TEST(SpawnPointsTest, EntityTextGivesTheSpawnPointsInFileOrder)
{
    // The quoted brace in "message" must not open an entity, and a key may come before or after
    // "classname".
    const std::string text =
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"a { brace\"\n}\n"
        "{\n\"origin\" \"10 20 30\"\n\"classname\" \"info_player_start\"\n}\n"
        "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"-1.5 2 -3\"\n\"angle\" \"90\"\n}\n"
        "{\n\"classname\" \"info_player_deathmatch\"\n\"angle\" \"45\"\n}\n"  // no origin: left out
        "{\n\"classname\" \"weapon_rocketlauncher\"\n\"origin\" \"1 1 1\"\n}\n";
    std::vector<SpawnPoint> points = parseSpawnPoints(text);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].origin.x, 10.0f);
    EXPECT_EQ(points[0].origin.z, 30.0f);
    // This entity has no "angle" key, so its yaw is 0.
    EXPECT_EQ(points[0].yawDegrees, 0.0f);
    EXPECT_FALSE(points[0].deathmatch);
    EXPECT_EQ(points[1].origin.x, -1.5f);
    EXPECT_EQ(points[1].origin.z, -3.0f);
    EXPECT_EQ(points[1].yawDegrees, 90.0f);
    EXPECT_TRUE(points[1].deathmatch);
    // Text that ends inside a quoted value gives no point for the unfinished entity.
    EXPECT_TRUE(parseSpawnPoints("{ \"classname\" \"info_player_start\" \"origin\" \"1 2").empty());
}

using SpawnPointsFileTest = LevelFixture;

TEST_F(SpawnPointsFileTest, ALevelInAnArchiveGivesItsSpawnPoints)
{
    BspWriter writer;
    writer.entities = "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"5 6 7\"\n\"angle\" \"180\"\n}\n";
    writer.write("level.bsp");
    // The entry is "maps/Arena.bsp" but is asked for as "maps/arena.bsp", so the lookup has to
    // ignore case.
    ZipWriter().add("maps/Arena.bsp", readText("level.bsp")).write(directory + "pak0.pk3");
    DataFiles files({directory});
    DataMount mount(directory.c_str(), files);
    std::vector<SpawnPoint> points = readSpawnPoints(directory + "maps/arena.bsp");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].origin.y, 6.0f);
    EXPECT_EQ(points[0].yawDegrees, 180.0f);
    EXPECT_TRUE(readSpawnPoints(directory + "maps/absent.bsp").empty());
}

}  // namespace
