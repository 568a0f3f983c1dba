// Hash index over the eleven vertex fields compared by the polygon vertex sharing.
#include "resources/VertexIndex.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Open addressing with linear probing: reset sizes and empties the table, then find and add hash a
// vertex and walk on from its slot until they meet an equal vertex or a free slot. Slots hold
// positions in the caller's working array, so that array must stay in place, its recorded vertices
// unchanged, until the next reset.
constexpr int floatFieldCount = 10;
static_assert(offsetof(BspVertex, normal) + 3 * sizeof(float) == offsetof(BspVertex, colour),
              "the ten float fields precede the colour");

// Position, texture, lightmap and normal floats are contiguous.
const float* floatFields(const BspVertex& vertex) { return vertex.position; }

// A NaN equals nothing, itself included, so find and add turn such a vertex away before probing.
bool hasNaN(const BspVertex& vertex)
{
    const float* fields = floatFields(vertex);
    for (int i = 0; i < floatFieldCount; ++i)
        if (std::isnan(fields[i]))
            return true;
    return false;
}

}  // namespace

void VertexIndex::reset(const BspVertex* working, int32_t capacity)
{
    working_ = working;
    // At least twice the capacity, so probes end at a free slot as long as no more than capacity
    // vertices are recorded. A power of two lets mask_ stand in for a modulo: capacity 20 gives 64
    // slots, mask 63.
    uint32_t size = 16;
    while (size < 2u * static_cast<uint32_t>(capacity))
        size *= 2;
    slots_.assign(size, -1);
    mask_ = size - 1;
}

bool VertexIndex::equal(const BspVertex& a, const BspVertex& b)
{
    const float* left = floatFields(a);
    const float* right = floatFields(b);
    for (int i = 0; i < floatFieldCount; ++i)
        if (!(left[i] == right[i]))
            return false;
    return a.colour == b.colour;
}

uint32_t VertexIndex::hash(const BspVertex& vertex)
{
    const float* fields = floatFields(vertex);
    uint32_t hash = 2166136261u;
    for (int i = 0; i < floatFieldCount; ++i) {
        float value = fields[i] + 0.0f;  // -0 and +0 hash alike
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 16777619u;
    }
    hash = (hash ^ vertex.colour) * 16777619u;
    // The mask keeps just the low bits, so the high ones are folded into them.
    return hash ^ (hash >> 15);
}

int32_t VertexIndex::find(const BspVertex& vertex) const
{
    if (hasNaN(vertex))
        return -1;
    for (uint32_t slot = hash(vertex) & mask_;; slot = (slot + 1) & mask_) {
        int32_t index = slots_[slot];
        if (index < 0)
            return -1;
        if (equal(working_[index], vertex))
            return index;
    }
}

void VertexIndex::add(int32_t index)
{
    const BspVertex& vertex = working_[index];
    if (hasNaN(vertex))
        return;  // can never be matched
    for (uint32_t slot = hash(vertex) & mask_;; slot = (slot + 1) & mask_) {
        int32_t recorded = slots_[slot];
        if (recorded < 0) {
            slots_[slot] = index;
            return;
        }
        if (equal(working_[recorded], vertex))
            return;  // the earlier one stays the first match
    }
}
