// The potentially-visible set: one bit row per cluster.
#pragma once

#include <cstdint>
#include <vector>

struct VisibilityData {
    int32_t clusterCount = 0;
    int32_t bytesPerRow = 0;
    // Row i, bit (j & 7) of byte j / 8: cluster i can see cluster j. Empty when the lump is.
    std::vector<uint8_t> rows;
};
