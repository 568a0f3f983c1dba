// The process-wide symbol table: a singly linked list ending in an empty entry.
#include "corvid/SymbolTable.h"

#include "corvid/Names.h"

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
