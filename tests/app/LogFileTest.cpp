// The logs: recreation, the 255-character bound and verbatim appends.
#include "app/LogFile.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/resources/ScratchDirectory.h"

TEST(LogFileTest, RecreateLeavesOnlyHeaderAndTime) {
    ScratchDirectory scratch;
    LogFile log("Test.txt");
    log.write("left over from an earlier run\n");
    log.recreate();
    const std::string text = readText("Test.txt");
    const std::regex expected(
        "==== Debug Log File ==== \n\n"
        "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(LogFileTest, WritesAppendAndKeepFormattedTextVerbatim) {
    ScratchDirectory scratch;
    LogFile log("Test.txt");
    log.recreate();
    const std::size_t headerLength = readText("Test.txt").size();
    log.write("Error loading map");
    log.write("\n");
    log.write("%s", "100% done, %d stays\n");
    log.write("%d-%s\n", 42, "x");
    EXPECT_EQ(readText("Test.txt").substr(headerLength), "Error loading map\n100% done, %d stays\n42-x\n");
}

TEST(LogFileTest, MessageIsCutTo255Characters) {
    ScratchDirectory scratch;
    LogFile log("Test.txt");
    const std::string message(300, 'a');
    log.write("%s", message.c_str());
    EXPECT_EQ(readText("Test.txt"), std::string(255, 'a'));
}

TEST(LogFileTest, UnopenableFileIsSkippedSilently) {
    ScratchDirectory scratch;
    LogFile log("no such directory/Test.txt");
    log.recreate();
    log.write("nothing\n");
    EXPECT_EQ(readText("no such directory/Test.txt"), "");
}

TEST(LogFileTest, ProcessLogsHaveTheirFileNames) {
    EXPECT_STREQ(debugLog.fileName(), "DebugLog.txt");
    EXPECT_STREQ(shaderLog.fileName(), "ShaderLog.txt");
}
