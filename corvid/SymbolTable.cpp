// The process-wide symbol table: a singly linked list ending in an empty entry.
#include "corvid/SymbolTable.h"


namespace Corvid {

namespace {

struct SymbolEntry {
    int value = 0;
    const char* name = nullptr;  // the caller's text, not copied
    SymbolEntry* next = nullptr;
};

SymbolEntry* symbols = nullptr;

struct ReleaseAtExit {
    ~ReleaseAtExit() { SymbolTable::release(); }
} releaseAtExit;

}  // namespace

namespace {

// ASCII-only folding: names are compared without letter case, and the locale
// must not change which bytes count as letters. Inline because every symbol
// and directive lookup runs through it.
inline unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

bool sameName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = foldAscii(static_cast<unsigned char>(*a));
        unsigned char y = foldAscii(static_cast<unsigned char>(*b));
        if (x != y) return false;
        if (x == 0) return true;
    }
}

void SymbolTable::defineSymbol(const char* name, int value)
{
    if (!symbols) symbols = new SymbolEntry;
    SymbolEntry* entry = symbols;
    for (; entry->name; entry = entry->next) {
        if (sameName(entry->name, name)) {
            entry->value = value;
            return;
        }
    }
    entry->name = name;
    entry->value = value;
    entry->next = new SymbolEntry;
}

const int* SymbolTable::find(const char* name)
{
    for (SymbolEntry* entry = symbols; entry && entry->name; entry = entry->next)
        if (sameName(entry->name, name)) return &entry->value;
    return nullptr;
}

void SymbolTable::release()
{
    while (symbols) {
        SymbolEntry* next = symbols->next;
        delete symbols;
        symbols = next;
    }
}

bool SymbolTable::exists() { return symbols != nullptr; }

void defineBuiltinSymbols()
{
    defineSymbol("true", 1);
    defineSymbol("false", 0);
}

}  // namespace Corvid
