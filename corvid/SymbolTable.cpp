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

// One bit per value of a hash's low bits, set for every symbol's hash: most
// identifiers that are no symbol are turned away by their bit alone.
constexpr uint32_t maskBits = 256;
uint32_t hashMask[maskBits / 32];

uint32_t& maskWord(uint32_t hash) { return hashMask[(hash % maskBits) / 32]; }
uint32_t maskBit(uint32_t hash) { return 1u << (hash % 32); }

struct ReleaseAtExit {
    ~ReleaseAtExit() { SymbolTable::release(); }
} releaseAtExit;

SymbolEntry* findEntry(const char* name, uint32_t hash)
{
    if (!symbols)
        return nullptr;
    if (!(maskWord(hash) & maskBit(hash)))
        return nullptr;
    for (SymbolEntry& entry : *symbols)
        if (entry.hash == hash && sameName(entry.name, name))
            return &entry;
    return nullptr;
}

}  // namespace

void SymbolTable::defineSymbol(const char* name, int value)
{
    if (SymbolEntry* entry = findEntry(name, foldedHash(name))) {
        entry->value = value;
        return;
    }
    if (!symbols)
        symbols = new std::vector<SymbolEntry>;
    uint32_t hash = foldedHash(name);
    symbols->push_back({name, hash, value});
    maskWord(hash) |= maskBit(hash);
}

const int* SymbolTable::find(const char* name) { return find(name, foldedHash(name)); }

const int* SymbolTable::find(const char* name, uint32_t hash)
{
    SymbolEntry* entry = findEntry(name, hash);
    return entry ? &entry->value : nullptr;
}

void SymbolTable::release()
{
    delete symbols;
    symbols = nullptr;
    for (uint32_t& word : hashMask)
        word = 0;
}

bool SymbolTable::exists() { return symbols != nullptr; }

void defineBuiltinSymbols()
{
    defineSymbol("true", 1);
    defineSymbol("false", 0);
}

}  // namespace Corvid
