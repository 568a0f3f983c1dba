// Add-or-replace binding and case-insensitive lookup of external names.
#include "corvid/ExternalTable.h"

#include "corvid/Names.h"

namespace Corvid {

// Keeps one process-wide list of names and addresses, created by the first bind and searched
// without regard to case. Binding a known name replaces its address, and the list is deleted at
// exit.
ExternalTable externalTable;

namespace {

// Defined after externalTable, so it is destroyed first and releases a table that still exists.
struct ReleaseAtExit {
    ~ReleaseAtExit() { externalTable.release(); }
} releaseAtExit;

}  // namespace

void ExternalTable::bind(const char* name, const void* address)
{
    if (!entries)
        entries = new std::vector<Entry>;
    for (Entry& entry : *entries) {
        if (compareNoCase(entry.name, name) == 0) {
            entry.address = address;
            return;
        }
    }
    entries->push_back({name, address});
}

const void* ExternalTable::find(const char* name) const
{
    if (!entries)
        return nullptr;
    for (const Entry& entry : *entries) {
        if (compareNoCase(entry.name, name) == 0)
            return entry.address;
    }
    return nullptr;
}

void ExternalTable::release()
{
    delete entries;
    // Resetting to null lets find() report nothing and a later bind() start a new list.
    entries = nullptr;
}

void bindExternal(const char* name, const void* address) { externalTable.bind(name, address); }

}  // namespace Corvid
