// The lookup of files in the data directories: any letter case, overriding directories, the
// listing of a folder, and the routing of the loaders' paths through a mount.
#include "resources/DataFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "LevelFixture.h"
#include "resources/DataMount.h"
#include "resources/File.h"
#include "resources/Texture.h"

namespace {

using DataFilesTest = LevelFixture;

// Cuts the data directory off the path so that the cases can name files relative to it. A path
// from elsewhere comes back whole and so shows up in the failed comparison.
std::string found(const DataFiles& files, const std::string& name, const std::string& root)
{
    std::optional<DataFile> file = files.find(name);
    if (!file)
        return "(none)";
    return file->path.compare(0, root.size(), root) == 0 ? file->path.substr(root.size()) : file->path;
}

TEST_F(DataFilesTest, NamesAreFoundAsWrittenElseInAnyLetterCase)
{
    writeFile(directory + "textures/Base_Wall/SQRlight.jpg", "j");
    writeFile(directory + "maps/OA_DM4.bsp", "m");
    // The two names differ only in case, so the test needs a file system that keeps them apart. An
    // exact match must win over its twin.
    writeFile(directory + "pair/b.tga", "lower");
    writeFile(directory + "pair/B.tga", "upper");
    // Written to the working directory, so that the names climbing out with ".." aim at a file
    // that exists and the lookup has to refuse it.
    writeFile("outside.txt", "o");
    DataFiles files({directory});
    // The prefix comes from the lookup itself, since its paths start with its own form of the
    // directory, which has no trailing slash.
    const std::string root = files.directories()[0] + "/";
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"textures/base_wall/sqrlight.jpg", "textures/Base_Wall/SQRlight.jpg"},
        {"TEXTURES/BASE_WALL/SQRLIGHT.JPG", "textures/Base_Wall/SQRlight.jpg"},
        {"textures/Base_Wall/SQRlight.jpg", "textures/Base_Wall/SQRlight.jpg"},
        {"maps/oa_dm4.bsp", "maps/OA_DM4.bsp"},
        {"./maps//oa_dm4.bsp", "maps/OA_DM4.bsp"},
        {"textures/../maps/oa_dm4.bsp", "maps/OA_DM4.bsp"},
        {"pair/b.tga", "pair/b.tga"},
        {"pair/B.tga", "pair/B.tga"},
        {"pair/c.tga", "(none)"},
        {"textures/base_wall", "(none)"},  // a folder is no file
        {"", "(none)"},
        {"../outside.txt", "(none)"},  // never outside the data directory
        {"maps/../../outside.txt", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(files, c.name, root), c.expected) << c.name;
}

TEST_F(DataFilesTest, LaterDirectoriesOverrideEarlierOnes)
{
    const std::string mod = makeDataDirectory("DataFilesTest-mod");
    writeFile(directory + "textures/a/both.tga", "base");
    writeFile(directory + "textures/a/base_only.tga", "base");
    // The override is spelled differently in both folder and file name, so it takes effect only if
    // directories are compared without regard to case.
    writeFile(mod + "Textures/A/BOTH.tga", "mod");
    DataFiles files({directory, mod});
    ASSERT_TRUE(files.find("textures/a/both.tga"));
    // The returned path keeps the spelling on disk, not the spelling asked for.
    EXPECT_EQ(files.find("textures/a/both.tga")->path, files.directories()[1] + "/Textures/A/BOTH.tga");
    ASSERT_TRUE(files.find("textures/a/base_only.tga"));
    EXPECT_EQ(files.find("textures/a/base_only.tga")->path, files.directories()[0] + "/textures/a/base_only.tga");
}

