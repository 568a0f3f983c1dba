// Hash index over the eleven vertex fields compared by the polygon vertex sharing.
#include "resources/VertexIndex.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int floatFieldCount = 10;

const float* floatFields(const BspVertex& vertex)
{
    return vertex.position;  // position, texture, lightmap and normal floats are contiguous
}
static_assert(offsetof(BspVertex, normal) + 3 * sizeof(float) == offsetof(BspVertex, colour),
              "the ten float fields precede the colour");

bool hasNaN(const BspVertex& vertex)
{
    const float* fields = floatFields(vertex);
    for (int i = 0; i < floatFieldCount; ++i)
        if (std::isnan(fields[i]))
            return true;
    return false;
}

}  // namespace

std::size_t VertexIndex::Hash::operator()(const BspVertex& vertex) const
{
    const float* fields = floatFields(vertex);
    uint32_t hash = 2166136261u;
    for (int i = 0; i < floatFieldCount; ++i) {
        float value = fields[i] + 0.0f;  // -0 and +0 hash alike
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 16777619u;
    }
    return (hash ^ vertex.colour) * 16777619u;
}

bool VertexIndex::Equal::operator()(const BspVertex& a, const BspVertex& b) const
{
    const float* left = floatFields(a);
    const float* right = floatFields(b);
    for (int i = 0; i < floatFieldCount; ++i)
        if (!(left[i] == right[i]))
            return false;
    return a.colour == b.colour;
}

int32_t VertexIndex::find(const BspVertex& vertex) const
{
    if (hasNaN(vertex))
        return -1;
    auto found = first_.find(vertex);
    return found == first_.end() ? -1 : found->second;
}

void VertexIndex::add(const BspVertex& vertex, int32_t index)
{
    if (!hasNaN(vertex))
        first_.emplace(vertex, index);
}
