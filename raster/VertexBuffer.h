// The structure-of-arrays vertex store that the level fills and the vertex
// pipeline transforms.
#pragma once

#include <cstdint>

// Every array holds count rounded up to a multiple of four elements and starts
// on a 16-byte boundary, so the transform always works on whole groups of
// four; elements beyond count are unspecified. Absent arrays are null.
class VertexBuffer {
public:
    enum Shape {
        LEVEL,       // x, y, z, nx, ny, nz, colour, u, v, s, t
        CLIP_SPACE,  // x, y, z, w, colour, u, v, s, t
    };

    int count = 0;
    float* x = nullptr;
    float* y = nullptr;
    float* z = nullptr;
    float* w = nullptr;
    float* nx = nullptr;
    float* ny = nullptr;
    float* nz = nullptr;
    // Bytes red, green, blue, alpha in memory order; white (all 255) when allocated.
    std::uint32_t* colour = nullptr;
    float* u = nullptr;
    float* v = nullptr;
    float* s = nullptr;
    float* t = nullptr;

    VertexBuffer(int count, Shape shape);
    ~VertexBuffer();

    // Makes count the buffer's vertex count, keeping the arrays when they
    // have room for it (their contents are then unspecified) and allocating
    // larger ones of the same shape otherwise.
    void resize(int count);
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Number of elements every array has room for.
    static int paddedCount(int count) { return (count + 3) & ~3; }

private:
    void allocate(int room);
    void release();

    Shape shape;
    int room = 0;  // elements every array has room for
};
