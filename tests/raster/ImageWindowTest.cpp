// Cutting a screen polygon to where its texture coordinates fall inside a window: corners on
// the window's lines with the coordinates the triangle setup would give them there.
#include <gtest/gtest.h>

#include <cmath>

#include "RasterTestRig.h"
#include "raster/ImageWindow.h"

namespace {

// A square of the screen whose u runs -0.5 .. 1.5 across and v likewise down, at depth w
// left and right (w = 1 / distance: unequal w puts the coordinates in perspective).
void square(float wLeft, float wRight, ScreenVertex corners[4])
{
    corners[0] = screenVertex(0, 0, 0.5f, wLeft, -0.5f, -0.5f, 0.1f, 0.2f);
    corners[1] = screenVertex(0, 100, 0.5f, wLeft, -0.5f, 1.5f, 0.1f, 0.8f);
    corners[2] = screenVertex(100, 100, 0.5f, wRight, 1.5f, 1.5f, 0.9f, 0.8f);
    corners[3] = screenVertex(100, 0, 0.5f, wRight, 1.5f, -0.5f, 0.9f, 0.2f);
    for (int i = 0; i < 4; ++i)
        corners[i].colour[3] = static_cast<unsigned char>(i < 2 ? 0 : 200);
}

// The square cut to 0 <= u, v <= 1, into cut.
int cutSquare(float wLeft, float wRight, ScreenVertex cut[8])
{
    ScreenVertex corners[4];
    square(wLeft, wRight, corners);
    return cutToWindow(corners, 4, 0.0f, 1.0f, cut);
}

TEST(ImageWindow, AFlatSquareIsCutToItsMiddle)
{
    ScreenVertex cut[8];
    const int count = cutSquare(1.0f, 1.0f, cut);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(std::fabs(cut[i].x - 25.0f) < 1e-3f || std::fabs(cut[i].x - 75.0f) < 1e-3f) << cut[i].x;
        EXPECT_TRUE(std::fabs(cut[i].y - 25.0f) < 1e-3f || std::fabs(cut[i].y - 75.0f) < 1e-3f) << cut[i].y;
        EXPECT_NEAR(cut[i].u, (cut[i].x - 25.0f) / 50.0f, 1e-5);
        EXPECT_NEAR(cut[i].v, (cut[i].y - 25.0f) / 50.0f, 1e-5);
        EXPECT_NEAR(cut[i].s, 0.1f + 0.8f * cut[i].x / 100.0f, 1e-5) << "the lightmap's coordinates carried";
        EXPECT_NEAR(cut[i].colour[3], cut[i].x < 50 ? 50 : 150, 1) << "colours carried across the screen";
    }
}

// In perspective the lines u = 0 and u = 1 lie where u w / w reaches them, not at the quarters.
TEST(ImageWindow, InPerspectiveTheCutsFollowTheInterpolatedCoordinates)
{
    ScreenVertex cut[8];
    const int count = cutSquare(1.0f, 0.25f, cut);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        // u at x: (u w) / w, both linear across.
        const float f = cut[i].x / 100.0f;
        const float w = 1.0f + (0.25f - 1.0f) * f;
        const float u = (-0.5f * 1.0f + (1.5f * 0.25f + 0.5f * 1.0f) * f) / w;
        EXPECT_NEAR(cut[i].w, w, 1e-5);
        EXPECT_NEAR(cut[i].u, u, 1e-4);
        EXPECT_TRUE(std::fabs(u) < 1e-4f || std::fabs(u - 1.0f) < 1e-4f) << "a corner on the line u = 0 or 1";
    }
}

TEST(ImageWindow, AllInsideStaysAndAllOutsideGoes)
{
    ScreenVertex corners[4], cut[8];
    square(1.0f, 1.0f, corners);
    ASSERT_EQ(cutToWindow(corners, 4, -1.0f, 2.0f, cut), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cut[i].x, corners[i].x);
        EXPECT_EQ(cut[i].u, corners[i].u);
    }
    EXPECT_LT(cutToWindow(corners, 4, 2.0f, 3.0f, cut), 3);
    EXPECT_EQ(cutToWindow(corners, 2, 0.0f, 1.0f, cut), 0) << "no polygon";
}

}  // namespace
