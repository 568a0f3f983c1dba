// The logs: recreation, the 255-character bound and verbatim appends.
#include "app/LogFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/resources/ScratchDirectory.h"

namespace {

// "Www Mmm dd hh:mm:ss yyyy": weekday, month, space-padded day, time, year.
bool isTimeText(const std::string& t)
{
    if (t.size() != 24)
        return false;
    // One pattern character for each of the 24 text characters: a is a letter, d a digit, _ a
    // space or a digit for days below 10, and anything else stands for itself.
    const char* layout = "aaa aaa _d dd:dd:dd dddd";
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The character functions accept only values of unsigned char or EOF, so a negative char
        // must be converted first.
        const unsigned char c = static_cast<unsigned char>(t[i]);
        switch (layout[i]) {
        case 'a':
            if (!std::isalpha(c))
                return false;
            break;
        case 'd':
            if (!std::isdigit(c))
                return false;
            break;
        case '_':
            if (c != ' ' && !std::isdigit(c))
                return false;
            break;
        default:
            if (c != static_cast<unsigned char>(layout[i]))
                return false;
        }
    }
    return std::strstr("SunMonTueWedThuFriSat", t.substr(0, 3).c_str()) != nullptr &&
           std::strstr("JanFebMarAprMayJunJulAugSepOctNovDec", t.substr(4, 3).c_str()) != nullptr;
}

}  // namespace

// The line written first has to be gone afterwards, which shows that recreate() empties the file
// instead of appending to it.
TEST(LogFileTest, RecreateLeavesOnlyHeaderAndTime)
{
    ScratchDirectory scratch;
    LogFile log("Test.txt");
    log.write("left over from an earlier run\n");
    log.recreate();
    const std::string text = readText("Test.txt");
    const std::string header = "==== Debug Log File ==== \n\n";
    // The header, 24 characters of time and two newlines. This is an assertion because the substr
    // calls below would throw on a text shorter than their start positions.
    ASSERT_EQ(text.size(), header.size() + 24 + 2) << text;
    EXPECT_EQ(text.substr(0, header.size()), header);
    EXPECT_TRUE(isTimeText(text.substr(header.size(), 24))) << text;
    EXPECT_EQ(text.substr(header.size() + 24), "\n\n");
}

TEST(LogFileTest, WritesAppendAndKeepFormattedTextVerbatim)
{
    ScratchDirectory scratch;
    LogFile log("Test.txt");
    log.recreate();
    // The length is measured after recreate(), so the comparison below does not depend on the time
    // in the header.
    const std::size_t headerLength = readText("Test.txt").size();
    log.write("Error loading map");
    log.write("\n");
    // The percent signs arrive as an argument and must reach the file unchanged, so the finished
    // message may not go through formatting a second time.
    log.write("%s", "100% done, %d stays\n");
    log.write("%d-%s\n", 42, "x");
    EXPECT_EQ(readText("Test.txt").substr(headerLength), "Error loading map\n100% done, %d stays\n42-x\n");
}

// The file is never recreated here: write() alone creates it. Of 300 characters exactly 255
// arrive, with no newline or mark of the cut added.
TEST(LogFileTest, MessageIsCutTo255Characters)
{
    ScratchDirectory scratch;
    LogFile log("Test.txt");
    const std::string message(300, 'a');
    log.write("%s", message.c_str());
    EXPECT_EQ(readText("Test.txt"), std::string(255, 'a'));
}

// The parent directory does not exist, so neither call can open the file. Both have to return
// normally, and readText() gives an empty string for the missing file.
TEST(LogFileTest, UnopenableFileIsSkippedSilently)
{
    ScratchDirectory scratch;
    LogFile log("no such directory/Test.txt");
    log.recreate();
    log.write("nothing\n");
    EXPECT_EQ(readText("no such directory/Test.txt"), "");
}

TEST(LogFileTest, ProcessLogsHaveTheirFileNames)
{
    EXPECT_STREQ(debugLog.fileName(), "DebugLog.txt");
    EXPECT_STREQ(shaderLog.fileName(), "ShaderLog.txt");
}

// The report names the file, the working directory and the system's reason.
TEST(LogFileTest, LogThatCannotBeCreatedIsReportedOnceOnStderr)
{
    ScratchDirectory scratch;
    // A directory by the log's name cannot be opened as a file, even by a privileged user.
    ASSERT_EQ(0, std::system("mkdir DebugLog.txt"));
    LogFile log("DebugLog.txt");
    // The capture spans the two writes as well, so the exact comparison below would catch a second
    // message from either of them.
    testing::internal::CaptureStderr();
    log.recreateOrSay();
    log.write("skipped\n");
    log.write("skipped too\n");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "halvenor: cannot create DebugLog.txt in " + scratch.path() + " (Is a directory); going on without it\n");
}

TEST(LogFileTest, LogThatCanBeCreatedSaysNothing)
{
    ScratchDirectory scratch;
    LogFile log("DebugLog.txt");
    testing::internal::CaptureStderr();
    log.recreateOrSay();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Silence alone could also mean that nothing was done, so the file must have content too.
    EXPECT_NE(readText("DebugLog.txt"), "");
}
