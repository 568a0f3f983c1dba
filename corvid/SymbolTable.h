// The process-wide table of integer preprocessor symbols.
#pragma once

#include <cstdint>

namespace Corvid {

// Names are kept by pointer (callers pass string constants) and compare
// without letter case. The table does not exist until the first definition.
class SymbolTable {
public:
    // Adds the name or replaces the value of an existing entry.
    static void defineSymbol(const char* name, int value);
    // Null when the name is not defined.
    static const int* find(const char* name);
    // The same, with the name's foldedHash (corvid/Names.h) already taken.
    static const int* find(const char* name, uint32_t hash);
    // Releases every entry; the next definition starts a new table.
    static void release();
    static bool exists();
};

inline void defineSymbol(const char* name, int value) { SymbolTable::defineSymbol(name, value); }

// Defines "true" = 1 and "false" = 0; run once at start-up, harmless again.
void defineBuiltinSymbols();

}  // namespace Corvid
