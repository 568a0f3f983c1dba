// Allocation and release of the aligned vertex arrays.
#include "raster/VertexBuffer.h"

#include <cstdlib>

namespace {

template <typename T>
T* allocateArray(int count)
{
    void* memory = nullptr;
    std::size_t bytes = sizeof(T) * static_cast<std::size_t>(VertexBuffer::paddedCount(count));
    if (bytes == 0)
        bytes = 16;
    if (posix_memalign(&memory, 16, bytes) != 0)
        throw 0;
    return static_cast<T*>(memory);
}

}  // namespace

VertexBuffer::VertexBuffer(int count, Shape shape) : count(count)
{
    if (count < 0)
        throw 0;
    try {
        x = allocateArray<float>(count);
        y = allocateArray<float>(count);
        z = allocateArray<float>(count);
        if (shape == CLIP_SPACE) {
            w = allocateArray<float>(count);
            colour = allocateArray<std::uint32_t>(count);
        } else {
            nx = allocateArray<float>(count);
            ny = allocateArray<float>(count);
            nz = allocateArray<float>(count);
        }
        u = allocateArray<float>(count);
        v = allocateArray<float>(count);
        s = allocateArray<float>(count);
        t = allocateArray<float>(count);
    } catch (...) {
        this->~VertexBuffer();
        throw;
    }
}

VertexBuffer::~VertexBuffer()
{
    count = 0;
    if (x) {
        std::free(x);
        std::free(y);
        std::free(z);
    }
    std::free(w);
    if (nx) {
        std::free(nx);
        std::free(ny);
        std::free(nz);
    }
    std::free(colour);
    std::free(u);
    std::free(v);
    std::free(s);
    std::free(t);
    x = y = z = w = nx = ny = nz = u = v = s = t = nullptr;
    colour = nullptr;
}
