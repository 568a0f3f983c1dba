// Checks one pixel a routine drew against the reference's pixel.
#pragma once

#include <gtest/gtest.h>

#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

// The depth exactly and, unless rounding decides the sample, the colour within tolerance;
// compared counts the colours compared. Use under ASSERT_NO_FATAL_FAILURE.
inline void checkDrawnAsReference(const SpanRows& rows, const ReferencePixel& expected, int x, int tolerance,
                                  int& compared)
{
    ASSERT_EQ(rows.depth[x], expected.depth) << "depth at pixel " << x;
    if (expected.ambiguous)
        return;
    ++compared;
    ASSERT_LE(channelDifference(rows.colour[x], expected.colour()), tolerance)
        << "pixel " << x << std::hex << ": drew 0x" << rows.colour[x] << ", expected 0x" << expected.colour();
}
