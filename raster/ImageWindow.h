// The part of a screen polygon whose texture coordinates fall inside a window of the texture,
// for stages that draw nothing beyond their image.
#pragma once

struct ScreenVertex;

// Cuts the polygon (count corners, a convex polygon on the screen with 1/w in w) to where
// low <= u <= high and low <= v <= high, u and v interpolated as the triangle setup
// interpolates them (u w and w linear on the screen); the other quantities are carried as
// they are drawn. Writes the corners into out, room for count + 4, and returns their number
// (below 3 when nothing is left).
int cutToWindow(const ScreenVertex* polygon, int count, float low, float high, ScreenVertex* out);

// The window of a clampMap stage's coordinates that covers its image, widened by an eighth of
// the image each way for what coarse mip levels smear outwards.
constexpr float CLAMPED_IMAGE_LOW = -0.125f;
constexpr float CLAMPED_IMAGE_HIGH = 1.125f;
