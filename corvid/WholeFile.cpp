// Reading a whole file into memory in large blocks.
#include "corvid/WholeFile.h"

#include <cstdio>

namespace Corvid {

FileRead readWholeFile(const char* path, std::string& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return FileRead::NOT_OPENED;
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, count);
    bool unreadable = std::ferror(file) != 0;
    std::fclose(file);
    return unreadable ? FileRead::NOT_READ : FileRead::READ;
}

}  // namespace Corvid
