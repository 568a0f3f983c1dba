// Finds the first earlier working vertex whose eleven fields equal a new one.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/BspFormat.h"

// Gives the same answer as a linear search over the working vertices in emission order,
// first match winning: floats compare as numbers (-0 equals +0, a NaN equals nothing) and
// the colour as one 32-bit word. An open-addressing table of working-vertex positions.
class VertexIndex {
public:
    // Prepares for a leaf of at most capacity working vertices stored in working.
    void reset(const BspVertex* working, int32_t capacity);
    // Position of the first recorded vertex equal to vertex, or -1.
    int32_t find(const BspVertex& vertex) const;
    // Records working vertex index unless an equal vertex is already recorded.
    void add(int32_t index);

    static bool equal(const BspVertex& a, const BspVertex& b);

private:
    static uint32_t hash(const BspVertex& vertex);

    const BspVertex* working_ = nullptr;
    std::vector<int32_t> slots_;  // working positions, -1 for free
    uint32_t mask_ = 0;
};
