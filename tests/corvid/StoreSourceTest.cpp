// Tests of the stored source form: the data tool's output is restored by the scanner byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "corvid/Error.h"
#include "corvid/Scanner.h"
#include "corvid/Scrambling.h"
#include "tests/corvid/TokenDescription.h"

namespace {

// Clear text is written to files in the working directory, passed through the store tool as a
// separate process, then loaded by the scanner, whose restored text is compared with the original.
// The byte and buffer transforms are also tested directly, without tool or files. Files outlive a
// run, so the round trip and the missing-input test delete the old output before starting the
// tool.
void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives an empty string for a file that cannot be opened, the same as for an empty one.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the raw status of std::system, so callers only compare it with 0. Paths stand in single
// quotes for the shell and must not contain one.
int runStoreTool(const std::string& input, const std::string& output)
{
    std::string command = std::string("'") + CORVID_STORE_TOOL + "' '" + input + "' '" + output + "' 2>/dev/null";
    return std::system(command.c_str());
}

// The scanner's restored text; lexical errors in arbitrary bytes do not matter here.
std::string restoredByScanner(const std::string& path, std::size_t length)
{
    Corvid::Scanner scanner;
    try {
        scanner.scan(path.c_str());
    } catch (const Corvid::Error&) {
    }
    // Reached whether or not scan threw: a lexical error must still leave a token list behind.
    EXPECT_TRUE(scanner.hasTokenList());
    if (!scanner.sourceText())
        return "<no text>";
    // Index length lies just past the text, so the scanner has to keep a terminator there. The
    // length is passed in because the text may itself contain zero bytes.
    EXPECT_EQ(scanner.sourceText()[length], '\0');
    return std::string(scanner.sourceText(), length);
}

std::string everyByteValue()
{
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>(value);
    return bytes;
}

struct RoundTrip {
    // Becomes part of both file names, so it must differ from case to case.
    const char* name;
    std::string clear;
};

class StoreSourceRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(StoreSourceRoundTrip, ToolOutputIsRestoredByteForByte)
{
    const std::string clearPath = std::string("store-") + GetParam().name + ".asm";
    const std::string storedPath = std::string("store-") + GetParam().name + ".dat";
    const std::string& clear = GetParam().clear;
    writeFile(clearPath, clear);
    std::remove(storedPath.c_str());
    ASSERT_EQ(runStoreTool(clearPath, storedPath), 0);

    std::string stored = readFile(storedPath);
    ASSERT_EQ(stored.size(), clear.size());
    // Only "bytes" (512 bytes) and "lines" (38) get this far; an empty text could never differ
    // from its stored form.
    if (clear.size() > 16) {
        EXPECT_NE(stored, clear);
    }
    EXPECT_EQ(restoredByScanner(storedPath, clear.size()), clear);
}

INSTANTIATE_TEST_SUITE_P(Sources, StoreSourceRoundTrip,
                         testing::Values(RoundTrip{"empty", ""}, RoundTrip{"bytes", everyByteValue()},
                                         RoundTrip{"lines", "main:\r\n\tmov eax, 0FFh ; load\r\n\n\rret\n\r\n"},
                                         RoundTrip{"nul", std::string("a\0b\r\n", 5)}));

TEST(StoreSource, StoredFileScansToTheTokensOfTheClearText)
{
    writeFile("store-tokens.asm", "#if 1\nmain: mov eax, 'AB'\n#endif\n");
    ASSERT_EQ(runStoreTool("store-tokens.asm", "store-tokens.dat"), 0);
    Corvid::Scanner scanner;
    scanner.scan("store-tokens.dat");
    // 'AB' packs its first character into the higher byte: 65 * 256 + 66 = 16706.
    EXPECT_EQ(describeTokens(scanner), "# if 1 EOL main : mov eax , 16706 EOL # endif EOL EOF");
}

#ifdef CORVID_MICROCODE_FILE
TEST(StoreSource, RunDirectoryMicrocodeRestoresToTheCommittedSource)
{
    std::string clear = readFile(CORVID_SCANLINE_SOURCE);
    // Without this, an unreadable source would be compared as an empty text.
    ASSERT_FALSE(clear.empty());
    EXPECT_EQ(readFile(CORVID_MICROCODE_FILE).size(), clear.size());
    EXPECT_EQ(restoredByScanner(CORVID_MICROCODE_FILE, clear.size()), clear);
}
#endif

TEST(StoreSource, TransformsAreInverseForEveryByte)
{
    for (int value = 0; value < 256; ++value) {
        unsigned char clear = static_cast<unsigned char>(value);
        EXPECT_EQ(Corvid::restoreSourceByte(Corvid::storeSourceByte(clear)), clear) << value;
        EXPECT_EQ(Corvid::storeSourceByte(Corvid::restoreSourceByte(clear)), clear) << value;
    }
}

// The whole-buffer restore works sixteen bytes at a time with the rest byte
// by byte: every length around those steps, every byte value, any start.
TEST(StoreSource, RestoringABufferRestoresEachByte)
{
    std::string stored;
    // 37 is odd, so the first 256 positions take each byte value exactly once.
    for (int i = 0; i < 300; ++i)
        stored += static_cast<char>((i * 37 + 11) & 0xFF);
    for (std::size_t start : {0u, 1u, 7u}) {
        // Length 50 is three steps of sixteen and two single bytes.
        for (std::size_t length = 0; length <= 50; ++length) {
            std::string buffer = stored;
            Corvid::restoreSource(&buffer[start], length);
            // Covers the whole buffer, so a write before start or past the end of the range fails
            // too.
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                const bool inside = i >= start && i < start + length;
                const char expected = inside ? static_cast<char>(Corvid::restoreSourceByte(
                                                   static_cast<unsigned char>(stored[i])))
                                             : stored[i];
                ASSERT_EQ(buffer[i], expected) << "start " << start << ", length " << length << ", byte " << i;
            }
        }
    }
    std::string all = stored;
    Corvid::restoreSource(&all[0], all.size());
    Corvid::storeSource(&all[0], all.size());
    EXPECT_EQ(all, stored);
}

TEST(StoreSource, ToolFailsOnAMissingInputAndWritesNothing)
{
    std::remove("store-missing.dat");
    EXPECT_NE(runStoreTool("store-no-such-input.asm", "store-missing.dat"), 0);
    EXPECT_FALSE(std::ifstream("store-missing.dat").good());
}

}  // namespace
