// The front object: stored and in-memory sources, the shader log's error blocks, recording failure.
#include <sys/stat.h>

#include "corvid/Scrambling.h"
#include "tests/corvid/AssemblerTestSupport.h"

namespace {

using FrontObject = corvidtest::AssemblerTest;

// storeSource rewrites the bytes in place, hence the copy. The file is closed on return, before an
// assembler opens it.
void writeStored(const char* name, std::string text)
{
    Corvid::storeSource(&text[0], text.size());
    std::ofstream file(name, std::ios::binary);
    file << text;
}

TEST_F(FrontObject, StoredSourceFileIsRestoredAndAssembled)
{
    writeStored("Microcode.dat", "main:\n  mov eax, 7\n  ret\n");
    Corvid::Assembler assembler("Microcode.dat");
    ASSERT_FALSE(assembler.hasFailed());
    // entryAs links the code, and the call below runs it on the host processor.
    auto run = entryAs<int (*)()>(assembler, "main");
    EXPECT_EQ(run(), 7);
}

TEST_F(FrontObject, EachFailedLineLogsABlockAndTheRestIsKept)
{
    auto assembler = assemble("main:\nfoo eax\nmov eax, ebx\npush )\nret\n");
    EXPECT_TRUE(assembler->hasFailed());
    // Blocks follow source order, each with a blank line, the message and the source line.
    EXPECT_EQ(shaderLog(), "\nerror: Unrecognised mnemonic\nfoo eax\n"
                           "\nerror: Unexpected punctuator after mnemonic ')'\npush )\n");
    // Linking still works after source errors and uses the lines that parsed: 89 D8 for the mov
    // and C3 for the ret.
    assembler->entryPoint("main");
    EXPECT_EQ(hexBytes(*assembler), "89 D8 C3");
}

TEST_F(FrontObject, MissingFileLogsTheFileAndTheDefaultErrorWithoutThrowing)
{
    Corvid::Assembler assembler("no such file.dat");
    EXPECT_TRUE(assembler.hasFailed());
    // The file message comes first; the default error then has an empty line where a source line
    // would be echoed.
    EXPECT_EQ(shaderLog(), "Could not open source file: 'no such file.dat'\n\nerror: Internal error\n\n");
}

TEST_F(FrontObject, UnreadableSourceLogsTheFileAndTheDefaultErrorWithoutThrowing)
{
    // Opening a directory works but reading it fails, which separates this message from the one
    // for a missing file.
    ASSERT_EQ(mkdir("a directory.dat", 0755), 0);
    Corvid::Assembler assembler("a directory.dat");
    EXPECT_TRUE(assembler.hasFailed());
    EXPECT_EQ(shaderLog(), "Could not read source file: 'a directory.dat'\n\nerror: Internal error\n\n");
}

TEST_F(FrontObject, LexicalErrorEndsConstructionWithoutALineEcho)
{
    auto assembler = assemble("ret\nmov eax, $\n");
    EXPECT_TRUE(assembler->hasFailed());
    EXPECT_EQ(shaderLog(), "\nerror: Invalid token '$'\n\n");
    // The object can still be queried after the scan has failed.
    EXPECT_FALSE(assembler->hasLabel("anything"));
}

TEST_F(FrontObject, PreprocessorErrorEchoesItsLineAndNothingIsParsed)
{
    auto assembler = assemble("nop\npush ()\nret\n");
    EXPECT_TRUE(assembler->hasFailed());
    EXPECT_EQ(shaderLog(), "\nerror: Empty parenthesis\npush ()\n");
    assembler->entryPoint(nullptr);
    // The valid nop before the faulty line would give 90 if any line had been parsed.
    EXPECT_EQ(assembler->codeSize(), 0u);
}

// The name becomes part of the test name, so it must be unique and hold only letters and digits.
// The texts are std::string because one case builds its line at run time.
struct EchoCase {
    const char* name;
    std::string source;
    std::string echoed;
};

class LineEcho : public corvidtest::AssemblerTest, public testing::WithParamInterface<EchoCase> {};

TEST_P(LineEcho, EchoesTheWholeSourceLine)
{
    auto assembler = assemble(GetParam().source);
    EXPECT_TRUE(assembler->hasFailed());
    EXPECT_EQ(shaderLog(), "\nerror: Unrecognised mnemonic\n" + GetParam().echoed + "\n");
}

// The echo drops the carriage return, leaves percent signs unformatted, is not shortened at 400
// characters, and starts at the physical line even inside a block comment.
INSTANTIATE_TEST_SUITE_P(Lines, LineEcho,
                         testing::Values(EchoCase{"LastLineWithoutBreak", "ret\nfoo", "foo"},
                                         EchoCase{"CarriageReturns", "ret\r\nfoo 1\r\nret\r\n", "foo 1"},
                                         EchoCase{"PercentSigns", "foo %d %s %n\n", "foo %d %s %n"},
                                         EchoCase{"LongerThanOneLogWrite", "foo ; " + std::string(400, 'x') + "\nret\n",
                                                  "foo ; " + std::string(400, 'x')},
                                         EchoCase{"BlockCommentEndingOnTheLine", "/* a\nb */ foo\n", "b */ foo"}),
                         [](const testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

TEST_F(FrontObject, AMessageOfFullLengthKeepsItsLineBreak)
{
    std::string name(240, 'q');
    auto assembler = assemble("#" + name + "\nret\n");
    EXPECT_TRUE(assembler->hasFailed());
    // The opening words and quote take 24 characters, so with 240 letters and the closing quote
    // the message would be 265 long. Cut to 255, it keeps 231 letters and loses the quote, while
    // the echoed line stays complete.
    std::string message = ("Unrecognised directive '" + name + "'").substr(0, 255);
    EXPECT_EQ(shaderLog(), "\nerror: " + message + "\n#" + name + "\n");
}

TEST_F(FrontObject, SymbolsSelectTheAssembledVariant)
{
    // Symbols must be set before assemble, because the constructor already evaluates the #if.
    Corvid::defineSymbol("FILTER", 2);
    Corvid::defineSymbol("BILINEAR", 2);
    auto assembler = assemble("main:\n#if FILTER == BILINEAR\n mov eax, 1\n#else\n mov eax, 2\n#endif\n ret\n");
    ASSERT_FALSE(assembler->hasFailed());
    EXPECT_EQ(entryAs<int (*)()>(*assembler, "main")(), 1);
}

}  // namespace