TEST_F(DataFilesTest, AFolderListsEachNameOnceInFoldedNameOrder)
{
    const std::string mod = makeDataDirectory("DataFilesTest-listing");
    writeFile(directory + "scripts/b.shader", "");
    writeFile(directory + "scripts/A.SHADER", "");
    writeFile(directory + "scripts/notes.txt", "");
    // A folder whose name has the right ending must not be listed.
    mkdir((directory + "scripts/folder.shader").c_str(), 0755);
    writeFile(mod + "Scripts/a.shader", "");  // beside the fixture's own "scripts/"
    writeFile(mod + "SCRIPTS/c.Shader", "");
    DataFiles files({directory, mod});
    // "A.SHADER" and "a.shader" count as one name and the later directory supplies the spelling.
    // Its "Scripts" and "SCRIPTS" folders both contribute to the same listing.
    EXPECT_EQ(files.list("scripts", ".shader"), (std::vector<std::string>{"a.shader", "b.shader", "c.Shader"}));
    EXPECT_EQ(files.list("Scripts/", ".txt"), (std::vector<std::string>{"notes.txt"}));
    EXPECT_EQ(files.list("absent", ".shader"), std::vector<std::string>());

    // Under the mount, a path that names only the first directory also lists the files of the
    // second.
    DataMount mount(directory.c_str(), files);
    EXPECT_EQ(listDataFiles((directory + "scripts").c_str(), ".shader"),
              (std::vector<std::string>{"a.shader", "b.shader", "c.Shader"}));
}

TEST_F(DataFilesTest, UnmountedFoldersListAsTheyAre)
{
    writeFile(directory + "scripts/b.shader", "");
    writeFile(directory + "scripts/A.shader", "");
    // Without a mount, the folder is read at the path given, with or without the final slash, and
    // the names come back sorted rather than in the order of creation.
    EXPECT_EQ(listDataFiles((directory + "scripts/").c_str(), ".shader"),
              (std::vector<std::string>{"A.shader", "b.shader"}));
}

TEST_F(DataFilesTest, PathsUnderAMountGoThroughItsLookupAndOthersStayPlain)
{
    writeFile(directory + "Textures/Wall.TGA", "wall");
    writeFile("plain.txt", "plain");
    writeFile("Plain/Case.txt", "c");
    const std::string wall = directory + "textures/wall.tga";
    // Only "Textures/Wall.TGA" exists, so the plain lookup must miss it; the same question is
    // answered differently inside the block below.
    EXPECT_FALSE(fileExists(wall.c_str()));
    {
        // The lookup is declared before the mount and so is destroyed after it. The end of the
        // block removes the mount, which the last expectation of the test relies on.
        DataFiles files({directory});
        DataMount mount(directory.c_str(), files);
        EXPECT_TRUE(fileExists(wall.c_str()));
        File file(wall.c_str());
        EXPECT_EQ(std::string(file.path().text()), files.directories()[0] + "/Textures/Wall.TGA");
        EXPECT_STREQ(file.readAll().get(), "wall");
        EXPECT_TRUE(fileExists("plain.txt"));
        EXPECT_FALSE(fileExists("plain/case.txt"));  // outside the data directory: as written only
        // The path begins with the mounted directory but climbs out of it. The mount refuses it
        // although "plain.txt" exists.
        EXPECT_FALSE(fileExists((directory + "../plain.txt").c_str()));
    }
    EXPECT_FALSE(fileExists(wall.c_str()));
}

TEST_F(DataFilesTest, ALevelFindsItsMapScriptsAndImagesInAnyLetterCase)
{
    writeTarga(directory + "Textures/E/SQRlight.tga", 2, 2, 0, 0, 255);
    writeTarga(directory + "textures/e/Scripted_D.TGA", 2, 2, 255, 0, 0);
    // The script sends the material "scripted" to an image of another name, so finding the blue
    // picture proves that the script was read as well.
    writeFile(directory + "Scripts/COMMON.shader", "textures/e/scripted\n{\nmap textures/e/scripted_d.tga\n}\n");
    BspWriter writer;
    writer.addTexture("textures/e/sqrlight");
    writer.addTexture("textures/e/scripted");
    writer.write(directory + "maps/Q3DM7.BSP");
    level.load(directory.c_str(), "q3dm7.bsp");
    ASSERT_EQ(level.materials.size(), 2);
    // writeTarga() takes blue, green, red while pixels are 0xAARRGGBB: 0, 0, 255 is read back as
    // opaque red and 255, 0, 0 as opaque blue. The materials stand in the order of the texture
    // records.
    EXPECT_EQ(level.materials[0]->texture->pixels()[0], 0xFFFF0000u);
    EXPECT_EQ(level.materials[1]->texture->pixels()[0], 0xFF0000FFu);
}

}  // namespace
