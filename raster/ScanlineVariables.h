// The shared variables through which the triangle setup hands each span to the
// compiled scanline code, and the names they are bound under.
#pragma once

#include <cstddef>
#include <cstdint>

class Texture;

// Read by machine code at fixed offsets; u, v, s, t and their x gradients are
// each one 16-byte block so the code can step them with one SSE operation.
struct alignas(16) ScanlineVariables {
    float u;
    float v;
    float s;
    float t;
    float du_dx;
    float dv_dx;
    float ds_dx;
    float dt_dx;
    std::uint8_t c[16];              // colour of FLAT and GOURAUD shading: floats b, g, r, a
    std::uint8_t dc_dx[16];          // GOURAUD: its change per pixel
    std::uint32_t* scanlineAddress;  // pixel x = 0 of the current colour row
    std::uint16_t* zBufferAddress;   // entry x = 0 of the current depth row
    const Texture* texture;
    const std::uint32_t* lightmapAddress;
    std::int32_t lx;  // first pixel of the span
    std::int32_t rx;  // end of the span, excluded
    float z;
    float dz_dx;
    float w;
    float m;
    float dw_dx;
    float dm_dx;
};

static_assert(sizeof(void*) == 4, "the scanline code reads 32-bit addresses");
static_assert(sizeof(ScanlineVariables) == 112, "layout");
static_assert(offsetof(ScanlineVariables, u) == 0, "layout");
static_assert(offsetof(ScanlineVariables, v) == 4, "layout");
static_assert(offsetof(ScanlineVariables, s) == 8, "layout");
static_assert(offsetof(ScanlineVariables, t) == 12, "layout");
static_assert(offsetof(ScanlineVariables, du_dx) == 16, "layout");
static_assert(offsetof(ScanlineVariables, dv_dx) == 20, "layout");
static_assert(offsetof(ScanlineVariables, ds_dx) == 24, "layout");
static_assert(offsetof(ScanlineVariables, dt_dx) == 28, "layout");
static_assert(offsetof(ScanlineVariables, c) == 32, "layout");
static_assert(offsetof(ScanlineVariables, dc_dx) == 48, "layout");
static_assert(offsetof(ScanlineVariables, scanlineAddress) == 64, "layout");
static_assert(offsetof(ScanlineVariables, zBufferAddress) == 68, "layout");
static_assert(offsetof(ScanlineVariables, texture) == 72, "layout");
static_assert(offsetof(ScanlineVariables, lightmapAddress) == 76, "layout");
static_assert(offsetof(ScanlineVariables, lx) == 80, "layout");
static_assert(offsetof(ScanlineVariables, rx) == 84, "layout");
static_assert(offsetof(ScanlineVariables, z) == 88, "layout");
static_assert(offsetof(ScanlineVariables, dz_dx) == 92, "layout");
static_assert(offsetof(ScanlineVariables, w) == 96, "layout");
static_assert(offsetof(ScanlineVariables, m) == 100, "layout");
static_assert(offsetof(ScanlineVariables, dw_dx) == 104, "layout");
static_assert(offsetof(ScanlineVariables, dm_dx) == 108, "layout");

// The one process-wide instance, zero at start-up.
extern ScanlineVariables scanlineVariables;

struct ScanlineExternal {
    const char* name;
    void* address;
};

constexpr int SCANLINE_EXTERNAL_COUNT = 22;

// The names and addresses bound to the assembler before every compile, in
// binding order: "scanlineAddress", "zBufferAddress", "texture",
// "lightmapAddress", "lx", "rx", "c", "dc_dx", "z", "dz_dx", "u", "v", "s",
// "t", "w", "m", "du_dx", "dv_dx", "ds_dx", "dt_dx", "dw_dx", "dm_dx".
extern const ScanlineExternal scanlineExternals[SCANLINE_EXTERNAL_COUNT];
