// Add-or-replace binding and case-insensitive lookup of external names.
#include "corvid/ExternalTable.h"

#include "corvid/InstructionSet.h"

namespace Corvid {

ExternalTable externalTable;

void ExternalTable::bind(const char* name, const void* address)
{
    created = true;
    for (Entry& entry : entries) {
        if (compareNoCase(entry.name, name) == 0) {
            entry.address = address;
            return;
        }
    }
    entries.push_back({name, address});
}

const void* ExternalTable::find(const char* name) const
{
    for (const Entry& entry : entries) {
        if (compareNoCase(entry.name, name) == 0)
            return entry.address;
    }
    return nullptr;
}

void ExternalTable::release()
{
    entries.clear();
    entries.shrink_to_fit();
    created = false;
}

void bindExternal(const char* name, const void* address)
{
    externalTable.bind(name, address);
}

}  // namespace Corvid
