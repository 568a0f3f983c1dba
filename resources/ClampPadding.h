// clampMap on routines whose texture coordinates repeat: the stage's image is drawn from a picture
// twice its size with the image in the middle and a border that repeats the image's edge texels, and
// the stage's coordinates are mapped into that middle. Coordinates up to half an image past an edge
// read that edge's texels, as clamping does; farther ones read the opposite edge's, which for the
// sprites and glows that clamp (black or clear at their edges) looks the same.
#pragma once

#include <memory>

class Bitmap;
struct TextureMotionNow;

// The padded picture of an image.
std::unique_ptr<Bitmap> paddedForClamping(const Bitmap& image);

// The motion followed by the map into the padded picture: u' = u / 2 + 1/4, likewise v.
TextureMotionNow intoClampPadding(const TextureMotionNow& motion);
