// The process-wide symbol table: entries in definition order, each with the hash of its folded name.
#include "corvid/SymbolTable.h"

#include <cstdint>
#include <vector>

#include "corvid/Names.h"

namespace Corvid {

namespace {

struct SymbolEntry {
    const char* name;  // the caller's text, not copied
    uint32_t hash;     // foldedHash(name)
    int value;
};

// Every identifier of a source is looked up, and few are symbols: comparing
// hashes first leaves one name comparison per symbol found.
std::vector<SymbolEntry>* symbols = nullptr;

struct ReleaseAtExit {
    ~ReleaseAtExit() { SymbolTable::release(); }
} releaseAtExit;

SymbolEntry* findEntry(const char* name)
{
    if (!symbols)
        return nullptr;
    uint32_t hash = foldedHash(name);
    for (SymbolEntry& entry : *symbols)
        if (entry.hash == hash && sameName(entry.name, name))
            return &entry;
    return nullptr;
}

}  // namespace

void SymbolTable::defineSymbol(const char* name, int value)
{
    if (SymbolEntry* entry = findEntry(name)) {
        entry->value = value;
        return;
    }
    if (!symbols)
        symbols = new std::vector<SymbolEntry>;
    symbols->push_back({name, foldedHash(name), value});
}

const int* SymbolTable::find(const char* name)
{
    SymbolEntry* entry = findEntry(name);
    return entry ? &entry->value : nullptr;
}

void SymbolTable::release()
{
    delete symbols;
    symbols = nullptr;
}

bool SymbolTable::exists() { return symbols != nullptr; }

void defineBuiltinSymbols()
{
    defineSymbol("true", 1);
    defineSymbol("false", 0);
}

}  // namespace Corvid
