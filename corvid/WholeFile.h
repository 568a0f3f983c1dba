// Reading a whole file into memory, for the scanner and the tools around it.
#pragma once

#include <string>

namespace Corvid {

enum class FileRead { READ, NOT_OPENED, NOT_READ };

// Appends every byte of the file to bytes. A directory opens but cannot be read: NOT_READ.
FileRead readWholeFile(const char* path, std::string& bytes);

}  // namespace Corvid
