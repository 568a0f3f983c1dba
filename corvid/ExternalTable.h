// The process-wide table of external names (variables and code the assembled source refers to).
#pragma once

#include <vector>

namespace Corvid {

// Trivially destructible and constant-initialised: Assemblers destroyed by
// exit handlers still release it safely, whatever the order of destruction.
class ExternalTable {
public:
    constexpr ExternalTable() = default;

    // Add-or-replace, names compared without letter case. The name is kept by
    // pointer: callers pass string constants.
    void bind(const char* name, const void* address);

    // The bound address, nullptr when the name is unbound (or bound to zero).
    const void* find(const char* name) const;

    bool exists() const { return entries != nullptr; }

    // Empties the table and leaves it absent until the next bind.
    void release();

private:
    struct Entry {
        const char* name;
        const void* address;
    };

    std::vector<Entry>* entries = nullptr;
};

extern ExternalTable externalTable;

// A table of the caller's own, released with it.
class ScopedExternalTable : public ExternalTable {
public:
    ScopedExternalTable() = default;
    ~ScopedExternalTable() { release(); }
    ScopedExternalTable(const ScopedExternalTable&) = delete;
    ScopedExternalTable& operator=(const ScopedExternalTable&) = delete;
};

void bindExternal(const char* name, const void* address);

}  // namespace Corvid
