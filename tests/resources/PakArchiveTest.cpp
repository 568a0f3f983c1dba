// Reading the data from .pk3 archives: order and overriding, any letter case, a level loaded
// from an archive alone, and archives and entries that are damaged or hostile.
#include "resources/PakArchive.h"

#include <gtest/gtest.h>

#include <string>

#include "LevelFixture.h"
#include "ScratchDirectory.h"
#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "resources/File.h"
#include "resources/Texture.h"
#include "tests/resources/ZipWriter.h"

namespace {

using PakArchiveTest = LevelFixture;

// The contents of a name through the mounted data directory, or "(missing)".
std::string contentsOf(const std::string& path)
{
    // Asked first, so that a name that is not found can be told from an entry that is found but
    // fails when it is opened or read.
    if (!fileExists(path.c_str()))
        return "(missing)";
    try {
        File file(path.c_str());
        long length = 0;
        std::unique_ptr<char[]> data = file.readAll(&length);
        // Built from the length and not up to a terminator, so zero bytes in the data are kept.
        return data ? std::string(data.get(), static_cast<std::size_t>(length)) : "(empty)";
    } catch (int) {
        // A failed open or read is thrown as an int, which becomes a text that the tables of cases
        // can compare.
        return "(unreadable)";
    }
}

std::string bytesOf(const std::string& path) { return readText(path); }

TEST_F(PakArchiveTest, LaterArchivesOverrideEarlierOnesAndLooseFilesOverrideBoth)
{
    // Loose.tga is stored here in another letter case than the loose file below, so overriding it
    // also requires names to match without regard to case.
    ZipWriter()
        .add("textures/a/first.tga", "pak0 first")
        .add("textures/a/both.tga", "pak0 both")
        .add("Textures/A/Loose.tga", "pak0 loose")
        .add("scripts/one.shader", "")
        .write(directory + "pak0.pk3");
    // Archives go by name with letter case aside: pak0, PAK1, pak2.
    ZipWriter()
        .add("textures/a/both.tga", "pak1 both")
        .add("TEXTURES/A/SECOND.TGA", "pak1 second")
        .add("textures/a/third.tga", "pak1 third")
        .add("Scripts/Two.SHADER", "")
        .write(directory + "PAK1.pk3");
    // The upper-case extension has to be recognised too; the count of three archives below depends
    // on it.
    ZipWriter().add("textures/a/third.tga", "pak2 third").write(directory + "pak2.PK3");
    writeFile(directory + "textures/a/loose.tga", "loose file");
    writeFile(directory + "scripts/three.shader", "");
    DataFiles files({directory});
    // While the mount exists, fileExists, File and listDataFiles see the archives as part of the
    // directory. It is declared after files and so is destroyed before it.
    DataMount mount(directory.c_str(), files);
    EXPECT_EQ(files.archiveCount(), 3);
    struct Case {
        const char* name;
        const char* expected;
    };
    // A name found in several archives comes from the last of them: both.tga from PAK1 and
    // third.tga from pak2. The bare folder name textures/a is not a file and counts as missing.
    const Case cases[] = {
        {"textures/a/first.tga", "pak0 first"},
        {"textures/a/both.tga", "pak1 both"},
        {"textures/a/loose.tga", "loose file"},
        {"Textures/a/Second.tga", "pak1 second"},
        {"textures/a/third.tga", "pak2 third"},
        {"textures/a/none.tga", "(missing)"},
        {"textures/a", "(missing)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentsOf(directory + c.name), c.expected) << c.name;
    // Names from the archives and the disk are merged and sorted without regard to case. Sorting
    // by byte value would put Two.SHADER first.
    EXPECT_EQ(listDataFiles((directory + "scripts").c_str(), ".shader"),
              (std::vector<std::string>{"one.shader", "three.shader", "Two.SHADER"}));
    File entry((directory + "textures/a/second.tga").c_str());
    // The path names the archive and gives the entry as it is stored there, not as it was asked
    // for, so a log line leads to the real source.
    EXPECT_EQ(std::string(entry.path().text()), files.directories()[0] + "/PAK1.pk3/TEXTURES/A/SECOND.TGA");
    // The length of the text "pak1 second".
    EXPECT_EQ(entry.size(), 11);
}

TEST_F(PakArchiveTest, ALevelLoadsFromAnArchiveAlone)
{
    // The colour bytes go in as blue, green, red, so this image is red and the next one is blue.
    writeTarga("red.tga", 2, 2, 0, 0, 255);
    writeTarga("blue.tga", 2, 2, 255, 0, 0);
    BspWriter writer;
    writer.addTexture("textures/e/red");
    writer.addTexture("textures/e/scripted");
    writer.write("level.bsp");
    // The level and the images exist as loose files only under other names, so what the level asks
    // for can come only from the archive. The stored names Arena.bsp and Red.tga also differ in
    // case from the names requested.
    ZipWriter()
        .add("maps/Arena.bsp", bytesOf("level.bsp"))
        .add("textures/e/Red.tga", bytesOf("red.tga"))
        .add("textures/e/blue_d.tga", bytesOf("blue.tga"))
        .add("scripts/common.shader", "textures/e/scripted\n{\nmap textures/e/blue_d.tga\n}\n")
        .write(directory + "pak0.pk3");
    // The test mounts nothing itself; load is given just the directory and has to find the archive
    // there.
    level.load(directory.c_str(), "arena.bsp");
    ASSERT_EQ(level.materials.size(), 2);
    EXPECT_EQ(level.materials[0]->texture->pixels()[0], 0xFFFF0000u);
    // Opaque blue. No image is called textures/e/scripted, so this pixel shows that the script in
    // the archive was read and its map followed.
    EXPECT_EQ(level.materials[1]->texture->pixels()[0], 0xFF0000FFu);
}

TEST_F(PakArchiveTest, ArchivesThatAreNoReadableZipAreSkippedWithALine)
{
    std::vector<char> good = ZipWriter().add("a.txt", "from the good archive").bytes();
    ZipWriter damaged;
    damaged.add("a.txt", "from a damaged archive");
    std::vector<char> directoryDamaged = damaged.bytes();
    // Spoils the first byte of the central directory, which belongs to the signature of its first
    // record. The rest of the archive stays intact.
    directoryDamaged[damaged.centralDirectoryOffset()] = 'X';
    std::vector<char> truncated = damaged.bytes();
    // A zip is read from the record at its end, and cutting the file in half removes that record.
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    const Case cases[] = {
        {"not a zip", std::vector<char>{'h', 'e', 'l', 'l', 'o'}},
        {"empty", {}},
        {"truncated", truncated},
        {"damaged central directory", directoryDamaged},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        // The good archive is pak0 and the bad one pak1. Were the bad one accepted, its a.txt
        // would override the good text. Each stream is a temporary that closes at the end of its
        // statement, so the bytes are on disk before DataFiles looks.
        std::ofstream(scratch.absolute("pak0.pk3"), std::ios::binary)
            .write(good.data(), static_cast<std::streamsize>(good.size()));
        std::ofstream(scratch.absolute("pak1.pk3"), std::ios::binary)
            .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        DataFiles files({scratch.path()});
        DataMount mount(scratch.path().c_str(), files);
        EXPECT_EQ(files.archiveCount(), 1) << c.what;
        EXPECT_EQ(contentsOf(scratch.absolute("a.txt")), "from the good archive") << c.what;
        const std::string log = readText("DebugLog.txt");
        EXPECT_NE(log.find("Archive skipped, not a readable zip"), std::string::npos) << c.what;
        // The line break after the path makes sure that the log line ends with the full name of
        // the skipped archive.
        EXPECT_NE(log.find(scratch.absolute("pak1.pk3") + "\n"), std::string::npos) << c.what;
    }
}

TEST_F(PakArchiveTest, HostileEntriesAreLeftOutAndDamagedOnesReadAsMissing)
{
    writeFile("outside.txt", "outside the data directory");
    // Builds an entry whose text contains its own name, then lets the caller alter one property.
    // If such an entry were read after all, the failed comparison would show which one it was.
    auto entry = [](const char* name, auto change) {
        ZipEntry e;
        e.name = name;
        e.data = std::string("hostile ") + name;
        change(e);
        return e;
    };
    auto plain = [](ZipEntry&) {};
    ZipWriter()
        .add("ok.txt", "fine")
        .add(entry("../outside.txt", plain))
        .add(entry("/etc/hostname", plain))
        .add(entry("a/../../outside.txt", plain))
        .add(entry("a\\b.txt", plain))
        .add("dup.txt", "first")
        .add("DUP.txt", "second")
        .add(entry("huge.txt", [](ZipEntry& e) { e.declaredSize = 3'000'000'000; }))
        .add(entry("imploded.txt", [](ZipEntry& e) { e.method = 6; }))
        .add(entry("secret.txt", [](ZipEntry& e) { e.flags = 1; }))
        .add(entry("damaged.txt", [](ZipEntry& e) { e.wrongChecksum = true; }))
        .write(directory + "pak0.pk3");
    DataFiles files({directory});
    DataMount mount(directory.c_str(), files);
    struct Case {
        const char* name;
        const char* expected;
    };
    // Within one archive the first of two equal names wins, unlike between archives, where the
    // later one does. The names etc/hostname and a/b.txt check that a leading slash is not dropped
    // and a backslash is not turned into a slash. The entry damaged.txt is listed, so it exists,
    // but reading it fails.
    const Case cases[] = {
        {"ok.txt", "fine"},
        {"../outside.txt", "(missing)"},
        {"etc/hostname", "(missing)"},
        {"a/b.txt", "(missing)"},
        {"dup.txt", "first"},
        {"huge.txt", "(missing)"},
        {"imploded.txt", "(missing)"},
        {"secret.txt", "(missing)"},
        {"damaged.txt", "(unreadable)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentsOf(directory + c.name), c.expected) << c.name;
    const std::string log = readText("DebugLog.txt");
    // The eight are the three paths that are absolute or climb upwards, the backslash name, the
    // second dup.txt, and the huge, imploded and encrypted entries. The wrong checksum is not
    // among them, since it is noticed only when the entry is read.
    EXPECT_NE(log.find("compressed in a way that cannot be read): 8 in " + files.directories()[0] + "/pak0.pk3\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Unable to open file: " + files.directories()[0] + "/pak0.pk3/damaged.txt\n"), std::string::npos)
        << log;
}

TEST(PakArchiveReadTest, EntriesReadAgainAfterOthersPassedTheKeptBudgetReadTheSame)
{
    // Thirteen entries of 400 KiB pass the kept budget; one is too large to be kept at all.
    ZipWriter writer;
    std::vector<std::string> contents;
    for (int i = 0; i < 13; ++i) {
        // A letter and a number of its own for each entry, so that data returned for the wrong
        // entry cannot compare equal.
        contents.push_back(std::string(400 << 10, static_cast<char>('a' + i)) + std::to_string(i));
        writer.add("entry" + std::to_string(i), contents.back());
    }
    contents.push_back(std::string(600 << 10, 'z'));
    writer.add("large", contents.back());
    ZipEntry damaged;
    damaged.name = "damaged";
    damaged.data = "x";
    damaged.wrongChecksum = true;
    writer.add(damaged);
    std::unique_ptr<PakArchive> archive = PakArchive::openBytes(writer.bytes(), "kept.pk3");
    ASSERT_NE(archive, nullptr);
    // Later passes ask again for entries that others have since pushed past the budget, so both
    // kept and freshly unpacked data are compared.
    for (int pass = 0; pass < 3; ++pass) {
        // Entries are numbered in the order they were added, so 13 is the large one. Entry 1 comes
        // up again at the end, after eleven others of 400 KiB have been read.
        for (int entry : {0, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}) {
            std::vector<char> bytes;
            ASSERT_TRUE(archive->read(entry, bytes)) << entry;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents[entry])
                << "pass " << pass << " entry " << entry;
        }
        std::vector<char> bytes;
        // Checked in every pass: a failed read must not leave data behind that a later read
        // returns as good.
        EXPECT_FALSE(archive->read(archive->find("damaged"), bytes));
    }
}

}  // namespace
