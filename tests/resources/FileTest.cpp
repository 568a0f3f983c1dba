// Files: absolute paths, the open failure report, whole-file reads, existence.
#include "resources/File.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/resources/ScratchDirectory.h"

namespace {

// Runs the action and returns the int it throws, or -1 when it returns normally, so a thrown 0 can
// be told from no throw at all. Only int is caught; an exception of another type passes through to
// the test. The parameter is a plain function pointer, so only lambdas without captures fit.
int thrownBy(void (*action)())
{
    try {
        action();
    } catch (int code) {
        return code;
    }
    return -1;
}

}  // namespace

TEST(FileTest, NamesResolveToNormalisedAbsolutePaths)
{
    ScratchDirectory scratch;
    const std::string cwd = scratch.path();
    struct Case {
        const char* name;
        std::string expected;
    };
    // Relative names are joined to the working directory, while the last one is absolute and
    // ignores it. In "./x/../b.txt" the dot vanishes and ".." cancels x, leaving b.txt, although
    // the test creates no folder x.
    const Case cases[] = {
        {"a.tga", cwd + "/a.tga"},
        {"Quake 3/maps/q3dm7.bsp", cwd + "/Quake 3/maps/q3dm7.bsp"},
        {"./x/../b.txt", cwd + "/b.txt"},
        {"x//y/./z", cwd + "/x/y/z"},
        {"", cwd},
        {"/etc/../tmp/f", "/tmp/f"},
    };
    for (const Case& c : cases) {
        char buffer[File::PathCapacity];
        ASSERT_TRUE(absolutePath(c.name, buffer, sizeof buffer)) << c.name;
        EXPECT_EQ(std::string(buffer), c.expected) << c.name;
    }
}

TEST(FileTest, OpenReportsTheAbsolutePathAndThrowsZero)
{
    ScratchDirectory scratch;
    EXPECT_EQ(thrownBy([] { File file("missing.bsp"); }), 0);
    EXPECT_EQ(readText("DebugLog.txt"), "Unable to open file: " + scratch.absolute("missing.bsp") + "\n");
}

TEST(FileTest, PathTooLongForTheBufferCannotBeOpened)
{
    ScratchDirectory scratch;
    // Static storage lets the lambda below use the name without capturing it, as the function
    // pointer of thrownBy requires.
    static std::string name;
    name = std::string(600, 'n');
    EXPECT_EQ(thrownBy([] { File file(name.c_str()); }), 0);
    // Searching backwards from position 0 can match only at the start, so just the prefix is
    // checked and the path text after it stays open.
    EXPECT_EQ(readText("DebugLog.txt").rfind("Unable to open file: ", 0), 0u);
}

TEST(FileTest, OpenKeepsTheAbsolutePath)
{
    ScratchDirectory scratch;
    writeBytes("data.bin", {1, 2, 3});
    File file("data.bin");
    EXPECT_STREQ(file.path().text(), scratch.absolute("data.bin").c_str());
    EXPECT_NE(file.handle(), nullptr);
    file.close();
    EXPECT_EQ(file.handle(), nullptr);
    // The handle is already null here, so a second close has to do nothing.
    file.close();
}

TEST(FileTest, ReadAllOfEmptyAndOfFullFiles)
{
    ScratchDirectory scratch;
    writeBytes("empty.bin", {});
    writeBytes("five.bin", {'h', 'e', 'l', 'l', 'o'});
    File empty("empty.bin");
    // Starting at -1 shows that readAll writes the length even when it returns null.
    long length = -1;
    EXPECT_EQ(empty.readAll(&length), nullptr);
    EXPECT_EQ(length, 0);

    File five("five.bin");
    std::unique_ptr<char[]> data = five.readAll(&length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 5);
    // Six bytes are compared for a length of 5: the block ends in a zero byte that the length
    // leaves out.
    EXPECT_EQ(std::string(data.get(), 6), std::string("hello\0", 6));
}

TEST(FileTest, ReadAllAfterPartialReadFindsTooFewBytes)
{
    ScratchDirectory scratch;
    writeBytes("five.bin", {'h', 'e', 'l', 'l', 'o'});
    File file("five.bin");
    char first;
    // One byte taken through the handle leaves four of five, and readAll has to return null rather
    // than a partial block.
    ASSERT_EQ(std::fread(&first, 1, 1, file.handle()), 1u);
    EXPECT_EQ(file.readAll(), nullptr);
}

TEST(FileTest, AFolderIsNoFileAndAReadOnlyFileOpens)
{
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_FALSE(fileExists("folder"));
    EXPECT_EQ(thrownBy([] { File file("folder"); }), 0);
    EXPECT_EQ(readText("DebugLog.txt"), "Unable to open file: " + scratch.absolute("folder") + "\n");

    writeBytes("readonly.txt", {'x', 'y'});
    ASSERT_EQ(chmod("readonly.txt", 0444), 0);
    EXPECT_TRUE(fileExists("readonly.txt"));
    File file("readonly.txt");
    long length = 0;
    std::unique_ptr<char[]> data = file.readAll(&length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data.get(), 2), "xy");
    EXPECT_FALSE(fileExists("absent.txt"));
}

TEST(FileTest, OpensForReadingOnly)
{
    // Game data is often installed read-only or owned by someone else; a File never asks to write.
    ScratchDirectory scratch;
    writeBytes("data.bin", {1});
    File file("data.bin");
    // F_GETFL returns the access mode mixed with status flags, so the mask is needed before
    // comparing.
    EXPECT_EQ(fcntl(fileno(file.handle()), F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(FileTest, AFileThatCannotBeReadDoesNotExistAndFailsOpen)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    ScratchDirectory scratch;
    writeBytes("locked.txt", {'x'});
    ASSERT_EQ(chmod("locked.txt", 0), 0);
    EXPECT_FALSE(fileExists("locked.txt"));
    EXPECT_EQ(thrownBy([] { File file("locked.txt"); }), 0);
    EXPECT_EQ(readText("DebugLog.txt"), "Unable to open file: " + scratch.absolute("locked.txt") + "\n");
}
