// Allocation and release of the aligned vertex arrays.
#include "raster/VertexBuffer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Gives uninitialised storage on a 16-byte boundary, to be returned with std::free; a failed
// allocation throws an int.
template <typename T>
T* allocateArray(int elements)
{
    void* memory = nullptr;
    std::size_t bytes = sizeof(T) * static_cast<std::size_t>(elements);
    // A count of zero still gets non-null arrays, so null keeps meaning an array the shape lacks.
    if (bytes == 0)
        bytes = 16;
    if (posix_memalign(&memory, 16, bytes) != 0)
        throw 0;
    return static_cast<T*>(memory);
}

}  // namespace

VertexBuffer::VertexBuffer(int count, Shape shape) : count(count), shape(shape)
{
    if (count < 0)
        throw 0;
    allocate(paddedCount(count));
}

VertexBuffer::~VertexBuffer()
{
    release();
    count = 0;
}

void VertexBuffer::resize(int newCount)
{
    if (newCount < 0)
        throw 0;
    // Room never shrinks: from 5 vertices (room 8), 7 keeps the arrays and their old colours,
    // while 9 allocates 12.
    if (paddedCount(newCount) > room) {
        // Releasing first means old and new arrays never coexist, but a failed allocation then
        // leaves the buffer empty.
        release();
        allocate(paddedCount(newCount));
    }
    count = newCount;
}

// Arrays of room elements for the buffer's shape; on failure nothing stays
// allocated.
void VertexBuffer::allocate(int elements)
{
    try {
        x = allocateArray<float>(elements);
        y = allocateArray<float>(elements);
        z = allocateArray<float>(elements);
        // Vertices that carry no colour of their own are white and opaque.
        colour = allocateArray<std::uint32_t>(elements);
        std::fill(colour, colour + elements, 0xFFFFFFFFu);
        if (shape == CLIP_SPACE) {
            w = allocateArray<float>(elements);
        } else {
            nx = allocateArray<float>(elements);
            ny = allocateArray<float>(elements);
            nz = allocateArray<float>(elements);
        }
        u = allocateArray<float>(elements);
        v = allocateArray<float>(elements);
        s = allocateArray<float>(elements);
        t = allocateArray<float>(elements);
    } catch (...) {
        // A throwing constructor gets no destructor call, so the arrays already made must be freed
        // here; the others are still null.
        release();
        count = 0;
        throw;
    }
    room = elements;
}

void VertexBuffer::release()
{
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
    // Nulling lets release run again, as when allocate fails after resize has released, without
    // freeing anything twice.
    x = y = z = w = nx = ny = nz = u = v = s = t = nullptr;
    colour = nullptr;
    room = 0;
}
