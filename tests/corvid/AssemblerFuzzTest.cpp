// Bounded, deterministic mutation test of the whole assembler: scan, preprocess, parse, encode, link.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "corvid/Assembler.h"
#include "corvid/Error.h"

namespace {

// Commas separate whole sources here, while adjacent literals join into one, so a dropped comma
// would merge two seeds. Each seed first runs unmutated. The names FILTER, BILINEAR, SHADING,
// scanlineAddress and zBufferAddress get their values from prepareTables. The last seed keeps CR
// LF line ends and stops without a line break.
const char* const seedSources[] = {
    "; span loop\n"
    "#if FILTER == BILINEAR\n"
    "  mov eax, 2 + 3 * 4\n"
    "#elif FILTER == 1\n"
    "  mov eax, (1 + 2) * 3\n"
    "#else if SHADING\n"
    "  mov eax, ~0\n"
    "#else\n"
    "  mov eax, !5\n"
    "#endif\n"
    "main:\n"
    "  push ebp\n"
    "  mov ebp, esp\n"
    "  mov esi, [scanlineAddress]\n"
    "  mov ecx, dword ptr [esi + ecx * 4 + 16]\n"
    "  lea edi, [4 * ecx + esi - 8]\n"
    "next:\n"
    "  movzx eax, byte [esi]\n"
    "  add eax, 'AB'\n"
    "  mov [edi], eax\n"
    "  dec ecx\n"
    "  jnz next\n"
    "  pop ebp\n"
    "  ret\n",

    "main: call helper\n"
    "  ret\n"
    "helper:\n"
    "  mov eax, [table + ebx * 4]\n"
    "  jmp done\n"
    "  ALIGN 16\n"
    "table: DD main\n"
    "  DD helper\n"
    "  DD 1.5 * 2\n"
    "  DD -1\n"
    "  DW 0FFFFh\n"
    "  DB \"text\\n\"\n"
    "  DB 17q\n"
    "done: loop done\n"
    "  ret\n",

    "main:\n"
    "  movq mm0, [esi]\n"
    "  paddw mm0, mm1\n"
    "  movaps xmm0, [edi + 32]\n"
    "  mulps xmm0, xmm1\n"
    "  movd eax, mm0\n"
    "  emms\n"
    "  fld dword [esi]\n"
    "  fstp st1\n"
    "  lock add [esi], eax\n"
    "  rep movsd\n"
    "  shld eax, ebx, 4\n"
    "  imul eax, ebx, 12\n"
    "  shr eax, 1\n"
    "  cmp byte ptr [zBufferAddress], 0\n"
    "  ret\n",

    "/* block\r\n comment */ nop // line\r\n"
    "label: \r\n"
    "#IF true && !false\r\n"
    "  nop\r\n"
    "#EndIf\r\n"
    "main: mov eax, 0x10 + 010 - 12h\r\n"
    "  mov ax, 5\r\n"
    "  mov al, 0FFh\r\n"
    "  ret",
};

// clang-format off
const char* const dictionary[] = {
    "mov", "eax", "ebx", "esp", "ebp", "cl", "ax", "mm0", "xmm1", "st0", "es", ",", "[", "]",
    "+", "-", "*", "/", "%", "(", ")", "()", "~", "!", "&&", "||", "==", "!=", "<=", ">", "&",
    "|", "<<", ":", "#", "#if ", "#elif ", "#else\n", "#else if ", "#endif\n", "#define ",
    "\n", "\r\n", "\r", ";", "//", "/*", "*/", "'", "\"", "\\", "'\\n'", "\"\\q\"", "$",
    "0x80000000", "-2147483648", "4294967296", "/ 0", "% 0", "/ -1", "1.5", ".", "0FFh",
    "17q", "3g", "0X1", "FILTER", "main:", "main", "jmp main", "loop main", "call far",
    "ALIGN 512", "ALIGN 0", "DB \"x\", 0", "DD 1e38 * 1e38", "DW", "dword ptr ", "byte ",
    "word ", "qword ", "ptr ", "ecx * 4", "* 3", "lock ", "rep ", "shld eax, ebx, cl",
    "scanlineAddress", "unbound", " ", "\t", "esp * 1", "[esp * 1 + 8]", "[esp + esp]",
};
// clang-format on

// Random edits of a source: byte changes, dictionary words, cuts, copies and splices.
class SourceMutator {
public:
    // One generator serves the edits, the symbol values and the entry names, so adding or removing
    // a single draw anywhere changes all later inputs of a run.
    explicit SourceMutator(uint32_t seed) : random(seed) {}

