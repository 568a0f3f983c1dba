// The corvid-asm tool: symbols, externals, listing, entry report, raw output and exit status.
#include <sys/stat.h>
#include <sys/wait.h>

#include "corvid/Scrambling.h"
#include "tests/corvid/AssemblerTestSupport.h"

#ifdef CORVID_ASM_TOOL

namespace {

// A status of -1 means that the tool could not be started or did not exit normally.
struct ToolRun {
    int status;
    std::string output;  // stdout and stderr together
};

// The tool inherits the private working directory of the base fixture, so plain file names work
// and its ShaderLog.txt is the one that shaderLog() reads.
class CorvidAsmTool : public corvidtest::AssemblerTest {
protected:
    static void writeFile(const char* name, const std::string& text)
    {
        std::ofstream file(name, std::ios::binary);
        file << text;
    }

    // The command goes through the shell: the tool path is quoted, but the arguments are not, so
    // that the shell splits them into words. Error output is merged so one search covers both
    // streams.
    static ToolRun run(const std::string& arguments)
    {
        std::string command = std::string("'") + CORVID_ASM_TOOL + "' " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ToolRun result{-1, ""};
        if (!pipe)
            return result;
        char buffer[512];
        std::size_t count;
        // The pipe is read to its end before pclose, so the tool can neither block on a full pipe
        // nor lose output. Appending by count keeps zero bytes.
        while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.output.append(buffer, count);
        int status = pclose(pipe);
        // An abnormal end maps to -1, so it cannot be mistaken for success.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // Unlike hexBytes, this keeps the final CC. The cast to unsigned char is needed because a
    // negative char would print as FFFFFFC3 instead of C3.
    static std::string fileBytes(const char* name)
    {
        std::ifstream file(name, std::ios::binary);
        std::string hex;
        char c;
        while (file.get(c)) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(c));
            hex += hex.empty() ? "" : " ";
            hex += byte;
        }
        return hex;
    }
};

// The symbol's value appears in the code bytes, while the listing shows the source as written. The
// nop takes one byte, which puts main at offset 1.
TEST_F(CorvidAsmTool, ListsTheLinesAndReportsTheEntry)
{
    writeFile("a.asm", "start: nop\nmain: mov eax, VALUE\n  ret\n");
    ToolRun result = run("-D VALUE=7 a.asm");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("00000000  90 "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("00000001  B8 07 00 00 00"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("main: mov eax, VALUE"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("entry 'main' at offset 00000001"), std::string::npos) << result.output;
}

TEST_F(CorvidAsmTool, BindsExternalsAndWritesTheRawCode)
{
    writeFile("a.asm", "main: mov eax, [var]\n  call 4096\n  ret\n");
    ToolRun result = run("-E var=0x1000 --raw code.bin a.asm");
    EXPECT_EQ(result.status, 0) << result.output;
    // The address 0x1000 is stored low byte first as 00 10 00 00. The number in call 4096 goes in
    // unchanged as the displacement, giving the same four bytes after E8. The raw file includes
    // the closing CC.
    EXPECT_EQ(fileBytes("code.bin"), "8B 05 00 10 00 00 E8 00 10 00 00 C3 CC");
}

TEST_F(CorvidAsmTool, ListsAndWritesVexInstructions)
{
    writeFile("a.asm", "main: vpaddw ymm0, ymm1, [var + 16]\n  vpblendvb ymm0, ymm1, [esi], ymm7\n  vzeroupper\n"
                       "  ret\n");
    ToolRun result = run("-E var=0x1000 --raw code.bin a.asm");
    EXPECT_EQ(result.status, 0) << result.output;
    // The first instruction takes eight bytes, so the second is listed at offset 8. Its final 70
    // holds register 7 in the upper four bits. In the raw bytes, var + 16 becomes 0x1010, or 10 10
    // 00 00.
    EXPECT_NE(result.output.find("00000008  C4 E3 75 4C 06 70"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("vpblendvb ymm0, ymm1, [esi], ymm7"), std::string::npos) << result.output;
    EXPECT_EQ(fileBytes("code.bin"), "C5 F5 FD 05 10 10 00 00 C4 E3 75 4C 06 70 C5 F8 77 C3 CC");
}

// A missing default entry is not a failure: the tool reports the buffer start and exits with 0.
// The second run shows that label lookup ignores case, as OTHER finds other behind the one-byte
// nop.
TEST_F(CorvidAsmTool, WithoutTheEntryLabelReportsTheBufferStart)
{
    writeFile("a.asm", "nop\nother: ret\n");
    ToolRun unnamed = run("a.asm");
    EXPECT_EQ(unnamed.status, 0) << unnamed.output;
    EXPECT_NE(unnamed.output.find("no label 'main': entry at the buffer start, offset 00000000"), std::string::npos)
        << unnamed.output;
    ToolRun named = run("--entry OTHER a.asm");
    EXPECT_NE(named.output.find("entry 'OTHER' at offset 00000001"), std::string::npos) << named.output;
}

TEST_F(CorvidAsmTool, ReadsTheStoredForm)
{
    std::string text = "main: ret\n";
    // The text is converted in place, so its length stays the same and the string can be written
    // out directly.
    Corvid::storeSource(&text[0], text.size());
    writeFile("a.dat", text);
    ToolRun result = run("--stored a.dat");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("00000000  C3 "), std::string::npos) << result.output;
}

TEST_F(CorvidAsmTool, FailuresGiveANonZeroStatusAndTheirMessage)
{
    writeFile("bad.asm", "main: frobnicate eax\n");
    ToolRun source = run("bad.asm");
    EXPECT_NE(source.status, 0);
    EXPECT_NE(source.output.find("error: Unrecognised mnemonic\nmain: frobnicate eax\n"), std::string::npos)
        << source.output;
    // Source errors must reach the log file as well as the tool's output.
    EXPECT_NE(shaderLog().find("error: Unrecognised mnemonic"), std::string::npos);

    // This source parses, so the failure comes from linking, when the name turns out to have no
    // label or external.
    writeFile("unbound.asm", "main: call nowhere\n");
    ToolRun link = run("unbound.asm");
    EXPECT_NE(link.status, 0);
    EXPECT_NE(link.output.find("Unresolved identifier 'nowhere'"), std::string::npos) << link.output;

    // A directory opens like a file but cannot be read: no empty source.
    ASSERT_EQ(mkdir("folder", 0755), 0);
    // Plain and stored sources must both report the failed read, with status 1 exactly rather than
    // just a non-zero value.
    for (const char* arguments : {"folder", "--stored folder"}) {
        ToolRun folder = run(arguments);
        EXPECT_EQ(folder.status, 1) << arguments;
        EXPECT_NE(folder.output.find("Could not read source file: 'folder'"), std::string::npos) << folder.output;
    }
    EXPECT_NE(shaderLog().find("Could not read source file: 'folder'"), std::string::npos);

    EXPECT_NE(run("-D NOVALUE a.asm").status, 0);
    EXPECT_NE(run("").status, 0);
}

}  // namespace

#endif
