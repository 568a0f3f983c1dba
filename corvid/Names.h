// Names of the assembler (mnemonics, registers, symbols, labels, externals) compare without letter case.
#pragma once

#include <cstdint>
#include <string>

namespace Corvid {

// ASCII letters only: the locale must not change which bytes count as
// letters. Inline, because every lookup of the assembler runs through it.
inline unsigned char foldedLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Orders like strcmp on the folded names (other bytes compare unsigned).
inline int compareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = foldedLetter(static_cast<unsigned char>(*a));
        unsigned char y = foldedLetter(static_cast<unsigned char>(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

inline bool sameName(const char* a, const char* b) { return compareNoCase(a, b) == 0; }

// A hash of the folded name: names that compare equal hash alike (FNV-1a).
inline uint32_t foldedHash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (; *name; ++name)
        hash = (hash ^ foldedLetter(static_cast<unsigned char>(*name))) * 16777619u;
    return hash;
}

// The folded spelling, a key for maps whose names compare this way.
inline std::string foldedName(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(foldedLetter(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace Corvid
