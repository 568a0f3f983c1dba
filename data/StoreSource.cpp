// corvid-store: writes a clear-text assembly source in the stored form that the scanner restores.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "corvid/Scrambling.h"

namespace {

bool readWhole(const char* path, std::vector<char>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + count);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeWhole(const char* path, const std::vector<char>& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvid-store <clear source> <stored output>\n");
        return 2;
    }
    std::vector<char> bytes;
    if (!readWhole(argv[1], bytes)) {
        std::fprintf(stderr, "corvid-store: cannot read '%s': %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    Corvid::storeSource(bytes.data(), bytes.size());
    if (!writeWhole(argv[2], bytes)) {
        std::fprintf(stderr, "corvid-store: cannot write '%s': %s\n", argv[2], std::strerror(errno));
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
