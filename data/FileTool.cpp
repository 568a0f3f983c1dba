// The frame of the data tools: `tool <input> <output>`, the whole input transformed into the output.
#include "data/FileTool.h"

#include "corvid/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Carries out one data tool run: the input is read whole and closed, transformed in memory, and
// only then is the output opened, so a fault in the input leaves an existing output file as it
// was.
bool writeWholeFile(const char* path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed after a short write too; it also flushes the
    // buffer, so a full disk may show only here.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int runFileTool(int argc, char** argv, const char* name, const char* usage,
                const std::function<std::string(std::string& bytes)>& transform)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        return 2;
    }
    std::string bytes;
    if (Corvid::readWholeFile(argv[1], bytes) != Corvid::FileRead::READ) {
        std::fprintf(stderr, "%s: cannot read '%s': %s\n", name, argv[1], std::strerror(errno));
        return 1;
    }
    std::string fault = transform(bytes);
    if (!fault.empty()) {
        // No blank follows the colon: a fault that starts with its line number prints as "path:12:
        // message".
        std::fprintf(stderr, "%s:%s\n", argv[1], fault.c_str());
        return 1;
    }
    if (!writeWholeFile(argv[2], bytes)) {
        std::fprintf(stderr, "%s: cannot write '%s': %s\n", name, argv[2], std::strerror(errno));
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
