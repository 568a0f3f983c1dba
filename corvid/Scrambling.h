// The stored form of assembly source files: one fixed 8-bit key shared by the writer and the scanner.
#pragma once

#include <cstddef>

namespace Corvid {

constexpr unsigned char sourceKey = 0xA7;

// Stored byte -> clear byte: add the key, then invert all eight bits.
inline unsigned char restoreSourceByte(unsigned char stored)
{
    return static_cast<unsigned char>(~static_cast<unsigned char>(stored + sourceKey));
}

// Clear byte -> stored byte: invert, then subtract the key.
inline unsigned char storeSourceByte(unsigned char clear)
{
    return static_cast<unsigned char>(static_cast<unsigned char>(~clear) - sourceKey);
}

void restoreSource(char* bytes, std::size_t length);
void storeSource(char* bytes, std::size_t length);

}  // namespace Corvid
