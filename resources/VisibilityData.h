// The potentially-visible set: one bit row per cluster.
#pragma once

#include <cstdint>

struct VisibilityData {
    VisibilityData() = default;
    VisibilityData(const VisibilityData&) = delete;
    VisibilityData& operator=(const VisibilityData&) = delete;
    ~VisibilityData() { delete[] rows; }

    int32_t clusterCount = 0;
    int32_t bytesPerRow = 0;
    // Row i, bit (j & 7) of byte j / 8: cluster i can see cluster j. Null when the lump is empty.
    uint8_t* rows = nullptr;
};
