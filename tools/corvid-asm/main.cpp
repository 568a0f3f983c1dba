// corvid-asm: assembles and links one source, prints its listing and entry, optionally writes the code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "corvid/Assembler.h"
#include "corvid/WholeFile.h"

namespace {

// Assembles the source named on the command line, links it and prints the result. The work runs in
// one order from main: the tables are filled, the arguments are read (with -D and -E writing
// straight into those tables), construct assembles the text, entryPoint links it, and then the
// listing and the raw file are made from the same assembler. A refused command line exits with 2;
// a failure to assemble, link or write exits with 1.
const char* usage = "usage: corvid-asm [-D NAME=VALUE]... [-E NAME=ADDRESS]... [--stored] [--entry NAME]"
                    " [--raw FILE] SOURCE\n";

struct Options {
    bool stored = false;
    std::string entry = "main";
    std::string raw;
    std::string source;
};

// The assembler's tables keep names by pointer, so they live here for the run.
std::deque<std::string> names;

// Cuts at the first '=', so "A=B=2" gives the name "A" and the value "B=2", which parseNumber then
// refuses. An empty name or an empty value is refused here.
bool splitBinding(const char* text, std::string& name, std::string& value)
{
    const char* equals = std::strchr(text, '=');
    if (!equals || equals == text || equals[1] == '\0')
        return false;
    name.assign(text, equals);
    value = equals + 1;
    return true;
}

bool parseNumber(const std::string& text, long long& value)
{
    // Hexadecimal needs the 0x prefix and at least one more character. The rest is read in base
    // 10, so "0x10" is 16 while "010" is 10 and not octal 8.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    // The number must use up the whole text: "12k" stops at the k and is refused.
    return end && *end == '\0' && !text.empty();
}

bool bind(const char* option, const char* text)
{
    std::string name, value;
    long long number;
    if (!splitBinding(text, name, value) || !parseNumber(value, number)) {
        std::fprintf(stderr, "corvid-asm: bad %s argument '%s'\n", option, text);
        return false;
    }
    // A deque does not move its elements when it grows at the end, so pointers from earlier c_str
    // calls stay valid. In a vector, growth could move short strings and leave the tables with
    // dangling names.
    names.push_back(name);
    if (std::strcmp(option, "-D") == 0)
        Corvid::defineSymbol(names.back().c_str(), static_cast<int>(number));
    else
        Corvid::bindExternal(names.back().c_str(), reinterpret_cast<const void*>(static_cast<uintptr_t>(number)));
    return true;
}

bool parseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        // An option that needs a value but stands last fails its own test and falls through to the
        // final branch, which refuses it. So does a second source name.
        if ((argument == "-D" || argument == "-E") && hasValue) {
            if (!bind(argument.c_str(), argv[++i]))
                return false;
        } else if (argument == "--stored") {
            options.stored = true;
        } else if (argument == "--entry" && hasValue) {
            options.entry = argv[++i];
        } else if (argument == "--raw" && hasValue) {
            options.raw = argv[++i];
        } else if (argument[0] != '-' && options.source.empty()) {
            options.source = argument;
        } else {
            return false;
        }
    }
    return !options.source.empty();
}

long fileSize(const char* name)
{
    // Opening at the end makes tellg return the size. A log that does not exist yet counts as 0,
    // so printLogSince then starts at its beginning.
    std::ifstream file(name, std::ios::binary | std::ios::ate);
    return file ? static_cast<long>(file.tellg()) : 0;
}

// What the assembler appended to the shader log since `from`.
void printLogSince(long from)
{
    std::ifstream file(shaderLog.fileName(), std::ios::binary);
    file.seekg(from);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::fputs(text.c_str(), stderr);
}

bool readClearText(const char* name, std::string& text)
{
    return Corvid::readWholeFile(name, text) == Corvid::FileRead::READ;
}

// A source that cannot be opened or read is handed to the assembler by name,
// whose scanner logs why and fails like the program's own compile would.
std::unique_ptr<Corvid::Assembler> construct(const Options& options, std::string& text)
{
    // The text belongs to the caller because ClearText carries just a pointer and a size. main
    // declares the string before the assembler, so the buffer outlives it.
    if (options.stored || !readClearText(options.source.c_str(), text))
        return std::make_unique<Corvid::Assembler>(options.source.c_str());
    return std::make_unique<Corvid::Assembler>(Corvid::Assembler::ClearText{text.data(), text.size()});
}

void printListing(const Corvid::Assembler& assembler)
{
    for (const Corvid::ListingLine& line : assembler.listing()) {
        std::string hex;
        // Two hex digits, a space and the terminator fill the four characters exactly.
        char byte[4];
        for (uint8_t value : line.bytes) {
            std::snprintf(byte, sizeof byte, "%02X ", value);
            hex += byte;
        }
        // Ten bytes at three characters each fill the 30 columns; a longer line pushes its source
        // text to the right.
        std::printf("%08X  %-30s %s\n", static_cast<unsigned>(line.offset), hex.c_str(), line.source.c_str());
    }
}

bool writeRaw(const Corvid::Assembler& assembler, const std::string& name)
{
    std::ofstream file(name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(assembler.codeStart()),
               static_cast<std::streamsize>(assembler.codeSize()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv)
{
    // Both calls come before parseArguments, since -D and -E add to the tables while the arguments
    // are still being read.
    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
    Options options;
    if (!parseArguments(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // Taken before the assembler is constructed, so that a failure prints this run's messages and
    // not older ones.
    long logStart = fileSize(shaderLog.fileName());
    std::string text;
    std::unique_ptr<Corvid::Assembler> assembler = construct(options, text);
    if (assembler->hasFailed()) {
        printLogSince(logStart);
        return 1;
    }
    bool named = assembler->hasLabel(options.entry.c_str());
    void* entry;
    try {
        // A missing label is no error: null is passed instead of the name and the report below
        // says so. A link error ends the run before any listing or raw file is produced.
        entry = assembler->entryPoint(named ? options.entry.c_str() : nullptr);
    } catch (const Corvid::Error& error) {
        std::fprintf(stderr, "link error: %s\n", error.getMessage());
        return 1;
    }
    printListing(*assembler);
    unsigned offset = static_cast<unsigned>(static_cast<const uint8_t*>(entry) - assembler->codeStart());
    if (named)
        std::printf("entry '%s' at offset %08X\n", options.entry.c_str(), offset);
    else
        std::printf("no label '%s': entry at the buffer start, offset %08X\n", options.entry.c_str(), offset);
    if (!options.raw.empty() && !writeRaw(*assembler, options.raw)) {
        std::fprintf(stderr, "corvid-asm: cannot write '%s'\n", options.raw.c_str());
        return 1;
    }
    return 0;
}
