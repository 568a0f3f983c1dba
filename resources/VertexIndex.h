// Finds the first earlier working vertex whose eleven fields equal a new one.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "resources/BspFormat.h"

// Same answer as a linear search in emission order, first match winning: floats compare as
// numbers (-0 equals +0, a NaN equals nothing) and the colour as one 32-bit word.
class VertexIndex {
public:
    // The index of the first recorded equal vertex, or -1.
    int32_t find(const BspVertex& vertex) const;
    // Records vertex as working vertex index unless an equal one is already recorded.
    void add(const BspVertex& vertex, int32_t index);
    void clear() { first_.clear(); }

private:
    struct Hash {
        std::size_t operator()(const BspVertex& vertex) const;
    };
    struct Equal {
        bool operator()(const BspVertex& a, const BspVertex& b) const;
    };

    std::unordered_map<BspVertex, int32_t, Hash, Equal> first_;
};
