// A hash index of names that compare without letter case, for the assembler's fixed tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvid/Names.h"

namespace Corvid {

// Every identifier of a source is looked up among the registers, the size
// words and the mnemonics; hashing it once beats comparing it with each name.
// Names are kept by pointer (string constants or table text).
template <typename Value>
class NameIndex {
public:
    // The first value added under a name is the one found.
    void add(const char* name, Value value)
    {
        if (find(name))
            return;
        if (2 * (count + 1) > slots.size())
            grow();
        place({name, foldedHash(name), value, true});
        ++count;
    }

    const Value* find(const char* name) const { return find(name, foldedHash(name)); }

    // The same, with the name's foldedHash already taken.
    const Value* find(const char* name, uint32_t hash) const
    {
        if (slots.empty())
            return nullptr;
        std::size_t mask = slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots[at];
            if (!slot.used)
                return nullptr;
            if (slot.hash == hash && sameName(slot.name, name))
                return &slot.value;
        }
    }

private:
    struct Slot {
        const char* name;
        uint32_t hash;
        Value value;
        bool used;
    };

    void place(const Slot& entry)
    {
        std::size_t mask = slots.size() - 1;
        std::size_t at = entry.hash & mask;
        while (slots[at].used)
            at = (at + 1) & mask;
        slots[at] = entry;
    }

    void grow()
    {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.empty() ? 16 : 2 * old.size(), Slot{nullptr, 0, Value(), false});
        for (const Slot& slot : old)
            if (slot.used)
                place(slot);
    }

    std::vector<Slot> slots;  // open addressing, a power of two, at most half full
    std::size_t count = 0;
};

// One row of a fixed name table.
template <typename Value>
struct NamedValue {
    const char* name;
    Value value;
};

// The index of a fixed table, in its order (the first row of a name wins).
template <typename Value, std::size_t rows>
NameIndex<Value> indexOf(const NamedValue<Value> (&table)[rows])
{
    NameIndex<Value> index;
    for (const NamedValue<Value>& row : table)
        index.add(row.name, row.value);
    return index;
}

}  // namespace Corvid