    // The text is taken by value, so the corpus entry it came from stays as it was.
    std::string mutate(std::string text, const std::vector<std::string>& corpus)
    {
        // Five of eight draws give a single edit; the others give 1 to 4, so small changes
        // dominate.
        int edits = below(8) < 5 ? 1 : 1 + below(4);
        for (int i = 0; i < edits; ++i)
            edit(text, corpus);
        // Mutants can rejoin the corpus, so without this cut the text could grow from one
        // generation to the next.
        if (text.size() > maximumLength)
            text.resize(maximumLength);
        return text;
    }

    // An empty range gives 0 without a division by zero and without using up a draw.
    uint32_t below(std::size_t n) { return n ? static_cast<uint32_t>(random() % n) : 0; }

private:
    static constexpr std::size_t maximumLength = 6000;

    void edit(std::string& text, const std::vector<std::string>& corpus)
    {
        // The position may equal the length, which insert, erase and resize accept, so edits can
        // also happen at the very end.
        std::size_t at = below(text.size() + 1);
        // Dictionary words (2 and 3) and line removal (9 and 10) have two chances in twelve, the
        // other edits one; the default is reached by 11 alone.
        switch (below(12)) {
        case 0:
            // below(0) returns 0, so without this check an empty text would have its terminator
            // overwritten.
            if (!text.empty())
                text[below(text.size())] = static_cast<char>(below(256));
            break;
        case 1:
            text.insert(at, 1, static_cast<char>(below(256)));
            break;
        case 2:
        case 3:
            // Words go in without spaces around them, so they can split a token or fuse with its
            // neighbours.
            text.insert(at, dictionary[below(std::size(dictionary))]);
            break;
        case 4:
            text.erase(at, below(32));
            break;
        case 5:
            // substr makes a separate copy first, so the text can be inserted into itself.
            text.insert(at, text.substr(below(text.size() + 1), below(64)));
            break;
        case 6: {
            const std::string& other = corpus[below(corpus.size())];
            text.insert(at, other.substr(below(other.size() + 1), below(200)));
            break;
        }
        case 7:
            // Cutting the tail leaves strings, comments, brackets or #if blocks open at the end of
            // the source.
            text.resize(at);
            break;
        case 8:
            text.insert(lineStart(text, at), randomLine(corpus));
            break;
        case 9:
        case 10: {
            std::size_t start = lineStart(text, at);
            std::size_t end = text.find('\n', start);
            // The line goes together with its break. In "a\nbc\n" with at = 3, start is 2 and end
            // is 4, so three characters are erased. A last line without a break is erased up to
            // the end.
            text.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
            break;
        }
        default: {
            // Long runs reach the length limits and deep nesting.
            static const char runs[] = "a1(\"[-~#\n";
            // This inserts 250 to 269 copies of one character; the -1 keeps the array's closing
            // zero out of the choice.
            text.insert(at, 250 + below(20), runs[below(sizeof runs - 1)]);
            break;
        }
        }
    }

    // A position on a line break belongs to the line it ends, hence the search from at - 1.
    // Position 0 is handled apart because at - 1 would wrap round and search the whole text.
    static std::size_t lineStart(const std::string& text, std::size_t at)
    {
        std::size_t previous = at ? text.rfind('\n', at - 1) : std::string::npos;
        return previous == std::string::npos ? 0 : previous + 1;
    }

    // The copied line gets its break added back, since a source's last line may lack one and would
    // otherwise run into the line it is inserted before.
    std::string randomLine(const std::vector<std::string>& corpus)
    {
        const std::string& other = corpus[below(corpus.size())];
        std::size_t start = lineStart(other, below(other.size() + 1));
        std::size_t end = other.find('\n', start);
        std::string line = other.substr(start, end == std::string::npos ? std::string::npos : end - start);
        return line + "\n";
    }

