// The vertex record shared by the clipper and the triangle setup.
#pragma once

#include <cstddef>
#include <cstdint>

// Clip-space position while clipping, screen position (pixels, depth, 1/w)
// afterwards; u, v are texture and s, t lightmap coordinates.
struct ScreenVertex {
    float x;
    float y;
    float z;
    float w;
    std::uint8_t colour[4];  // red, green, blue, alpha, as the level's vertices carry them
    float u;
    float v;
    float s;
    float t;
};

static_assert(sizeof(ScreenVertex) == 36, "ScreenVertex is nine 32-bit fields");
static_assert(offsetof(ScreenVertex, x) == 0, "layout");
static_assert(offsetof(ScreenVertex, y) == 4, "layout");
static_assert(offsetof(ScreenVertex, z) == 8, "layout");
static_assert(offsetof(ScreenVertex, w) == 12, "layout");
static_assert(offsetof(ScreenVertex, colour) == 16, "layout");
static_assert(offsetof(ScreenVertex, u) == 20, "layout");
static_assert(offsetof(ScreenVertex, v) == 24, "layout");
static_assert(offsetof(ScreenVertex, s) == 28, "layout");
static_assert(offsetof(ScreenVertex, t) == 32, "layout");
