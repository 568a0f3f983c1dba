// Passes that would change no pixel: their colour (at most what the corners or the stage give)
// adds nothing, weighs nothing, or fails the alpha test everywhere.
#pragma once

struct ScreenVertex;

// The largest blue, green, red and alpha (0 .. 1) of the corners' colours.
void largestCornerColour(const ScreenVertex* corners, int count, float most[4]);

// True when a pass of the blend and alpha test (the rasterizer's modes) whose colour is nowhere
// above most (blue, green, red, alpha) leaves every pixel as it was, within the blends' one
// unit; a pass that writes depth changes pixels unless its alpha test rejects them all.
bool changesNothing(int blend, int alphaTest, bool depthWrite, const float most[4]);