    std::mt19937 random;
};

// A file that cannot be opened yields an empty string, which the test takes as "no such seed".
std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text without a leading number reads as 0; no input then runs and the closing count checks fail.
std::size_t inputCount()
{
    const char* requested = std::getenv("CORVID_FUZZ_INPUTS");
    return requested ? std::strtoul(requested, nullptr, 10) : 50000;
}

// A long run may pick another mutation sequence; the default keeps CI reproducible.
uint32_t mutationSeed()
{
    const char* requested = std::getenv("CORVID_FUZZ_SEED");
    return requested ? static_cast<uint32_t>(std::strtoul(requested, nullptr, 10)) : 20240601u;
}

// Provides real addresses for the externals. The fuzz test never calls the assembled code, so the
// contents do not matter.
int32_t sharedVariable[4];

void prepareTables(SourceMutator& mutator)
{
    Corvid::Assembler::bindExternal("scanlineAddress", &sharedVariable[0]);
    Corvid::Assembler::bindExternal("zBufferAddress", &sharedVariable[1]);
    Corvid::Assembler::bindExternal("null", nullptr);
    // FILTER 2 equals BILINEAR and selects the first branch of the first seed, 1 selects its
    // #elif, and 0 leaves the choice to SHADING.
    Corvid::Assembler::defineSymbol("FILTER", static_cast<int>(mutator.below(3)));
    Corvid::Assembler::defineSymbol("BILINEAR", 2);
    Corvid::Assembler::defineSymbol("SHADING", static_cast<int>(mutator.below(2)));
}

// An input with source errors counts only as failed. One that links and then throws on the second
// entryPoint call counts both as linked and as a link error.
struct Outcome {
    std::size_t failed = 0, linked = 0, linkErrors = 0;
};

// Returns an empty text when the input behaved, else what went wrong.
std::string assembleOne(const std::string& text, SourceMutator& mutator, Outcome& outcome)
{
    prepareTables(mutator);
    try {
        // The length is passed along because mutated text may contain zero bytes.
        Corvid::Assembler assembler(Corvid::Assembler::ClearText{text.data(), text.size()});
        if (assembler.hasFailed()) {
            ++outcome.failed;
            return "";
        }
        // The inner try keeps link errors, which are an accepted result, apart from a
        // Corvid::Error leaving the constructor, which is reported as a problem.
        try {
            const char* name = mutator.below(4) ? "main" : nullptr;
            auto entry = static_cast<const uint8_t*>(assembler.entryPoint(name));
            ++outcome.linked;
            const uint8_t* start = assembler.codeStart();
            std::size_t size = assembler.codeSize();
            // No parsed line means no instruction list at all, hence no code.
            if (size == 0 && (name || entry != start))
                return "empty code with an entry point";
            // Size 0 must be excluded first, as size - 1 would wrap round.
            if (size > 0 && start[size - 1] != 0xCC)
                return "linked code does not end in 0xCC";
            if (size > 0 && (entry < start || entry >= start + size))
                return "entry point outside the code";
            // Once linked, a call with another name must still return the first entry.
            if (assembler.entryPoint("other") != entry)
                return "second entryPoint call moved";
        } catch (const Corvid::Error&) {
            ++outcome.linkErrors;
        }
    } catch (const Corvid::Error& error) {
        return std::string("Corvid::Error escaped the constructor: ") + error.getMessage();
    } catch (...) {
        return "unexpected exception";
    }
    return "";
}

// Backslashes are shown as \x5C, so each escape in the output stands for a real byte. A line break
// appears as \n followed by an actual break.
std::string printable(const std::string& text)
{
    std::string shown;
    char hex[8];
    for (unsigned char c : text) {
        if (c >= ' ' && c <= '~' && c != '\\')
            shown += static_cast<char>(c);
        else if (c == '\n')
            shown += "\\n\n";
        else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

TEST(AssemblerFuzz, NoInputCrashesOrBreaksTheLinkedCode)
{
    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
    std::vector<std::string> corpus(std::begin(seedSources), std::end(seedSources));
    std::string scanline = readFile(CORVID_SCANLINE_SOURCE);
    if (!scanline.empty())
        corpus.push_back(scanline);

    SourceMutator mutator(mutationSeed());
    Outcome outcome;
    std::size_t inputs = inputCount(), problems = 0;
    for (std::size_t i = 0; i < inputs && problems < 5; ++i) {
        // Source errors are written to this log, so it is cleared regularly to stop it growing
        // over the whole run.
        if (i % 500 == 0)
            std::remove("ShaderLog.txt");
        // This reference is last used before the push_back below, which may move the corpus
        // strings.
        const std::string& seed = corpus[mutator.below(corpus.size())];
        std::string input = i < corpus.size() ? corpus[i] : mutator.mutate(seed, corpus);
        // assembleOne returns an empty text for source errors too, so only the counter tells them
        // from assembled inputs.
        std::size_t failedBefore = outcome.failed;
        std::string problem = assembleOne(input, mutator, outcome);
        if (!problem.empty()) {
            ++problems;
            ADD_FAILURE() << "input " << i << ": " << problem << "\n" << printable(input);
        }
        // Mutants that still assemble join the corpus, so later mutations go deeper.
        bool assembled = problem.empty() && outcome.failed == failedBefore;
        // Inputs that end in a link error qualify as well. The draw happens only when the first
        // two conditions hold, so a change in what assembles also shifts the later mutations.
        if (assembled && corpus.size() < 64 && mutator.below(20) == 0)
            corpus.push_back(input);
    }
    std::remove("ShaderLog.txt");
    std::cout << "assembler fuzz: " << inputs << " inputs, " << outcome.failed << " with source errors, "
              << outcome.linked << " linked, " << outcome.linkErrors << " link errors, " << problems << " problems\n";
    // Both limits guard against an empty success, where nearly all inputs are rejected or nearly
    // all accepted.
    EXPECT_GT(outcome.linked, corpus.size() / 2) << "the seeds themselves should link";
    EXPECT_GT(outcome.failed, inputs / 10) << "mutations should reach the error paths";
}

}  // namespace
